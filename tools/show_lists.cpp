// cvhost show lists and show request: the toolkit's lists, tree, pop-ups and
// pens in one window, and a message requester answered on the console.
#include "host/hostclasses.h"
#include "intuition/answers.h"
#include "mui/muitest.h"
#include "tools/commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds pointers only, so the strings must live as long as the list that shows the row; here they
// are literals.
struct FileRow {
    const char *name, *type, *size;
};

// The list's display hook, called for each row it draws. It fills one text pointer per column, in
// the order of the list's format string. A null entry asks for the title row, which gets bold
// headings.
IPTR ShowFileRow(Hook *, APTR columns, APTR entry)
{
    auto **texts = static_cast<CONST_STRPTR *>(columns);
    auto *row = static_cast<const FileRow *>(entry);
    texts[0] = row ? row->name : "\33bName";
    texts[1] = row ? row->type : "\33bType";
    texts[2] = row ? row->size : "\33bSize";
    return 0;
}

// Carries the choice from the pop-up's list into its string field. The active entry is taken from
// the method's return value, so no storage pointer is passed.
IPTR ColourToString(Hook *, APTR list, APTR string)
{
    auto *entry = reinterpret_cast<const char *>(DoMethod(static_cast<Object *>(list), MUIM_List_GetEntry,
                                                           MUIV_List_GetEntry_Active, nullptr));
    SetAttrs(static_cast<Object *>(string), MUIA_String_Contents, entry);
    return 0;
}

Object *Label(const char *text) { return MUI_MakeObject(MUIO_Label, text, 0); }

// The objects ShowListsWindow still has to operate once the window is open. The root owns the
// other three, so they must not be disposed of separately or used after it.
struct ListsWindow {
    Object *root;
    Object *tree;
    Object *popobject;
    Object *popasl;
};

// Builds the tree without opening anything. The hooks are handed in by pointer because the objects
// go on calling them after this function returns, so the caller must keep them until the window is
// disposed of.
ListsWindow BuildLists(Hook *display, Hook *objStr)
{
    // Static because the list is given the addresses of these rows and reads them again at each
    // redraw, long after this function has returned.
    static const FileRow kRows[] = {
        {"index.html", "text/html", "4 KB"},
        {"\33iitalic notes.txt", "text/plain", "812 B"},
        {"\338marked.png", "\338image/png", "\338"
                                             "31 KB"},
        {"logo.gif", "image/gif", "2 KB"},
        {"style.css", "text/css", "1 KB"},
    };
    // One format entry per column, matching the three texts of ShowFileRow; the last one's
    // preparse string aligns the sizes to the right. The title switch is what makes the list call
    // the hook with a null entry.
    Object *files = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_DisplayHook, display,
                                  MUIA_List_Format, "BAR W=60,BAR W=50,PREPARSE=\33r W=30", MUIA_List_Title, TRUE);
    // The reference is essential: the address inserted is that of the array element. With a copy,
    // each entry would point at the same dead loop variable.
    for (const FileRow &r : kRows)
        DoMethod(files, MUIM_List_InsertSingle, &r, MUIV_List_Insert_Bottom);
    SetAttrs(files, MUIA_List_Active, 0);

    Object *tree = MUI_NewObject(MUIC_Listtree, MUIA_Frame, MUIV_Frame_InputList);
    // Returns the new node so that it can be the parent of later ones; a null parent puts the node
    // at the top level. Inserting at the tail keeps the rows in the order of the calls.
    auto insert = [&](const char *name, MUI_ListtreeTreeNode *list, UWORD flags) {
        return reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(tree, MUIM_Listtree_Insert, name, nullptr, list, MUIV_Listtree_Insert_PrevNode_Tail, flags));
    };
    MUI_ListtreeTreeNode *general = insert("General", nullptr, TNF_LIST | TNF_OPEN);
    insert("Options", general, 0);
    insert("Paths", general, 0);
    MUI_ListtreeTreeNode *html = insert("\33b\338HTML", nullptr, TNF_LIST | TNF_OPEN);
    insert("Fonts", html, 0);
    // Without TNF_OPEN this branch starts closed, so Certificates stays hidden and the picture
    // shows both kinds of branch.
    MUI_ListtreeTreeNode *security = insert("Security", nullptr, TNF_LIST);
    insert("Certificates", security, 0);
    insert("Cache", nullptr, 0);

    // The null entry ends the array, which the list is given without a length.
    static const char *kColours[] = {"Black", "White", "Red", "Green", "Blue", nullptr};
    Object *colours = MUI_NewObject(MUIC_List, MUIA_Frame, MUIV_Frame_InputList, MUIA_List_SourceArray, kColours);
    // Joins a string field, a button and the list that pops up. The list knows nothing of the
    // field; objStr is the link that copies the chosen colour across.
    Object *popobject = MUI_NewObject(
        MUIC_Popobject, MUIA_Popstring_String, MUI_MakeObject(MUIO_String, nullptr, 40), MUIA_Popstring_Button,
        MUI_MakeObject(MUIO_PopButton, MUII_PopUp), MUIA_Popobject_Object,
        MUI_NewObject(MUIC_Listview, MUIA_Listview_List, colours), MUIA_Popobject_ObjStrHook, objStr);
    Object *popasl = MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, MUI_MakeObject(MUIO_String, nullptr, 256),
                                   MUIA_Popstring_Button, MUI_MakeObject(MUIO_PopButton, MUII_PopFile),
                                   ASLFR_TitleText, "Choose a file", ASLFR_DoPatterns, TRUE, ASLFR_InitialPattern,
                                   "#?");
    Object *pen = MUI_NewObject(MUIC_Poppen, MUIA_Pendisplay_Spec, "r3A3A3A3A,62626262,B0B0B0B0");

    Object *lists = MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
        MUI_NewObject(MUIC_Listview, MUIA_Listview_List, files, MUIA_HorizWeight, 160), MUIA_Group_Child,
        MUI_NewObject(MUIC_Listview, MUIA_Listview_List, tree, MUIA_Listview_DragType,
                      MUIV_Listview_DragType_Immediate, MUIA_HorizWeight, 100));
    // The colour pop-up last: its list opens beneath it.
    Object *fields = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child, Label("File"),
                                   MUIA_Group_Child, popasl, MUIA_Group_Child, Label("Pen"), MUIA_Group_Child, pen,
                                   MUIA_Group_Child, Label("Colour"), MUIA_Group_Child, popobject);
    // Empty height below the last field, giving the opened colour list room within the window.
    Object *spacer = MUI_NewObject(MUIC_Rectangle, MUIA_FixHeight, 100);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, lists, MUIA_Group_Child, fields, MUIA_Group_Child,
                                 spacer);
    return {root, tree, popobject, popasl};
}

