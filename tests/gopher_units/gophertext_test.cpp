// The Gopher text units without any socket: the URL, the item-type table,
// menu lines, text lines, CSO replies and the handler choice.
#include "common/corpus.h"
#include "protocols/gopher/gophertext.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A pool and a page buffer for one document.
class Page : public ::testing::Test {
protected:
    // The pool comes first because Page_Init is handed it. ASSERT_NE and ASSERT_TRUE end SetUp at
    // the first failure, and gtest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        pool = AllocSysObject(ASOT_MEMPOOL, nullptr);
        ASSERT_NE(pool, nullptr);
        ASSERT_TRUE(Page_Init(&page, pool, 1024));
    }
    void TearDown() override
    {
        // The page goes before its pool, the reverse of SetUp, because it was set up with that
        // pool.
        Page_Free(&page);
        FreeSysObject(ASOT_MEMPOOL, pool);
    }
    // Starts a new document on the fixture's page but does not empty the page. A test that runs
    // several documents calls Page_Clear first, and sets Status or HeaderWritten only after Start,
    // which sets up doc afresh.
    void Start(UBYTE type, const char *host = "gopher.test", const char *port = "70")
    {
        Gopher_InitDoc(&doc, &page, host, port, type);
    }
    // Feeds the lines (each without its '\n') to a handler.
    template <typename Handler>
    void Feed(Handler handler, const std::vector<std::string> &lines)
    {
        for (const std::string &l : lines) {
            // The handlers take a writable, NUL-terminated char *, so each line gets its own copy
            // and the caller's strings stay as they were for later messages.
            std::vector<char> copy(l.begin(), l.end());
            copy.push_back('\0');
            // The answer is 1 even for lines that are malformed or come after the end of the page.
            // It therefore does not tell whether a line was used; the tests read that from the
            // page text, doc.Status and doc.Finished.
            EXPECT_EQ(handler(&doc, copy.data()), 1);
        }
    }
    // Takes the unread bytes by offset and count, so the buffer needs no terminating NUL.
    std::string Text() const { return std::string(reinterpret_cast<const char *>(page.Data) + page.Read, Page_Buffered(&page)); }
    // Cuts Text() just behind the header of the row that doc.Type selects, so a test can compare
    // the converted lines alone. The title goes with it, as it stands before the header. If the
    // row has no header, or the header has not been written, the whole text comes back.
    std::string Body() const
    {
        // What follows the title and the header of the row.
        std::string t = Text();
        const ProtoPageTemplate &row = kGopherPages[Gopher_PageIndex(doc.Type)];
        // Searching for the header rather than cutting a fixed length keeps this independent of
        // the title, whose length changes with the host name.
        size_t at = t.find(row.Header ? row.Header : "");
        return at == std::string::npos ? t : t.substr(at + std::strlen(row.Header ? row.Header : ""));
    }
    APTR pool = nullptr;
    PageBuf page{};
    GopherDoc doc{};
};

// ---------------------------------------------------------------- URL

struct UrlCase {
    const char *Url;
    LONG Result;
    UBYTE Type;
    // A null Selector means that it is not compared. The rows that use it are refused because an
    // escape decodes to CR, LF or NUL, and they make no claim about what is left in the selector.
    const char *Host, *Port, *Selector;
};

