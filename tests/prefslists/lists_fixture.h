// A preferences window over a record whose two action lists and template
// list the test fills, with the pages' gadgets by slot.
#pragma once

#include "prefswindow/prefs_fixture.h"

#include "prefs/actionedit.h"
#include "prefs/lists_private.h"
#include "prefs/page_builder.h"

#include <string>
#include <tuple>
#include <vector>

namespace liststest {

using Pair = std::pair<std::string, std::string>;
using Triple = std::tuple<std::string, std::string, std::string>;

// Drives the preferences window through its gadgets and reads the outcome back from the host's
// record. SetUp swaps that record for a copy, SetActions and SetTemplates fill the copy, and Load
// hands it to the window. Actions and Templates look up host->Prefs again on each call, so after
// an apply they show the record the host holds then. Fill first and call Load afterwards; the
// gadget helpers that go through data need the window made.
class ListsTest : public prefstest::PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        Doubles().on = true;
        // The copy is made and checked before the old record is freed, so a failed duplication
        // leaves host->Prefs pointing at a live record.
        CVPrefs *copy = HostDupPrefs(host->Prefs);
        ASSERT_NE(copy, nullptr);
        HostFreePrefs(host->Prefs);
        host->Prefs = copy;
    }
    // The record's first (page 0) or second action list.
    void SetActions(int page, const std::vector<Pair> &rows)
    {
        CVPrefs *p = host->Prefs;
        // One item more than there are rows is asked for, so an empty list still requests a
        // nonzero size: no rows ask for one item, two rows for three. The spare item is neither
        // filled nor counted.
        auto *items = static_cast<NamedActionItem *>(HostPrefsAlloc(p, ULONG((rows.size() + 1) * sizeof(NamedActionItem))));
        ASSERT_NE(items, nullptr);
        for (size_t i = 0; i < rows.size(); ++i) {
            items[i].Name = HostPrefsStrDup(p, rows[i].first.c_str());
            items[i].Action = HostPrefsStrDup(p, rows[i].second.c_str());
        }
        (page ? p->ActionList2 : p->ActionList1) = items;
        (page ? p->ActionList2Count : p->ActionList1Count) = ULONG(rows.size());
    }
    void SetTemplates(const std::vector<Triple> &rows)
    {
        CVPrefs *p = host->Prefs;
        auto *items = static_cast<TemplateItem *>(HostPrefsAlloc(p, ULONG((rows.size() + 1) * sizeof(TemplateItem))));
        ASSERT_NE(items, nullptr);
        for (size_t i = 0; i < rows.size(); ++i) {
            items[i].Name = HostPrefsStrDup(p, std::get<0>(rows[i]).c_str());
            items[i].Template = HostPrefsStrDup(p, std::get<1>(rows[i]).c_str());
            items[i].ShortText = HostPrefsStrDup(p, std::get<2>(rows[i]).c_str());
        }
        // Stored last: a failed allocation returns above and leaves the earlier list and its count
        // together.
        p->Templates = items;
        p->TemplateCount = ULONG(rows.size());
    }
    // A null string comes back as the text "(null)", so a test can tell it from an empty one.
    std::vector<Pair> Actions(int page) const
    {
        const CVPrefs *p = host->Prefs;
        std::vector<Pair> out;
        const NamedActionItem *items = page ? p->ActionList2 : p->ActionList1;
        ULONG n = page ? p->ActionList2Count : p->ActionList1Count;
        // A null array reads as an empty list whatever the count says.
        for (ULONG i = 0; items && i < n; ++i)
            out.emplace_back(items[i].Name ? items[i].Name : "(null)", items[i].Action ? items[i].Action : "(null)");
        return out;
    }
    std::vector<Triple> Templates() const
    {
        const CVPrefs *p = host->Prefs;
        std::vector<Triple> out;
        for (ULONG i = 0; p->Templates && i < p->TemplateCount; ++i) {
            const TemplateItem &t = p->Templates[i];
            out.emplace_back(t.Name ? t.Name : "(null)", t.Template ? t.Template : "(null)",
                             t.ShortText ? t.ShortText : "(null)");
        }
        return out;
    }
    // Makes the window on the first call; a later call loads the current record into the same
    // window again.
    bool Load()
    {
        if (!window && !MakeWindow())
            return false;
        DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
        return CV_GetAttr(window, MUIA_Window_Open) != 0;
    }
    Object *G(ULONG slot) { return data->Gadgets[slot]; }
    static ULONG Slot(int page, ULONG which) { return (page ? ACTIONS2_LIST : ACTIONS1_LIST) + which; }
    void Type(Object *string, const std::string &text)
    {
        CV_SetAttr(string, MUIA_String_Contents, reinterpret_cast<IPTR>(text.c_str()));
    }
    static std::string Contents(Object *string)
    {
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
        return text ? text : "";
    }
    // Clearing MUIA_Pressed is the release a button's notifications wait for. The disabled state
    // is not looked at, so a ghosted button gets the change too.
    void Press(Object *button) { CV_SetAttr(button, MUIA_Pressed, FALSE); }
    static bool Disabled(Object *obj) { return CV_GetAttr(obj, MUIA_Disabled) != 0; }
    void Select(Object *list, LONG row) { CV_SetAttr(list, MUIA_List_Active, IPTR(row)); }
    static LONG Entries(Object *list) { return LONG(CV_GetAttr(list, MUIA_List_Entries)); }
    ActionEditData *Editor(Object *editor)
    {
        return static_cast<ActionEditData *>(INST_DATA(base->Classes[CLASS_ACTION_EDIT]->mcc_Class, editor));
    }
    CONST_STRPTR Catalog(LONG number) { return base->IHost_->Host_GetString(base->IHost_, number); }
    // Applies with the nth allocation failing, n = 1, 2, ... until an apply
    // gets through; each failing one must give failure and keep the record.
    // -> the mask of the one that got through; *steps the n it needed.
    ULONG ApplyUntilItFits(ULONG *steps)
    {
        // Keeping the record is judged by its address, not by comparing contents.
        CVPrefs *before = host->Prefs;
        ULONG mask = 0, nth = 1;
        // The bound ends the loop if no apply succeeds; the caller then gets PREFS_CHANGE_FAILED
        // and 500 steps. If the first three allocations each make the apply fail, the fourth round
        // gets through and *steps is 4.
        for (; nth < 500; ++nth) {
            ExecFailAllocation(nullptr, nth);
            mask = ULONG(Apply());
            ExecFailAllocation(nullptr, 0);
            if (mask != PREFS_CHANGE_FAILED)
                break;
            EXPECT_EQ(host->Prefs, before) << nth;
        }
        *steps = nth;
        return mask;
    }
};

}  // namespace liststest
