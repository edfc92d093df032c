// The mailto handler as the host drives it, on the routes that need no
// network: the compose document, forms, the mailer command with its
// temporary file, and the system's URL opener.
#include "common/peers.h"
#include "common/host_fixture.h"
#include "interfaces/prefs.h"
#include "host/protoobjects.h"
#include "openurl/openurl.h"
#include "protocols/mailto/mailtext.h"
#include "interfaces/proto.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The names are sorted because readdir returns them in no set order and the tests compare against
// literal lists. A directory that cannot be opened gives an empty list, the same as an empty one.
std::vector<std::string> Entries(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the handler against a private directory tree and a shell script that plays the mailer. Open
// starts a request, Send or ReadAll drives Proto_Read on it, and MailerArgs and the files under
// out show what the script received. One interface and one request serve a whole test, so a
// successful Open is closed before the next one.
class MailtoHandler : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        char pattern[] = "/tmp/cvtest-mailto-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        tempDir = dir + "/tmp";
        out = dir + "/out";
        mkdir(tempDir.c_str(), 0700);
        mkdir(out.c_str(), 0700);
        // The mailer records its arguments, the file it was given (content
        // and mode) and exits with the status in the file "status".
        recorder = dir + "/mailer";
        std::ofstream s(recorder);
        // The script takes its first argument as the body file, so a mailer template has to begin
        // with %F. It ends each argument with a NUL byte, which keeps spaces inside an argument
        // apart from the gaps between arguments. It copies the file while it runs, since the
        // handler deletes it afterwards.
        s << "#!/bin/sh\n"
             "o='" << out << "'\n"
             "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$o/argv\"\n"
             "f=\"$1\"\n"
             "cp \"$f\" \"$o/content\"\n"
             "stat -c %a \"$f\" > \"$o/mode\"\n"
             "exit $(cat '" << dir << "/status' 2>/dev/null || echo 0)\n";
        // Closing flushes the text and ends the write access; Linux refuses to execute a file that
        // is still open for writing.
        s.close();
        chmod(recorder.c_str(), 0755);
        OpenURL_ClearRecorded();
        OpenURL_SetPresent(true);

        base = OpenLibrary("mailto.protocol", 25);
        ASSERT_NE(base, nullptr);
        proto = GetInterfaceAs<ProtoIFace>(base, "main", 1);
        ASSERT_NE(proto, nullptr);
        owner = NewProtoOwner();
        request = NewProtoRequest();
        ASSERT_TRUE(owner && request);
    }
    void TearDown() override
    {
        DisposeObject(request);
        DisposeObject(owner);
        DropInterface(reinterpret_cast<Interface *>(proto));
        CloseLibrary(base);
        // UrlOpener switches the opener off, so it is switched back on for whatever test runs
        // next.
        OpenURL_SetPresent(true);
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cleanup";
        cvtest::HostTest::TearDown();
    }

    // Selects the mailer command. As the tests show, %F becomes the temporary file, %H the
    // recipient and %S the subject. ReplyTo is set empty so that it cannot cause a refusal on its
    // own.
    void UseMailer(const std::string &templ = "%F %H %S")
    {
        CVPrefs *p = host->Prefs;
        p->MailSendMethod = 1;
        p->MailerCommand = HostPrefsStrDup(p, (recorder + " " + templ).c_str());
        p->TempDir = HostPrefsStrDup(p, tempDir.c_str());
        p->ReplyTo = HostPrefsStrDup(p, "");
    }

    ProtoResponse *Open(const char *url, LONG method, const char *postBody = nullptr)
    {
        RequestView(request)->Method = method;
        if (postBody)
            RequestState(request)->PostData[0x12] = postBody;
        return proto->Proto_OpenURL(proto, url, nullptr, nullptr, nullptr, owner, request);
    }

    // Compose, as the host does after its compose window.
    LONG Send(ProtoResponse *r, const char *to, const char *subject, const char *body)
    {
        // The composed mail travels in the response, so r must still be open. The read with a null
        // buffer and length 0 is what sends it, and returns 0 or, on failure, -1 with the reason
        // in IoErr.
        r->SendTo = const_cast<STRPTR>(to);
        r->SendSubject = const_cast<STRPTR>(subject);
        r->SendBody = const_cast<STRPTR>(body);
        return proto->Proto_Read(proto, nullptr, 0);
    }

    std::string ReadAll()
    {
        std::string page;
        char buffer[16];
        LONG got;
        while ((got = proto->Proto_Read(proto, buffer, sizeof buffer)) > 0)
            page.append(buffer, static_cast<size_t>(got));
        lastRead = got;
        return page;
    }

    std::vector<std::string> MailerArgs()
    {
        std::vector<std::string> args;
        std::string raw = cvtest::ReadFile(out + "/argv");
        size_t start = 0;
        // Cuts at the NUL that ends each argument: for "a", NUL, "b c", NUL the pieces are 0 to 1
        // and 2 to 5. An empty argument still yields an entry.
        for (size_t i = 0; i < raw.size(); ++i)
            if (raw[i] == 0) {
                args.push_back(raw.substr(start, i - start));
                start = i + 1;
            }
        return args;
    }

    std::string dir, tempDir, out, recorder;
    Library *base = nullptr;
    ProtoIFace *proto = nullptr;
    Object *owner = nullptr, *request = nullptr;
    LONG lastRead = 99;
};

