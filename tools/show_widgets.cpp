// cvhost show widgets: one of each value gadget of the toolkit in a page as
// the preferences editor builds them, with a page swapped into the open
// window before the picture is taken.
#include "host/hostclasses.h"
#include "mui/muitest.h"
#include "support/cvmui.h"
#include "tools/commands.h"

#include <cstdio>

namespace {

// A slider whose texts are names: what a subclass overriding Stringify shows.
struct VersionSliderData {
    // The text handed to the slider has to outlive the call that made it, so it is kept in the
    // object. One buffer per object also keeps two sliders from overwriting each other's text.
    char text[32];
};

// Answers only the question of how a value reads and passes every other method to the slider
// class, which keeps its own drawing, input and range handling. A value of 0 or less reads Any;
// above that the number is one less than the value, so 3 reads TLSv1.2.
IPTR VersionSliderDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == MUIM_Numeric_Stringify) {
        auto *d = static_cast<VersionSliderData *>(INST_DATA(cl, obj));
        // Word 0 of the message is the method, word 1 the value to be turned into text. This need
        // not be the slider's current value, so it must be taken from the message.
        LONG v = LONG(MsgWord(msg, 1));
        if (v <= 0)
            std::snprintf(d->text, sizeof d->text, "Any");
        else
            std::snprintf(d->text, sizeof d->text, "TLSv1.%ld", long(v - 1));
        // Valid until the next Stringify on the same object, which writes over it.
        return reinterpret_cast<IPTR>(d->text);
    }
    return DoSuperMethodA(cl, obj, msg);
}

// The contents become a child of the new group and are disposed of with it, so callers go on with
// the returned object only.
Object *Framed(CONST_STRPTR title, Object *contents)
{
    return MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_FrameTitle, title, MUIA_Background,
                         MUII_GroupBack, MUIA_Group_Child, contents);
}

Object *Label(CONST_STRPTR text, ULONG flags) { return MUI_MakeObject(MUIO_Label, text, flags); }

Object *Checkmark(bool selected)
{
    Object *c = MUI_MakeObject(MUIO_Checkmark, nullptr);
    // The initial state is set without notification, so that it does not pass for a click. An
    // unselected mark is left as it was made.
    if (c && selected)
        SetAttrs(c, MUIA_NoNotify, TRUE, MUIA_Selected, TRUE);
    return c;
}

// One of an exclusive pair: selecting it clears the other.
Object *PairMember(Object *other)
{
    // ShowSelState is off so that selection shows only in the radio image and not as a pressed
    // frame as well.
    Object *o = MUI_NewObject(MUIC_Image, MUIA_CycleChain, TRUE, MUIA_FixHeightTxt, "A", MUIA_InputMode,
                              MUIV_InputMode_Immediate, MUIA_Image_Spec, MUII_RadioButton, MUIA_ShowSelState, FALSE);
    if (o && other) {
        // Each member watches the other's partner: the two calls mirror each other. They react
        // only to TRUE, so clearing the partner sets off nothing further and the pair cannot loop.
        // The 3 counts the words that follow: the method, the attribute and its value.
        DoMethod(o, MUIM_Notify, MUIA_Selected, TRUE, other, 3, MUIM_Set, MUIA_Selected, FALSE);
        DoMethod(other, MUIM_Notify, MUIA_Selected, TRUE, o, 3, MUIM_Set, MUIA_Selected, FALSE);
        // Done after both notifications are in place, so selecting the newer member also clears
        // the older one.
        SetAttrs(o, MUIA_Selected, TRUE);
    }
    return o;
}

// These arrays end in null because the gadgets are given no count. At namespace scope they also
// outlive every object that refers to them.
const CONST_STRPTR kCycle[] = {"Never", "When asked", "Always", nullptr};
const CONST_STRPTR kRadio[] = {"Left", "Centre", "Right", "Top", "Middle", "Bottom", nullptr};
const CONST_STRPTR kTabs[] = {"General", "Details", nullptr};

}  // namespace

