// The preferences window: the page tree and the page group above a confirm
// and a cancel button; loading a record into every page, and building,
// applying and installing a new record from them with the change mask.
#include "prefs/prefs_private.h"

#include "support/cvmui.h"

#include <cstring>

namespace {

CVPrefsWindowData *DataOf(IClass *cl, Object *obj) { return static_cast<CVPrefsWindowData *>(INST_DATA(cl, obj)); }

CONST_STRPTR Text(PrefsBase *base, LONG number)
{
    CONST_STRPTR text = base->IHost_->Host_GetString(base->IHost_, number);
    return text ? text : "";
}

IPTR New(IClass *cl, Object *obj, opSet *msg)
{
    PrefsBase *base = PrefsBaseOf(cl);
    // The pages keep library-wide state: one window at a time.
    if (base->WindowData)
        return 0;
    Object *tree = PageTree_Create(base);
    Object *listview = tree ? MUI_NewObject(MUIC_Listview, MUIA_CycleChain, TRUE, MUIA_Listview_Input, TRUE,
                                            MUIA_Listview_List, tree)
                            : nullptr;
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_ReadList);
    Object *confirm = MUI_MakeObject(MUIO_Button, Text(base, 79));
    Object *cancel = MUI_MakeObject(MUIO_Button, Text(base, 80));
    // The buttons keep their height: the window's extra height goes to the pages.
    Object *buttons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE, MUIA_VertWeight, 0,
                                    MUIA_Group_Child,
                                    confirm, MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0), MUIA_Group_Child,
                                    cancel);
    Object *top = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, listview, MUIA_Group_Child,
                                group);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, top, MUIA_Group_Child,
                                 MUI_MakeObject(MUIO_VSpace, 4), MUIA_Group_Child, buttons);
    if (!root)
        return 0;  // a failed group disposed the children given to it
    Object *window = CV_DoSuperNew(cl, obj, MUIA_Window_Title, Text(base, 649), MUIA_Window_ID, 0x50524546,
                                   MUIA_Window_RootObject, root, TAG_MORE, msg->ops_AttrList);
    if (!window)
        return 0;
    CVPrefsWindowData *data = DataOf(cl, window);
    std::memset(data, 0, sizeof *data);
    data->Base = base;
    data->Window = window;
    data->PageGroup = group;
    data->PageTree = tree;
    data->ConfirmButton = confirm;
    data->CancelButton = cancel;
    base->WindowData = data;
    if (!PrefsWindow_CreatePages(data)) {
        CoerceMethod(cl, window, OM_DISPOSE);
        return 0;
    }
    DoMethod(group, OM_ADDMEMBER, base->BlankPage);
    IPTR description[PAGETREE_DESCRIPTION_WORDS];
    PageTree_Describe(data, description);
    PageTree_Fill(tree, group, description);
    DoMethod(window, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, MUIV_Notify_Self, 3, MUIM_Set,
             MUIA_CVPreferences_Result, 0);
    DoMethod(confirm, MUIM_Notify, MUIA_Pressed, FALSE, window, 3, MUIM_Set, MUIA_CVPreferences_Result, 1);
    DoMethod(cancel, MUIM_Notify, MUIA_Pressed, FALSE, window, 3, MUIM_Set, MUIA_CVPreferences_Result, 0);
    CV_SetAttr(tree, MUIA_List_Active, 0);
    return reinterpret_cast<IPTR>(window);
}

IPTR Dispose(IClass *cl, Object *obj, Msg msg)
{
    CVPrefsWindowData *data = DataOf(cl, obj);
    PrefsBase *base = data->Base;
    // A tree whose active row moves while it is emptied must not show a
    // page that is already gone.
    if (data->PageTree)
        DoMethod(data->PageTree, MUIM_KillNotify, MUIA_Listtree_Active);
    if (data->PageGroup) {
        auto *list = reinterpret_cast<MinList *>(CV_GetAttr(data->PageGroup, MUIA_Group_ChildList));
        APTR state = list ? list->mlh_Head : nullptr;
        while (Object *member = state ? NextObject(&state) : nullptr)
            DoMethod(data->PageGroup, OM_REMMEMBER, member);
    }
    if (base) {
        PrefsWindow_DisposePages(data);
        if (base->WindowData == data) {
            base->WindowData = nullptr;
            base->ShowHooks[SHOW_RULES].h_Data = nullptr;
            base->Application = nullptr;
        }
    }
    return DoSuperMethodA(cl, obj, msg);
}

// The rows that have children, in tree order.
template <typename Each>
void ForGroupRows(Object *tree, Each each)
{
    ULONG k = 0;
    for (LONG i = 0;; ++i) {
        auto *tn = reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(tree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, i, 0));
        if (!tn)
            return;
        if (tn->tn_Flags & TNF_LIST)
            each(tn, k++);
    }
}

