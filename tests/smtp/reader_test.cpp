// The SMTP client against the scripted server: how replies are read, and
// how an exchange goes when the server answers oddly.
#include "common/host_fixture.h"
#include "protocols/mailto/smtp.h"

#include "netns.h"
#include "smtp_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using smtptest::SmtpScriptConn;
using smtptest::SmtpScriptServer;

// Drives the SMTP client over loopback against scripted servers. ReadOne checks how a single reply
// is read, while SendMail and the direct calls of Mailto_SendMail check a whole exchange. Each
// script runs in the server's thread, so a test that looks at the transcript or at captured data
// calls WaitDone first. The parameterised tests run one script through tables of replies and check
// the commands sent or the failure text.
constexpr char kIp[] = "127.0.0.1";

class SmtpClient : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        ctx = SocketCtx_Open(nullptr);
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override
    {
        SocketCtx_Close(ctx);
        cvtest::HostTest::TearDown();
    }

    // One reply read by the client from a server running script.
    CONST_STRPTR ReadOne(SmtpScriptServer::Script script, std::string *reply, LONG timeout = 10,
                         LONG size = kSmtpReplySize)
    {
        // Port 0 takes any free port, and Port() then tells the client which one it was.
        SmtpScriptServer server(kIp, 0, std::move(script));
        EXPECT_TRUE(server.Listening());
        TcpConn *conn = nullptr;
        CONST_STRPTR failure = Smtp_Connect(ctx, &conn, kIp, static_cast<UWORD>(server.Port()));
        EXPECT_EQ(failure, nullptr);
        // One byte more than the reader is told of, all zero, so the text is ended even if the
        // reader fills its whole size.
        std::string buffer(static_cast<size_t>(size) + 1, '\0');
        auto start = std::chrono::steady_clock::now();
        if (!failure)
            failure = Smtp_ReadReply(conn, buffer.data(), size, 0, timeout);
        // Only the reading is timed; connecting happened before start was taken.
        elapsed = std::chrono::steady_clock::now() - start;
        *reply = buffer.c_str();
        Smtp_Close(conn);
        return failure;
    }

    LONG SendMail(SmtpScriptServer &server, const char *to, LONG timeout = 10)
    {
        SmtpSettings s;
        s.Ctx = ctx;
        s.Host = nullptr;
        s.TimeoutSeconds = timeout;
        s.Port = static_cast<UWORD>(server.Port());
        // The tests take 0 as a mail accepted and -2 as a failed send.
        return Mailto_SendMail(to, "me@x.test", "Subject", "Body\n", kIp, "", "", &s);
    }

    SocketCtx *ctx = nullptr;
    std::chrono::steady_clock::duration elapsed{};
};

TEST_F(SmtpClient, MultiLineReplyDribbled)
{
    std::string reply;
    const std::string text = "250-first line\r\n250-second\r\n250 last\r\n";
    // Single bytes split each code and each CR LF over several reads. The sleep keeps the
    // connection open after the text, so success has to come from recognising "250 last" and not
    // from the close.
    EXPECT_EQ(ReadOne([&](SmtpScriptConn &c) { c.Dribble(text, 1); c.Sleep(500); }, &reply), nullptr);
    EXPECT_EQ(reply, text);
}

TEST_F(SmtpClient, ReplyEndsAtTheLastLine)
{
    std::string reply;
    EXPECT_EQ(ReadOne([](SmtpScriptConn &c) { c.Send("250-a\r\n250 b\r\n"); c.Sleep(500); }, &reply), nullptr);
    EXPECT_EQ(reply, "250-a\r\n250 b\r\n");
    // A code with no text is a last line too.
    EXPECT_EQ(ReadOne([](SmtpScriptConn &c) { c.Send("250\r\n"); c.Sleep(500); }, &reply), nullptr);
    EXPECT_EQ(reply, "250\r\n");
}

TEST_F(SmtpClient, LoneLineFeedDoesNotEndALine)
{
    std::string reply;
    EXPECT_EQ(ReadOne(
                  [](SmtpScriptConn &c) {
                      // Were a bare line feed a line end, the reply would be over at "220 b". The
                      // CR LF sent later closes one long line that begins with "220-", so the
                      // reading goes on to "220 c".
                      c.Send("220-a\n220 b\n");
                      // The pause lets the first part arrive alone, so the reader has to decide on
                      // it before more comes.
                      c.Sleep(300);
                      c.Send("\r\n220 c\r\n");
                      c.Sleep(500);
                  },
                  &reply),
              nullptr);
    EXPECT_EQ(reply, "220-a\n220 b\n\r\n220 c\r\n");
}