// The character after the host's slash is the type and the selector starts right behind it, so
// /0/readme%2Etxt gives type '0' and "/readme.txt". A missing type counts as '1'. Without a colon
// the port is "70", but a colon with nothing behind it gives an empty port. A '%' without two
// characters after it stays as it is. The port is checked too: 99999 and 7a are refused, though
// Host and Port are still filled in.
TEST(GopherUrl, PartsAndRefusals)
{
    const UrlCase cases[] = {
        {"gopher://host", 1, '1', "host", "70", ""},
        {"gopher://host/", 1, '1', "host", "70", ""},
        {"gopher://host/1", 1, '1', "host", "70", ""},
        {"gopher://Host.Test:7070/0/readme%2Etxt", 1, '0', "Host.Test", "7070", "/readme.txt"},
        {"gopher://host:/1/x", 1, '1', "host", "", "/x"},
        {"gopher://host/7/find?two%20words", 1, '7', "host", "70", "/find?two words"},
        {"gopher://host/2?name=ann", 1, '2', "host", "70", "?name=ann"},
        {"gopher://host/1%", 1, '1', "host", "70", "%"},
        // A non-hex digit counts 0: %zz is a NUL, which would end the line.
        {"gopher://host/0a%zzb", -3, '0', "host", "70", nullptr},
        {"", -3, '1', "", "70", ""},
        {"gopher:host/1/", -3, '1', "", "70", ""},
        {"gopher://", -3, '1', "", "70", ""},
        {"gopher://host/0/a%0d%0ab", -3, '0', "host", "70", nullptr},
        {"gopher://host/0/a%0Ab", -3, '0', "host", "70", nullptr},
        {"gopher://host/0/a%00b", -3, '0', "host", "70", nullptr},
        {"gopher://host:99999/", -3, '1', "host", "99999", ""},
        {"gopher://host:7a/", -3, '1', "host", "7a", ""},
    };
    for (const UrlCase &c : cases) {
        SCOPED_TRACE(c.Url);
        // The parser wants a writable string. The copy lives until the end of the loop body, so
        // the checks below hold whether or not the parts of url point into it.
        std::string copy = c.Url;
        GopherUrl url;
        LONG r = Gopher_ParseURL(copy.data(), &url);
        EXPECT_EQ(r, c.Result);
        EXPECT_EQ(url.Type, c.Type);
        // Second stays empty even for a URL with a '?': the query remains part of Selector, as in
        // "/find?two words".
        EXPECT_STREQ(url.Second, "");
        // Refused rows with an empty Host skip these two checks. The refused rows that name a host
        // are still compared, so a bad port or selector must not lose the host already found.
        if (c.Result == 1 || c.Host[0]) {
            EXPECT_STREQ(url.Host, c.Host);
            EXPECT_STREQ(url.Port, c.Port);
        }
        if (c.Selector) {
            EXPECT_STREQ(url.Selector, c.Selector);
        }
    }
}

// An empty port means 70 and leading zeros do not count, which lets a menu line with port 070
// match a server on 70. 65535 is the last valid value; 65536 and "-1" give -1.
TEST(GopherUrl, PortValues)
{
    EXPECT_EQ(Gopher_PortValue(""), 70);
    EXPECT_EQ(Gopher_PortValue("70"), 70);
    EXPECT_EQ(Gopher_PortValue("070"), 70);
    EXPECT_EQ(Gopher_PortValue("65535"), 65535);
    EXPECT_EQ(Gopher_PortValue("65536"), -1);
    EXPECT_EQ(Gopher_PortValue("-1"), -1);
}

// ---------------------------------------------------------------- types

TEST(GopherTypes, RowsAndCarriedTypes)
{
    // Page is the row that supplies the title, header and icon, while Carried tells whether a link
    // keeps the type character. The two are separate: '3' and 'I' share the error row, but only
    // '3' is carried.
    struct Row {
        UBYTE Type;
        ULONG Page;
        BOOL Carried;
    };
    const Row rows[] = {
        {'0', GOPHER_PAGE_TEXT, TRUE},          {'1', GOPHER_PAGE_MENU, TRUE},
        {'2', GOPHER_PAGE_CSO_RESULTS, TRUE},   {'3', GOPHER_PAGE_ERROR, TRUE},
        {'7', GOPHER_PAGE_INDEX_RESULTS, TRUE}, {GOPHER_TYPE_CSO_FORM, GOPHER_PAGE_CSO_FORM, TRUE},
        {GOPHER_TYPE_INDEX_FORM, GOPHER_PAGE_INDEX_FORM, TRUE},
        {'h', GOPHER_PAGE_HTTP, FALSE},         {'H', GOPHER_PAGE_HTTP, FALSE},
        {'w', GOPHER_PAGE_HTTP, FALSE},         {'8', GOPHER_PAGE_TELNET, FALSE},
        {'T', GOPHER_PAGE_TN3270, FALSE},       {'I', GOPHER_PAGE_ERROR, FALSE},
        {'9', GOPHER_PAGE_ERROR, FALSE},        {'i', GOPHER_PAGE_ERROR, FALSE},
        {0xE9, GOPHER_PAGE_ERROR, FALSE},
    };
    for (const Row &r : rows) {
        // The cast makes the trace print a number. Without it an UBYTE would be written as a raw
        // character, which is unreadable for 0xE9 and for the form types.
        SCOPED_TRACE(static_cast<int>(r.Type));
        EXPECT_EQ(Gopher_PageIndex(r.Type), r.Page);
        EXPECT_EQ(Gopher_IsTextType(r.Type), r.Carried);
    }
}

