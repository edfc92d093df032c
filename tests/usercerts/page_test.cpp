// The client certificate page in a loaded preferences window: the list of
// the store, the details of a row, and import, export and delete through the
// file requester and the pass-phrase dialogs as a person works them.
#include "prefswindow/prefs_fixture.h"

#include "common/peers.h"
#include "host/net.h"
#include "intuition/answers.h"
#include "prefs/page_usercerts.h"
#include "usercerts/full_disk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using namespace cvtest;

constexpr UWORD kTab = 0x42;

std::set<std::string> Names(const std::string &dir) { return DirectoryNames(dir); }

class UserCertsPage : public prefstest::PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        dir = MakePeerDir("usercertspage");
        store = dir + "/store";
        ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
        SetAssign("AmiSSL", store.c_str());
        std::string out;
        ASSERT_EQ(RunCommand("cd '" + dir +
                                 "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem -days 30 "
                                 "-subj '/O=Client T/CN=user-T' 2>&1 && openssl pkcs12 -export -inkey k.pem -in c.pem "
                                 "-passout pass:PW -out f.p12 2>&1",
                             &out),
                  0)
            << out;
        ScriptedAnswersClear();
    }
    void TearDown() override
    {
        EXPECT_EQ(ScriptedRequestsUnanswered(), 0u);
        ScriptedAnswersClear();
        PrefsTest::TearDown();
        SetAssign("AmiSSL", UseOwnOpenSslConfig().c_str());
        RemoveTree(dir);
    }
    UserCertsPageState *State() { return base->UserCertsPage; }
    // The window loaded and the page shown through its row of the tree.
    void Show()
    {
        ASSERT_TRUE(MakeLoadedWindow());
        CallHookPkt(&base->ShowHooks[SHOW_USER_CERTS], data->Pages[PAGE_USER_CERTS], nullptr);
        ASSERT_NE(State(), nullptr);
    }
    LONG Rows() { return LONG(CV_GetAttr(State()->List, MUIA_List_Entries)); }
    void Press(Object *button)
    {
        ASSERT_NE(button, nullptr);
        DoMethod(button, MUIM_CallHook, &State()->ButtonHook,
                 button == State()->Import ? 1 : button == State()->Export ? 2 : 0);
    }
    // What the person does in the next dialog: type each text into its
    // string (Tab between them), then press the left button, or the right
    // one, or neither (close the window).
    void Answer(std::vector<std::string> texts, int button)
    {
        HostQueueDialogAction(host, [texts](Object *, Object *, Object *) {
            for (size_t i = 0; i < texts.size(); ++i) {
                if (i)
                    MuiTestKey(kTab);
                MuiTestType(texts[i]);
            }
        });
        HostQueueDialogAction(host, [button](Object *window, Object *left, Object *right) {
            if (button == 1)
                MuiTestPress(left);
            else if (button == 2)
                MuiTestPress(right);
            else
                MuiTestClose(window);
        });
    }
    std::string dir, store;
};

TEST_F(UserCertsPage, ImportShowsTheCertificateAndExportWritesAFileTheToolReads)
{
    Show();
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(CV_GetAttr(State()->Export, MUIA_Disabled));
    EXPECT_TRUE(CV_GetAttr(State()->Delete, MUIA_Disabled));
    EXPECT_FALSE(CV_GetAttr(State()->Import, MUIA_Disabled));

    ScriptedAnswerPush(dir + "/f.p12");
    Answer({"PW"}, 1);                    // the file's pass phrase
    Answer({"key pass", "key pass"}, 1);  // the key's new one
    Press(State()->Import);
    ASSERT_EQ(Rows(), 1);
    std::vector<ScriptedRequest> requests = ScriptedRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].kind, "file");
    EXPECT_EQ(requests[0].pattern, "#?.p12");
    EXPECT_EQ(MuiTestRowTexts(State()->List, 0), std::vector<std::string>{"Client T"});
    EXPECT_EQ(Names(store + "/usercerts").size(), 1u);
    EXPECT_EQ(Names(store + "/private").size(), 1u);

    SetAttrs(State()->List, MUIA_List_Active, 0);
    EXPECT_FALSE(CV_GetAttr(State()->Export, MUIA_Disabled));
    EXPECT_FALSE(CV_GetAttr(State()->Delete, MUIA_Disabled));
    LONG lines = LONG(CV_GetAttr(State()->Detail, MUIA_List_Entries));
    EXPECT_GT(lines, 10);

    std::string out12 = dir + "/out.p12", info;
    ScriptedAnswerPush(out12);
    Answer({"key pass"}, 1);          // unlock the stored key
    Answer({"EP\xe4", "EP\xe4"}, 1);  // the export's pass phrase
    Press(State()->Export);
    ASSERT_EQ(RunCommand("openssl pkcs12 -info -noout -legacy -in '" + out12 + "' -passin 'pass:EP\xc3\xa4' 2>&1", &info),
              0)
        << info;
    EXPECT_NE(info.find("MAC: sha256, Iteration 2048"), std::string::npos) << info;
    // No dialog shows a pass phrase, nor does any requester.
    for (const ScriptedRequest &r : ScriptedRequests()) {
        EXPECT_EQ(r.body.find("key pass"), std::string::npos);
        EXPECT_EQ(r.title.find("EP"), std::string::npos);
    }
}