TEST_F(MailtoHandler, ComposeDocument)
{
    ProtoResponse *r = Open("MAILTO:a%40b?subject=Hi%20there&body=Line", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->ContentType, "application/x-corvane-mailto");
    EXPECT_EQ(r->Cacheable, 0);
    EXPECT_STREQ(r->MailTo, "a@b");
    EXPECT_STREQ(r->MailSubject, "Hi there");
    EXPECT_STREQ(r->MailBody, "Line");
    EXPECT_EQ(r->EarlyBytes, nullptr);
    EXPECT_EQ(r->EarlyCount, 0);
    proto->Proto_CloseURL(proto);

    r = Open("mailto:x@y", 1);
    ASSERT_NE(r, nullptr);
    // An absent subject arrives as an empty string but an absent body as null, while
    // Mailto_ParseURL reports both as null.
    EXPECT_STREQ(r->MailSubject, "");
    EXPECT_EQ(r->MailBody, nullptr);
    proto->Proto_CloseURL(proto);
}

TEST_F(MailtoHandler, RefusedOpens)
{
    // 77 is a marker: the foreign scheme and method 0 are turned down without touching IoErr,
    // whereas a form with no body, posted or in the URL, sets its own error.
    SetIoErr(77);
    EXPECT_EQ(Open("http://x/", 1), nullptr);
    EXPECT_EQ(IoErr(), 77);
    EXPECT_EQ(Open("mailto:x@y", 0), nullptr);
    EXPECT_EQ(IoErr(), 77);
    EXPECT_EQ(Open("mailto:x@y?subject=S", 2), nullptr);
    EXPECT_EQ(IoErr(), PROTOERR_MAILNOBODY);
    EXPECT_EQ(proto->Proto_HasFeature(proto, 0x100), 0);
    EXPECT_EQ(proto->Proto_SetProxy(proto, "x"), 0);
    EXPECT_EQ(proto->Proto_SetResumeOffset(proto, 5), 0);
}

// The body goes to the mailer in a fresh file of its own, readable by the
// user only, that is gone once the mailer returns.
TEST_F(MailtoHandler, MailerGetsTheBodyInATemporaryFile)
{
    UseMailer();
    ProtoResponse *r = Open("mailto:x@y", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Send(r, "to@x.org", "Subj ect", "Body text\nline 2\n"), 0);
    EXPECT_EQ(IoErr(), 0);
    std::vector<std::string> args = MailerArgs();
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], tempDir + "/CVMailToTemp.0");
    EXPECT_EQ(args[1], "to@x.org");
    EXPECT_EQ(args[2], "Subj ect");
    EXPECT_EQ(cvtest::ReadFile(out + "/content"), "Body text\nline 2\n");
    EXPECT_EQ(cvtest::ReadFile(out + "/mode"), "600\n");
    EXPECT_TRUE(Entries(tempDir).empty());
    // A second read sends a second mail.
    unlink((out + "/argv").c_str());
    EXPECT_EQ(Send(r, "other@x.org", "", "x"), 0);
    // The number is 0 again because the first file is gone, and an empty subject is replaced by
    // "(No_subject)".
    EXPECT_EQ(MailerArgs(), (std::vector<std::string>{tempDir + "/CVMailToTemp.0", "other@x.org", "(No_subject)"}));
    proto->Proto_CloseURL(proto);
}