// Text and error code are looked up independently. For example -2, -5 and -6 all give code 10, but
// only -2 has a text of its own. Statuses without one, such as 102, get the fallback, and status 1
// gives no text at all.
TEST(GopherTypes, StatusTextsAndErrorCodes)
{
    const char *fallback =
        "The information server either is not accessible or is refusing to serve the document to you.";
    struct Row {
        LONG Status;
        LONG IoErr;
        const char *Text;
    };
    const Row rows[] = {
        {1, 0, ""},
        {-1, 9, "Unknown or unsupported document type."},
        {-2, 10, "Unable to resolve hostname."},
        {-3, 9, "Error parsing URL address."},
        {-4, -1, "Error parsing document."},
        {-5, 10, fallback},
        {-6, 10, fallback},
        {-7, 9, "Network buffer overflow."},
        {-8, 9, "Error encountered while reading document."},
        {-9, -1, fallback},
        {102, -1, fallback},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Status);
        EXPECT_EQ(Gopher_StatusIoErr(r.Status), r.IoErr);
        EXPECT_STREQ(Gopher_StatusText(r.Status), r.Text);
    }
}

// ---------------------------------------------------------------- handler choice

TEST(GopherChoice, ServerDocumentsAndOwnPages)
{
    // Answer says whether to ask the server or write a page here. Lines and Send name the handler
    // for the reply and what is sent. DocType and Status are the values left in the document
    // afterwards, which may differ from the type in the URL.
    struct Row {
        const char *Url;
        LONG Answer;
        GopherLines Lines;
        GopherSend Send;
        UBYTE DocType;
        LONG Status;
    };
    // A search goes to the server only when it has its query, otherwise the matching form is
    // shown. For type '2' the selector must begin with '?', so "?ann" is sent but "x?ann" gets the
    // form. For type '7' a '?' further on will do, as in "/find?w". Types that cannot be shown,
    // and '3' itself, become the error page with status -1.
    const Row rows[] = {
        {"gopher://h/1/x", GOPHER_FROM_SERVER, GopherLines::Menu, GopherSend::Selector, '1', 1},
        {"gopher://h/0/x", GOPHER_FROM_SERVER, GopherLines::Text, GopherSend::Selector, '0', 1},
        {"gopher://h/2?ann", GOPHER_FROM_SERVER, GopherLines::Cso, GopherSend::Query, '2', 1},
        {"gopher://h/2", GOPHER_OWN_PAGE, GopherLines::None, GopherSend::Page, GOPHER_TYPE_CSO_FORM, 1},
        {"gopher://h/2x?ann", GOPHER_OWN_PAGE, GopherLines::None, GopherSend::Page, GOPHER_TYPE_CSO_FORM, 1},
        {"gopher://h/7/find?w", GOPHER_FROM_SERVER, GopherLines::Menu, GopherSend::Selector, '7', 1},
        {"gopher://h/7/find", GOPHER_OWN_PAGE, GopherLines::None, GopherSend::Page, GOPHER_TYPE_INDEX_FORM, 1},
        {"gopher://h/I/a.gif", GOPHER_OWN_PAGE, GopherLines::None, GopherSend::Page, '3', -1},
        {"gopher://h/h/x", GOPHER_OWN_PAGE, GopherLines::None, GopherSend::Page, '3', -1},
        {"gopher://h/3/x", GOPHER_OWN_PAGE, GopherLines::None, GopherSend::Page, '3', -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Url);
        std::string copy = r.Url;
        GopherUrl url;
        ASSERT_EQ(Gopher_ParseURL(copy.data(), &url), 1);
        GopherDoc doc;
        // The document has no page here, so the choice has to be made without writing any output.
        Gopher_InitDoc(&doc, nullptr, url.Host, url.Port, url.Type);
        // Set beforehand so that the check at the end of the loop means something: for a page of
        // our own, Gopher_SelectHandlers itself has to clear Finished so that the page can still
        // be written.
        doc.Finished = TRUE;
        GopherHooks hooks;
        EXPECT_EQ(Gopher_SelectHandlers(&doc, &url, &hooks), r.Answer);
        EXPECT_EQ(hooks.Lines, r.Lines);
        EXPECT_EQ(hooks.Send, r.Send);
        EXPECT_EQ(doc.Type, r.DocType);
        EXPECT_EQ(doc.Status, r.Status);
        if (r.Answer == GOPHER_OWN_PAGE) {
            EXPECT_FALSE(doc.Finished);
        }
    }
}

