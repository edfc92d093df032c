// The mailto handler's text work: the URL, the message and its recipients,
// the HELO domain and the text for the URL opener.
#include "protocols/mailto/mailtext.h"
#include "support/cvsupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Supplies the memory pool that the text functions allocate from. Freeing the pool in TearDown
// also releases the strings and arrays that a test does not free itself.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 4096, ASOPOOL_Threshold, 2048);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override { FreeSysObject(ASOT_MEMPOOL, pool); }
    APTR pool = nullptr;
};

// ---------------------------------------------------------------- URL

struct UrlCase {
    const char *text;  // after "mailto:"
    // Null and "" are different expectations: "x@y" has no subject, while "x@y?subject=" has an
    // empty one.
    const char *address, *subject, *body;  // nullptr: absent
};

class MailtoUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(MailtoUrl, TakesApartAndDecodes)
{
    const UrlCase &c = GetParam();
    // The parser needs a writable buffer, so the literal is copied into a string that lives until
    // the checks on parts are done.
    std::string text = c.text;
    MailtoURL parts;
    Mailto_ParseURL(text.data(), &parts);
    EXPECT_STREQ(parts.Address, c.address);
    if (c.subject)
        EXPECT_STREQ(parts.Subject, c.subject);
    else
        EXPECT_EQ(parts.Subject, nullptr);
    if (c.body)
        EXPECT_STREQ(parts.Body, c.body);
    else
        EXPECT_EQ(parts.Body, nullptr);
}

// Decoding is one pass from left to right in which "%%" stands for a single '%'. In "50%%25off"
// the pair gives '%' and the "25off" after it is plain text, so the result is "50%25off" and not
// "50%off". A '%' without two hex digits stays, as in "%4z". Field names match in either case and
// in either order, unknown fields such as cc are skipped, and a missing address is "" rather than
// null.
INSTANTIATE_TEST_SUITE_P(
    Cases, MailtoUrl,
    ::testing::Values(UrlCase{"a%40b?subject=Hi%20there&body=Line", "a@b", "Hi there", "Line"},
                      UrlCase{"x@y?Subject=S&BODY=B", "x@y", "S", "B"},
                      UrlCase{"x@y?subject=&body=B", "x@y", "", "B"},
                      UrlCase{"x@y", "x@y", nullptr, nullptr},
                      UrlCase{"x@y?body=B&subject=S", "x@y", "S", "B"},
                      UrlCase{"x@y?body=50%%25off", "x@y", nullptr, "50%25off"},
                      UrlCase{"x@y?body=a%%b", "x@y", nullptr, "a%b"},
                      UrlCase{"x@y?body=%4z", "x@y", nullptr, "%4z"},
                      UrlCase{"x@y?body=%e9t%C3", "x@y", nullptr, "\xe9t\xc3"},
                      // A decoded '&' does not end the value: the cut comes first.
                      UrlCase{"x@y?body=a%26subject%3Dz", "x@y", nullptr, "a&subject=z"},
                      UrlCase{"x@y?cc=z&subject=S", "x@y", "S", nullptr},
                      UrlCase{"?subject=S", "", "S", nullptr}));

TEST(MailtoUrlScheme, PrefixInAnyCase)
{
    EXPECT_TRUE(Mailto_IsMailtoURL("mailto:x@y"));
    EXPECT_TRUE(Mailto_IsMailtoURL("MailTo:x@y"));
    EXPECT_FALSE(Mailto_IsMailtoURL("mailt:x@y"));
    EXPECT_FALSE(Mailto_IsMailtoURL("http://x"));
    EXPECT_FALSE(Mailto_IsMailtoURL(nullptr));
}