// Every block exec frees is searched for the pass phrases typed.
struct SecretWatch {
    static constexpr const char *kSecrets[] = {"Xq-file-7731", "Xq-key-7732", "Xq-export-7733"};
    size_t hits = 0;
    static void Look(const void *block, size_t size, void *data)
    {
        auto *self = static_cast<SecretWatch *>(data);
        const char *bytes = static_cast<const char *>(block);
        for (const char *secret : kSecrets) {
            size_t n = std::strlen(secret);
            for (size_t i = 0; i + n <= size; ++i)
                if (std::memcmp(bytes + i, secret, n) == 0)
                    ++self->hits;
        }
    }
};

TEST_F(UserCertsPage, PassPhrasesAreWipedAndShownNowhere)
{
    std::string out;
    ASSERT_EQ(RunCommand("cd '" + dir + "' && openssl pkcs12 -export -inkey k.pem -in c.pem -passout pass:Xq-file-7731 "
                                        "-out s.p12 2>&1",
                         &out),
              0)
        << out;
    Show();
    SecretWatch watch;
    ExecSetFreeHook(SecretWatch::Look, &watch);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ScriptedAnswerPush(dir + "/s.p12");
    Answer({"Xq-file-7731"}, 1);
    Answer({"Xq-key-7732", "Xq-key-7732"}, 1);
    Press(State()->Import);
    SetAttrs(State()->List, MUIA_List_Active, 0);
    ScriptedAnswerPush(dir + "/out.p12");
    Answer({"Xq-key-7732"}, 1);
    Answer({"Xq-export-7733", "Xq-export-7733"}, 1);
    Press(State()->Export);
    std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ExecSetFreeHook(nullptr, nullptr);
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(FileExists(dir + "/out.p12"));
    EXPECT_EQ(watch.hits, 0u) << "a freed block held a pass phrase";
    for (const char *secret : SecretWatch::kSecrets) {
        EXPECT_EQ(printed.find(secret), std::string::npos) << secret;
        for (const ScriptedRequest &r : ScriptedRequests())
            EXPECT_EQ((r.title + r.body + r.gadgets + r.initial).find(secret), std::string::npos) << secret;
    }
}

TEST_F(UserCertsPage, AFailedImportSaysSoAndListsNothing)
{
    Show();
    struct {
        const char *label;
        std::string path, pass;
        bool keyAsked;  // and its window closed
    } cases[] = {
        {"wrong pass phrase", dir + "/f.p12", "pw", false},
        {"no such file", dir + "/none.p12", "PW", false},
        {"key dialog closed", dir + "/f.p12", "PW", true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedAnswersClear();
        ScriptedAnswerPush(c.path);
        Answer({c.pass}, 1);
        if (c.keyAsked)
            Answer({"typed", "typed"}, 0);
        ScriptedAnswerPush(std::string(HostCatalogText(109)));  // the requester
        Press(State()->Import);
        EXPECT_EQ(Rows(), 0);
        EXPECT_TRUE(Names(store + "/usercerts").empty());
        EXPECT_TRUE(Names(store + "/private").empty());
        std::vector<ScriptedRequest> requests = ScriptedRequests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().kind, "request");
        EXPECT_EQ(requests.back().body, HostCatalogText(1240));
    }
}

TEST_F(UserCertsPage, AnExportThatCannotBeWrittenSaysWhyAndLeavesNoFile)
{
    Show();
    ScriptedAnswerPush(dir + "/f.p12");
    Answer({"PW"}, 1);
    Answer({"kp", "kp"}, 1);
    Press(State()->Import);
    ASSERT_EQ(Rows(), 1);
    SetAttrs(State()->List, MUIA_List_Active, 0);
    std::string out12 = dir + "/out.p12";
    ScriptedAnswersClear();
    ScriptedAnswerPush(out12);
    Answer({"kp"}, 1);
    Answer({"ep", "ep"}, 1);
    ScriptedAnswerPush(std::string(HostCatalogText(109)));
    {
        usercertstest::FullDisk full;
        Press(State()->Export);
    }
    EXPECT_FALSE(FileExists(out12));
    std::vector<ScriptedRequest> requests = ScriptedRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, "request");
    EXPECT_EQ(requests[1].title, HostCatalogText(110));
    EXPECT_EQ(requests[1].body, HostDosErrorText(ERROR_DISK_FULL));

    // Cancelling the unlock question ends the export without a word.
    ScriptedAnswersClear();
    ScriptedAnswerPush(out12);
    Answer({}, 2);
    Press(State()->Export);
    EXPECT_FALSE(FileExists(out12));
    EXPECT_EQ(ScriptedRequests().size(), 1u) << "the file requester only";
}

TEST_F(UserCertsPage, DeleteAsksWhenTheOptionSaysAndKeepsTheKey)
{
    Show();
    ScriptedAnswerPush(dir + "/f.p12");
    Answer({"PW"}, 1);
    Answer({}, 2);  // stored unencrypted
    Press(State()->Import);
    ASSERT_EQ(Rows(), 1);
    HostSetOption(host, 72, 1);
    SetAttrs(State()->List, MUIA_List_Active, 0);
    ScriptedAnswerPush(std::string("0"));
    Press(State()->Delete);
    EXPECT_EQ(Rows(), 1) << "cancelled";
    EXPECT_EQ(Names(store + "/usercerts").size(), 1u);
    ScriptedAnswerPush(std::string("1"));
    Press(State()->Delete);
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(Names(store + "/usercerts").empty());
    EXPECT_EQ(Names(store + "/private").size(), 1u);
}

TEST_F(UserCertsPage, WithoutTheTlsLibraryThePageIsDisabled)
{
    HostSetTLSMissing(host, true);
    Show();
    EXPECT_TRUE(CV_GetAttr(State()->Outer, MUIA_Disabled));
    HostSetTLSMissing(host, false);
}

}  // namespace