// ---------------------------------------------------------------- pages

TEST_F(Page, ErrorPageCarriesTheStatusTextAndVersionLine)
{
    // The '<' in the host shows that the title escapes it: "a<b" must come out as "a&lt;b".
    Start('3', "a<b");
    // Set after Start so that it is not overwritten. The sentence inside the strong tags is the
    // Gopher_StatusText of this value.
    doc.Status = GOPHER_BAD_URL;
    ASSERT_TRUE(Gopher_EmitErrorPage(&doc));
    EXPECT_TRUE(doc.Finished);
    EXPECT_EQ(Text(),
              "<TITLE>Gopher (a&lt;b)</TITLE>\n"
              "<H1>Gopher Error</H1>\n<p>Requested document could not be accessed.</p>\n<strong><p>"
              "Error parsing URL address."
              "</strong></p>\n\n\n<RIGHT><H6>gopher.protocol 25.0</H6></RIGHT>\n");
}

// The forms go through the same function as the error page. The type picks the row, and for the
// two form types neither a status text nor the version line follows the header.
TEST_F(Page, FormPagesHoldOnlyTheirIsindexHeader)
{
    Start(GOPHER_TYPE_INDEX_FORM, "h");
    ASSERT_TRUE(Gopher_EmitErrorPage(&doc));
    EXPECT_EQ(Text(), "<TITLE>Gopher (h)</TITLE>\n<H1>Searchable Index</H1> <ISINDEX>\n");
    // Without this the second form would be appended to the first, and Text() would return both.
    Page_Clear(&page);
    Start(GOPHER_TYPE_CSO_FORM, "h");
    ASSERT_TRUE(Gopher_EmitErrorPage(&doc));
    EXPECT_EQ(Text(), "<TITLE>Gopher (h)</TITLE>\n<H1>Searchable CSO Index</H1> <ISINDEX>\n");
}

// ---------------------------------------------------------------- menu lines

TEST(GopherMenuLine, Fields)
{
    // The pointers are null in the rows that are refused, since only Result is compared there.
    struct Row {
        const char *Line;
        LONG Result;
        const char *Display, *Selector, *Host, *Port;
    };
    // The first byte is the type, and three tabs must follow to separate display, selector, host
    // and port. The fields may be empty: "1\t\th\t" passes with only a host. The port ends at a
    // '\r' or at a further tab, so "7071\t+\r" gives "7071". With only two tabs the line is
    // refused with -4.
    const Row rows[] = {
        {"1Sub dir\t/sub\tgopher.test\t70", 1, "Sub dir", "/sub", "gopher.test", "70"},
        {"1Sub dir\t/sub\tgopher.test\t70\r", 1, "Sub dir", "/sub", "gopher.test", "70"},
        {"0notes\t/notes.txt\th\t7071\t+\r", 1, "notes", "/notes.txt", "h", "7071"},
        {"1\t\th\t", 1, "", "", "h", ""},
        {"1Sub dir\t/sub\tgopher.test", -4, nullptr, nullptr, nullptr, nullptr},
        {"iinfo only\r", -4, nullptr, nullptr, nullptr, nullptr},
        {"", -4, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Line);
        std::string copy = r.Line;
        GopherMenuItem item;
        ASSERT_EQ(Gopher_ParseMenuLine(copy.data(), &item), r.Result);
        if (r.Result != 1)
            continue;
        // The type is taken over as it stands, without a check against the known ones; choosing a
        // row for an unknown type is left to Gopher_PageIndex.
        EXPECT_EQ(item.Type, static_cast<UBYTE>(r.Line[0]));
        EXPECT_STREQ(item.Display, r.Display);
        EXPECT_STREQ(item.Selector, r.Selector);
        EXPECT_STREQ(item.Host, r.Host);
        EXPECT_STREQ(item.Port, r.Port);
    }
}