// The URL opener's text reads back, with our own parser, as the very values
// that went in, whatever they hold.
TEST_F(PoolTest, OpenerTextParsesBackToTheValues)
{
    // The values are picked to break a careless encoder: separators in raw form, text that already
    // looks escaped, 8-bit bytes, empty strings, and "%%41", which the parser would shorten to
    // "%41" if its percent signs were not escaped.
    struct Values {
        const char *to, *subject, *body;
    } const cases[] = {
        {"a@b.c", "Hi there", "Line one\nLine two"},
        {"a@b.c", "Q&A #1 100%", "x=1&y=2#frag?z"},
        {"a@b.c", "%26bcc%3Devil@x", "body=%26cc%3D"},
        {"first@x, second@y", "", ""},
        {"a@b.c", "\xe9t\xe9", "%%41"},
    };
    for (const Values &v : cases) {
        STRPTR text = Mailto_OpenURLText(pool, v.to, v.subject, v.body);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(std::strncmp(text, "mailto:", 7), 0);
        // Exactly the two separators of our own are left.
        std::string s = text;
        // One '?' after the address and one '&' between subject and body. In the second case the
        // values hold two '&', one '?' and two '#' of their own, and these must have been escaped.
        EXPECT_EQ(std::count(s.begin(), s.end(), '&'), 1) << s;
        EXPECT_EQ(std::count(s.begin(), s.end(), '?'), 1) << s;
        EXPECT_EQ(s.find('#'), std::string::npos) << s;
        // Drops the 7 characters of "mailto:", because Mailto_ParseURL expects the text after the
        // scheme. The copy also keeps the pool's string unchanged.
        std::string rest = s.substr(7);
        MailtoURL parts;
        Mailto_ParseURL(rest.data(), &parts);
        EXPECT_STREQ(parts.Address, v.to);
        EXPECT_STREQ(parts.Subject, v.subject);
        EXPECT_STREQ(parts.Body, v.body);
        CV_FreeVecPooled(pool, text);
    }
}

TEST_F(PoolTest, OpenerTextTakesNullAsEmpty)
{
    // Both fields are written even when their values are null, so the reader finds them empty and
    // not absent. The '@' of the address stays unescaped.
    STRPTR text = Mailto_OpenURLText(pool, "a@b", nullptr, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "mailto:a@b?subject=&body=");
    CV_FreeVecPooled(pool, text);
}

// ---------------------------------------------------------------- message

constexpr char kMailer[] = "Test/1.0";

// Builds messages with a constant date and mailer name, so that the Message-ID and X-Mailer lines
// can be compared literally. Header and Body then take the finished text apart.
class MessageTest : public PoolTest {
protected:
    std::string Build(const char *sender, const char *recipient, const char *subject, const char *replyTo,
                      const char *fullName, const char *body, CONST_STRPTR *failure = nullptr)
    {
        MailExtras extras{};
        // Days, minutes and ticks. The Message-ID uses the last four digits of the day count, so
        // 23456 appears as 3456, followed by 1234 and 2999.
        extras.Date = {23456, 1234, 2999};
        extras.Mailer = kMailer;
        STRPTR message = nullptr;
        // Starts at -1 so that a builder that left the length unset would fail the comparison with
        // strlen below.
        LONG length = -1;
        CONST_STRPTR f =
            Mailto_BuildMessage(sender, recipient, subject, replyTo, fullName, &message, &length, body, pool, &extras);
        if (failure)
            *failure = f;
        // A non-null result is the failure text, and the message is then not looked at. The caller
        // gets "", which no successful build returns.
        if (f)
            return "";
        EXPECT_EQ(static_cast<size_t>(length), std::strlen(message));
        return std::string(message, static_cast<size_t>(length));
    }
    static std::string Header(const std::string &m, const std::string &name)
    {
        size_t at = m.find("\r\n" + name + ": ");
        if (at == std::string::npos)
            return m.rfind(name + ": ", 0) == 0 ? m.substr(name.size() + 2, m.find("\r\n") - name.size() - 2) : "<none>";
        at += name.size() + 4;
        return m.substr(at, m.find("\r\n", at) - at);
    }
    // The first empty line ends the headers, and the 4 skips its two CR LF pairs. Later empty
    // lines belong to the body.
    static std::string Body(const std::string &m) { return m.substr(m.find("\r\n\r\n") + 4); }
};