// A name that is taken, by a file or by a link, is never written through.
TEST_F(MailtoHandler, TakenNamesAreSkipped)
{
    UseMailer();
    std::ofstream(tempDir + "/CVMailToTemp.0") << "someone else's";
    std::string victim = dir + "/victim";
    std::ofstream(victim) << "keep";
    // Link 1 leads to a real file and link 2 to nothing. A check that follows links would take the
    // second name as free, and creating it would then produce dir/nowhere.
    ASSERT_EQ(symlink(victim.c_str(), (tempDir + "/CVMailToTemp.1").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (tempDir + "/CVMailToTemp.2").c_str()), 0);
    ProtoResponse *r = Open("mailto:x@y", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Send(r, "to@x.org", "S", "secret"), 0);
    EXPECT_EQ(MailerArgs().at(0), tempDir + "/CVMailToTemp.3");
    EXPECT_EQ(cvtest::ReadFile(tempDir + "/CVMailToTemp.0"), "someone else's");
    EXPECT_EQ(cvtest::ReadFile(victim), "keep");
    EXPECT_FALSE(access((dir + "/nowhere").c_str(), F_OK) == 0);
    EXPECT_EQ(Entries(tempDir), (std::vector<std::string>{"CVMailToTemp.0", "CVMailToTemp.1", "CVMailToTemp.2"}));
    proto->Proto_CloseURL(proto);
}

// Failures of the mailer route are failures, not silent successes.
TEST_F(MailtoHandler, MailerFailuresAreReported)
{
    UseMailer();
    ProtoResponse *r = Open("mailto:x@y", 1);
    ASSERT_NE(r, nullptr);

    std::ofstream(dir + "/status") << "3\n";
    EXPECT_EQ(Send(r, "to@x.org", "S", "b"), -1);
    EXPECT_EQ(IoErr(), PROTOERR_MAILSEND);
    EXPECT_TRUE(Entries(tempDir).empty());
    // Without the status file the script exits 0 again, so the failures below come from the
    // handler and not from the mailer.
    unlink((dir + "/status").c_str());

    unlink((out + "/argv").c_str());
    // A recipient that begins with '-' would reach the mailer as an option. Since argv was deleted
    // just before, its absence shows that the script did not run.
    EXPECT_EQ(Send(r, "-oQ/tmp/evil", "S", "b"), -1);
    EXPECT_EQ(IoErr(), PROTOERR_MAILSEND);
    EXPECT_FALSE(access((out + "/argv").c_str(), F_OK) == 0) << "the mailer ran";

    host->Prefs->ReplyTo = HostPrefsStrDup(host->Prefs, "-f x");
    EXPECT_EQ(Send(r, "to@x.org", "S", "b"), -1);
    EXPECT_FALSE(access((out + "/argv").c_str(), F_OK) == 0) << "the mailer ran";
    host->Prefs->ReplyTo = HostPrefsStrDup(host->Prefs, "");

    // ReplyTo is acceptable again by now, so the missing directory alone causes this failure: no
    // body file can be created there.
    host->Prefs->TempDir = HostPrefsStrDup(host->Prefs, (dir + "/missing").c_str());
    EXPECT_EQ(Send(r, "to@x.org", "S", "b"), -1);
    EXPECT_EQ(IoErr(), PROTOERR_MAILSEND);
    EXPECT_FALSE(access((out + "/argv").c_str(), F_OK) == 0) << "the mailer ran";
    proto->Proto_CloseURL(proto);
}

