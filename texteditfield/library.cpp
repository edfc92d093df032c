// The class library CVTextEditField.cvcc: one base for every opener, the
// public field class behind MCC_Query, and what all fields share (the MUI
// classes, the memory pool, keymap and commodities, the host's interface).
#include "texteditfield/textedit_private.h"

#include "support/cvlibrary.h"

#include "utility/utilitylib.h"

#include <cstddef>

namespace {

// Builds one shared base, hands out its field class through MCC_Query and takes the base down
// again. Open, Close and Expunge pass the base's lock to the common library code, the first two
// together with the functions that set up or release the shared parts. OpenShared gets MUI, the
// field class and the system interfaces, then TextEditField_ClassInit adds the area class, pool,
// keymap, commodities and host. The release functions clear each pointer they give up, and the
// dispatchers find the base through their class's cl_UserData.
struct TextEditFieldIFace {
    CV_INTERFACE_HEADER(TextEditFieldIFace);
    MUI_CustomClass *(*MCC_Query)(TextEditFieldIFace *self, LONG which);
};
static_assert(offsetof(TextEditFieldIFace, MCC_Query) == InterfaceVectorOffset(4));

MUI_CustomClass *Query(TextEditFieldIFace *self, LONG which)
{
    // This cast, like those from Library below, relies on Lib being the first member of
    // TextEditFieldBase.
    auto *base = reinterpret_cast<TextEditFieldBase *>(self->Data.LibBase);
    return which == 0 ? base->FieldClass : nullptr;
}

// The interface of a base the MUI class record names; a missing base is no
// failure (the stand-in supplies only some), a base without it is.
template <typename IFace>
bool ClassInterface(Library *library, IFace **out)
{
    *out = nullptr;
    // True therefore does not promise an interface: *out may still be null.
    if (!library)
        return true;
    *out = GetInterfaceAs<IFace>(library, "main", 1);
    return *out != nullptr;
}

void CloseShared(TextEditFieldBase *base)
{
    // If ClassInit failed, ClassExit has already run once; the pointers it cleared keep this call
    // from releasing the same things twice.
    TextEditField_ClassExit(base);
    DropInterface(reinterpret_cast<Interface *>(base->IUtility_));
    DropInterface(reinterpret_cast<Interface *>(base->IDOS_));
    DropInterface(reinterpret_cast<Interface *>(base->IGraphics_));
    DropInterface(base->IIntuition_);
    base->IUtility_ = nullptr;
    base->IDOS_ = nullptr;
    base->IGraphics_ = nullptr;
    base->IIntuition_ = nullptr;
    // The class goes only after the interfaces above, whose library bases came from its record,
    // and before MUI itself, which is needed to delete it.
    if (base->FieldClass)
        MUI_DeleteCustomClass(base->FieldClass);
    base->FieldClass = nullptr;
    DropInterface(base->IMUIMaster_);
    base->IMUIMaster_ = nullptr;
    CloseLibrary(base->MUIMasterBase);
    base->MUIMasterBase = nullptr;
}

// A failed step returns at once and undoes nothing here; what was obtained stays in the base for
// CloseShared.
bool OpenShared(TextEditFieldBase *base)
{
    base->MUIMasterBase = OpenLibrary(MUIMASTER_NAME, MUIMASTER_VMIN);
    if (!base->MUIMasterBase)
        return false;
    base->IMUIMaster_ = GetInterface(base->MUIMasterBase, "main", 1, nullptr);
    if (!base->IMUIMaster_)
        return false;
    base->FieldClass = MUI_CreateCustomClass(&base->Lib, MUIC_Group, nullptr, sizeof(TextEditFieldData),
                                             TextEditField_Dispatcher);
    if (!base->FieldClass)
        return false;
    // Must be set before the first object is made, because TextEditBaseOf reads the base from
    // here.
    base->FieldClass->mcc_Class->cl_UserData = base;
    MUI_CustomClass *mcc = base->FieldClass;
    if (!ClassInterface(mcc->mcc_UtilityBase, &base->IUtility_) || !ClassInterface(mcc->mcc_DOSBase, &base->IDOS_) ||
        !ClassInterface(mcc->mcc_GfxBase, &base->IGraphics_) ||
        !ClassInterface(mcc->mcc_IntuitionBase, &base->IIntuition_))
        return false;
    return TextEditField_ClassInit(base);
}

// The lock lives in the base and travels with its ready flag, as the first open is what
// initialises it. OpenShared and CloseShared must leave both alone.
CV_LibraryLock LockOf(Library *library)
{
    auto *base = reinterpret_cast<TextEditFieldBase *>(library);
    return {&base->Lock, &base->LockReady};
}

bool OpenSharedOf(Library *library) { return OpenShared(reinterpret_cast<TextEditFieldBase *>(library)); }
void CloseSharedOf(Library *library) { CloseShared(reinterpret_cast<TextEditFieldBase *>(library)); }

BOOL Open(Library *library) { return CV_LibraryOpen(library, LockOf(library), OpenSharedOf, CloseSharedOf); }
void Close(Library *library) { CV_LibraryClose(library, LockOf(library), CloseSharedOf); }
// Only the lock is passed, no release function, so the shared parts have to be given up through
// Close.
void Expunge(Library *library) { CV_LibraryExpunge(LockOf(library)); }

// The empty record is Data and the four nulls are vectors 0 to 3, which puts Query at vector 4 as
// asserted above. Query reads LibBase from Data, so it can only be called on an interface whose
// Data has been filled in.
constexpr TextEditFieldIFace kInterface = {{}, nullptr, nullptr, nullptr, nullptr, Query};

}  // namespace