TEST_F(SmtpClient, SilenceTimesOut)
{
    std::string reply;
    // The text has the form of a last line but lacks its CR LF, so the reader must keep waiting
    // until its one second is over.
    CONST_STRPTR failure = ReadOne([](SmtpScriptConn &c) { c.Send("220 par"); c.Sleep(3000); }, &reply, 1);
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure, "Receive timed out");
    // The limit lies between the one-second timeout and the three seconds after which the script
    // ends, so it was the client that stopped waiting.
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
}

TEST_F(SmtpClient, CloseInsideAReply)
{
    std::string reply;
    // One whole continuation line and two characters of the next arrive before the close; a
    // partial reply must not count as a reply.
    CONST_STRPTR failure = ReadOne([](SmtpScriptConn &c) { c.Send("250-a\r\n25"); c.Close(); }, &reply);
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure, "Strange response from server");
}

TEST_F(SmtpClient, OverlongReplyFailsWithinTheBuffer)
{
    std::string reply;
    std::string lines;
    // Each line is 4 + 60 + 2 = 66 bytes, so the loop stops after 91 lines with 6006 bytes. All of
    // them are continuation lines, so no last line turns up within the 4095 bytes allowed.
    while (lines.size() < 6000)
        lines += "250-" + std::string(60, 'x') + "\r\n";
    CONST_STRPTR failure = ReadOne([&](SmtpScriptConn &c) { c.Send(lines); c.Sleep(500); }, &reply, 10, 4095);
    ASSERT_NE(failure, nullptr);
    EXPECT_LT(reply.size(), 4095u);
}