TEST_F(MessageTest, WholeMessage)
{
    // The number that opens the Message-ID is the length of the body as passed in: "a\n.b\n" has 5
    // bytes, although 8 go out once the line ends are widened and the dot is doubled.
    std::string m = Build("me@ex.org", "you@ex.net", "Hi", "back@ex.org", "Me Myself", "a\n.b\n");
    EXPECT_EQ(m,
              "From: me@ex.org (Me Myself)\r\n"
              "To: you@ex.net\r\n"
              "Subject: Hi\r\n"
              "Reply-To: back@ex.org (Me Myself)\r\n"
              "Message-ID: <5.3456.CV.1234.CV.2999@ex.org>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-type: text/plain; charset=us-ascii\r\n"
              "Content-transfer-encoding: 7bit\r\n"
              "X-Mailer: Corvane Test/1.0\r\n"
              "Lines: 2\r\n"
              "\r\n"
              "a\r\n"
              "..b\r\n");
}

TEST_F(MessageTest, NamesAndReplyTo)
{
    // An empty full name leaves out the parentheses, and an empty reply address leaves out the
    // whole Reply-To line. Null, tried last, counts as empty.
    std::string m = Build("me@ex.org", "you@ex.net", "S", "", "", "x");
    EXPECT_EQ(Header(m, "From"), "me@ex.org");
    EXPECT_EQ(Header(m, "Reply-To"), "<none>");
    m = Build("me@ex.org", "you@ex.net", "S", "back@ex.org", "", "x");
    EXPECT_EQ(Header(m, "Reply-To"), "back@ex.org");
    m = Build("me@ex.org", "you@ex.net", "S", nullptr, nullptr, "x");
    EXPECT_EQ(Header(m, "Reply-To"), "<none>");
}

TEST_F(MessageTest, MessageIdDomain)
{
    // A sender without '@' has no domain to offer, so kMailIdDomain takes its place. It follows
    // the ticks directly here, so the constant brings its own separator.
    std::string m = Build("nobody", "you@ex.net", "S", "", "", "12345");
    EXPECT_EQ(Header(m, "Message-ID"), std::string("<5.3456.CV.1234.CV.2999") + kMailIdDomain + ">");
    m = Build("me@sub.ex.org", "you@ex.net", "S", "", "", "");
    EXPECT_EQ(Header(m, "Message-ID"), "<0.3456.CV.1234.CV.2999@sub.ex.org>");
}

struct BodyCase {
    const char *body;
    const char *wire;
    long lines;
};

// MessageTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class MessageBody : public MessageTest, public ::testing::WithParamInterface<BodyCase> {};

// Every line end of the body (CR LF, CR or LF) goes out as one CR LF, dots
// at line starts are doubled, and Lines counts the lines.
TEST_P(MessageBody, LineEndsDotsAndLines)
{
    const BodyCase &c = GetParam();
    std::string m = Build("a@b", "c@d", "S", "", "", c.body);
    EXPECT_EQ(Body(m), c.wire);
    EXPECT_EQ(Header(m, "Lines"), std::to_string(c.lines));
    // Skips the '<' and takes the digits with the dot after them. For "a\r\r\nb" that is "5.", the
    // length before conversion.
    EXPECT_EQ(Header(m, "Message-ID").substr(1, std::to_string(std::strlen(c.body)).size() + 1),
              std::to_string(std::strlen(c.body)) + ".");
}

// "a\r\r\nb" holds two line ends, a lone CR and then a CR LF, which makes three lines with an
// empty one in the middle. Text after the last line end counts as a line, so "x" has 1 and "" has
// 0, and no line end is added to it.
INSTANTIATE_TEST_SUITE_P(Cases, MessageBody,
                         ::testing::Values(BodyCase{"a\n.b\n", "a\r\n..b\r\n", 2}, BodyCase{"x", "x", 1},
                                           BodyCase{"", "", 0}, BodyCase{"a\r\nb\r\n", "a\r\nb\r\n", 2},
                                           BodyCase{"a\rb", "a\r\nb", 2}, BodyCase{"\n.\n", "\r\n..\r\n", 2},
                                           BodyCase{".start", "..start", 1},
                                           BodyCase{"a\r\r\nb", "a\r\n\r\nb", 3},
                                           BodyCase{"a\r\n.\r\n", "a\r\n..\r\n", 2},
                                           BodyCase{"x\n\n", "x\r\n\r\n", 2}));

