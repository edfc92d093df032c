// Mail sent by the mailto handler's built-in route, received by aiosmtpd on
// 127.0.0.1:25 in the test's own network namespace.
#include "smtp_handler_fixture.h"

namespace {

using smtptest::Received;
using smtptest::SmtpHandler;

// Each read of the compose document sends one mail, with the texts the host
// put into the record.
TEST_F(SmtpHandler, ComposeSendsOneMailPerRead)
{
    // The subject and body in the URL must not reach the server, as Send puts other texts into the
    // record. MailTo holds the address without the query.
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
    // The lines are one, .two, the empty one and four, which has no line end of its own.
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
    // The text already ended with a line break, so no second one is added.
    EXPECT_EQ(m.Body(), "x\r\n");
    EXPECT_NE(Events().find("HELO "), std::string::npos);
    EXPECT_NE(Events().find("QUIT"), std::string::npos);
}

TEST_F(SmtpHandler, CopyLinesAndHeaderSafety)
{
    ProtoResponse *r = Open("mailto:x@y", 1);
    ASSERT_NE(r, nullptr);
    // The subject tries to smuggle in a header line. CR and LF each become a space, so it stays
    // one line and its address is not among the recipients.
    ASSERT_EQ(Send(r, "to@example.org", "Hi\r\nBcc: evil@example.org",
                   "Hello\ncc: c1@example.org\nBCC: b1@example.org, b2@example.org\n\xe9t\xe9\n"),
              0);
    proto->Proto_CloseURL(proto);
    Received m;
    ASSERT_TRUE(Message(0, &m)) << Events();
    // Lines in the body starting with cc: or bcc:, in either case, add recipients after the one in
    // To, yet stay in the body as written.
    EXPECT_EQ(m.To, (std::vector<std::string>{"to@example.org", "c1@example.org", "b1@example.org", "b2@example.org"}));
    EXPECT_EQ(m.Header("Subject"), "Hi  Bcc: evil@example.org");
    EXPECT_EQ(m.Header("Bcc"), "<none>");
    // The bytes 0xE9 in the body bring about this charset and 8bit; the plain ASCII mail above got
    // us-ascii and 7bit.
    EXPECT_EQ(m.Header("Content-type"), "text/plain; charset=iso-8859-1");
    EXPECT_EQ(m.Header("Content-transfer-encoding"), "8bit");
    EXPECT_EQ(m.Body(), "Hello\r\ncc: c1@example.org\r\nBCC: b1@example.org, b2@example.org\r\n\xe9t\xe9\r\n");
}

// A urlencoded form is one long line: it goes quoted-printable, which the
// server accepts, and decodes to the form text.
TEST_F(SmtpHandler, FormIsMailedAtOnce)
{
    // The %3D and the plus sign must arrive as they are: only the quoted-printable layer is undone
    // below, not the form's own encoding.
    std::string form = "name=" + std::string(1500, 'a') + "&note=x%3Dy+z";
    ProtoResponse *r = Open("mailto:forms@example.org", 2, form.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->ContentType, "text/html");
    std::string page = ReadPage();
    EXPECT_EQ(page, "<html><body><h1>Result</h1>Your message has been sent to the recipient</body></html>");
    // Once the page has been read, this field holds its full length.
    EXPECT_EQ(r->pr_Word0C, page.size());
    proto->Proto_CloseURL(proto);
    Received m;
    ASSERT_TRUE(Message(0, &m)) << Events() << cvtest::ReadFile(dir + "/server.log");
    EXPECT_EQ(m.To, (std::vector<std::string>{"forms@example.org"}));
    EXPECT_EQ(m.Header("Subject"), "Form posting");
    EXPECT_EQ(m.Header("Content-transfer-encoding"), "quoted-printable");
    std::string decoded, wire = m.Body();
    for (size_t i = 0; i < wire.size();) {
        // The soft line break is tested first, since it also starts with an equals sign but has no
        // hex digits for stoi to read.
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
    // One refused recipient fails the whole mail: the log shows RSET straight after the refusal
    // and no DATA, so the accepted address gets nothing either.
    EXPECT_EQ(Send(r, "ok@example.org, reject@example.org", "S", "B"), -1);
    EXPECT_EQ(IoErr(), PROTOERR_MAILSEND);
    proto->Proto_CloseURL(proto);
    std::string events = Events();
    EXPECT_NE(events.find("RCPT reject@example.org\nRSET\n"), std::string::npos) << events;
    EXPECT_EQ(events.find("DATA"), std::string::npos) << events;

    // With method 2 the open still succeeds after a refusal, and the failure shows in the page
    // text instead.
    r = Open("mailto:reject@example.org?subject=S", 2, "a=1");
    ASSERT_NE(r, nullptr);
    EXPECT_NE(ReadPage().find("<h1>Error</h1>"), std::string::npos);
    proto->Proto_CloseURL(proto);
}

TEST_F(SmtpHandler, NoServer)
{
    // This name is not in the test host table. Opening works all the same, and the failure comes
    // only with the read that sends.
    host->Prefs->SMTPServer = HostPrefsStrDup(host->Prefs, "unknown.corvane.test");
    ProtoResponse *r = Open("mailto:x@y", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Send(r, "to@example.org", "S", "B"), -1);
    EXPECT_EQ(IoErr(), PROTOERR_MAILSEND);
    proto->Proto_CloseURL(proto);
}

}  // namespace
