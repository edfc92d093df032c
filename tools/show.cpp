// cvhost show: draws a demonstration window of the toolkit and writes it as
// a PNG, so a person can look at what the classes draw.
#include "mui/muitest.h"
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
    Object *buttons = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0),
                                    MUIA_Group_Child, MUI_MakeObject(MUIO_Button, "_Close"));
    return MUI_NewObject(MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_Group_Child, title, MUIA_Group_Child, body,
                         MUIA_Group_Child, buttons);
}

int ShowUsage()
{
    std::fprintf(stderr, "usage: cvhost show demo -o FILE.png\n");
    return 2;
}

}  // namespace

int ShowCommand(CVHostBase *, int argc, char **argv)
{
    std::string what, out;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (what.empty())
            what = argv[i];
        else
            return ShowUsage();
    }
    if (what != "demo" || out.empty())
        return ShowUsage();
    MuiTestWindow tw;
    if (!MuiTestCreate(&tw, DemoRoot(), 360, 170, "Demonstration") || !MuiTestOpen(&tw)) {
        std::fprintf(stderr, "cvhost: the demonstration window did not open\n");
        MuiTestDispose(&tw);
        return 1;
    }
    std::vector<ULONG> pixels;
    ULONG w = 0, h = 0;
    bool ok = MuiTestWindowPixels(tw.window, pixels, w, h) && WritePng(out, w, h, pixels);
    MuiTestDispose(&tw);
    if (!ok) {
        std::fprintf(stderr, "cvhost: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