// The whole exchange as the server sees it.
TEST_F(SmtpClient, Exchange)
{
    // Declared before the server so that it is destroyed after it: the script writes to it from
    // the server's thread.
    std::string data;
    SmtpScriptServer server(kIp, 0, [&](SmtpScriptConn &c) {
        // The client has to take both greeting lines as one reply; otherwise each later answer
        // would be matched to the wrong command.
        c.Send("220-welcome\r\n220 ready\r\n");
        for (;;) {
            std::string line = c.ReadLine();
            if (line.empty())
                return;
            if (line == "DATA") {
                c.Send("354 go ahead\r\n");
                data = c.ReadData();
                c.Send("250 queued\r\n");
            } else if (line == "QUIT") {
                c.Send("221 bye\r\n");
                return;
            } else {
                c.Send("250 ok\r\n");
            }
        }
    });
    EXPECT_EQ(SendMail(server, "a@x.test, b@y.test"), 0);
    // Both the transcript and data are filled by the server's thread, so they are read only once
    // the connection has ended.
    ASSERT_TRUE(server.WaitDone(5000));
    std::string t = server.Transcript();
    EXPECT_EQ(t.substr(0, t.find("\r\n")).rfind("HELO ", 0), 0u) << t;
    // The two addresses in one comma-separated string become two RCPT commands, in the order
    // given, under a single MAIL command.
    EXPECT_NE(t.find("\r\nMAIL FROM:<me@x.test>\r\nRCPT TO:<a@x.test>\r\nRCPT TO:<b@y.test>\r\nDATA\r\n"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.substr(t.size() - 6), "QUIT\r\n");
    EXPECT_NE(data.find("\r\nSubject: Subject\r\n"), std::string::npos);
    // The body's own line end is the end mark's: no empty line is added.
    EXPECT_EQ(data.substr(data.size() - 8), "\r\nBody\r\n");
}

// One case of a server that answers a single step wrongly. The replies say what it sends, and the
// three flags say what the client is still expected to send after that.
struct Odd {
    const char *name;
    const char *greeting;
    const char *mailReply, *rcptReply, *dataReply;
    bool quitDue;      // QUIT is sent after a failure at this point
    bool rsetDue;
    // Judged by whether "Subject:" reached the server, which happens only if the client went on to
    // the message text.
    bool messageSent;
};

class SmtpOdd : public SmtpClient, public ::testing::WithParamInterface<Odd> {};

TEST_P(SmtpOdd, FailsTheSend)
{
    const Odd &o = GetParam();
    // Only the steps in the table vary; HELO and RSET are always accepted. QUIT ends the script
    // without an answer, so the send must still report the failure when the server just closes.
    SmtpScriptServer server(kIp, 0, [&](SmtpScriptConn &c) {
        c.Send(o.greeting);
        for (;;) {
            std::string line = c.ReadLine();
            if (line.empty())
                return;
            if (line.rfind("HELO", 0) == 0)
                c.Send("250 hi\r\n");
            else if (line.rfind("MAIL", 0) == 0)
                c.Send(o.mailReply);
            else if (line.rfind("RCPT", 0) == 0)
                c.Send(o.rcptReply);
            else if (line == "RSET")
                c.Send("250 reset\r\n");
            else if (line == "DATA")
                c.Send(o.dataReply);
            else if (line == "QUIT")
                return;
            else
                c.Send("500 what\r\n");
        }
    });
    EXPECT_EQ(SendMail(server, "a@x.test"), -2);
    ASSERT_TRUE(server.WaitDone(5000));
    std::string t = server.Transcript();
    // Comparing for equality checks both directions: a QUIT that is not due fails the case just as
    // a missing one does.
    EXPECT_EQ(t.find("QUIT") != std::string::npos, o.quitDue) << t;
    EXPECT_EQ(t.find("RSET") != std::string::npos, o.rsetDue) << t;
    EXPECT_EQ(t.find("Subject:") != std::string::npos, o.messageSent) << t;
}

// With "Rcpt" the sender was already accepted, so the client resets that mail before it quits.
// With "DataAnswered250" the answer is a success code but not 354, and the message text must stay
// unsent. After a refused greeting the client leaves without any QUIT.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpOdd,
    ::testing::Values(Odd{"Greeting", "554 go away\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", false, false, false},
                      Odd{"Mail", "220 hi\r\n", "451 later\r\n", "250 ok\r\n", "354 go\r\n", true, false, false},
                      Odd{"Rcpt", "220 hi\r\n", "250 ok\r\n", "550 no such user\r\n", "354 go\r\n", true, true,
                          false},
                      Odd{"DataAnswered250", "220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", true, false,
                          false}),
    [](const ::testing::TestParamInfo<Odd> &info) { return std::string(info.param.name); });

