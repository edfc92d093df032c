// The mailto handler's built-in route against aiosmtpd on 127.0.0.1:25 in
// the test's own network namespace: the server started and stopped per
// test, the host's record pointing at it, and the mail as it arrived.
#pragma once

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

namespace smtptest {

// Runs a real aiosmtpd server for each test, points the host's preferences record at it, sends
// mail through the mailto protocol's interface and reads back the files the server recorded. The
// private network namespace is checked before anything else, since the server takes the fixed port
// 25. A test calls Open, then Send or ReadPage, and then Message, which waits for the record to be
// complete. The members dir, pid and base also tell TearDown how far SetUp came.
constexpr char kServerIp[] = "127.0.0.1";
constexpr char kServerName[] = "smtp.corvane.test";
constexpr char kPython[] = "/usr/bin/python3";

struct Received {
    std::string From;
    std::vector<std::string> To;
    std::string Data;
    std::string Header(const std::string &name) const
    {
        // The first header has no CR LF before it, so it is tested separately; the others are
        // searched together with the line end in front. That way "To" is not found inside
        // "Reply-To".
        size_t at = Data.rfind(name + ": ", 0) == 0 ? 0 : Data.find("\r\n" + name + ": ");
        if (at == std::string::npos)
            return "<none>";
        if (at)
            at += 2;
        // Steps over the name and ": ". In "From: a" CR LF "To: b" the search for To finds 7, the
        // line end makes it 9, and 2 + 2 more gives 13, where "b" stands.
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
        // A skip leaves SetUp before the base fixture is set up; TearDown recognises that by the
        // members still being unset.
        if (!smtptest::InPrivateNetwork(&why))
            GTEST_SKIP() << "no private network namespace: " << why;
        if (access(kPython, X_OK) != 0 || std::system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null") != 0)
            GTEST_SKIP() << "aiosmtpd is not installed";
        cvtest::HostTest::SetUp();
        char pattern[] = "/tmp/cvtest-smtp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The recorder is copied next to the records so that Python finds it as a module:
        // PYTHONPATH names this directory.
        std::string copy = "cp '" CV_TEST_SOURCE_DIR "/tests/smtp/smtp_recorder.py' '" + dir + "/'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        // Both variables must be set before the server starts, because the child process takes
        // over the environment at that moment.
        setenv("SMTP_RECORD_DIR", dir.c_str(), 1);
        setenv("PYTHONPATH", dir.c_str(), 1);
        pid = cvtest::StartProcess({kPython, "-m", "aiosmtpd", "-n", "-l", std::string(kServerIp) + ":25", "-c",
                                    "smtp_recorder.Recorder"},
                                   dir + "/server.log");
        ASSERT_GT(pid, 0);
        // The server needs time to start listening; without the wait the first mail could find the
        // port closed. On failure the server's own log is shown.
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
        // Nothing was set up because the test was skipped, so the base fixture must not be taken
        // down either.
        if (!base && pid <= 0 && dir.empty())
            return;
        DisposeObject(request);
        DisposeObject(owner);
        DropInterface(reinterpret_cast<Interface *>(proto));
        CloseLibrary(base);
        // The server is stopped before its directory is removed, so it cannot write records there
        // in the meantime.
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
        // The same request object serves each Open of a test, so the method is set anew every
        // time. A null postBody leaves the post data as it is.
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
        // The call with no buffer is what sends the mail, using the fields just set. The three
        // strings are passed as pointers, so they must last until it returns.
        return proto->Proto_Read(proto, nullptr, 0);
    }
    std::string ReadPage()
    {
        std::string page;
        char buffer[64];
        LONG got;
        // Pages longer than 64 bytes arrive in pieces. Zero ends the page, and so does a negative
        // result.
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
        // Waits at most 200 times 20 ms, or four seconds, for the ".done" file, and only then
        // reads the others. Message 1 is looked for as "/001.done".
        for (int i = 0; i < 200 && !cvtest::FileExists(stem + ".done"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!cvtest::FileExists(stem + ".done"))
            return false;
        m->From = cvtest::ReadFile(stem + ".from");
        m->Data = cvtest::ReadFile(stem + ".data");
        // Callers use one Received for several messages, so the recipients of the last one are
        // dropped.
        m->To.clear();
        std::string to = cvtest::ReadFile(stem + ".to");
        // Each address counts only with its line feed: "a" and "b", each ended by one, give two
        // entries, and the search from the end then finds nothing.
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

}  // namespace smtptest
