// Mail sent by the mailto handler's built-in route, received by aiosmtpd on
// 127.0.0.1:25 in the test's own network namespace.
#include "common/host_fixture.h"
#include "common/peers.h"
#include "bsdsocket/socket.h"
#include "interfaces/prefs.h"
#include "host/protoobjects.h"
#include "interfaces/proto.h"

#include "netns.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kServerIp[] = "127.0.0.1";
constexpr char kServerName[] = "smtp.corvane.test";
constexpr char kPython[] = "/usr/bin/python3";

struct Received {
    std::string From;
    std::vector<std::string> To;
    std::string Data;
    std::string Header(const std::string &name) const
    {
        size_t at = Data.rfind(name + ": ", 0) == 0 ? 0 : Data.find("\r\n" + name + ": ");
        if (at == std::string::npos)
            return "<none>";
        if (at)
            at += 2;
        at += name.size() + 2;
        return Data.substr(at, Data.find("\r\n", at) - at);
    }
    std::string Body() const { return Data.substr(Data.find("\r\n\r\n") + 4); }
};

class SmtpHandler : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        std::string why;
        if (!smtptest::InPrivateNetwork(&why))
            GTEST_SKIP() << "no private network namespace: " << why;
        if (access(kPython, X_OK) != 0 || std::system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null") != 0)
            GTEST_SKIP() << "aiosmtpd is not installed";
        cvtest::HostTest::SetUp();
        char pattern[] = "/tmp/cvtest-smtp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::string copy = "cp '" CV_TEST_SOURCE_DIR "/tests/smtp/smtp_recorder.py' '" + dir + "/'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        setenv("SMTP_RECORD_DIR", dir.c_str(), 1);
        setenv("PYTHONPATH", dir.c_str(), 1);
        pid = cvtest::StartProcess({kPython, "-m", "aiosmtpd", "-n", "-l", std::string(kServerIp) + ":25", "-c",
                                    "smtp_recorder.Recorder"},
                                   dir + "/server.log");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(cvtest::WaitForPort(kServerIp, 25, 15000)) << cvtest::ReadFile(dir + "/server.log");
        const char *const table[] = {kServerName, kServerIp};
        SocketSetTestHosts(table, 1);

        CVPrefs *p = host->Prefs;
        p->MailSendMethod = 0;
        p->SMTPServer = HostPrefsStrDup(p, kServerName);
        p->EMailAddress = HostPrefsStrDup(p, "me@corvane.test");
        p->RealName = HostPrefsStrDup(p, "Test User");
        p->ReplyTo = HostPrefsStrDup(p, "replies@corvane.test");

        base = OpenLibrary("mailto.protocol", 25);
        ASSERT_NE(base, nullptr);
        proto = GetInterfaceAs<ProtoIFace>(base, "main", 1);
        owner = NewProtoOwner();
        request = NewProtoRequest();
        ASSERT_TRUE(proto && owner && request);
    }
    void TearDown() override
    {
        if (!base && pid <= 0 && dir.empty())
            return;
        DisposeObject(request);
        DisposeObject(owner);
        DropInterface(reinterpret_cast<Interface *>(proto));
        CloseLibrary(base);
        if (pid > 0)
            cvtest::StopProcess(pid);
        SocketSetTestHosts(nullptr, 0);
        if (!dir.empty()) {
            std::string cmd = "rm -rf '" + dir + "'";
            if (std::system(cmd.c_str()) != 0)
                ADD_FAILURE() << "cleanup";
        }
        cvtest::HostTest::TearDown();
    }

    ProtoResponse *Open(const char *url, LONG method, const char *postBody = nullptr)
    {
        RequestView(request)->Method = method;
        if (postBody)
            RequestState(request)->PostData[0x12] = postBody;
        return proto->Proto_OpenURL(proto, url, nullptr, nullptr, nullptr, owner, request);
    }
    LONG Send(ProtoResponse *r, const char *to, const char *subject, const char *body)
    {
        r->SendTo = const_cast<STRPTR>(to);
        r->SendSubject = const_cast<STRPTR>(subject);
        r->SendBody = const_cast<STRPTR>(body);
        return proto->Proto_Read(proto, nullptr, 0);
    }
    std::string ReadPage()
    {
        std::string page;
        char buffer[64];
        LONG got;
        while ((got = proto->Proto_Read(proto, buffer, sizeof buffer)) > 0)
            page.append(buffer, static_cast<size_t>(got));
        return page;
    }
    // Message n as the server recorded it.
    bool Message(int n, Received *m)
    {
        char name[16];
        std::snprintf(name, sizeof name, "/%03d", n);
        std::string stem = dir + name;
        for (int i = 0; i < 200 && !cvtest::FileExists(stem + ".done"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!cvtest::FileExists(stem + ".done"))
            return false;
        m->From = cvtest::ReadFile(stem + ".from");
        m->Data = cvtest::ReadFile(stem + ".data");
        m->To.clear();
        std::string to = cvtest::ReadFile(stem + ".to");
        for (size_t at = 0, end; (end = to.find('\n', at)) != std::string::npos; at = end + 1)
            m->To.push_back(to.substr(at, end - at));
        return true;
    }
    std::string Events() { return cvtest::ReadFile(dir + "/events.log"); }

    std::string dir;
    pid_t pid = -1;
    Library *base = nullptr;
    ProtoIFace *proto = nullptr;
    Object *owner = nullptr, *request = nullptr;
};