TEST_F(MessageTest, CharsetFollowsTheBody)
{
    std::string m = Build("a@b", "c@d", "S", "", "", "caf\xe9");
    EXPECT_EQ(Header(m, "Content-type"), "text/plain; charset=iso-8859-1");
    EXPECT_EQ(Header(m, "Content-transfer-encoding"), "8bit");
    EXPECT_EQ(Body(m), "caf\xe9");
    m = Build("a@b", "c@d", "S", "", "", "plain");
    EXPECT_EQ(Header(m, "Content-type"), "text/plain; charset=us-ascii");
    EXPECT_EQ(Header(m, "Content-transfer-encoding"), "7bit");
}

// Header texts with 8-bit bytes go out as encoded words that a mail reader
// turns back into the text; Python's email package is the reader here.
TEST_F(MessageTest, EightBitHeaderTextsAreEncodedWords)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3 to read the headers back";
    // The subject mixes in '=', '?', '_', quotes and spaces, which have a meaning inside encoded
    // words, and 60 more characters so that it cannot fit on one line. The name has parentheses of
    // its own inside the ones that the From line puts around it.
    const std::string subject = "Caf\xe9 = 100% \"gr\xfcn\"? " + std::string(60, 'x') + " \xe0 la (carte)_end";
    const std::string name = "J\xfcrgen (M\xfcller)";
    std::string m = Build("me@ex.org", "you@ex.net", subject.c_str(), "back@ex.org", name.c_str(), "plain body");
    // The 2 keeps the CR LF of the last header, so the loop that measures lines sees that line
    // too.
    std::string head = m.substr(0, m.find("\r\n\r\n") + 2);
    for (unsigned char c : head)
        EXPECT_LT(c, 0x80) << "a raw 8-bit byte in the header";
    for (size_t at = 0, end; (end = head.find("\r\n", at)) != std::string::npos; at = end + 2)
        EXPECT_LE(end - at, 76u) << head.substr(at, end - at);
    // The body is plain ASCII here; the 8-bit subject and name alone decide the charset.
    EXPECT_EQ(Header(m, "Content-type"), "text/plain; charset=iso-8859-1") << "never us-ascii beside 8-bit text";

    char dir[] = "/tmp/cv-mailhead-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/m.eml";
    FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(m.data(), 1, m.size(), f);
    std::fclose(f);
    std::string script = std::string(dir) + "/read.py";
    f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The script decodes both headers and writes them as Latin-1 bytes, the encoding of the C++
    // literals. It uses the raw output buffer so that the locale has no say in it.
    std::fputs("import sys, email, email.header\n"
               "m = email.message_from_bytes(open(sys.argv[1], 'rb').read())\n"
               "def text(v):\n"
               "    return ''.join(p.decode(c or 'ascii') if isinstance(p, bytes) else p\n"
               "                   for p, c in email.header.decode_header(v))\n"
               "sys.stdout.buffer.write(text(m['Subject']).encode('latin-1') + b'\\n')\n"
               "sys.stdout.buffer.write(text(m['From']).encode('latin-1') + b'\\n')\n",
               f);
    std::fclose(f);
    std::string cmd = "/usr/bin/python3 " + script + " " + file;
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[1024];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    // Zero means that the script ran to its end. A header that Python could not decode would raise
    // an error and give another status.
    EXPECT_EQ(pclose(p), 0);
    std::remove(file.c_str());
    std::remove(script.c_str());
    rmdir(dir);
    EXPECT_EQ(out, subject + "\n" + "me@ex.org (" + name + ")\n");
}

