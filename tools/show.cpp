// cvhost show: draws a demonstration window of the toolkit and writes it as
// a PNG, so a person can look at what the classes draw.
#include "commodities/commodities.h"
#include "host/hostclasses.h"
#include "keymap/keymap.h"
#include "mui/muitest.h"
#include "support/cvmui.h"
#include "interfaces/texteditfield.h"
#include "tools/commands.h"
#include "tools/png.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A window with a text, a scroll bar and a button.
Object *DemoRoot()
{
    // With 40 of 120 entries visible from entry 25, the knob covers a third of the bar and starts
    // about a fifth of the way down.
    Object *bar = MUI_NewObject(MUIC_Scrollbar, MUIA_Prop_Entries, 120, MUIA_Prop_Visible, 40, MUIA_Prop_First, 25);
    Object *text = MUI_NewObject(MUIC_Text, MUIA_Frame, MUIV_Frame_ReadList, MUIA_Background, MUII_ListBack,
                                 MUIA_Text_SetMax, FALSE, MUIA_Text_SetVMax, FALSE, MUIA_Text_Contents,
                                 "The stand-in toolkit draws its\n"
                                 "windows on a palette screen:\n"
                                 "frames, backgrounds, text in the\n"
                                 "fixed font, a scroll bar and a\n"
                                 "button, laid out by weights.");
    Object *body = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 0, MUIA_Group_Child, text,
                                 MUIA_Group_Child, bar);
    Object *title = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33cA window of the toolkit", MUIA_Font,
                                  MUIV_Font_Title, MUIA_Text_SetMax, FALSE);
    // A horizontal space of 0 stretches, so it takes the spare width and pushes the button to the
    // right edge.
    Object *buttons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0),
                                    MUIA_Group_Child, MUI_MakeObject(MUIO_Button, "_Close"));
    // The three rows become children of this group, so disposing of the returned root disposes of
    // the whole tree.
    return MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_Group_Child, title, MUIA_Group_Child, body,
                         MUIA_Group_Child, buttons);
}

// The result serves as the command's exit status: help that was asked for goes to standard output
// and gives 0, while a usage error goes to standard error and gives 2.
int ShowUsage(FILE *out = stderr)
{
    std::fprintf(out, "usage: cvhost show demo|fonts|lists|widgets|sliders|prefs-fonts|prefs-mime|prefs-cacerts|textfield[-wrapped|-selection|-scrolled|-empty|-narrow] -o FILE.png\n"
                      "       cvhost show prefs -o DIR\n"
                      "       cvhost show request\n"
                      "\n"
                      "Draws a window of the stand-in toolkit into a PNG: demo, the machine's fonts, lists\n"
                      "and pop-ups, the value gadgets, the preferences editor's sliders, its fonts or MIME\n"
                      "types page, its CA certificate page (AmiSSL:certs), or the multi-line text field (CVTextEditField.cvcc) as it opens or in one\n"
                      "of its states. prefs draws the preferences window once per page-tree row; request asks\n"
                      "a message requester on the terminal.\n");
    return out == stdout ? 0 : 2;
}

// The method is called through its place in this structure, so the header and MCC_Query must stay
// in the order in which the class library lays out its interface.
struct FieldIFace {
    CV_INTERFACE_HEADER(FieldIFace);
    MUI_CustomClass *(*MCC_Query)(FieldIFace *self, LONG which);
};

// The paragraph is far longer than the 40 columns used by default, so it has to wrap. The
// selection state drags between fixed offsets, so editing this text or its line breaks changes
// which words end up selected.
constexpr const char *kFieldText =
    "Dear editor,\n"
    "\n"
    "the text field wraps long lines softly at the width of the field, so that a "
    "paragraph like this one reads as it will be sent.\n"
    "Short lines stay as they are.\n"
    "\n"
    "Regards,\n"
    "a reader";