// Each line is converted on its own, so a row shows exactly what one item adds to the page. There
// are three outcomes: a link, the escaped text without a link when host or port is unusable, and
// nothing when the line cannot be split.
TEST_F(Page, MenuItemsBecomeLinks)
{
    struct Row {
        const char *Line;
        const char *Item;  // "" when the item is skipped
    };
    // Hosts are compared without regard to case and ports by value, so GOPHER.test and 070 are the
    // same server as gopher.test and 70. An absolute link puts a '/' after the port and then the
    // selector, so "/a.gif" gives "//a.gif" for a type that is not carried. In selectors,
    // characters such as space, quote and colon become %xx, while '/' stays.
    const Row rows[] = {
        // Same server: a relative link with the type character.
        {"1Sub dir\t/sub\tgopher.test\t70\r",
         "<DD> <A HREF=\"/1/sub\"><IMG SRC=corvane-internal-gopher-menu> Sub dir</A>\n"},
        {"0Read me\t/read me.txt\tGOPHER.test\t070",
         "<DD> <A HREF=\"/0/read%20me.txt\"><IMG SRC=corvane-internal-gopher-text> Read me</A>\n"},
        {"7Find\t/find\tgopher.test\t70\t+",
         "<DD> <A HREF=\"/7/find\"><IMG SRC=corvane-internal-gopher-index> Find</A>\n"},
        // Another host, or the same host on another port.
        {"1Elsewhere\t/x\tother.test\t70",
         "<DD> <A HREF=\"gopher://other.test:70/1/x\"><IMG SRC=corvane-internal-gopher-menu> Elsewhere</A>\n"},
        {"1Other port\t/x\tgopher.test\t7070",
         "<DD> <A HREF=\"gopher://gopher.test:7070/1/x\"><IMG SRC=corvane-internal-gopher-menu> Other port</A>\n"},
        // Types that do not carry their character link absolutely, with their icon.
        {"IPicture\t/a.gif\tgopher.test\t70",
         "<DD> <A HREF=\"gopher://gopher.test:70//a.gif\"><IMG SRC=corvane-internal-gopher-error> Picture</A>\n"},
        {"hWeb page\tURL:http://w.test/a b\tgopher.test\t70",
         "<DD> <A HREF=\"http://gopher.test:70/URL%3ahttp%3a//w.test/a%20b\"><IMG "
         "SRC=corvane-internal-gopher-http> Web page</A>\n"},
        {"8Login\t\tbbs.test\t23",
         "<DD> <A HREF=\"telnet://bbs.test:23/\"><IMG SRC=corvane-internal-gopher-telnet> Login</A>\n"},
        {"i[/sub/]\tTITLE\tnull.host\t1",
         "<DD> <A HREF=\"gopher://null.host:1/TITLE\"><IMG SRC=corvane-internal-gopher-error> [/sub/]</A>\n"},
        // A byte that is no item type does not pass for an internal one.
        {"\x07" "Odd\t/o\tgopher.test\t70",
         "<DD> <A HREF=\"gopher://gopher.test:70//o\"><IMG SRC=corvane-internal-gopher-error> Odd</A>\n"},
        // Server text is escaped; a host or port that could leave the
        // attribute is not linked at all, only its text is shown.
        {"1Other \"host\" <x> & co\t/q\"<>\tgopher.test\t70",
         "<DD> <A HREF=\"/1/q%22%3c%3e\"><IMG SRC=corvane-internal-gopher-menu> Other &quot;host&quot; &lt;x&gt; "
         "&amp; co</A>\n"},
        {"1Bad host\t/y\tevil\"host\t70", "<DD> Bad host\n"},
        {"1Bad host\t/y\tevil<b>host\t70", "<DD> Bad host\n"},
        {"1Bad host\t/y\tevil host\t70", "<DD> Bad host\n"},
        {"iWelcome <b>\tfake\t(NULL)\t0", "<DD> Welcome &lt;b&gt;\n"},
        {"1Bad port\t/y\tgopher.test\t70\"", "<DD> Bad port\n"},
        {"1Bad port\t/y\tgopher.test\t", "<DD> Bad port\n"},
        {"1No port\t/y\tgopher.test", ""},
        {"", ""},
        {"\r", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Line);
        // Clearing, Start and HeaderWritten have to come in this order: the page is emptied of the
        // previous row, the document is set up, and only then is the header marked as done.
        Page_Clear(&page);
        Start('1');
        doc.HeaderWritten = TRUE;  // the header is checked by the page test below
        Feed(Gopher_MenuLineToHTML, {r.Line});
        EXPECT_EQ(Text(), r.Item);
        EXPECT_FALSE(doc.Finished);
    }
}