TEST_F(MailtoHandler, FormByMailer)
{
    UseMailer("%F %S");
    // A form is mailed inside Proto_OpenURL, so the script's records exist before the first read.
    // The subject defaults to "Form posting", not to the "(No_subject)" of a composed mail.
    ProtoResponse *r = Open("mailto:x@y", 2, "a=1&b=2");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(MailerArgs(), (std::vector<std::string>{tempDir + "/CVMailToTemp.0", "Form posting"}));
    EXPECT_EQ(cvtest::ReadFile(out + "/content"), "a=1&b=2");
    EXPECT_EQ(ReadAll(), "");
    EXPECT_EQ(lastRead, 0);
    proto->Proto_CloseURL(proto);

    std::ofstream(dir + "/status") << "1\n";
    // A failing mailer does not make the open fail: the response is returned, and the page read
    // from it reports the error and ends normally with 0.
    r = Open("mailto:x@y?subject=Mine", 2, "a=1");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(MailerArgs().at(1), "Mine");
    std::string page = ReadAll();
    EXPECT_NE(page.find("<h1>Error</h1>"), std::string::npos) << page;
    EXPECT_EQ(lastRead, 0);
    proto->Proto_CloseURL(proto);
}

TEST_F(MailtoHandler, FormBodyFromTheUrl)
{
    UseMailer("%F");
    ProtoResponse *r = Open("mailto:x@y?body=from%20url", 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(cvtest::ReadFile(out + "/content"), "from url");
    proto->Proto_CloseURL(proto);
}

// The URL opener gets a URL that means what the values say.
TEST_F(MailtoHandler, UrlOpener)
{
    host->Prefs->MailSendMethod = 2;
    ProtoResponse *r = Open("mailto:x@y", 1);
    ASSERT_NE(r, nullptr);
    // The body holds a raw separator and an already escaped one. Both must come back as plain
    // text: a raw '&' would end the body and start a bcc field, and a '%' passed on as it is would
    // let "%26" decode to '&'.
    EXPECT_EQ(Send(r, "to@x.org", "Q&A #1", "50% off&bcc=evil@x\n%26bcc%3Devil@y"), 0);
    std::vector<std::string> urls = OpenURL_Recorded();
    ASSERT_EQ(urls.size(), 1u);
    ASSERT_EQ(urls[0].rfind("mailto:", 0), 0u);
    std::string rest = urls[0].substr(7);
    MailtoURL parts;
    Mailto_ParseURL(rest.data(), &parts);
    EXPECT_STREQ(parts.Address, "to@x.org");
    EXPECT_STREQ(parts.Subject, "Q&A #1");
    EXPECT_STREQ(parts.Body, "50% off&bcc=evil@x\n%26bcc%3Devil@y");

    OpenURL_SetPresent(false);
    EXPECT_EQ(Send(r, "to@x.org", "S", "B"), -1);
    EXPECT_EQ(IoErr(), PROTOERR_MAILSEND);
    proto->Proto_CloseURL(proto);

    r = Open("mailto:x@y", 2, "form");
    ASSERT_NE(r, nullptr);
    EXPECT_NE(ReadAll().find("<h1>Error</h1>"), std::string::npos);
    proto->Proto_CloseURL(proto);
}

TEST_F(MailtoHandler, BreakStopsTheResultPage)
{
    UseMailer();
    // The failing status gives the form an error page, so there is something to read when the
    // break arrives; a successful form has an empty page.
    std::ofstream(dir + "/status") << "1\n";
    ProtoResponse *r = Open("mailto:x@y", 2, "b");
    ASSERT_NE(r, nullptr);
    SetSignal(SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
    char buffer[8];
    EXPECT_EQ(proto->Proto_Read(proto, buffer, sizeof buffer), -1);
    EXPECT_EQ(IoErr(), PROTOERR_BREAK);
    SetSignal(0, SIGBREAKF_CTRL_C);
    // The signal is cleared, yet the read still fails: once broken, the response does not resume.
    EXPECT_EQ(proto->Proto_Read(proto, buffer, sizeof buffer), -1);
    proto->Proto_CloseURL(proto);
}

}  // namespace