// A window with a text field of the class library in one of its states.
int ShowTextField(CVHostBase *host, const std::string &state, const std::string &out)
{
    MUIMasterLibraryInstall();
    KeymapLibraryInstall();
    CommoditiesLibraryInstall();
    Library *lib = OpenLibrary("CVTextEditField.cvcc", 0);
    if (!lib) {
        std::fprintf(stderr, "cvhost: CVTextEditField.cvcc did not open\n");
        return 1;
    }
    auto *iface = GetInterfaceAs<FieldIFace>(lib, "main", 1);
    // A missing interface does not return early: it leaves the class, then the field, then the
    // root null, so the failure is reported in one place below and the library is still closed.
    MUI_CustomClass *mcc = iface ? iface->MCC_Query(iface, 0) : nullptr;
    std::string text = kFieldText;
    // The default size; only the narrow state changes it, to 14 columns.
    LONG columns = 40, rows = 10;
    if (state == "wrapped")
        text = "Soft wrapping breaks a line after its last space or hyphen that still fits: "
               "well-known words stay whole, and a word longer than the row (Donaudampfschifffahrt) "
               "runs on to its next break.";
    else if (state == "empty")
        text = "";
    else if (state == "narrow")
        columns = 14;
    else if (state == "scrolled") {
        // Sixty lines against 10 rows, each longer than 40 columns, give the field something to
        // scroll in both directions.
        text.clear();
        for (int i = 1; i <= 60; ++i)
            text += "Line " + std::to_string(i) + " of a text longer than the field, with a tail that runs off to the right\n";
    }
    Object *field = mcc ? NewObject(mcc->mcc_Class, nullptr, MUIA_CVTextEditField_Contents, text.c_str(),
                                    MUIA_CVTextEditField_Columns, columns, MUIA_CVTextEditField_Rows, rows)
                        : nullptr;
    Object *label = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "Message:", MUIA_Text_SetMax, FALSE);
    Object *root = field ? MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_Group_Child, label,
                                         MUIA_Group_Child, field)
                         : nullptr;
    // Zeroed so that tw.app is null if the test below stops before HostCreateWindow; the clean-up
    // at the end depends on that.
    MuiTestWindow tw = {};
    int status = 0;
    // The order matters: the window is created only for a complete tree and opened only once it
    // was created.
    if (!root || !HostCreateWindow(host, &tw, root, 0, 0, "Text field") || !MuiTestOpen(&tw)) {
        std::fprintf(stderr, "cvhost: the text field window did not open\n");
        status = 1;
    } else {
        // The field wraps an inner object that does the editing. That object is made active so
        // that the keys sent below reach it, and its inner edges are the origin for the mouse
        // positions.
        Object *area = reinterpret_cast<Object *>(CV_GetAttr(field, MUIA_CVTextEditField_EditObject));
        SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
        // These are known only after the window has opened and been laid out. Positions below step
        // from here by 8 across and 13 down: 15 * 8 and 2 * 13 start the drag 120 to the right and
        // 26 below.
        WORD x0 = WORD(_mleft(area) + 4), y0 = WORD(_mtop(area) + 4);
        if (state == "selection") {
            // From "wraps" on the third line to "paragraph" on the fourth row.
            MuiTestDrag(tw.window, WORD(x0 + 15 * 8), WORD(y0 + 2 * 13), WORD(x0 + 18 * 8), WORD(y0 + 4 * 13));
        } else if (state == "scrolled") {
            // Scrolling comes before the click, so the click lands in the text then in view and
            // not in the first lines. The offsets are 325 down and 48 across.
            SetAttrs(field, MUIA_CVTextEditField_VertFirst, 25 * 13, MUIA_CVTextEditField_HorizFirst, 6 * 8);
            MuiTestClick(tw.window, WORD(x0 + 8), WORD(y0 + 3 * 13));
        } else if (state != "empty") {
            // The default, wrapped and narrow states move the cursor with Control held, first down
            // and then right; the empty state gets no keys.
            MuiTestKey(RAWKEY_CRSRDOWN, IEQUALIFIER_CONTROL);
            MuiTestKey(RAWKEY_CRSRRIGHT, IEQUALIFIER_CONTROL);
        }
        if (!WriteWindowPng(tw.window, out))
            status = 1;
    }
    // Only the outermost owner is disposed of. Once there is an application it takes the window
    // and tree with it; otherwise the root takes its children, and the field is disposed of alone
    // only when no root was built.
    if (tw.app)
        MuiTestDispose(&tw);
    else if (root)
        MUI_DisposeObject(root);
    else if (field)
        MUI_DisposeObject(field);
    // The objects are gone by now, which they must be: their class belongs to this library. The
    // interface is likewise dropped before the library it came from is closed.
    DropInterface(reinterpret_cast<Interface *>(iface));
    CloseLibrary(lib);
    return status;
}

}  // namespace