// The '.' line writes the footer and sets Finished, and the B item after it adds nothing. The
// document's port is empty here and still counts as 70, so item A on port 70 gets a relative link.
TEST_F(Page, MenuPageEndsAtTheDotLineAndIgnoresWhatFollows)
{
    Start('1', "gopher.test", "");
    Feed(Gopher_MenuLineToHTML, {"1A\t/a\tgopher.test\t70\r", ".\r", "1B\t/b\tgopher.test\t70\r"});
    EXPECT_TRUE(doc.Finished);
    EXPECT_EQ(Text(),
              "<TITLE>Gopher (gopher.test)</TITLE>\n<H1>Gopher Menu</H1>\n\n<DL>\n\n"
              "<DD> <A HREF=\"/1/a\"><IMG SRC=corvane-internal-gopher-menu> A</A>\n</DL>\n");
}

// Search results are ordinary menu lines and use the same handler. Only the header differs,
// because it comes from the row of type '7'.
TEST_F(Page, SearchResultsUseTheirOwnRow)
{
    Start('7');
    Feed(Gopher_MenuLineToHTML, {"0Hit\t/hit\tgopher.test\t70"});
    Gopher_EndOfData(&doc);
    EXPECT_EQ(Text(),
              "<TITLE>Gopher (gopher.test)</TITLE>\n<H1>Search Results</H1>\n\n<DL>\n\n"
              "<DD> <A HREF=\"/0/hit\"><IMG SRC=corvane-internal-gopher-text> Hit</A>\n</DL>\n");
}

// A server may close without sending the dot line. Finished then stays FALSE after the last item,
// and Gopher_EndOfData has to add the footer, so it must be called when the data ends.
TEST_F(Page, MenuWithoutDotLineStillGetsItsFooter)
{
    Start('1');
    Feed(Gopher_MenuLineToHTML, {"1A\t/a\tgopher.test\t70\t+\r"});
    EXPECT_FALSE(doc.Finished);
    Gopher_EndOfData(&doc);
    EXPECT_TRUE(doc.Finished);
    EXPECT_EQ(Body(), "<DD> <A HREF=\"/1/a\"><IMG SRC=corvane-internal-gopher-menu> A</A>\n</DL>\n");
}

// ---------------------------------------------------------------- text lines

TEST_F(Page, TextLinesAreShownLiterally)
{
    // The handler puts back the '\n' that was cut off and leaves a '\r' in place, so the first
    // line ends in "\r\n" and the empty line gives a bare "\n". Unlike a menu, the text page gets
    // no closing tag.
    Start('0');
    Feed(Gopher_TextLine, {"#include <stdio.h>\r", "a && b", ""});
    Gopher_EndOfData(&doc);
    EXPECT_EQ(Text(), "<TITLE>Gopher (gopher.test)</TITLE>\n<PRE>\n#include &lt;stdio.h&gt;\r\na &amp;&amp; b\n\n");
}