// Each read of the compose document sends one mail, with the texts the host
// put into the record.
TEST_F(SmtpHandler, ComposeSendsOneMailPerRead)
{
    ProtoResponse *r = Open("mailto:someone@example.org?subject=Hi&body=Text", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->MailTo, "someone@example.org");
    ASSERT_EQ(Send(r, "first@example.org", "First mail", "one\n.two\n\nfour"), 0);
    ASSERT_EQ(Send(r, "second@example.org, third@example.org", "Second", "x\r\n"), 0);
    proto->Proto_CloseURL(proto);

    Received m;
    ASSERT_TRUE(Message(0, &m)) << Events();
    EXPECT_EQ(m.From, "me@corvane.test");
    EXPECT_EQ(m.To, (std::vector<std::string>{"first@example.org"}));
    EXPECT_EQ(m.Header("From"), "me@corvane.test (Test User)");
    EXPECT_EQ(m.Header("To"), "first@example.org");
    EXPECT_EQ(m.Header("Subject"), "First mail");
    EXPECT_EQ(m.Header("Reply-To"), "replies@corvane.test (Test User)");
    EXPECT_EQ(m.Header("MIME-Version"), "1.0");
    EXPECT_EQ(m.Header("Content-type"), "text/plain; charset=us-ascii");
    EXPECT_EQ(m.Header("Content-transfer-encoding"), "7bit");
    EXPECT_EQ(m.Header("Lines"), "4");
    EXPECT_EQ(m.Header("X-Mailer").rfind("Corvane ", 0), 0u);
    std::string id = m.Header("Message-ID");
    EXPECT_EQ(id.rfind("<14.", 0), 0u) << id;
    EXPECT_EQ(id.substr(id.size() - 14), "@corvane.test>") << id;
    // The server undid the dot doubling: the body is the text as written.
    EXPECT_EQ(m.Body(), "one\r\n.two\r\n\r\nfour\r\n");

    ASSERT_TRUE(Message(1, &m));
    EXPECT_EQ(m.To, (std::vector<std::string>{"second@example.org", "third@example.org"}));
    EXPECT_EQ(m.Header("Subject"), "Second");
    EXPECT_EQ(m.Body(), "x\r\n");
    EXPECT_NE(Events().find("HELO "), std::string::npos);
    EXPECT_NE(Events().find("QUIT"), std::string::npos);
}