int ShowListsWindow(CVHostBase *host, const std::string &out)
{
    // Both hooks live on this stack frame, so the window has to be disposed of before the function
    // returns, as both paths below do.
    Hook display{{}, ShowFileRow, nullptr, nullptr};
    Hook objStr{{}, ColourToString, nullptr, nullptr};
    ListsWindow lw = BuildLists(&display, &objStr);
    MuiTestWindow tw;
    if (!lw.root || !HostCreateWindow(host, &tw, lw.root, 560, 400, "Lists, trees and pop-ups") || !MuiTestOpen(&tw)) {
        std::fprintf(stderr, "cvhost: the lists window did not open\n");
        MuiTestDispose(&tw);
        return 1;
    }
    // What a person would have done: a drag over the tree marking where it
    // would land, a file chosen, and the colour list opened.
    DoMethod(lw.tree, MUIM_Listtree_SetDropMark, 4, MUIV_Listtree_TestPos_Result_Flags_Below);
    // Not having a file is no error: it is only noted, and the picture is still taken with an
    // empty field.
    if (!DoMethod(lw.popasl, MUIM_Popstring_Open))
        std::fprintf(stderr, "cvhost: no --answer chose a file; the file field stays empty\n");
    // Opened after the file requester is finished and left open, so that the list is there when
    // the pixels are read.
    DoMethod(lw.popobject, MUIM_Popstring_Open);
    bool ok = WriteWindowPng(tw.window, out);
    MuiTestDispose(&tw);
    return ok ? 0 : 1;
}

}  // namespace

int ShowLists(CVHostBase *host, const std::string &out) { return ShowListsWindow(host, out); }

// Needs no window or output path, since the question is put and answered on the terminal. It gives
// 0 whatever the answer.
int ShowRequest()
{
    MUIMasterLibraryInstall();
    // MUI numbers the buttons from 1 at the left, but the rightmost one is 0: Remove is 1, Keep 2
    // and Cancel 0. The count is written 3L because %ld takes a long from the variable arguments.
    LONG answer = MUI_Request(nullptr, nullptr, 0, "Corvane", "_Remove|_Keep|_Cancel",
                              "The profile \"%s\" is used by %ld rules.\nRemove it all the same?", "Default", 3L);
    const char *names[] = {"Cancel", "Remove", "Keep"};
    // The table follows that numbering. An answer outside it is named Cancel, while the number is
    // printed as it came.
    std::printf("answer: %ld (%s)\n", static_cast<long>(answer), names[answer >= 0 && answer < 3 ? answer : 0]);
    return 0;
}