BOOL TextEditField_ClassInit(TextEditFieldBase *base)
{
    // Packed so that one comparison orders version before revision: version 20, revision 5499
    // gives 0x14157b, the value of TEXTEDIT_MUI_STRING_BACKS.
    base->MUIVersion = ULONG(base->MUIMasterBase->lib_Version) << 16 | base->MUIMasterBase->lib_Revision;
    static constexpr LONG kOrder[TEXTEDIT_SHORTCUTS] = {TEXTEDIT_ACTION_REDO, TEXTEDIT_ACTION_UNDO, TEXTEDIT_ACTION_CUT,
                                                        TEXTEDIT_ACTION_COPY, TEXTEDIT_ACTION_PASTE, TEXTEDIT_ACTION_NONE};
    // The characters start at 0 because they come from the host's menu texts later; the last
    // entry's action ends the table.
    for (ULONG i = 0; i < TEXTEDIT_SHORTCUTS; ++i)
        base->Shortcuts[i] = {0, kOrder[i]};
    base->LastShortcut = nullptr;
    // Both hooks carry the base as their data, since there is no global through which they could
    // find it.
    base->BrokerHook = Hook{{nullptr, nullptr}, TextEditArea_BrokerHook, nullptr, base};
    base->EditorHook = Hook{{nullptr, nullptr}, TextEditField_EditExternal, nullptr, base};
    base->ActiveAreas = nullptr;

    base->AreaClass = MUI_CreateCustomClass(nullptr, MUIC_Area, nullptr, sizeof(TextEditData), TextEditArea_Dispatcher);
    if (!base->AreaClass)
        return TextEditField_ClassExit(base), FALSE;
    base->AreaClass->mcc_Class->cl_UserData = base;
    base->Pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_PRIVATE, ASOPOOL_Puddle, 4096,
                                    ASOPOOL_Threshold, 4096, ASOPOOL_Name, "Corvane TextEditField");
    if (!base->Pool)
        return TextEditField_ClassExit(base), FALSE;
    // Each step runs only if the one before succeeded, so the single test of ICommodities_ below
    // covers all four.
    base->KeymapBase = OpenLibrary(KEYMAPNAME, 0);
    base->IKeymap_ = base->KeymapBase ? GetInterfaceAs<IKeymap>(base->KeymapBase, "main", 1) : nullptr;
    base->CommoditiesBase = base->IKeymap_ ? OpenLibrary(COMMODITIESNAME, 0) : nullptr;
    base->ICommodities_ =
        base->CommoditiesBase ? GetInterfaceAs<ICommodities>(base->CommoditiesBase, "main", 1) : nullptr;
    if (!base->ICommodities_)
        return TextEditField_ClassExit(base), FALSE;
    // The host is taken from the task that runs this setup, whose tc_UserData must be null or
    // point to a CVTaskContext. Later openers share that host.
    Task *task = FindTask(nullptr);
    auto *context = task ? static_cast<CVTaskContext *>(task->tc_UserData) : nullptr;
    base->HostBase = context ? context->HostBase : nullptr;
    base->IHost_ = base->HostBase ? GetInterfaceAs<IHost>(&base->HostBase->Lib, "main", 1) : nullptr;
    if (!base->IHost_)
        return TextEditField_ClassExit(base), FALSE;
    return TRUE;
}

void TextEditField_ClassExit(TextEditFieldBase *base)
{
    DropInterface(reinterpret_cast<Interface *>(base->IHost_));
    base->IHost_ = nullptr;
    // The host base was only borrowed from the task's context, so it is forgotten and not closed.
    base->HostBase = nullptr;
    DropInterface(reinterpret_cast<Interface *>(base->ICommodities_));
    base->ICommodities_ = nullptr;
    CloseLibrary(base->CommoditiesBase);
    base->CommoditiesBase = nullptr;
    DropInterface(reinterpret_cast<Interface *>(base->IKeymap_));
    base->IKeymap_ = nullptr;
    CloseLibrary(base->KeymapBase);
    base->KeymapBase = nullptr;
    // This frees the text and other blocks of any area still alive, so all areas must be disposed
    // of before.
    if (base->Pool)
        FreeSysObject(ASOT_MEMPOOL, base->Pool);
    base->Pool = nullptr;
    if (base->AreaClass)
        MUI_DeleteCustomClass(base->AreaClass);
    base->AreaClass = nullptr;
}

extern "C" __attribute__((visibility("default"))) const Resident cv_resident = {
    RTC_MATCHWORD, "CVTextEditField.cvcc", 19, RTF_SHARED_BASE, sizeof(TextEditFieldBase), "main",
    &kInterface,   sizeof(kInterface),     Open, Close, Expunge,
};