TEST_F(SmtpClient, SilentServerEndsTheSend)
{
    // The server takes the first command and then says nothing, so the client waits for an answer
    // in the middle of the exchange.
    SmtpScriptServer server(kIp, 0, [](SmtpScriptConn &c) {
        c.Send("220 hi\r\n");
        c.ReadLine();
        c.Sleep(2500);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMail(server, "a@x.test", 1), -2);
    // Below the script's 2500 ms pause, so the send ended by its own timeout and not by the server
    // closing.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
}

TEST_F(SmtpClient, UnknownHostAndNoServer)
{
    const char *const table[] = {"known.test", "127.0.0.1"};
    // The table holds pairs of name and address, and the count is of pairs: two strings make one
    // entry. "unknown.test" is not in it, so that send fails before there is an address to connect
    // to.
    SocketSetTestHosts(table, 1);
    SmtpSettings s;
    s.Ctx = ctx;
    s.Host = nullptr;
    s.Port = 1;
    EXPECT_EQ(Mailto_SendMail("a@x", "b@y", "S", "B", "unknown.test", "", "", &s), -2);
    // Nothing listens on port 1.
    EXPECT_EQ(Mailto_SendMail("a@x", "b@y", "S", "B", "known.test", "", "", &s), -2);
    // The array lives only in this test, so the setting is taken back before it goes.
    SocketSetTestHosts(nullptr, 0);
}

// A failed send says which step failed and what the server said.
struct FailureCase {
    const char *name;
    int refuseAt;  // 0 greeting, 1 HELO, 2 MAIL, 3 RCPT, 4 DATA, 5 end of data, 6 silent after greeting
    const char *reply;
    const char *want;  // the start of the description
};

// Each case lets the exchange run normally up to one step, refuses there, and checks the
// description left in the caller's buffer.
class SmtpFailures : public SmtpClient, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SmtpFailures, NameTheStepAndTheReply)
{
    const FailureCase &c = GetParam();
    SmtpScriptServer server(kIp, 0, [&](SmtpScriptConn &conn) {
        const std::string ok[] = {"220 ready\r\n", "250 hello\r\n", "250 sender ok\r\n", "250 rcpt ok\r\n",
                                  "354 go on\r\n", "250 queued\r\n"};
        for (int step = 0; step < 6; ++step) {
            // Nothing is read before the greeting, and at step 5 the client sends message text
            // instead of a command. With refuseAt 3 the script greets, accepts HELO and MAIL,
            // reads RCPT and then sends the refusal.
            if (step > 0 && step != 5 && conn.ReadLine().empty())
                return;
            if (step == 5)
                conn.ReadData();
            if (c.refuseAt == 6 && step == 1) {
                // HELO has been read by now, and the silence outlasts the client's one-second
                // timeout.
                conn.Sleep(2500);
                return;
            }
            if (step == c.refuseAt) {
                conn.Send(c.reply);
                // Waiting for one more line keeps the connection open until the client has read
                // the refusal and reacted to it.
                conn.ReadLine();  // QUIT or RSET
                return;
            }
            conn.Send(ok[step]);
        }
        conn.ReadLine();
    });
    // The preset text matches no expected start, so a send that leaves the buffer alone fails the
    // case.
    char failure[512] = "unset";
    SmtpSettings s;
    s.Ctx = ctx;
    s.Host = nullptr;
    s.TimeoutSeconds = 1;
    s.Port = static_cast<UWORD>(server.Port());
    s.Failure = failure;
    s.FailureSize = sizeof failure;
    EXPECT_EQ(Mailto_SendMail("a@x.test", "me@x.test", "S", "Body\n", kIp, "", "", &s), -2);
    EXPECT_EQ(std::string(failure).rfind(c.want, 0), 0u) << failure;
    // A reply of several lines is put on one line: "550-no such" and "550 sender" are joined by a
    // space where the CR LF was.
    EXPECT_EQ(std::string(failure).find('\r'), std::string::npos) << failure;
}

// A refused HELO is reported as "greeting" like the greeting itself, and so is the time-out after
// HELO.
INSTANTIATE_TEST_SUITE_P(
    Table, SmtpFailures,
    ::testing::Values(FailureCase{"Greeting", 0, "554 go away\r\n", "greeting: 554 go away"},
                      FailureCase{"Hello", 1, "501 bad name\r\n", "greeting: 501 bad name"},
                      FailureCase{"Sender", 2, "550-no such\r\n550 sender\r\n", "sender: 550-no such 550 sender"},
                      FailureCase{"Recipient", 3, "550 no such user\r\n", "recipient: 550 no such user"},
                      FailureCase{"Data", 4, "554 no data today\r\n", "data: 554 no data today"},
                      FailureCase{"Message", 5, "552 too big\r\n", "message: 552 too big"},
                      FailureCase{"TimeOut", 6, "", "time-out (greeting): "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SmtpClient, RefusedConnectionIsTheConnectStep)
{
    char failure[512] = "";
    SmtpSettings s;
    s.Ctx = ctx;
    s.Host = nullptr;
    s.Port = 1;  // nothing listens there
    s.Failure = failure;
    s.FailureSize = sizeof failure;
    EXPECT_EQ(Mailto_SendMail("a@x", "b@y", "S", "B", kIp, "", "", &s), -2);
    EXPECT_STREQ(failure, "connect: Connection refused");
    // A buffer too small for the text is still ended.
    char tiny[6] = "xxxxx";
    // Six bytes hold the five characters "conne" and the terminating zero. The x's filled in
    // before show that the text was really written.
    s.Failure = tiny;
    s.FailureSize = sizeof tiny;
    EXPECT_EQ(Mailto_SendMail("a@x", "b@y", "S", "B", kIp, "", "", &s), -2);
    EXPECT_STREQ(tiny, "conne");
}

TEST(SmtpNamespace, Entered)
{
    std::string why;
    // Tests that need the namespace are skipped without it; this one gives the reason under a name
    // of its own.
    if (!smtptest::InPrivateNetwork(&why))
        GTEST_SKIP() << "no private network namespace: " << why;
    SUCCEED();
}

}  // namespace