int ShowWidgets(CVHostBase *host, const std::string &out)
{
    MUIMasterLibraryInstall();
    // The class has to exist before its slider can be made below, and to stay until that slider is
    // gone. The size given reserves the text buffer in each object.
    MUI_CustomClass *versions =
        MUI_CreateCustomClass(nullptr, MUIC_Slider, nullptr, sizeof(VersionSliderData), VersionSliderDispatcher);
    if (!versions)
        return 1;

    // The first member has no partner yet; making the second links both. The second therefore
    // starts selected, which shows as Never ask.
    Object *first = PairMember(nullptr);
    Object *second = PairMember(first);
    // Four columns hold two pairs of control and label, so the eight children fill two rows. The
    // order of the children decides which label stands beside which control.
    Object *switches = MUI_NewObject(
        MUIC_Group, MUIA_Group_Columns, 4, MUIA_Group_Child, Checkmark(true), MUIA_Group_Child,
        Label("Load images", MUIO_Label_SingleFrame | MUIO_Label_LeftAligned), MUIA_Group_Child, Checkmark(false),
        MUIA_Group_Child, Label("Play sounds", MUIO_Label_SingleFrame | MUIO_Label_LeftAligned), MUIA_Group_Child,
        first, MUIA_Group_Child, Label("Ask first", MUIO_Label_SingleFrame | MUIO_Label_LeftAligned),
        MUIA_Group_Child, second, MUIA_Group_Child,
        Label("Never ask", MUIO_Label_SingleFrame | MUIO_Label_LeftAligned));
    // Entries count from 0, so 4 selects Middle. Three columns put the six entries in two rows.
    Object *radio = MUI_NewObject(MUIC_Radio, MUIA_Radio_Entries, kRadio, MUIA_Group_Columns, 3, MUIA_Radio_Active, 4,
                                  MUIA_CycleChain, TRUE);
    Object *choices = Framed("Switches", MUI_NewObject(MUIC_Group, MUIA_Group_Child, switches, MUIA_Group_Child, radio));

    Object *name = MUI_MakeObject(MUIO_String, nullptr, 64);
    Object *secret = MUI_NewObject(MUIC_String, MUIA_String_Secret, TRUE, MUIA_String_Contents, "hunter2",
                                   MUIA_CycleChain, TRUE);
    // Entry 1 is When asked, as the count starts at 0.
    Object *cycle = MUI_NewObject(MUIC_Cycle, MUIA_Cycle_Entries, kCycle, MUIA_Cycle_Active, 1, MUIA_CycleChain, TRUE);
    Object *folder = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 1, MUIA_Group_Child,
                                   MUI_MakeObject(MUIO_String, nullptr, 256), MUIA_Group_Child,
                                   MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer), MUIA_Group_Child,
                                   MUI_MakeObject(MUIO_PopButton, MUII_PopFile), MUIA_Group_Child,
                                   MUI_MakeObject(MUIO_PopButton, MUII_PopUp), MUIA_Group_Child,
                                   MUI_MakeObject(MUIO_PopButton, 42));
    Object *fields = Framed(
        "Fields", MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child,
                                Label("Name:", MUIO_Label_DoubleFrame), MUIA_Group_Child, name, MUIA_Group_Child,
                                Label("Pass phrase:", MUIO_Label_DoubleFrame), MUIA_Group_Child, secret,
                                MUIA_Group_Child, Label("Cookies:", MUIO_Label_SingleFrame), MUIA_Group_Child, cycle,
                                MUIA_Group_Child, Label("Folder:", MUIO_Label_DoubleFrame), MUIA_Group_Child, folder));
    // MUI_MakeObject takes only a label and a maximum length for a string, so the contents are set
    // afterwards, and only if the object was made.
    if (name)
        SetAttrs(name, MUIA_String_Contents, "Corvane");

    Object *slider = MUI_MakeObject(MUIO_Slider, nullptr, 0, 512);
    // The value 3 is shown as TLSv1.2 by the dispatcher above. CheckAllSizes has the text of every
    // value from 0 to 4 measured, since the width of a name cannot be worked out from the two ends
    // of the range: Any is shorter than the rest.
    Object *version = NewObject(versions->mcc_Class, nullptr, MUIA_Numeric_Min, 0, MUIA_Numeric_Max, 4,
                                MUIA_Numeric_Value, 3, MUIA_Numeric_CheckAllSizes, TRUE, MUIA_CycleChain, TRUE);
    // The format pads to two digits, so the 7 set below reads as a space, 7 and s, as wide as a
    // two-digit value in a fixed font.
    Object *seconds = MUI_MakeObject(MUIO_NumericButton, nullptr, 1, 30, "%2ld s");
    if (slider)
        SetAttrs(slider, MUIA_Numeric_Value, 128);
    if (seconds)
        SetAttrs(seconds, MUIA_Numeric_Value, 7);
    // The time-out button shares its cell with a stretching space, which takes the spare width;
    // the button would otherwise be offered the whole column.
    Object *numbers = Framed(
        "Numbers", MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child, Label("Cache (MB):", 0),
                                 MUIA_Group_Child, slider, MUIA_Group_Child, Label("Lowest version:", 0),
                                 MUIA_Group_Child, version, MUIA_Group_Child, Label("Time-out:", MUIO_Label_SingleFrame),
                                 MUIA_Group_Child,
                                 MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, seconds,
                                               MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0))));

    // The escape before the 2 has to be written with three octal digits: after the short form the
    // 2 would be read as a third digit and the escape character lost. Before a letter, or an 8,
    // the short form ends by itself.
    Object *styles = MUI_NewObject(MUIC_Text, MUIA_Text_Contents,
                                   "\33cPlain, \33bbold\33n, \33iitalic\33n, \33uunderlined\33n, \0338a pen\0332 and back",
                                   MUIA_Text_SetMax, FALSE);
    Object *left = MUI_NewObject(MUIC_Text, MUIA_Frame, MUIV_Frame_Text, MUIA_Text_Contents, "\33cLeft of the balance",
                                 MUIA_ShortHelp, "Drag the bar to share the room");
    Object *right = MUI_NewObject(MUIC_Text, MUIA_Frame, MUIV_Frame_Text, MUIA_Text_Contents, "\33cRight of it");
    // The balance object acts on its neighbours in the group, so it must stand between the two
    // texts it divides the width between.
    Object *balanced = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, left, MUIA_Group_Child,
                                     MUI_NewObject(MUIC_Balance), MUIA_Group_Child, right);
    // Starts empty and gets its twelve buttons from the loop, making one row that is long enough
    // to need scrolling.
    Object *wide = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE);
    for (CONST_STRPTR b : {"Back", "Forward", "Reload", "Stop", "Home", "Search", "Print", "Find", "Images", "Sounds",
                            "Bookmarks", "History"})
        DoMethod(wide, OM_ADDMEMBER, MUI_MakeObject(MUIO_Button, b));
    // Vertical movement is switched off, which leaves only sideways scrolling. The row sits in a
    // virtual group because that is what can be larger than the room it is shown in.
    Object *scrolled = MUI_NewObject(MUIC_Scrollgroup, MUIA_Scrollgroup_FreeVert, FALSE, MUIA_Scrollgroup_Contents,
                                     MUI_NewObject(MUIC_Virtgroup, MUIA_Frame, MUIV_Frame_Virtual, MUIA_Group_Child,
                                                   wide));
    // Titles and pages are matched by position: General belongs to the first child, Details to the
    // second. Adding a tab therefore means adding to both.
    Object *pages = MUI_NewObject(
        MUIC_Register, MUIA_Register_Titles, kTabs, MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Child, styles, MUIA_Group_Child, balanced, MUIA_Group_Child, scrolled),
        MUIA_Group_Child, MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33cThe second page"));

    // The group a page is swapped into after the window opened.
    Object *blank = MUI_NewObject(MUIC_Rectangle);
    // The empty rectangle holds the place until the real page comes, so the group is never without
    // a child while the window is laid out for opening.
    Object *swapped = MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_ReadList, MUIA_Group_Child, blank);
    Object *ok = MUI_MakeObject(MUIO_Button, "_Use");
    Object *cancel = MUI_MakeObject(MUIO_Button, "_Cancel");
    // Equal widths make Use as wide as Cancel although its text is shorter; the space between
    // keeps them at the two ends.
    Object *buttons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_SameWidth, TRUE, MUIA_Group_Child,
                                    ok, MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0), MUIA_Group_Child, cancel);
    Object *columns = MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Child, choices, MUIA_Group_Child, fields, MUIA_Group_Child, numbers),
        MUIA_Group_Child, MUI_NewObject(MUIC_Group, MUIA_Group_Child, pages, MUIA_Group_Child, swapped));
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, columns, MUIA_Group_Child, buttons);

    // Zeroed so that tw.app is null when the tree failed and no window was created, which the test
    // before MuiTestDispose relies on.
    MuiTestWindow tw = {};
    int status = 0;
    if (!root || !HostCreateWindow(host, &tw, root, 0, 0, "Widgets") || !MuiTestOpen(&tw)) {
        std::fprintf(stderr, "cvhost: the widgets window did not open\n");
        status = 1;
    } else {
        // A page swapped in while the window is open is laid out at once.
        Object *page = Framed(
            "Swapped in", MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child,
                                        Label("Proxy:", MUIO_Label_DoubleFrame), MUIA_Group_Child,
                                        MUI_MakeObject(MUIO_String, nullptr, 80), MUIA_Group_Child,
                                        Label("Port:", MUIO_Label_DoubleFrame), MUIA_Group_Child,
                                        MUI_NewObject(MUIC_String, MUIA_String_Contents, "8080", MUIA_String_Accept,
                                                      "0123456789", MUIA_CycleChain, TRUE)));
        // In an open window children may be exchanged only between these two calls. The layout is
        // then worked out once, at the end, with the new page in place.
        DoMethod(swapped, MUIM_Group_InitChange);
        DoMethod(swapped, OM_REMMEMBER, blank);
        DoMethod(swapped, OM_ADDMEMBER, page);
        DoMethod(swapped, MUIM_Group_ExitChange);
        // Removing the rectangle from the group gave it back to this function, so the window's
        // disposal no longer covers it. The page went the other way and now belongs to the group.
        MUI_DisposeObject(blank);
        // Bubble help over the text left of the balance.
        std::string help;
        // The position is read from the object after opening and after the swap, when its place is
        // settled: 20 in from the left and halfway down.
        if (left)
            MuiTestBubble(tw.window, WORD(_left(left) + 20), WORD(_top(left) + _height(left) / 2), &help);
        // Taken last, so that the swapped page and the help bubble are both in the picture.
        if (!WriteWindowPng(tw.window, out))
            status = 1;
    }
    if (tw.app)
        MuiTestDispose(&tw);
    // MUI does not delete a class that still has objects, so this has to follow the disposal of
    // the window that holds the version slider.
    MUI_DeleteCustomClass(versions);
    return status;
}