TEST_F(SmtpHandler, CopyLinesAndHeaderSafety)
{
    ProtoResponse *r = Open("mailto:x@y", 1);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(Send(r, "to@example.org", "Hi\r\nBcc: evil@example.org",
                   "Hello\ncc: c1@example.org\nBCC: b1@example.org, b2@example.org\n\xe9t\xe9\n"),
              0);
    proto->Proto_CloseURL(proto);
    Received m;
    ASSERT_TRUE(Message(0, &m)) << Events();
    EXPECT_EQ(m.To, (std::vector<std::string>{"to@example.org", "c1@example.org", "b1@example.org", "b2@example.org"}));
    EXPECT_EQ(m.Header("Subject"), "Hi  Bcc: evil@example.org");
    EXPECT_EQ(m.Header("Bcc"), "<none>");
    EXPECT_EQ(m.Header("Content-type"), "text/plain; charset=iso-8859-1");
    EXPECT_EQ(m.Header("Content-transfer-encoding"), "8bit");
    EXPECT_EQ(m.Body(), "Hello\r\ncc: c1@example.org\r\nBCC: b1@example.org, b2@example.org\r\n\xe9t\xe9\r\n");
}

// A urlencoded form is one long line: it goes quoted-printable, which the
// server accepts, and decodes to the form text.
TEST_F(SmtpHandler, FormIsMailedAtOnce)
{
    std::string form = "name=" + std::string(1500, 'a') + "&note=x%3Dy+z";
    ProtoResponse *r = Open("mailto:forms@example.org", 2, form.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->ContentType, "text/html");
    std::string page = ReadPage();
    EXPECT_EQ(page, "<html><body><h1>Result</h1>Your message has been sent to the recipient</body></html>");
    EXPECT_EQ(r->pr_Word0C, page.size());
    proto->Proto_CloseURL(proto);
    Received m;
    ASSERT_TRUE(Message(0, &m)) << Events() << cvtest::ReadFile(dir + "/server.log");
    EXPECT_EQ(m.To, (std::vector<std::string>{"forms@example.org"}));
    EXPECT_EQ(m.Header("Subject"), "Form posting");
    EXPECT_EQ(m.Header("Content-transfer-encoding"), "quoted-printable");
    std::string decoded, wire = m.Body();
    for (size_t i = 0; i < wire.size();) {
        if (wire.compare(i, 3, "=\r\n") == 0)
            i += 3;
        else if (wire[i] == '=')
            decoded += static_cast<char>(std::stoi(wire.substr(i + 1, 2), nullptr, 16)), i += 3;
        else
            decoded += wire[i++];
    }
    // The line end before the end mark ends the last line.
    EXPECT_EQ(decoded, form + "\r\n");
}

TEST_F(SmtpHandler, RefusedRecipient)
{
    ProtoResponse *r = Open("mailto:x@y", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Send(r, "ok@example.org, reject@example.org", "S", "B"), -1);
    EXPECT_EQ(IoErr(), PROTOERR_MAILSEND);
    proto->Proto_CloseURL(proto);
    std::string events = Events();
    EXPECT_NE(events.find("RCPT reject@example.org\nRSET\n"), std::string::npos) << events;
    EXPECT_EQ(events.find("DATA"), std::string::npos) << events;

    r = Open("mailto:reject@example.org?subject=S", 2, "a=1");
    ASSERT_NE(r, nullptr);
    EXPECT_NE(ReadPage().find("<h1>Error</h1>"), std::string::npos);
    proto->Proto_CloseURL(proto);
}

TEST_F(SmtpHandler, NoServer)
{
    host->Prefs->SMTPServer = HostPrefsStrDup(host->Prefs, "unknown.corvane.test");
    ProtoResponse *r = Open("mailto:x@y", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Send(r, "to@example.org", "S", "B"), -1);
    EXPECT_EQ(IoErr(), PROTOERR_MAILSEND);
    proto->Proto_CloseURL(proto);
}

}  // namespace