// A dot may be part of the text, so it counts as the end mark only if no line comes after it. With
// "one", ".", "." the first dot is shown, because a line follows it, and the second is dropped.
// Lines such as ".." and " ." are plain text, even at the end.
TEST_F(Page, LoneDotEndsATextOnlyRightBeforeTheClose)
{
    struct Row {
        std::vector<std::string> Lines;
        const char *Body;
    };
    const Row rows[] = {
        {{"one", ".", "after"}, "one\n.\nafter\n"},
        {{"one\r", ".\r", "after\r"}, "one\r\n.\r\nafter\r\n"},
        {{"one", ".", "."}, "one\n.\n"},
        {{"one", "."}, "one\n"},
        {{".", ".", "x"}, ".\n.\nx\n"},
        {{"..", " ."}, "..\n .\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Body);
        Page_Clear(&page);
        Start('0');
        Feed(Gopher_TextLine, r.Lines);
        // A dot line must not finish a text page as it does a menu; only Gopher_EndOfData can tell
        // that nothing follows.
        EXPECT_FALSE(doc.Finished);
        Gopher_EndOfData(&doc);
        EXPECT_TRUE(doc.Finished);
        EXPECT_EQ(Body(), r.Body);
    }
}

// ---------------------------------------------------------------- CSO replies

TEST_F(Page, CsoEntriesAreGroupedUnderHeadings)
{
    // The number after "-200:" is the entry. When it changes, the open PRE is closed, this line
    // becomes the heading and a new PRE begins; further lines with the same number go into that
    // PRE. So "-200:1" opens Ann's heading and the email line follows below it, then "-200:2"
    // starts Bob. The 102 line shows nothing, and "200:" closes the page, so entry 3 is ignored.
    Start('2');
    Feed(Gopher_CsoLine, {"102:2:There were 2 matches to your request.\r", "-200:1:     name: Ann <Admin>\r",
                          "-200:1:    email: ann@x.test\r", "-200:2:     name: Bob\r", "-200:2:    phone: 1 & 2\r",
                          "200:Ok.\r", "-200:3:     name: after the end\r"});
    EXPECT_TRUE(doc.Finished);
    EXPECT_EQ(doc.Status, 1);
    EXPECT_EQ(Text(),
              "<TITLE>Gopher (gopher.test)</TITLE>\n<H1>CSO Search Results</H1>\n<PRE>"
              "</PRE>\n<H2>     name: Ann &lt;Admin&gt;\r</H2>\n<PRE>    email: ann@x.test\r\n"
              "</PRE>\n<H2>     name: Bob\r</H2>\n<PRE>    phone: 1 &amp; 2\r\n"
              "</PRE>\n");
}

// The number is dropped and the rest is shown escaped from the colon on, so "501:No matches"
// appears as ":No matches". The page ends there, and the entry after it is not added.
TEST_F(Page, CsoErrorReplyShowsItsTextAndEndsThePage)
{
    Start('2');
    Feed(Gopher_CsoLine, {"501:No matches to <your> query.\r", "-200:1:late\r"});
    EXPECT_TRUE(doc.Finished);
    EXPECT_EQ(doc.Status, GOPHER_CSO_ERROR);
    EXPECT_EQ(Body(), "\n:No matches to &lt;your&gt; query.\r\n</PRE>\n");
}

// An entry line needs a second colon after its number. Without it the line only sets the error
// status: it writes nothing, not even the header, and does not finish the page, so later lines are
// still converted.
TEST_F(Page, MalformedCsoLinesAreDropped)
{
    const char *bad[] = {"-200", "-200:", "-200:1", "-200:1name"};
    for (const char *line : bad) {
        SCOPED_TRACE(line);
        Page_Clear(&page);
        Start('2');
        Feed(Gopher_CsoLine, {line});
        EXPECT_EQ(doc.Status, GOPHER_CSO_ERROR);
        EXPECT_FALSE(doc.HeaderWritten);
        EXPECT_EQ(Page_Buffered(&page), 0u);
        // The reply goes on after it.
        Feed(Gopher_CsoLine, {"-200:1:x", "200:Ok."});
        EXPECT_EQ(Body(), "</PRE>\n<H2>x</H2>\n<PRE></PRE>\n");
    }
}

// ---------------------------------------------------------------- any bytes

// Lines made of the characters that matter to the converters: whatever a
// server sends, a link target holds only URL-safe characters and the
// server's text holds no markup.
TEST_F(Page, AnyServerLineStaysInsideItsMarkup)
{
    // The tab is listed three times so that it is drawn more often than the others, because it
    // separates menu fields. The draw uses sizeof less one to leave out the terminating NUL.
    const char alphabet[] = "\t\t\t\r:.-0127hI8 ab<>\"&'%/\x01\x02\x07\xe9";
    // The seed is fixed, and mt19937 yields the same numbers on every platform, so a failing line
    // comes up again on the next run.
    std::mt19937 gen(9);
    // Odd rounds wrap the random text in a type, selector, host and port. Over eight rounds the
    // hosts and ports pair up in all four ways: round 1 has gopher.test on 70, the document's own
    // server, while rounds 3, 5 and 7 differ in host, port or both. Relative and absolute links
    // are thus both reached, though tabs in the random text can shift the fields.
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        size_t length = gen() % 40;
        for (size_t i = 0; i < length; ++i)
            line += alphabet[gen() % (sizeof alphabet - 1)];
        // Mostly well-formed menu lines, so that links are made.
        if (round % 2)
            line = std::string(1, "017h8Ix"[gen() % 7]) + line + "\t/s" + line + "\t" +
                   (round % 4 == 1 ? "gopher.test" : "h-1.test") + "\t" + (round % 8 < 4 ? "70" : "7070");
        SCOPED_TRACE(line);
        // Every line goes through the menu, text and CSO handlers in turn, each with a fresh
        // document and an emptied page, whatever kind of line it was built as.
        for (int handler = 0; handler < 3; ++handler) {
            Page_Clear(&page);
            Start(handler == 0 ? '1' : handler == 1 ? '0' : '2');
            doc.HeaderWritten = TRUE;
            if (handler == 0)
                Feed(Gopher_MenuLineToHTML, {line});
            else if (handler == 1)
                Feed(Gopher_TextLine, {line});
            else
                Feed(Gopher_CsoLine, {line});
            std::string out = Text();
            // If the page had failed, its output might be cut short and the checks below would
            // prove nothing about the missing part.
            ASSERT_FALSE(page.Failed);
            // Take away the converters' own markup; no '<', '>' or '"' of the
            // server may be left.
            std::string rest;
            for (size_t at = 0; at < out.size();) {
                // The link opening stands before the plain "<DD> " because the first match wins.
                // The other way round, the short form would match and leave the A tag in rest,
                // where its '<' and '"' would be taken for server text.
                static const char *own[] = {"<DD> <A HREF=\"", "<DD> ", "\"><IMG SRC=", "</A>", "</PRE>", "<H2>",
                                            "</H2>", "<PRE>", "</DL>"};
                bool matched = false;
                for (const char *o : own) {
                    if (out.compare(at, std::strlen(o), o) == 0) {
                        if (std::strcmp(o, "<DD> <A HREF=\"") == 0) {
                            // The target runs to the next quote. A quote let through from the
                            // server would end it early; what follows would then not match the IMG
                            // markup, and the quote would end up in rest and fail the last check.
                            size_t end = out.find('"', at + std::strlen(o));
                            ASSERT_NE(end, std::string::npos);
                            std::string href = out.substr(at + std::strlen(o), end - at - std::strlen(o));
                            for (char c : href)
                                ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                                            std::strchr("./-_$%:", c))
                                    << href;
                            // Stops on the closing quote, not behind it, because the next piece of
                            // own markup, the one that opens the IMG tag, begins with that quote.
                            at = end;
                        } else {
                            at += std::strlen(o);
                        }
                        matched = true;
                        break;
                    }
                }
                if (!matched)
                    rest += out[at++];
            }
            // The icon names are ours too.
            for (const char *icon : {"corvane-internal-gopher-error>", "corvane-internal-gopher-menu>",
                                     "corvane-internal-gopher-text>", "corvane-internal-gopher-http>",
                                     "corvane-internal-gopher-telnet>", "corvane-internal-gopher-index>",
                                     "internal-cso-index>"})
                for (size_t f; (f = rest.find(icon)) != std::string::npos;)
                    rest.erase(f, std::strlen(icon));
            // The icon names were erased together with the '>' that closes their IMG tag, so only
            // server text is left. An escaped '<' passes, as "&lt;" holds none of the three
            // characters. The message prints the full output to show where a stray one stood.
            EXPECT_EQ(rest.find_first_of("<>\""), std::string::npos) << out;
        }
    }
}

}  // namespace

// Declared outside the unnamed namespace, which would give the name internal linkage and keep it
// from being linked to its definition. The C linkage has to agree with that definition as well.
extern "C" int GopherFuzzOne(const uint8_t *data, size_t size);

// The fuzz target's corpus, replayed.
TEST(GopherFuzzCorpus, Replays) { cvtest::ReplayCorpus(CV_FUZZ_CORPUS_DIR, GopherFuzzOne, 3); }
