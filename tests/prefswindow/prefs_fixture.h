// The preferences class library of this build opened by a reference host,
// with a window of its class in a CVApplication when a test asks for one.
#pragma once

#include "common/host_fixture.h"
#include "host/hostclasses.h"
#include "interfaces/prefs.h"
#include "mui/muitest.h"
#include "prefs/prefs_private.h"
#include "prefs/page_builder.h"
#include "support/cvmui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prefstest {

class PrefsTest : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        MUIMasterLibraryInstall();
        objects = MUI_LiveObjects();
        lib = OpenLibrary("CVPreferences.cvcc", 0);
        ASSERT_NE(lib, nullptr) << "IoErr " << IoErr();
        base = reinterpret_cast<PrefsBase *>(lib);
        iface = GetInterfaceAs<CVPreferencesIFace>(lib, "main", 1);
        ASSERT_NE(iface, nullptr);
        mcc = iface->MCC_Query(iface, 0);
        ASSERT_NE(mcc, nullptr);
    }
    void TearDown() override
    {
        if (app)
            MUI_DisposeObject(app);
        app = nullptr;
        DropInterface(reinterpret_cast<Interface *>(iface));
        if (lib)
            CloseLibrary(lib);
        EXPECT_EQ(MUI_LiveObjects(), objects);
        cvtest::HostTest::TearDown();
    }
    // A window of the class in a new application; FALSE when either failed.
    bool MakeWindow()
    {
        window = NewObject(mcc->mcc_Class, nullptr, MUIA_Window_Width, 560, MUIA_Window_Height, 420);
        if (!window)
            return false;
        data = static_cast<CVPrefsWindowData *>(INST_DATA(mcc->mcc_Class, window));
        app = HostNewApplication(host, window);
        return app != nullptr;
    }
    // The window loaded with the host's current record (and so opened).
    bool MakeLoadedWindow()
    {
        if (!MakeWindow())
            return false;
        DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
        return CV_GetAttr(window, MUIA_Window_Open) != 0;
    }
    IPTR Apply() { return DoMethod(window, MUIM_CVPreferences_ApplyPrefs); }
    // Applies install records without the host's apply and commit, and the
    // current record is a copy of the defaults that an install may free.
    void InstallWithoutCommit()
    {
        Doubles().on = true;
        CVPrefs *copy = HostDupPrefs(host->Prefs);
        ASSERT_NE(copy, nullptr);
        HostFreePrefs(host->Prefs);
        host->Prefs = copy;
    }
    // Shows the page as a click on its row would, so that its show hook
    // runs; FALSE when no row shows it.
    bool ShowPage(PrefsPageId page)
    {
        if (!PrefsWindow_ShowPage(data, page))
            return false;
        MuiTestPump(app);
        return true;
    }
    HostPrefsDoubles &Doubles() { return host->Private->PrefsDoubles; }

    Library *lib = nullptr;
    PrefsBase *base = nullptr;
    CVPreferencesIFace *iface = nullptr;
    MUI_CustomClass *mcc = nullptr;
    Object *window = nullptr;
    Object *app = nullptr;
    CVPrefsWindowData *data = nullptr;
    size_t objects = 0;
};

}  // namespace prefstest