void SetOpenGroups(CVPrefsWindowData *data, ULONG bits)
{
    if (!data->PageTree)
        return;
    ForGroupRows(data->PageTree, [&](MUI_ListtreeTreeNode *tn, ULONG) {
        if (bits & 1)
            DoMethod(data->PageTree, MUIM_Listtree_Open, MUIV_Listtree_Insert_ListNode_Root, tn, 0);
        bits >>= 1;
    });
}

ULONG OpenGroups(CVPrefsWindowData *data)
{
    ULONG bits = 0;
    if (data->PageTree)
        ForGroupRows(data->PageTree, [&](MUI_ListtreeTreeNode *tn, ULONG k) {
            if (k < 32 && (tn->tn_Flags & TNF_OPEN))
                bits |= 1u << k;
        });
    return bits;
}

IPTR LoadPrefs(CVPrefsWindowData *data, Object *window, const CVPrefs *record, Object *application)
{
    PrefsBase *base = data->Base;
    base->Application = application;
    if (record) {
        for (PrefsPageId id : kFromPrefsOrder)
            base->Pages[id].FromPrefs(data, record);
        data->Loaded = 1;
    }
    data->Changed = 0;
    CV_SetAttr(window, MUIA_Window_Open, TRUE);
    return 0;
}

IPTR ApplyPrefs(CVPrefsWindowData *data)
{
    // Before a load the gadgets hold the builder's states, not the user's.
    if (!data->Loaded)
        return 0;
    PrefsBase *base = data->Base;
    CVHostBase *host = base->HostBase;
    IHost *ihost = base->IHost_;
    ObtainSemaphore(&host->PrefsLock);
    CVPrefs *old = host->Prefs;
    CVPrefs *next = old ? ihost->Host_DupPrefs(ihost, old) : nullptr;
    if (!next) {
        ReleaseSemaphore(&host->PrefsLock);
        return PREFS_CHANGE_FAILED;  // the edits stay in the window
    }
    ULONG mask = 0;
    bool failed = false;
    for (PrefsPageId id : kToPrefsOrder) {
        ULONG bits = base->Pages[id].ToPrefs(data, next, old);
        if (bits == PREFS_CHANGE_FAILED)
            failed = true;
        else
            mask |= bits;
    }
    if (data->Changed)
        mask |= 0x20;
    if (failed || mask == PREFS_CHANGE_FAILED || mask == 0 || !ihost->Host_ApplyPrefs(ihost, next, old) ||
        !ihost->Host_CommitPrefs(ihost, next, 0)) {
        ihost->Host_FreePrefs(ihost, next);
        ReleaseSemaphore(&host->PrefsLock);
        return mask == 0 && !failed ? 0 : PREFS_CHANGE_FAILED;
    }
    host->Prefs = next;
    if (!old->Keep)
        ihost->Host_FreePrefs(ihost, old);
    ReleaseSemaphore(&host->PrefsLock);
    for (PrefsPageId id : kToPrefsOrder)
        if (base->Pages[id].Installed)
            base->Pages[id].Installed(data, next);
    if (base->Application)
        CV_SetAttr(base->Application, MUIA_CVApplication_PrefsChanged, mask);
    return mask;
}

}  // namespace

IPTR PrefsWindow_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW:
        return New(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_DISPOSE:
        return Dispose(cl, obj, msg);
    case OM_SET: {
        CVPrefsWindowData *data = DataOf(cl, obj);
        const TagItem *state = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        while (TagItem *t = NextTagItem(&state)) {
            if (t->ti_Tag == MUIA_CVPreferences_OpenGroups)
                SetOpenGroups(data, ULONG(t->ti_Data));
            else if (t->ti_Tag == MUIA_CVPreferences_Result)
                data->Result = ULONG(t->ti_Data);
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *get = reinterpret_cast<opGet *>(msg);
        CVPrefsWindowData *data = DataOf(cl, obj);
        if (get->opg_AttrID == MUIA_CVPreferences_OpenGroups) {
            *get->opg_Storage = OpenGroups(data);
            return TRUE;
        }
        if (get->opg_AttrID == MUIA_CVPreferences_Result) {
            *get->opg_Storage = data->Result;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_CVPreferences_LoadPrefs: {
        auto *words = reinterpret_cast<IPTR *>(msg);
        return LoadPrefs(DataOf(cl, obj), obj, reinterpret_cast<const CVPrefs *>(words[1]),
                         reinterpret_cast<Object *>(words[2]));
    }
    case MUIM_CVPreferences_ApplyPrefs:
        return ApplyPrefs(DataOf(cl, obj));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
