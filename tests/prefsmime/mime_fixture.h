// A loaded preferences window over a record whose MIME types the test
// chose, with the MIME page's state at hand.
#pragma once

#include "prefswindow/prefs_fixture.h"

#include "prefs/page_mimetypes.h"
#include "support/cvsupport.h"

#include <cstring>

#include <string>
#include <vector>

namespace mimetest {

// Fills the host's record with chosen MIME types or plugin states, loads it into a preferences
// window, and reads the page's list and gadgets back. SetTypes and SetStates come first, then
// Load, which sets the page pointer that the list helpers follow. ToPrefs writes the page into a
// duplicate of the host's record and returns the change bits; the duplicate stays in copies until
// TearDown frees it. Texts and arrays placed in the record come from the record's own pool and are
// not freed one by one.
struct TypeRow {
    std::string type, extensions, viewer, args, directory;
    ULONG action;
};

class MimePageTest : public prefstest::PrefsTest {
protected:
    void SetUp() override
    {
        prefstest::PrefsTest::SetUp();
        // Applied records are installed without a file being written.
        Doubles().on = true;
    }
    void TearDown() override
    {
        // The duplicates go back through the host interface, which iface_host() reaches through
        // base, so this runs before the base class takes its own things down.
        for (CVPrefs *copy : copies)
            iface_host()->Host_FreePrefs(iface_host(), copy);
        copies.clear();
        prefstest::PrefsTest::TearDown();
    }
    IHost *iface_host() { return base->IHost_; }

    // The host's record gets these user types (and no plugin states).
    void SetTypes(const std::vector<TypeRow> &rows)
    {
        CVPrefs *prefs = host->Prefs;
        // The extra byte keeps the request above zero for an empty row list, so a null result can
        // be read as a failed allocation.
        auto *types = static_cast<MimeTypeRecord *>(AllocPooled(prefs->Pool, ULONG(rows.size() * sizeof(MimeTypeRecord) + 1)));
        ASSERT_NE(types, nullptr);
        for (size_t i = 0; i < rows.size(); ++i) {
            const TypeRow &r = rows[i];
            types[i].Type = Dup(r.type);
            types[i].Extensions = Dup(r.extensions);
            types[i].Viewer = Dup(r.viewer);
            types[i].ViewerArgs = Dup(r.args);
            types[i].Directory = Dup(r.directory);
            types[i].Action = r.action;
        }
        prefs->MimeTypes = types;
        prefs->MimeTypeCount = ULONG(rows.size());
    }
    void SetStates(const std::vector<std::pair<std::string, std::string>> &typeAndPlugin, ULONG enabled)
    {
        CVPrefs *prefs = host->Prefs;
        auto *states = static_cast<MimePluginState *>(
            AllocPooled(prefs->Pool, ULONG(typeAndPlugin.size() * sizeof(MimePluginState) + 1)));
        ASSERT_NE(states, nullptr);
        // One enabled value serves all pairs of a call. A second call replaces the first call's
        // states and does not add to them.
        for (size_t i = 0; i < typeAndPlugin.size(); ++i)
            states[i] = {Dup(typeAndPlugin[i].first), Dup(typeAndPlugin[i].second), enabled};
        prefs->MimePluginStates = states;
        prefs->MimePluginStateCount = ULONG(typeAndPlugin.size());
    }
    STRPTR Dup(const std::string &text) { return CV_StrDupPooled(host->Prefs->Pool, text.c_str()); }

    // Loads the host's record into the window (made on the first call).
    void Load()
    {
        // A failed ASSERT leaves only Load, not the test that called it, and page then keeps its
        // former value.
        if (!window)
            ASSERT_TRUE(MakeLoadedWindow());
        else
            DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
        page = base->MimePage;
        ASSERT_NE(page, nullptr);
    }
    // The page's bits against the host's record; the copy stays for a look.
    ULONG ToPrefs()
    {
        CVPrefs *copy = iface_host()->Host_DupPrefs(iface_host(), host->Prefs);
        // EXPECT with a return of 0, because gtest's ASSERT macros cannot be used in a method that
        // returns a value.
        EXPECT_NE(copy, nullptr);
        if (!copy)
            return 0;
        copies.push_back(copy);
        return MimeTypes_ToPrefs(data, copy, host->Prefs);
    }
    // Needs an earlier ToPrefs that got its duplicate, since back() on an empty vector is
    // undefined.
    CVPrefs *LastCopy() { return copies.back(); }

    // The page becomes the window's shown page, as a click in the tree does it.
    void ShowMimePage()
    {
        // The loop has no end of its own: a null node past the last row ends it through the
        // ASSERT.
        for (LONG i = 0;; ++i) {
            auto *tn = reinterpret_cast<MUI_ListtreeTreeNode *>(
                DoMethod(data->PageTree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, i, 0));
            ASSERT_NE(tn, nullptr) << "no tree row shows the MIME page";
            if (static_cast<PageTreeNode *>(tn->tn_User)->Page == page->Root) {
                CV_SetAttr(data->PageTree, MUIA_Listtree_Active, reinterpret_cast<IPTR>(tn));
                ASSERT_NE(CV_GetAttr(page->Args, MUIA_WindowObject), 0u);
                return;
            }
        }
    }
    LONG Count() { return LONG(CV_GetAttr(page->List, MUIA_List_Entries)); }
    MimeTypeEntry *Line(LONG i)
    {
        APTR entry = nullptr;
        DoMethod(page->List, MUIM_List_GetEntry, i, &entry);
        return static_cast<MimeTypeEntry *>(entry);
    }
    LONG Active() { return LONG(CV_GetAttr(page->List, MUIA_List_Active)); }
    void Activate(LONG i) { CV_SetAttr(page->List, MUIA_List_Active, IPTR(i)); }
    LONG Find(const std::string &type)
    {
        // Plugin lines are passed over, the comparison minds case, and the first of several equal
        // types wins.
        for (LONG i = 0; i < Count(); ++i)
            if (!Line(i)->Plugin && type == Line(i)->Type)
                return i;
        return -1;
    }
    std::vector<std::string> Types()
    {
        std::vector<std::string> out;
        for (LONG i = 0; i < Count(); ++i)
            out.push_back(Line(i)->Type);
        return out;
    }
    std::string Column(LONG row, LONG column)
    {
        // The tests use row -1 for the title line. Columns 0 to 3 hold type, extensions, action,
        // and viewer with arguments.
        char buffer[1024] = {};
        DoMethod(page->List, MUIM_List_ColumnText, row, column, buffer, sizeof(buffer));
        return buffer;
    }
    static void Set(Object *gadget, CONST_STRPTR text)
    {
        // The tests count on the page following this change at once: the active line holds the new
        // text when Set returns.
        CV_SetAttr(gadget, MUIA_String_Contents, reinterpret_cast<IPTR>(text));
    }
    static std::string Get(Object *gadget)
    {
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(gadget, MUIA_String_Contents));
        return text ? text : "";
    }
    static bool Disabled(Object *gadget) { return CV_GetAttr(gadget, MUIA_Disabled) != 0; }

    MimePage *page = nullptr;
    std::vector<CVPrefs *> copies;
};

// A user line of the given type, for the order hook.
inline MimeTypeEntry UserLine(const char *type)
{
    // The zeroed line has a null Plugin, which is what marks it as a user line.
    MimeTypeEntry line{};
    CV_StrNCopy(line.Type, type, LONG(MIME_TEXT));
    return line;
}

}  // namespace mimetest
