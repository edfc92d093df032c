// mui: the library, the class set, custom classes, MUI_MakeObject, and the
// Notify, Family and menu classes.
//
// Notification rules. A state attribute (one the object keeps, such as
// MUIA_Prop_First, MUIA_Selected, MUIA_Disabled, MUIA_Window_Open) notifies
// only when a set changes its value, and with the value the object took (a
// clamped MUIA_Prop_First notifies the clamped value). Every other attribute
// is an event: it notifies on every set that reaches Notify.mui with the value
// given. That covers MUIA_Pressed, MUIA_Menuitem_Trigger,
// MUIA_Window_CloseRequest and a custom class's own attributes, which the
// class passes up its superclass chain (SetSuperAttrs). A notification does
// not fire again while its own action runs, so two-way links settle after
// one round.
#include "mui/mui_internal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- child lists

bool ChildListAdd(ChildList *list, Object *child)
{
    // Growth doubles from 8, so the ninth child moves the list to 16 slots and the seventeenth to
    // 32. The new array is obtained before the old one is touched; if that fails, the list keeps
    // its items and the caller still owns the child.
    if (list->count == list->capacity) {
        ULONG capacity = list->capacity ? list->capacity * 2 : 8;
        auto *items = static_cast<Object **>(AllocVec(capacity * sizeof(Object *), MEMF_CLEAR));
        if (!items)
            return false;
        if (list->items)
            std::memcpy(items, list->items, list->count * sizeof(Object *));
        FreeVec(list->items);
        list->items = items;
        list->capacity = capacity;
    }
    list->items[list->count++] = child;
    return true;
}

// Linear search by pointer identity that gives the first match, or -1 when the child is not in the
// list. ChildListRemove relies on the negative result to leave the list alone.
LONG ChildListIndex(const ChildList *list, Object *child)
{
    for (ULONG i = 0; i < list->count; ++i)
        if (list->items[i] == child)
            return LONG(i);
    return -1;
}

bool ChildListRemove(ChildList *list, Object *child)
{
    LONG at = ChildListIndex(list, child);
    if (at < 0)
        return false;
    // Closing the gap keeps the remaining children in order. Removing index 1 of 4 moves 4 - 1 - 1
    // = 2 pointers down; removing the last child moves none. The capacity is not reduced.
    std::memmove(list->items + at, list->items + at + 1, (list->count - ULONG(at) - 1) * sizeof(Object *));
    --list->count;
    return true;
}

// Releases only the pointer array, not the objects in it, so an owner must dispose its children
// first. The reset to an empty ChildList leaves it ready for reuse.
void ChildListFree(ChildList *list)
{
    FreeVec(list->items);
    *list = ChildList{};
}

// ---------------------------------------------------------------- process state

MuiGlobals &Muig()
{
    // The initialiser is positional, so its order must follow the fields of MuiGlobals. Being a
    // function-local static, the state exists from the first call, whichever caller comes first.
    static MuiGlobals g = {0, 20, 5500, 20, nullptr, {}, 0, {}, {}};
    return g;
}

namespace {

// Creates one built-in class and publishes it with AddClass, which is what lets FindClass find it
// by name later. Failure aborts, so callers may use the result as a superclass without a check.
IClass *Make(CONST_STRPTR name, IClass *super, ULONG size, DispatcherFunc dispatcher)
{
    IClass *cl = MakeClass(name, nullptr, super, size, 0);
    if (!cl) {
        std::fprintf(stderr, "muimaster: cannot make class %s\n", name);
        std::abort();
    }
    SetClassDispatcher(cl, dispatcher);
    AddClass(cl);
    return cl;
}

}  // namespace

MuiClasses &MuiClassSet()
{
    // The lambda runs once, on the first call, and later calls return the same set. Nothing it
    // calls may come back into MuiClassSet, because re-entering the initialisation of a local
    // static is undefined.
    static MuiClasses c = [] {
        MuiClasses m{};
        IClass *root = FindClass(ROOTCLASS);
        // Order matters from here on: each class takes its superclass pointer from a member filled
        // in earlier, so a class moved above its superclass would be made with a null one.
        m.notify = Make(MUIC_Notify, root, MuiSizeofNotify(), MuiNotifyDispatcher);
        m.family = Make(MUIC_Family, m.notify, MuiSizeofFamily(), MuiFamilyDispatcher);
        // Menustrip and Menu share one dispatcher and one data size. The cl argument tells the
        // dispatcher which of the two classes, and so which instance data, a call is for.
        m.menustrip = Make(MUIC_Menustrip, m.family, MuiSizeofMenu(), MuiMenuDispatcher);
        m.menu = Make(MUIC_Menu, m.family, MuiSizeofMenu(), MuiMenuDispatcher);
        m.menuitem = Make(MUIC_Menuitem, m.family, MuiSizeofMenuitem(), MuiMenuitemDispatcher);
        m.area = Make(MUIC_Area, m.notify, MuiSizeofArea(), MuiAreaDispatcher);
        // A size of 0 means the class adds no instance data of its own and works on what its
        // superclasses keep. Scrollbar, NListview and Poppen are made the same way.
        m.rectangle = Make(MUIC_Rectangle, m.area, 0, MuiRectangleDispatcher);
        m.text = Make(MUIC_Text, m.area, MuiSizeofText(), MuiTextDispatcher);
        m.string = Make(MUIC_String, m.area, MuiSizeofString(), MuiStringDispatcher);
        m.newstring = Make(MUIC_Newstring, m.string, MuiSizeofNewstring(), MuiNewstringDispatcher);
        m.prop = Make(MUIC_Prop, m.area, MuiSizeofProp(), MuiPropDispatcher);
        m.scrollbar = Make(MUIC_Scrollbar, m.prop, 0, MuiScrollbarDispatcher);
        m.group = Make(MUIC_Group, m.area, MuiSizeofGroup(), MuiGroupDispatcher);
        m.window = Make(MUIC_Window, m.notify, MuiSizeofWindow(), MuiWindowDispatcher);
        m.application = Make(MUIC_Application, m.notify, MuiSizeofApplication(), MuiApplicationDispatcher);
        // Lists, trees, pop-ups and pens.
        m.list = Make(MUIC_List, m.area, MuiSizeofList(), MuiListDispatcher);
        m.listview = Make(MUIC_Listview, m.group, MuiSizeofListview(), MuiListviewDispatcher);
        m.nlist = Make(MUIC_NList, m.list, MuiSizeofNList(), MuiNListDispatcher);
        m.nlistview = Make(MUIC_NListview, m.listview, 0, MuiNListviewDispatcher);
        m.listtree = Make(MUIC_Listtree, m.list, MuiSizeofListtree(), MuiListtreeDispatcher);
        m.popstring = Make(MUIC_Popstring, m.group, MuiSizeofPopstring(), MuiPopstringDispatcher);
        m.popobject = Make(MUIC_Popobject, m.popstring, MuiSizeofPopobject(), MuiPopobjectDispatcher);
        m.popasl = Make(MUIC_Popasl, m.popstring, MuiSizeofPopasl(), MuiPopaslDispatcher);
        m.pendisplay = Make(MUIC_Pendisplay, m.area, MuiSizeofPendisplay(), MuiPendisplayDispatcher);
        m.poppen = Make(MUIC_Poppen, m.pendisplay, 0, MuiPoppenDispatcher);
        // The value gadgets and the special groups.
        m.image = Make(MUIC_Image, m.area, MuiSizeofImage(), MuiImageDispatcher);
        m.cycle = Make(MUIC_Cycle, m.area, MuiSizeofCycle(), MuiCycleDispatcher);
        m.radio = Make(MUIC_Radio, m.group, MuiSizeofRadio(), MuiRadioDispatcher);
        m.numeric = Make(MUIC_Numeric, m.area, MuiSizeofNumeric(), MuiNumericDispatcher);
        m.slider = Make(MUIC_Slider, m.numeric, MuiSizeofSlider(), MuiSliderDispatcher);
        // The size is deliberately that of the slider's data: both classes derive from Numeric and
        // are made with the same amount of instance data, so a change to MuiSizeofSlider affects
        // both.
        m.numericbutton = Make(MUIC_Numericbutton, m.numeric, MuiSizeofSlider(), MuiNumericbuttonDispatcher);
        m.reg = Make(MUIC_Register, m.group, MuiSizeofRegister(), MuiRegisterDispatcher);
        m.balance = Make(MUIC_Balance, m.area, MuiSizeofBalance(), MuiBalanceDispatcher);
        m.virtgroup = Make(MUIC_Virtgroup, m.group, MuiSizeofVirtgroup(), MuiVirtgroupDispatcher);
        m.scrollgroup = Make(MUIC_Scrollgroup, m.group, MuiSizeofScrollgroup(), MuiScrollgroupDispatcher);
        return m;
    }();
    return c;
}

