// A loaded preferences window over the host's record, its gadgets operated
// through the toolkit's input, and what an apply then changed.
#pragma once

#include "prefswindow/prefs_fixture.h"

#include "host/prefsfields.h"
#include "prefs/drive.h"
#include "prefs/page_builder.h"
#include "prefs/pages_basic.h"

#include "support/cvsupport.h"

#include <cstring>
#include <functional>

namespace pagestest {

class PagesTest : public prefstest::PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        Doubles().on = true;
        ProvideCManager(true);
    }
    void TearDown() override
    {
        RefuseLibraryOpens("CManager.library", FALSE);
        PrefsTest::TearDown();
    }
    static void ProvideCManager(bool present)
    {
        static const Interface kIface = {};
        static const Resident kCManager = {RTC_MATCHWORD, "CManager.library", 1, RTF_SHARED_BASE, sizeof(Library),
                                           "main", &kIface, sizeof kIface, nullptr, nullptr, nullptr};
        AddResidentLibrary(&kCManager);
        RefuseLibraryOpens("CManager.library", present ? FALSE : TRUE);
    }
    // The host's record replaced by record (taken over).
    void Install(CVPrefs *record)
    {
        ASSERT_NE(record, nullptr);
        HostFreePrefs(host->Prefs);
        host->Prefs = record;
    }
    CVPrefs *Default() { return HostNewDefaultPrefs(); }
    // The window (made at the first call) loaded with the host's record.
    bool Load()
    {
        if (!window && !MakeWindow())
            return false;
        DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
        return CV_GetAttr(window, MUIA_Window_Open) != 0;
    }
    std::string Operate(const std::string &field, const std::string &value)
    {
        const PrefsGadgetRow *row = PrefsGadgetFor(field);
        if (!row)
            return "no gadget edits " + field;
        return PrefsOperate(data, *row, value);
    }
    Object *Gadget(const std::string &field)
    {
        const PrefsGadgetRow *row = PrefsGadgetFor(field);
        return row ? data->Gadgets[row->slot] : nullptr;
    }
    struct Applied {
        ULONG mask;
        std::vector<std::string> changed;  // paths of the fields that differ
    };
    Applied ApplyAndDiff()
    {
        CVPrefs *before = HostDupPrefs(host->Prefs);
        Applied a{ULONG(Apply()), {}};
        for (const PrefsDifference &d : HostPrefsDiff(before, host->Prefs))
            a.changed.push_back(d.path);
        HostFreePrefs(before);
        return a;
    }
    static const PrefsField *Field(const std::string &name)
    {
        const PrefsRecordTable &table = PrefsTable();
        for (size_t i = 0; i < table.fieldCount; ++i)
            if (name == table.fields[i].name)
                return &table.fields[i];
        return nullptr;
    }
};

}  // namespace pagestest