std::string DecodeQuotedPrintable(const std::string &wire)
{
    std::string out;
    for (size_t i = 0; i < wire.size();) {
        // A soft line break has to be tested before the hex form, since the CR LF after its '=' is
        // not a number. "=3D" is read as hexadecimal 3D, which is 61, the '=' itself.
        if (wire[i] == '=' && wire.compare(i, 3, "=\r\n") == 0) {
            i += 3;
        } else if (wire[i] == '=' && i + 2 < wire.size()) {
            out += static_cast<char>(std::stoi(wire.substr(i + 1, 2), nullptr, 16));
            i += 3;
        } else {
            out += wire[i++];
        }
    }
    return out;
}

// No line of the message passes 998 octets: a body that would is sent
// quoted-printable, and decodes back to itself.
TEST_F(MessageTest, LongLinesGoQuotedPrintable)
{
    // The first line is over the limit and forces the encoding. The others add what it must
    // preserve: '=' signs, an 8-bit byte, spaces before a line end, a dot at a line start, and a
    // last line of 997 that would pass by itself.
    std::string body = "name=" + std::string(1200, 'v') + "&x=a%3Db+c\xe9 \n" + ".dot line \n" + std::string(997, 'k');
    std::string m = Build("a@b", "c@d", "S", "", "", body.c_str());
    EXPECT_EQ(Header(m, "Content-transfer-encoding"), "quoted-printable");
    EXPECT_EQ(Header(m, "Content-type"), "text/plain; charset=iso-8859-1");
    // Counts the three lines of the body as given, not the shorter ones that the soft breaks
    // create.
    EXPECT_EQ(Header(m, "Lines"), "3");
    std::string wire = Body(m);
    size_t start = 0;
    while (start < wire.size()) {
        size_t end = wire.find("\r\n", start);
        if (end == std::string::npos)
            end = wire.size();
        EXPECT_LE(end - start, 76u);
        start = end + 2;
    }
    // Undo the dot doubling of the transport, then the encoding.
    std::string undotted;
    for (size_t i = 0; i < wire.size(); ++i) {
        bool lineStart = i == 0 || (i >= 2 && wire[i - 1] == '\n');
        // Drops the first of two dots at a line start. The second no longer stands at a line
        // start, so it is kept. This comes before decoding because the doubling was applied to the
        // encoded text.
        if (lineStart && wire[i] == '.' && i + 1 < wire.size() && wire[i + 1] == '.')
            continue;
        undotted += wire[i];
    }
    std::string expected = body;
    // Steps over the inserted pair; moving by less would find the same line feed again and loop
    // forever.
    for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2)
        expected.replace(at, 1, "\r\n");
    EXPECT_EQ(DecodeQuotedPrintable(undotted), expected);
}

TEST_F(MessageTest, ALineOf998StaysAsItIs)
{
    // Exactly at the limit, which does not count the line end, so the body goes out unencoded.
    std::string body(998, 'z');
    std::string m = Build("a@b", "c@d", "S", "", "", body.c_str());
    EXPECT_EQ(Header(m, "Content-transfer-encoding"), "7bit");
    EXPECT_EQ(Body(m), body);
}

TEST_F(MessageTest, HeaderTooLongFailsWithoutOverrun)
{
    std::string subject(60000, 's');
    CONST_STRPTR failure = nullptr;
    Build("a@b", "c@d", subject.c_str(), "", "", "x", &failure);
    EXPECT_NE(failure, nullptr);
}

// ---------------------------------------------------------------- recipients

std::vector<std::string> Strings(STRPTR *array)
{
    std::vector<std::string> v;
    // The arrays end with a null pointer, and a null array reads as an empty list.
    for (STRPTR *p = array; p && *p; ++p)
        v.push_back(*p);
    return v;
}

TEST_F(PoolTest, SplitAddresses)
{
    // Blanks before an address are dropped but blanks after it stay, hence "x@y " in the result.
    // Empty items vanish, and a line end stops the list, so the cc line after "g@h" adds nobody.
    CONST_STRPTR lists[] = {"a@b, c@d", " ,e@f,,", "g@h\r\ncc: not@this", "x@y , z", "", nullptr};
    STRPTR *a = Mailto_SplitAddresses(lists, pool);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Strings(a), (std::vector<std::string>{"a@b", "c@d", "e@f", "g@h", "x@y ", "z"}));
}