// Walks from the object's true class up through cl_Super, so an instance of a subclass also counts
// as cl. A null object gives false, which lets callers pass the result of a failed lookup.
bool MuiIsA(Object *obj, IClass *cl)
{
    for (IClass *c = obj ? OCLASS(obj) : nullptr; c; c = c->cl_Super)
        if (c == cl)
            return true;
    return false;
}

// ---------------------------------------------------------------- library

namespace {

// These wrappers give the library's functions the shape the interface table needs, with the
// interface pointer as first argument. They drop that pointer and forward the rest unchanged, so
// behaviour belongs in the MUI_ functions and not here.
Object *LibNewObjectA(IMUIMaster *, CONST_STRPTR n, const TagItem *t) { return MUI_NewObjectA(n, t); }
void LibDisposeObject(IMUIMaster *, Object *o) { MUI_DisposeObject(o); }
Object *LibMakeObjectA(IMUIMaster *, ULONG type, const IPTR *p) { return MUI_MakeObjectA(type, p); }
MUI_CustomClass *LibCreateCustomClass(IMUIMaster *, Library *b, CONST_STRPTR s, MUI_CustomClass *m, ULONG d,
                                      DispatcherFunc f)
{
    return MUI_CreateCustomClass(b, s, m, d, f);
}
BOOL LibDeleteCustomClass(IMUIMaster *, MUI_CustomClass *m) { return MUI_DeleteCustomClass(m); }
LONG LibObtainPen(IMUIMaster *, MUI_RenderInfo *mri, const MUI_PenSpec *s, ULONG f) { return MUI_ObtainPen(mri, s, f); }
void LibReleasePen(IMUIMaster *, MUI_RenderInfo *mri, LONG p) { MUI_ReleasePen(mri, p); }
void LibRedraw(IMUIMaster *, Object *o, ULONG f) { MUI_Redraw(o, f); }
APTR LibAddClipping(IMUIMaster *, MUI_RenderInfo *mri, WORD l, WORD t, WORD w, WORD h)
{
    return MUI_AddClipping(mri, l, t, w, h);
}
void LibRemoveClipping(IMUIMaster *, MUI_RenderInfo *mri, APTR h) { MUI_RemoveClipping(mri, h); }

// The table is filled by position, so the entries must stay in the order of the IMUIMaster
// members. Swapping two of the same type would compile and call the wrong function.
constexpr IMUIMaster kInterface = {
    {}, nullptr, nullptr, nullptr, nullptr, LibNewObjectA, LibDisposeObject, LibMakeObjectA, LibCreateCustomClass,
    LibDeleteCustomClass, LibObtainPen, LibReleasePen, LibRedraw, LibAddClipping, LibRemoveClipping,
};

// Copies the current version and revision into the base on each call, so a change made through
// MUIMasterSetVersion shows up there the next time this runs. The class set is built here too, so
// an opener can use class names at once.
BOOL LibOpen(Library *base)
{
    base->lib_Version = Muig().version;
    base->lib_Revision = Muig().revision;
    MuiClassSet();
    MuiInstallInputSink();
    return TRUE;
}

// The version is the tests' to change, so the record is writable process state.
Resident g_resident = {
    RTC_MATCHWORD, MUIMASTER_NAME, 20, RTF_SHARED_BASE, sizeof(Library), "main", &kInterface, sizeof(kInterface),
    LibOpen, nullptr, nullptr,
};

}  // namespace

void MUIMasterLibraryInstall()
{
    // The record starts with a fixed version, so it is brought into line with the process state
    // before it is registered.
    g_resident.rt_Version = Muig().version;
    AddResidentLibrary(&g_resident);
    MuiClassSet();
    MuiInstallInputSink();
}

// The version is held twice, in the process state that LibOpen and MUIA_Version read and in the
// resident record. Both have to change together; the revision has no counterpart in the record
// written here.
void MUIMasterSetVersion(UWORD version, UWORD revision)
{
    Muig().version = version;
    Muig().revision = revision;
    g_resident.rt_Version = version;
}

