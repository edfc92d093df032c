/*
 * Implements a test object on top of Area.mui whose dispatcher counts or logs the methods that
 * reach it and then mostly passes them to the superclass. Tests fetch the instance data with Probe
 * and put pointers to a log or to callbacks there; the dispatcher uses them when the matching
 * method arrives. Those pointers are borrowed, so their targets must live as long as the object
 * can still receive such methods.
 */
#include "probe.h"

namespace {

IPTR ProbeDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // Before OM_NEW has run there is no instance to look into, so d stays null and that case fills
    // it in from the new object.
    auto *d = obj && msg->MethodID != OM_NEW ? static_cast<ProbeData *>(INST_DATA(cl, obj)) : nullptr;
    auto note = [&](const std::string &what) {
        if (d && d->log)
            d->log->push_back(std::string(d->name ? d->name : "?") + ":" + what);
    };
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        d = static_cast<ProbeData *>(INST_DATA(cl, o));
        const TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        d->name = reinterpret_cast<CONST_STRPTR>(GetTagData(PROBE_Name, 0, list));
        d->value = GetTagData(PROBE_Value, 0, list);
        d->minWidth = 20;
        d->minHeight = 10;
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET: {
        const TagItem *list = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        if (TagItem *t = FindTagItem(PROBE_Value, list)) {
            d->value = t->ti_Data;
            ++d->sets;
            note("set " + std::to_string(LONG(t->ti_Data)));
        }
        // The set is passed on even when the probe took the value, because the superclass is what
        // fires notifications on the attribute.
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == PROBE_Value) {
            *opg->opg_Storage = d->value;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Setup:
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        note("setup");
        if (d->onSetup)
            (*d->onSetup)(obj);
        return TRUE;
    case MUIM_Cleanup:
        note("cleanup");
        if (d->onCleanup)
            (*d->onCleanup)(obj);
        // The handler is removed before the superclass cleans up, while _win still leads to the
        // window it was added to.
        if (d->handlerAdded) {
            DoMethod(_win(obj), MUIM_Window_RemEventHandler, &d->handler);
            d->handlerAdded = false;
        }
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        // Added to what the superclass put there, so its own share is kept.
        mm->MinWidth = WORD(mm->MinWidth + d->minWidth);
        mm->MinHeight = WORD(mm->MinHeight + d->minHeight);
        mm->DefWidth = WORD(mm->DefWidth + d->minWidth);
        mm->DefHeight = WORD(mm->DefHeight + d->minHeight);
        mm->MaxWidth = MUI_MAXMAX;
        mm->MaxHeight = MUI_MAXMAX;
        return TRUE;
    }
    case MUIM_Show: note("show"); return DoSuperMethodA(cl, obj, msg);
    case MUIM_Hide: note("hide"); return DoSuperMethodA(cl, obj, msg);
    case MUIM_Draw:
        // The superclass draws first so that onDraw paints over the background and not under it.
        DoSuperMethodA(cl, obj, msg);
        note(MsgWord(msg, 1) & MADF_DRAWOBJECT ? "draw" : "update");
        if (d->onDraw)
            (*d->onDraw)(obj);
        return 0;
    case MUIM_GoActive: note("active"); return DoSuperMethodA(cl, obj, msg);
    case MUIM_GoInactive: note("inactive"); return DoSuperMethodA(cl, obj, msg);
    case MUIM_HandleEvent: {
        ++d->events;
        auto *imsg = reinterpret_cast<IntuiMessage *>(MsgWord(msg, 1));
        return d->onEvent ? (*d->onEvent)(obj, imsg, LONG(MsgWord(msg, 2))) : 0;
    }
    case PROBEM_Ping:
        ++d->pings;
        return TRUE;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

}  // namespace

MUI_CustomClass *ProbeClass()
{
    // A function-local static, so the class is created on the first call and shared afterwards.
    static MUI_CustomClass *mcc = [] {
        MUIMasterLibraryInstall();
        return MUI_CreateCustomClass(nullptr, MUIC_Area, nullptr, sizeof(ProbeData), ProbeDispatcher);
    }();
    return mcc;
}

// Only for objects of the probe class: the data is found by its offset, with no check of the
// class.
ProbeData *Probe(Object *obj) { return static_cast<ProbeData *>(INST_DATA(ProbeClass()->mcc_Class, obj)); }

IPTR Attr(Object *obj, Tag attr)
{
    // An attribute that the object does not answer reads as 0.
    IPTR v = 0;
    GetAttr(attr, obj, &v);
    return v;
}