TEST_F(PoolTest, CopyLinesAddRecipients)
{
    // Copy lines count after the empty line too, in either case and with or without a space.
    // "first@line" is left out, having no line end before its line, and "not cc:" does not start
    // with the field name. Of the eight numbered lines the first six are taken, which with CC and
    // bcc makes eight copy lines.
    std::string message = "cc: first@line\r\nSubject: S\r\n\r\nCC: a@b, c@d\r\nbcc:e@f\r\nnot cc: g@h\r\n";
    for (int i = 0; i < 8; ++i)
        message += "Cc: n" + std::to_string(i) + "@x\r\n";
    STRPTR *r = Mailto_CollectRecipients("to@x, also@x", message.c_str(), pool);
    ASSERT_NE(r, nullptr);
    std::vector<std::string> expected = {"to@x", "also@x", "a@b", "c@d", "e@f"};
    for (int i = 0; i < 6; ++i)
        expected.push_back("n" + std::to_string(i) + "@x");
    EXPECT_EQ(Strings(r), expected);
}

// ---------------------------------------------------------------- HELO

TEST(HeloDomain, FromTheLocalName)
{
    char out[128];
    // The expected fallback is whatever follows the first dot of kHeloPlaceholder, so the constant
    // has to contain one.
    std::string placeholderDomain = std::strchr(kHeloPlaceholder, '.') + 1;
    // Three characters without a dot are too short and give the fallback, while the four of "abcd"
    // are used as they are. A name with dots loses its first part.
    for (auto [name, domain] : std::vector<std::pair<std::string, std::string>>{
             {"vm", placeholderDomain},
             {"abc", placeholderDomain},
             {"", placeholderDomain},
             {"abcd", "abcd"},
             {"host.example.org", "example.org"},
             {"a.b", placeholderDomain}}) {
        Smtp_HeloDomain(name.c_str(), out, sizeof out);
        EXPECT_EQ(out, domain) << name;
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------- dos pieces the handler uses

TEST(DosForMail, AddPartJoinsPaths)
{
    // No slash is added after ':' or '/' or to an empty path, and a name with a device of its own
    // replaces the path.
    struct Case {
        const char *dir, *name, *joined;
    } const cases[] = {
        {"T:", "CVMailToTemp.0", "T:CVMailToTemp.0"},
        {"/tmp/a", "x", "/tmp/a/x"},
        {"/tmp/a/", "x", "/tmp/a/x"},
        {"", "x", "x"},
        {"work:dir", "DEV:x", "DEV:x"},
    };
    for (const Case &c : cases) {
        char path[64];
        std::strcpy(path, c.dir);
        EXPECT_TRUE(AddPart(path, c.name, sizeof path)) << c.dir;
        EXPECT_STREQ(path, c.joined);
    }
    // "abc/defgh" needs 10 bytes with its terminator, so the call fails and leaves the path alone.
    // "abc/def" needs exactly 8 and fits.
    char small[8] = "abc";
    EXPECT_FALSE(AddPart(small, "defgh", sizeof small));
    EXPECT_STREQ(small, "abc");
    EXPECT_TRUE(AddPart(small, "def", sizeof small));
    EXPECT_STREQ(small, "abc/def");
}

TEST(DosForMail, DateStampCountsFrom1978)
{
    // The -1 values show whether each field was written. The word struct is needed because the
    // function of the same name hides the type.
    struct DateStamp ds = {-1, -1, -1};
    EXPECT_EQ(DateStamp(&ds), &ds);
    // 2020-01-01 is day 15340 of the count.
    EXPECT_GT(ds.ds_Days, 15340);
    EXPECT_GE(ds.ds_Minute, 0);
    EXPECT_LT(ds.ds_Minute, 1440);
    EXPECT_GE(ds.ds_Tick, 0);
    EXPECT_LT(ds.ds_Tick, 3000);
}

}  // namespace