// Reads all the arguments before drawing anything, then picks the window by its name. argv holds
// only the arguments of show, so reading starts at index 0. The result is 0 on success, 1 when a
// picture could not be made and 2 for wrong usage.
int ShowCommand(CVHostBase *host, int argc, char **argv)
{
    std::string what, out;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return ShowUsage(stdout);
        // A repeated -o replaces the earlier path. An -o at the very end has no value, so it falls
        // through to the next test and is reported as an unknown option.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (argv[i][0] == '-') {
            std::fprintf(stderr, "cvhost show: unknown option %s\n", argv[i]);
            return ShowUsage();
        } else if (what.empty())
            what = argv[i];
        else
            return ShowUsage();
    }
    // Handled before the test for an output path because the requester writes no file.
    if (what == "request")
        return ShowRequest();
    if (out.empty())
        return ShowUsage();
    if (what == "lists")
        return ShowLists(host, out);
    if (what == "textfield")
        return ShowTextField(host, "", out);
    if (what == "widgets")
        return ShowWidgets(host, out);
    if (what == "fonts")
        return ShowFonts(out);
    if (what == "prefs")
        return ShowPrefs(host, out);
    if (what == "prefs-mime")
        return ShowPrefsMime(host, out);
    if (what == "sliders")
        return ShowSliders(out);
    if (what == "prefs-fonts")
        return ShowPrefsFonts(host, out);
    if (what == "prefs-cacerts")
        return ShowPrefsCACerts(host, out);
    // A prefix test: rfind at position 0 can match only at the start. The prefix has 10
    // characters, so textfield-narrow leaves the state narrow.
    if (what.rfind("textfield-", 0) == 0) {
        std::string state = what.substr(10);
        // The state is checked here because ShowTextField treats an unknown one like the default;
        // a misspelt name thus gets the usage text and not a misleading picture.
        for (const char *known : {"wrapped", "selection", "scrolled", "empty", "narrow"})
            if (state == known)
                return ShowTextField(host, state, out);
        return ShowUsage();
    }
    if (what != "demo")
        return ShowUsage();
    MuiTestWindow tw;
    if (!HostCreateWindow(host, &tw, DemoRoot(), 360, 170, "Demonstration") || !MuiTestOpen(&tw)) {
        std::fprintf(stderr, "cvhost: the demonstration window did not open\n");
        MuiTestDispose(&tw);
        return 1;
    }
    // The pixels are read from the live window, so the result is kept and the window disposed of
    // afterwards.
    bool ok = WriteWindowPng(tw.window, out);
    MuiTestDispose(&tw);
    return ok ? 0 : 1;
}

// Shared by the show commands. The window must still be open; its pixels are copied into a local
// vector and encoded from there. The caller keeps the window and only has to turn false into its
// exit status, as the message is printed here.
bool WriteWindowPng(Object *window, const std::string &out)
{
    std::vector<ULONG> pixels;
    ULONG w = 0, h = 0;
    // A failed read skips WritePng, so no file is attempted without pixels. Both failures give the
    // same message.
    if (MuiTestWindowPixels(window, pixels, w, h) && WritePng(out, w, h, pixels))
        return true;
    std::fprintf(stderr, "cvhost: cannot write %s\n", out.c_str());
    return false;
}
