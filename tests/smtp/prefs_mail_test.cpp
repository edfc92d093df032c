// A name and addresses typed on the preferences window's user details page
// and applied are what the next mail of the mailto handler carries.
#include "smtp_handler_fixture.h"

#include "host/hostclasses.h"
#include "mui/muitest.h"
#include "prefs/drive.h"
#include "support/cvmui.h"

namespace {

using smtptest::Received;
using smtptest::SmtpHandler;

// Sends one mail with the fixture's user details, applies new ones through the preferences window,
// sends a second mail and compares both as the server recorded them. The window is loaded from
// host->Prefs, the same record the fixture fills for the mailto handler, so the second mail shows
// whether applying reached it. OpenWindow must succeed before Type is called, because Type works
// on the window data that OpenWindow fetches.
class PrefsMail : public SmtpHandler {
protected:
    void TearDown() override
    {
        // The application goes first, while the library that supplied the window's class is still
        // open. The base fixture comes last because it takes down the host.
        if (app)
            MUI_DisposeObject(app);
        DropInterface(reinterpret_cast<Interface *>(iface));
        CloseLibrary(prefsLib);
        SmtpHandler::TearDown();
    }
    // The preferences window over the host's record, loaded.
    bool OpenWindow()
    {
        MUIMasterLibraryInstall();
        prefsLib = OpenLibrary("CVPreferences.cvcc", 0);
        iface = prefsLib ? GetInterfaceAs<CVPreferencesIFace>(prefsLib, "main", 1) : nullptr;
        MUI_CustomClass *mcc = iface ? iface->MCC_Query(iface, 0) : nullptr;
        // Each step runs only if the one before gave a pointer, so this single check covers the
        // library, the interface, the class and the object.
        Object *window = mcc ? NewObject(mcc->mcc_Class, nullptr) : nullptr;
        if (!window)
            return false;
        data = static_cast<CVPrefsWindowData *>(INST_DATA(mcc->mcc_Class, window));
        app = HostNewApplication(host, window);
        if (!app)
            return false;
        // The record is installed without writing a preferences file.
        host->Private->PrefsDoubles.on = true;
        DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
        this->window = window;
        return CV_GetAttr(window, MUIA_Window_Open) != 0;
    }
    std::string Type(const char *field, const char *value)
    {
        // The result is an empty string when the value was taken, which is what the test compares
        // with.
        return PrefsOperate(data, *PrefsGadgetFor(field), value);
    }
    void SendOne()
    {
        ProtoResponse *r = Open("mailto:someone@example.org", 1);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(Send(r, "to@example.org", "Hi", "text"), 0);
        proto->Proto_CloseURL(proto);
    }

    Library *prefsLib = nullptr;
    CVPreferencesIFace *iface = nullptr;
    Object *app = nullptr, *window = nullptr;
    CVPrefsWindowData *data = nullptr;
};

TEST_F(PrefsMail, TheUserDetailsAppliedReachTheNextMail)
{
    ASSERT_TRUE(OpenWindow());
    // The window is already open here but nothing is applied yet, so message 0 shows the old
    // details.
    SendOne();
    ASSERT_EQ(Type("EMailAddress", "new@corvane.test"), "");
    ASSERT_EQ(Type("RealName", "New Name"), "");
    ASSERT_EQ(Type("ReplyTo", "answers@corvane.test"), "");
    EXPECT_EQ(DoMethod(window, MUIM_CVPreferences_ApplyPrefs), 0x2u);
    SendOne();

    Received m;
    ASSERT_TRUE(Message(0, &m)) << Events();
    EXPECT_EQ(m.From, "me@corvane.test");
    EXPECT_EQ(m.Header("From"), "me@corvane.test (Test User)");
    EXPECT_EQ(m.Header("Reply-To"), "replies@corvane.test (Test User)");
    ASSERT_TRUE(Message(1, &m)) << Events();
    EXPECT_EQ(m.From, "new@corvane.test");
    EXPECT_EQ(m.Header("From"), "new@corvane.test (New Name)");
    // The name in brackets comes from RealName here too, so one changed field shows in two
    // headers.
    EXPECT_EQ(m.Header("Reply-To"), "answers@corvane.test (New Name)");
}

}  // namespace