void MUIMasterSetNewstringVersion(UWORD version) { Muig().newstringVersion = version; }

// Counts objects that have completed OM_NEW in the Notify class and not yet had its OM_DISPOSE.
// Objects of classes outside the Notify tree do not enter the number.
size_t MUI_LiveObjects() { return Muig().liveObjects; }

// ---------------------------------------------------------------- custom classes and objects

MUI_CustomClass *MUI_CreateCustomClass(Library *base, CONST_STRPTR supername, MUI_CustomClass *supermcc,
                                       ULONG datasize, DispatcherFunc dispatcher)
{
    // Builds the built-in classes first, so that a supername such as MUIC_Area can be found even
    // if this is the first call into the library.
    MuiClassSet();
    // A given supermcc takes precedence and supername is then not looked at. Custom classes need
    // this path to derive from each other, as they are made without a name.
    IClass *super = supermcc ? supermcc->mcc_Class : FindClass(supername);
    if (!super)
        return nullptr;
    auto *mcc = static_cast<MUI_CustomClass *>(AllocVec(sizeof(MUI_CustomClass), MEMF_CLEAR));
    if (!mcc)
        return nullptr;
    // The class has no name and is not passed to AddClass, so it stays private: it is reached
    // through mcc_Class, not through FindClass or MUI_NewObjectA.
    IClass *cl = MakeClass(nullptr, nullptr, super, datasize, 0);
    if (!cl) {
        FreeVec(mcc);
        return nullptr;
    }
    SetClassDispatcher(cl, dispatcher);
    mcc->mcc_Super = super;
    mcc->mcc_Class = cl;
    mcc->mcc_Module = base;
    // The bases a class's code reaches its interfaces through; the stand-in's
    // libraries are all process-wide, so these are the openable ones.
    mcc->mcc_UtilityBase = OpenLibrary("utility.library", 0);
    mcc->mcc_GfxBase = OpenLibrary("graphics.library", 0);
    return mcc;
}

// Undoes MUI_CreateCustomClass. A null argument counts as success, so cleanup code can call it for
// a class that was never made.
BOOL MUI_DeleteCustomClass(MUI_CustomClass *mcc)
{
    if (!mcc)
        return TRUE;
    IClass *cl = mcc->mcc_Class;
    // Remaining objects or subclasses would point into freed class memory, so this stops the
    // program and reports both counts. Callers must dispose objects first and delete subclasses
    // before their superclass.
    if (cl->cl_ObjectCount != 0 || cl->cl_SubclassCount != 0) {
        std::fprintf(stderr, "MUI_DeleteCustomClass: %lu objects and %lu subclasses of the class still exist\n",
                     static_cast<unsigned long>(cl->cl_ObjectCount), static_cast<unsigned long>(cl->cl_SubclassCount));
        std::abort();
    }
    FreeClass(cl);
    CloseLibrary(mcc->mcc_UtilityBase);
    CloseLibrary(mcc->mcc_GfxBase);
    FreeVec(mcc);
    return TRUE;
}

// Creates an object of a public class by name and returns null for an unknown name. Objects of a
// custom class are made with NewObjectA on its mcc_Class instead.
Object *MUI_NewObjectA(CONST_STRPTR classname, const TagItem *tags)
{
    MuiClassSet();
    IClass *cl = FindClass(classname);
    if (!cl)
        return nullptr;
    return NewObjectA(cl, nullptr, tags);
}

void MUI_DisposeObject(Object *obj) { DisposeObject(obj); }

namespace {

// A label's text without its first '_' (which marks the key), into storage.
CONST_STRPTR StripUnderscore(CONST_STRPTR label, char *storage, size_t size, char *key)
{
    *key = 0;
    // A label with nothing to strip is returned as it is and storage is left unwritten. Callers
    // compare the result with their buffer to learn whether they still have to copy the text.
    if (!label || !std::strchr(label, '_'))
        return label;
    size_t o = 0;
    bool done = false;
    // The bound keeps one byte for the terminator, so a longer label is cut off rather than
    // overrunning storage.
    for (CONST_STRPTR p = label; *p && o + 1 < size; ++p) {
        // Only the first underscore that has a character after it marks a key. "_Save" gives
        // "Save" and key 's', "Save _As" gives "Save As" and 'a', while the one ending "name_"
        // stays in the text. Underscores after the marker are copied too.
        if (*p == '_' && !done && p[1]) {
            *key = char(std::tolower(static_cast<unsigned char>(p[1])));
            done = true;
            continue;
        }
        storage[o++] = *p;
    }
    storage[o] = 0;
    return storage;
}

}  // namespace

// Builds a ready-configured object for one of the MUIO_ types. What each params slot means, and
// how many must be present, depends on the type, so the caller has to supply every slot its case
// reads. An unknown type gives null.
Object *MUI_MakeObjectA(ULONG type, const IPTR *params)
{
    MuiClassSet();
    char text[256];
    char key = 0;
    switch (type) {
    case MUIO_Label: {
        // The label goes in from the third byte, leaving two free at the front of text for the
        // escape prefix. With a 256-byte buffer that leaves 254 bytes, or 253 characters and the
        // terminator.
        CONST_STRPTR label = StripUnderscore(reinterpret_cast<CONST_STRPTR>(params[0]), text + 2, sizeof text - 2, &key);
        ULONG flags = ULONG(params[1]);
        CONST_STRPTR contents = label;
        // No underscore was found, so the result is the caller's own string and must be copied in
        // behind the prefix. After stripping, the text is already in place, and copying it onto
        // itself would be an overlapping snprintf.
        if (label && label != text + 2) {
            std::snprintf(text + 2, sizeof text - 2, "%s", label);
        }
        if (label) {
            // The escape character and one letter form MUI's alignment code for the text. Left
            // alignment wins if both flags are set, and right is the default, which puts a label
            // up against the gadget to its right. A null label gets no prefix and stays null.
            text[0] = '\33';
            text[1] = (flags & MUIO_Label_LeftAligned) ? 'l' : (flags & MUIO_Label_Centered) ? 'c' : 'r';
            contents = text;
        }
        // A framed label takes the vertical spacing of the gadget beside it
        // (a button's frame, a string's), so its text lines up with the
        // gadget's; the frame itself is not drawn.
        IPTR spacing = (flags & MUIO_Label_DoubleFrame) ? 3 : (flags & MUIO_Label_SingleFrame) ? 2 : 0;
        // Spacing goes in both above and below, so MUIO_Label_SingleFrame adds 2 + 2 = 4 to the
        // height and MUIO_Label_DoubleFrame 3 + 3 = 6. The UBYTE cast keeps a key character above
        // 127 from being sign-extended into a huge IPTR. Horizontal weight 0 keeps the label from
        // taking spare width.
        return MUI_NewObject(MUIC_Text, MUIA_Text_Contents, contents, MUIA_Text_HiChar, IPTR(UBYTE(key)),
                             MUIA_Frame, MUIV_Frame_None, MUIA_InnerTop, spacing, MUIA_InnerBottom, spacing,
                             MUIA_InnerLeft, 0, MUIA_InnerRight, 0, MUIA_HorizWeight, 0);
    }
    // Unlike a label, a button always gets a contents string: a null label becomes just the
    // centring code followed by a terminator. The key found after the underscore is used twice, as
    // MUIA_Text_HiChar to mark it in the text and as MUIA_ControlChar to trigger the button.
    case MUIO_Button: {
        CONST_STRPTR label = StripUnderscore(reinterpret_cast<CONST_STRPTR>(params[0]), text + 2, sizeof text - 2, &key);
        if (label && label != text + 2)
            std::snprintf(text + 2, sizeof text - 2, "%s", label);
        text[0] = '\33';
        text[1] = 'c';
        if (!label)
            text[2] = 0;
        return MUI_NewObject(MUIC_Text, MUIA_Text_Contents, text, MUIA_Text_HiChar, IPTR(UBYTE(key)), MUIA_Frame,
                             MUIV_Frame_Button, MUIA_Background, MUII_ButtonBack, MUIA_InputMode,
                             MUIV_InputMode_RelVerify, MUIA_ControlChar, IPTR(UBYTE(key)));
    }
    case MUIO_String:
        return MUI_NewObject(MUIC_String, MUIA_Frame, MUIV_Frame_String, MUIA_String_MaxLen, params[1],
                             MUIA_CycleChain, 1);
    case MUIO_HSpace:
        // The fixed size applies along the axis of the space; a weight of 0 on the other axis
        // keeps the spacer from claiming room there.
        return MUI_NewObject(MUIC_Rectangle, MUIA_VertWeight, 0, MUIA_FixWidth, params[0]);
    case MUIO_VSpace:
        return MUI_NewObject(MUIC_Rectangle, MUIA_HorizWeight, 0, MUIA_FixHeight, params[0]);
    case MUIO_HBar:
        // The bar is 2 units thicker than asked for, so params[0] = 4 gives a fixed height of 6.
        // MUIO_VBar does the same with its width.
        return MUI_NewObject(MUIC_Rectangle, MUIA_HorizWeight, 100, MUIA_VertWeight, 0, MUIA_FixHeight,
                             params[0] + 2, MUIA_Frame, MUIV_Frame_None);
    case MUIO_VBar:
        return MUI_NewObject(MUIC_Rectangle, MUIA_HorizWeight, 0, MUIA_FixWidth, params[0] + 2);
    case MUIO_BarTitle: {
        // A null title is replaced by an empty string, since passing null to %s is undefined.
        std::snprintf(text, sizeof text, "\33c%s", params[0] ? reinterpret_cast<CONST_STRPTR>(params[0]) : "");
        return MUI_NewObject(MUIC_Text, MUIA_Text_Contents, text, MUIA_Font, MUIV_Font_Title);
    }
    case MUIO_Menuitem: {
        ULONG flags = ULONG(params[2]);
        // The disabled flag is inverted because the class stores an enabled state. With no flags
        // set, the item is enabled, has no check mark and is unchecked.
        return MUI_NewObject(MUIC_Menuitem, MUIA_Menuitem_Title, params[0], MUIA_Menuitem_Shortcut, params[1],
                             MUIA_Menuitem_Enabled, (flags & MUIO_Menuitem_Disabled) ? FALSE : TRUE,
                             MUIA_Menuitem_Checkit, (flags & MUIO_Menuitem_CheckIt) ? TRUE : FALSE,
                             MUIA_Menuitem_Checked, (flags & MUIO_Menuitem_Checked) ? TRUE : FALSE, MUIA_UserData,
                             params[3]);
    }
    case MUIO_Checkmark:
        return MUI_NewObject(MUIC_Image, MUIA_Frame, MUIV_Frame_ImageButton, MUIA_InputMode, MUIV_InputMode_Toggle,
                             MUIA_Image_Spec, MUII_CheckMark, MUIA_Image_FreeVert, TRUE, MUIA_Background,
                             MUII_ButtonBack, MUIA_ShowSelState, FALSE, MUIA_CycleChain, TRUE);
    case MUIO_Cycle:
        return MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, params[1], MUIA_CycleChain, TRUE);
    case MUIO_Radio:
        return MUI_NewObject(MUIC_Radio, MUIA_Radio_Entries, params[1], MUIA_CycleChain, TRUE);
    case MUIO_Slider:
        return MUI_NewObject(MUIC_Slider, MUIA_Numeric_Min, params[1], MUIA_Numeric_Max, params[2], MUIA_CycleChain,
                             TRUE);
    case MUIO_PopButton:
        return MUI_NewObject(MUIC_Image, MUIA_Frame, MUIV_Frame_ImageButton, MUIA_InputMode, MUIV_InputMode_RelVerify,
                             MUIA_Image_Spec, params[0], MUIA_Background, MUII_ButtonBack, MUIA_CycleChain, TRUE);
    case MUIO_NumericButton:
        // A params[3] of 0 selects plain decimal output; any other value is passed on as the
        // format string pointer.
        return MUI_NewObject(MUIC_Numericbutton, MUIA_Numeric_Min, params[1], MUIA_Numeric_Max, params[2],
                             MUIA_Numeric_Format, params[3] ? params[3] : reinterpret_cast<IPTR>("%ld"),
                             MUIA_CycleChain, TRUE);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- Notify.mui

struct NotifyNode {
    NotifyNode *next;
    IPTR attr;
    // Either a value the attribute must equal or MUIV_EveryTime, which matches any value.
    IPTR value;
    // Kept as given to MUIM_Notify: an object pointer or one of the MUIV_Notify_ constants, which
    // ResolveTarget turns into an object only when the notification fires.
    IPTR target;
    ULONG count;
    // Set while this node's action runs, so a set made by that action cannot fire the same node
    // again. Other nodes on the same attribute are not held back.
    bool busy;
    // Marked for removal. Fire skips such a node, but it stays linked until FreeNotifies takes it
    // out, because a loop further up the stack may be standing on it.
    bool dead;
    IPTR words[1];  // count words
};

namespace {

// Upper limit for the words of one action. It sizes the local array in Fire, and MUIM_Notify
// refuses longer actions, so the copy there cannot run over.
constexpr ULONG MAX_NOTIFY_WORDS = 64;

void FreeNotifies(NotifyData *nd, bool all)
{
    // Works on the link that points to the node rather than on the node itself, so removing the
    // first node needs no special case. The link advances only when a node is kept.
    for (NotifyNode **link = &nd->notifies; *link;) {
        NotifyNode *n = *link;
        if (all || n->dead) {
            *link = n->next;
            FreeVec(n);
        } else {
            link = &n->next;
        }
    }
    nd->purge = false;
}

// The constants are resolved at firing time, so a notification may be set up before the object has
// a parent, window or application. Until it has one the result is null and Fire passes over the
// node without running it.
Object *ResolveTarget(Object *obj, IPTR target)
{
    switch (target) {
    case MUIV_Notify_Self:
        return obj;
    case MUIV_Notify_Window:
        return MuiWindowOf(obj);
    case MUIV_Notify_Application:
        return MuiApplicationOf(obj);
    case MUIV_Notify_Parent:
        return MuiParentOf(obj);
    default:
        return reinterpret_cast<Object *>(target);
    }
}

void Fire(Object *obj, NotifyData *nd, IPTR attr, IPTR value)
{
    // Counts nested calls: an action may set another attribute on this object and enter Fire
    // again. While the count is above zero, killed nodes are marked dead rather than freed, which
    // keeps each loop's current node valid.
    ++nd->firing;
    for (NotifyNode *n = nd->notifies; n; n = n->next) {
        if (n->dead || n->busy || n->attr != attr)
            continue;
        if (n->value != MUIV_EveryTime && n->value != value)
            continue;
        Object *target = ResolveTarget(obj, n->target);
        if (!target || n->count == 0)
            continue;
        // The message is built in a fresh array, so the placeholders in the node survive for the
        // next firing. With a trigger value of 5, MUIV_TriggerValue becomes 5 and
        // MUIV_NotTriggerValue becomes 0; with 0 they become 0 and 1.
        IPTR words[MAX_NOTIFY_WORDS];
        for (ULONG i = 0; i < n->count; ++i) {
            IPTR w = n->words[i];
            words[i] = w == MUIV_TriggerValue ? value : w == MUIV_NotTriggerValue ? IPTR(!value) : w;
        }
        n->busy = true;
        // The first stored word becomes the method ID. The action may add or kill notifications on
        // this object: new nodes go to the tail, where this loop still reaches them, and killed
        // ones are skipped from then on.
        DoMethodA(target, reinterpret_cast<Msg>(words));
        n->busy = false;
    }
    // Only the outermost call may free dead nodes, and only if a kill asked for it. An inner call
    // that did so could remove the node an outer loop is about to step from.
    if (--nd->firing == 0 && nd->purge)
        FreeNotifies(nd, false);
}

// Attributes whose notifications the classes that keep them send on change.
constexpr Tag kStateAttributes[] = {
    MUIA_Disabled,        MUIA_Selected,          MUIA_Prop_First,         MUIA_Prop_Entries,
    MUIA_Prop_Visible,    MUIA_Window_Open,       MUIA_Window_ActiveObject, MUIA_Group_ActivePage,
    MUIA_String_Contents, MUIA_Text_Contents,     MUIA_Menuitem_Checked,   MUIA_Menuitem_Enabled,
    MUIA_ShowMe,          MUIA_Window_Sleep,      MUIA_Application_Sleep,  MUIA_Application_Iconified,
    MUIA_Menu_Enabled,    MUIA_Menustrip_Enabled, MUIA_Window_Title,
    // lists, trees and pens
    MUIA_List_Active, MUIA_List_Entries, MUIA_Listtree_Active, MUIA_Pendisplay_Spec,
    // The values of the gadgets (a register's page is MUIA_Group_ActivePage).
    MUIA_Numeric_Value,   MUIA_Numeric_Min,       MUIA_Numeric_Max,        MUIA_Cycle_Active,
    MUIA_Radio_Active,    MUIA_Virtgroup_Left,    MUIA_Virtgroup_Top,
};

}  // namespace

// Decides who sends a notification. Attributes in the table are left to the class that stores
// them, which compares old and new values; Notify's OM_SET fires the rest itself. An attribute
// missing from the table would notify twice if its class also calls MuiNotifyChanged.
bool MuiIsStateAttribute(Tag attr)
{
    for (Tag t : kStateAttributes)
        if (t == attr)
            return true;
    return false;
}

ULONG MuiSizeofNotify() { return sizeof(NotifyData); }

// Uses the Notify class, not the object's own, to find the data, so it works for an instance of
// any subclass. Null and objects outside the Notify tree give null, and the parent functions below
// build on that.
NotifyData *MuiNotifyData(Object *obj)
{
    if (!obj || !MuiIsA(obj, MuiClassSet().notify))
        return nullptr;
    return static_cast<NotifyData *>(INST_DATA(MuiClassSet().notify, obj));
}

// Changes only the child's back pointer. The owner's child list has to be updated separately, as
// the Family methods do, or the two will disagree.
void MuiSetParent(Object *child, Object *parent)
{
    if (NotifyData *nd = MuiNotifyData(child))
        nd->parent = parent;
}

Object *MuiParentOf(Object *obj)
{
    NotifyData *nd = MuiNotifyData(obj);
    return nd ? nd->parent : nullptr;
}

// The search begins with the object itself, so a window is its own window. It ends with null when
// the parent chain runs out, as for an object not yet added to a window.
Object *MuiWindowOf(Object *obj)
{
    for (Object *o = obj; o; o = MuiParentOf(o))
        if (MuiIsA(o, MuiClassSet().window))
            return o;
    return nullptr;
}

Object *MuiApplicationOf(Object *obj)
{
    for (Object *o = obj; o; o = MuiParentOf(o))
        if (MuiIsA(o, MuiClassSet().application))
            return o;
    return nullptr;
}

Object *_app(Object *obj) { return MuiApplicationOf(obj); }
Object *_parent(Object *obj) { return MuiParentOf(obj); }

// Called by classes that keep a state attribute, after they have stored the new value, so an
// action that reads the attribute gets the current state. A MUIA_NoNotify anywhere in the set list
// suppresses it; a null list means there is nothing to check.
void MuiNotifyChanged(Object *obj, Tag attr, IPTR value, const TagItem *setList)
{
    if (setList && GetTagData(MUIA_NoNotify, FALSE, setList))
        return;
    if (NotifyData *nd = MuiNotifyData(obj))
        Fire(obj, nd, attr, value);
}

IPTR MuiNotifyDispatcher(IClass *cl, Object *obj, Msg msg)
{
    // During OM_NEW there is no instance yet and BOOPSI passes the class in obj, so this pointer
    // must not be used there. That case sets it again from the object its superclass returns.
    auto *nd = static_cast<NotifyData *>(obj ? INST_DATA(cl, obj) : nullptr);
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        nd = static_cast<NotifyData *>(INST_DATA(cl, o));
        const TagItem *list = SetList(msg);
        nd->userData = GetTagData(MUIA_UserData, 0, list);
        nd->objectID = GetTagData(MUIA_ObjectID, 0, list);
        nd->helpNode = GetTagData(MUIA_HelpNode, 0, list);
        nd->shortHelp = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_ShortHelp, 0, list));
        // Counted only after the superclass has succeeded, to pair with the decrement in
        // OM_DISPOSE. A subclass that fails later must send OM_DISPOSE up the chain, or the count
        // stays too high.
        ++Muig().liveObjects;
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE:
        // The nodes are separate allocations and must go before the superclass call, after which
        // the instance data no longer exists.
        FreeNotifies(nd, true);
        --Muig().liveObjects;
        return DoSuperMethodA(cl, obj, msg);
    // Notify ends the chain for sets: it stores its own attributes, fires the events and does not
    // call its superclass. Subclasses therefore have to pass OM_SET up for event attributes to
    // notify at all.
    case OM_SET: {
        const TagItem *list = SetList(msg);
        // Looked up over the whole list before the loop, so MUIA_NoNotify silences the attributes
        // before it as well as those after it.
        bool quiet = GetTagData(MUIA_NoNotify, FALSE, list);
        const TagItem *state = list;
        while (TagItem *t = NextTagItem(&state)) {
            switch (t->ti_Tag) {
            case MUIA_UserData:
                nd->userData = t->ti_Data;
                break;
            case MUIA_ObjectID:
                nd->objectID = t->ti_Data;
                break;
            case MUIA_HelpNode:
                nd->helpNode = t->ti_Data;
                break;
            case MUIA_ShortHelp:
                nd->shortHelp = reinterpret_cast<CONST_STRPTR>(t->ti_Data);
                break;
            default:
                break;
            }
            // Runs after the switch, so an action on MUIA_UserData, for example, already reads the
            // new value. Tags later in the same list have not been handled by this class at that
            // point.
            if (!quiet && t->ti_Tag != MUIA_NoNotify && !MuiIsStateAttribute(t->ti_Tag))
                Fire(obj, nd, t->ti_Tag, t->ti_Data);
        }
        return TRUE;
    }
    case OM_GET: {
        auto *opg = reinterpret_cast<opGet *>(msg);
        IPTR *store = opg->opg_Storage;
        switch (opg->opg_AttrID) {
        case MUIA_UserData: *store = nd->userData; return TRUE;
        case MUIA_ObjectID: *store = nd->objectID; return TRUE;
        case MUIA_HelpNode: *store = nd->helpNode; return TRUE;
        case MUIA_ShortHelp: *store = reinterpret_cast<IPTR>(nd->shortHelp); return TRUE;
        case MUIA_Parent: *store = reinterpret_cast<IPTR>(nd->parent); return TRUE;
        case MUIA_WindowObject: *store = reinterpret_cast<IPTR>(MuiWindowOf(obj)); return TRUE;
        case MUIA_ApplicationObject: *store = reinterpret_cast<IPTR>(MuiApplicationOf(obj)); return TRUE;
        case MUIA_Version: *store = Muig().version; return TRUE;
        case MUIA_Revision: *store = Muig().revision; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    // Word 0 of the message is the method ID, followed by attribute, value, target and word count,
    // with the action from word 5 on. An action that sets one attribute through MUIM_Set has count
    // 3: method, attribute, value.
    case MUIM_Notify: {
        ULONG count = ULONG(MsgWord(msg, 4));
        if (count == 0 || count > MAX_NOTIFY_WORDS)
            return FALSE;
        // NotifyNode already contains one word, so this reserves one more than needed. The action
        // is copied because the caller's message normally lives only for the duration of the call.
        auto *n = static_cast<NotifyNode *>(AllocVec(sizeof(NotifyNode) + count * sizeof(IPTR), MEMF_CLEAR));
        if (!n)
            return FALSE;
        n->attr = MsgWord(msg, 1);
        n->value = MsgWord(msg, 2);
        n->target = MsgWord(msg, 3);
        n->count = count;
        for (ULONG i = 0; i < count; ++i)
            n->words[i] = MsgWord(msg, 5 + i);
        // In the order given: notifications on one attribute fire first to last.
        NotifyNode **link = &nd->notifies;
        while (*link)
            link = &(*link)->next;
        *link = n;
        return TRUE;
    }
    case MUIM_KillNotify:
    case MUIM_KillNotifyObj: {
        IPTR attr = MsgWord(msg, 1);
        // The object variant compares the target word as it was stored. A notification made with
        // MUIV_Notify_Self is killed with that same constant, not with the object's address.
        bool byObject = msg->MethodID == MUIM_KillNotifyObj;
        for (NotifyNode *n = nd->notifies; n; n = n->next)
            if (n->attr == attr && (!byObject || n->target == MsgWord(msg, 2)))
                n->dead = true;
        // During firing the nodes are only marked, and the outermost Fire removes them. This is
        // what allows an action to kill its own notification.
        if (nd->firing)
            nd->purge = true;
        else
            FreeNotifies(nd, false);
        return TRUE;
    }
    // This and the following set methods go through SetAttrs, so the object's true class sees an
    // ordinary OM_SET and its change checks and notifications apply as usual.
    case MUIM_Set:
        return SetAttrs(obj, Tag(MsgWord(msg, 1)), MsgWord(msg, 2));
    case MUIM_NoNotifySet:
        return SetAttrs(obj, MUIA_NoNotify, TRUE, Tag(MsgWord(msg, 1)), MsgWord(msg, 2));
    case MUIM_MultiSet: {
        Tag attr = Tag(MsgWord(msg, 1));
        IPTR value = MsgWord(msg, 2);
        // The objects start at word 3 and end at the first zero word, so the caller must supply
        // that terminator. The object receiving the method is not set unless it is in the list.
        for (size_t i = 3; MsgWord(msg, i); ++i)
            SetAttrs(reinterpret_cast<Object *>(MsgWord(msg, i)), attr, value);
        return TRUE;
    }
    case MUIM_CallHook: {
        auto *hook = reinterpret_cast<Hook *>(MsgWord(msg, 1));
        // Skips the method ID and the hook pointer, so the hook receives a pointer to the first of
        // its own parameters. A missing hook yields 0.
        auto *args = reinterpret_cast<IPTR *>(msg) + 2;
        return hook ? CallHookPkt(hook, obj, args) : 0;
    }
    case MUIM_WriteLong:
        if (auto *memory = reinterpret_cast<LONG *>(MsgWord(msg, 2)))
            *memory = LONG(MsgWord(msg, 1));
        return TRUE;
    case MUIM_WriteString:
        if (auto *memory = reinterpret_cast<char *>(MsgWord(msg, 2)))
            std::strcpy(memory, MsgWord(msg, 1) ? reinterpret_cast<const char *>(MsgWord(msg, 1)) : "");
        return TRUE;
    // Answers for this object alone; Family extends the search to its children. A search for 0
    // matches any object whose MUIA_UserData was never set.
    case MUIM_FindUData:
        return nd->userData == MsgWord(msg, 1) ? reinterpret_cast<IPTR>(obj) : 0;
    case MUIM_GetUData:
        if (nd->userData == MsgWord(msg, 1)) {
            GetAttr(MsgWord(msg, 2), obj, reinterpret_cast<IPTR *>(MsgWord(msg, 3)));
            return TRUE;
        }
        return FALSE;
    case MUIM_SetUData:
        if (nd->userData == MsgWord(msg, 1))
            SetAttrs(obj, Tag(MsgWord(msg, 2)), MsgWord(msg, 3));
        return TRUE;
    case MUIM_GetConfigItem: {
        // Objects outside an application know no configuration.
        Object *app = MuiApplicationOf(obj);
        // An application is excluded because sending the method to it again from here would
        // recurse without end. When its own dispatcher passes the method up to Notify, the FALSE
        // returned here is the final answer.
        if (!app || app == obj)
            return FALSE;
        return DoMethodA(app, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- Family.mui and the menus

namespace {

// The family owns the objects in this list: they are disposed with it unless removed first.
struct FamilyData {
    ChildList children;
};
struct MenuData {
    CONST_STRPTR title;
    bool enabled;
};
// The title and shortcut are kept as pointers and not copied, so the strings must outlive the item
// or be replaced before they go away.
struct MenuitemData {
    CONST_STRPTR title;
    CONST_STRPTR shortcut;
    bool enabled, checkit, checked;
};

}  // namespace

// Reports whether a child tag carries null, typically because creating that child failed inside
// the tag list. It needs to run before MuiAdoptChildren, which does not test for null itself.
bool MuiNullChildIn(const TagItem *list, Tag childTag)
{
    const TagItem *state = list;
    while (TagItem *t = NextTagItem(&state))
        if (t->ti_Tag == childTag && !t->ti_Data)
            return true;
    return false;
}

// For a constructor that fails before adopting anything. Children passed in tags belong to the new
// object even when it cannot be made, so they are disposed here instead of being lost. Null
// entries are skipped.
void MuiDisposeChildrenIn(const TagItem *list, Tag childTag)
{
    const TagItem *state = list;
    while (TagItem *t = NextTagItem(&state))
        if (t->ti_Tag == childTag && t->ti_Data)
            DisposeObject(reinterpret_cast<Object *>(t->ti_Data));
}

// Takes over every child in the tag list, one way or the other. If the second of three cannot be
// added, the second and third are disposed here and the first stays in the list for the owner's
// OM_DISPOSE, so each is released once.
bool MuiAdoptChildren(ChildList *children, Object *owner, const TagItem *list, Tag childTag)
{
    bool failed = false;
    const TagItem *state = list;
    while (TagItem *t = NextTagItem(&state)) {
        if (t->ti_Tag != childTag)
            continue;
        auto *child = reinterpret_cast<Object *>(t->ti_Data);
        if (failed || !ChildListAdd(children, child)) {
            failed = true;
            DisposeObject(child);
            continue;
        }
        MuiSetParent(child, owner);
    }
    return !failed;
}

ULONG MuiSizeofFamily() { return sizeof(FamilyData); }
ULONG MuiSizeofMenu() { return sizeof(MenuData); }
ULONG MuiSizeofMenuitem() { return sizeof(MenuitemData); }

IPTR MuiFamilyDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *list = SetList(msg);
        // Checked before the superclass is called, so one failed child makes the whole family fail
        // with no object to undo. Nested constructors thus collapse to a single null at the
        // outermost call.
        if (MuiNullChildIn(list, MUIA_Family_Child)) {
            MuiDisposeChildrenIn(list, MUIA_Family_Child);
            return 0;
        }
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o) {
            MuiDisposeChildrenIn(list, MUIA_Family_Child);
            return 0;
        }
        auto *fd = static_cast<FamilyData *>(INST_DATA(cl, o));
        if (!MuiAdoptChildren(&fd->children, o, list, MUIA_Family_Child)) {
            // CoerceMethod starts at this class instead of the object's true class, whose
            // subclasses have not set up their data yet. The call also disposes the children
            // already adopted.
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *fd = static_cast<FamilyData *>(INST_DATA(cl, obj));
        // Disposes from last to first. The test comes before the decrement, so the unsigned index
        // never wraps inside the loop: a count of 3 visits 2, 1, 0 and an empty list visits
        // nothing.
        for (ULONG i = fd->children.count; i-- > 0;)
            DisposeObject(fd->children.items[i]);
        ChildListFree(&fd->children);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_ADDMEMBER:
    case MUIM_Family_AddTail: {
        auto *fd = static_cast<FamilyData *>(INST_DATA(cl, obj));
        auto *child = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // On FALSE the child was not taken and still belongs to the caller, unlike children given
        // at creation, which are disposed on failure.
        if (!child || !ChildListAdd(&fd->children, child))
            return FALSE;
        MuiSetParent(child, obj);
        return TRUE;
    }
    case OM_REMMEMBER:
    case MUIM_Family_Remove: {
        auto *fd = static_cast<FamilyData *>(INST_DATA(cl, obj));
        auto *child = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // Removing does not dispose: ownership returns to the caller, and the child's parent is
        // cleared so that window and application lookups no longer pass through this family.
        if (!ChildListRemove(&fd->children, child))
            return FALSE;
        MuiSetParent(child, nullptr);
        return TRUE;
    }
    case MUIM_FindUData: {
        // The superclass tests this object's own user data first, then the children are asked in
        // order with the same message. A child that is itself a family searches its own children,
        // so the result is the first match depth-first.
        if (IPTR found = DoSuperMethodA(cl, obj, msg))
            return found;
        auto *fd = static_cast<FamilyData *>(INST_DATA(cl, obj));
        for (ULONG i = 0; i < fd->children.count; ++i)
            if (IPTR found = DoMethodA(fd->children.items[i], msg))
                return found;
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// Gives direct access to the list inside the object, or null if it is not a family. The pointer is
// valid only while the object lives, and changes made through it do not update parent pointers.
ChildList *MuiFamilyChildren(Object *obj)
{
    if (!MuiIsA(obj, MuiClassSet().family))
        return nullptr;
    return &static_cast<FamilyData *>(INST_DATA(MuiClassSet().family, obj))->children;
}

IPTR MuiMenuDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *md = static_cast<MenuData *>(INST_DATA(cl, o));
        const TagItem *list = SetList(msg);
        md->title = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_Menu_Title, 0, list));
        // MUIA_Menu_Enabled wins if present, then MUIA_Menustrip_Enabled, then TRUE. Both names
        // share one field, so either can be used on a menu or a strip.
        md->enabled = GetTagData(MUIA_Menu_Enabled, GetTagData(MUIA_Menustrip_Enabled, TRUE, list), list);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET: {
        auto *md = static_cast<MenuData *>(INST_DATA(cl, obj));
        const TagItem *state = SetList(msg);
        while (TagItem *t = NextTagItem(&state)) {
            if (t->ti_Tag == MUIA_Menu_Title)
                md->title = reinterpret_cast<CONST_STRPTR>(t->ti_Data);
            else if ((t->ti_Tag == MUIA_Menu_Enabled || t->ti_Tag == MUIA_Menustrip_Enabled) &&
                     md->enabled != bool(t->ti_Data)) {
                // Stored before notifying, so an action that reads the state sees the new one. The
                // comparison is made on bool, so setting 2 on an enabled menu is no change and
                // stays silent.
                md->enabled = t->ti_Data;
                MuiNotifyChanged(obj, t->ti_Tag, t->ti_Data, SetList(msg));
            }
        }
        // Still passed up after handling: Notify fires MUIA_Menu_Title and other events there, and
        // skips the enabled attributes as state, so those are not sent a second time.
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *md = static_cast<MenuData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == MUIA_Menu_Title) {
            *opg->opg_Storage = reinterpret_cast<IPTR>(md->title);
            return TRUE;
        }
        if (opg->opg_AttrID == MUIA_Menu_Enabled || opg->opg_AttrID == MUIA_Menustrip_Enabled) {
            *opg->opg_Storage = md->enabled;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR MuiMenuitemDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *d = static_cast<MenuitemData *>(INST_DATA(cl, o));
        const TagItem *list = SetList(msg);
        d->title = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_Menuitem_Title, 0, list));
        d->shortcut = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_Menuitem_Shortcut, 0, list));
        d->enabled = GetTagData(MUIA_Menuitem_Enabled, TRUE, list);
        d->checkit = GetTagData(MUIA_Menuitem_Checkit, FALSE, list);
        d->checked = GetTagData(MUIA_Menuitem_Checked, FALSE, list);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET: {
        auto *d = static_cast<MenuitemData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        const TagItem *state = list;
        while (TagItem *t = NextTagItem(&state)) {
            switch (t->ti_Tag) {
            case MUIA_Menuitem_Title: d->title = reinterpret_cast<CONST_STRPTR>(t->ti_Data); break;
            case MUIA_Menuitem_Shortcut: d->shortcut = reinterpret_cast<CONST_STRPTR>(t->ti_Data); break;
            case MUIA_Menuitem_Checkit: d->checkit = t->ti_Data; break;
            case MUIA_Menuitem_Enabled:
                // Both sides are compared as bool and the stored bool is what gets notified, so
                // setting 5 on a disabled item sends 1, and setting it again sends nothing.
                // MUIA_Menuitem_Checked follows the same pattern.
                if (d->enabled != bool(t->ti_Data)) {
                    d->enabled = t->ti_Data;
                    MuiNotifyChanged(obj, t->ti_Tag, d->enabled, list);
                }
                break;
            case MUIA_Menuitem_Checked:
                if (d->checked != bool(t->ti_Data)) {
                    d->checked = t->ti_Data;
                    MuiNotifyChanged(obj, t->ti_Tag, d->checked, list);
                }
                break;
            default: break;
            }
        }
        // The title, shortcut and checkit attributes are not state attributes, so their
        // notifications come from Notify through this call, with the new values already stored
        // above.
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *d = static_cast<MenuitemData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        switch (opg->opg_AttrID) {
        case MUIA_Menuitem_Title: *opg->opg_Storage = reinterpret_cast<IPTR>(d->title); return TRUE;
        case MUIA_Menuitem_Shortcut: *opg->opg_Storage = reinterpret_cast<IPTR>(d->shortcut); return TRUE;
        case MUIA_Menuitem_Enabled: *opg->opg_Storage = d->enabled; return TRUE;
        case MUIA_Menuitem_Checkit: *opg->opg_Storage = d->checkit; return TRUE;
        case MUIA_Menuitem_Checked: *opg->opg_Storage = d->checked; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
