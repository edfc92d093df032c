// The generated-page machinery and the FTP text units, apart from any socket:
// the page buffer, escaping, templates, URL and reply parsing, PASV, the type
// guess, and the listing and message line converters.
#include "protocols/ftp/ftptext.h"
#include "utility/utility.h"
#include "protocols/pages/page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns one memory pool for as long as a fixture lives. Keep one owner per pool: a copied Pool
// would hold the same pointer, and its destructor would free that pool a second time.
class Pool {
public:
    Pool() { pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 1024, ASOPOOL_Threshold, 1024); }
    ~Pool() { FreeSysObject(ASOT_MEMPOOL, pool); }
    APTR pool;
};

// Empties the page as it reads it, so a second call returns only what was appended in between.
// That is how one test can check several outputs in turn on the same page.
std::string Contents(PageBuf *page)
{
    std::string s(Page_Buffered(page), '\0');
    // Page_Drain takes the cursor by address and moves it past the bytes it wrote, so it needs a
    // pointer variable of its own.
    UBYTE *at = reinterpret_cast<UBYTE *>(s.data());
    Page_Drain(page, &at, static_cast<LONG>(s.size()));
    return s;
}

// Members are destroyed after TearDown has run, so the page is freed while its pool still exists.
class PageTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but GoogleTest still runs TearDown, so Page_Free
    // is also called on a page whose Page_Init failed.
    void SetUp() override { ASSERT_TRUE(Page_Init(&page, pool.pool, 16)); }
    void TearDown() override { Page_Free(&page); }
    Pool pool;
    PageBuf page;
};

// Appends beyond the first block grow it; draining in small pieces, with
// appends in between, hands out every byte once and in order.
TEST_F(PageTest, GrowsAndDrainsWithoutLosingBytes)
{
    std::string expected, got;
    for (int round = 0; round < 200; ++round) {
        // Lengths jump about while the letter changes each round: round 18 appends 667 bytes of
        // 's', round 19 only 4 of 't'. Lost, doubled or swapped bytes therefore show up in the
        // final comparison.
        std::string piece(static_cast<size_t>(round * 37 % 700 + 1), static_cast<char>('a' + round % 26));
        ASSERT_TRUE(Page_Append(&page, piece.data(), static_cast<ULONG>(piece.size())));
        expected += piece;
        // A round takes at most 308 bytes, so long pieces leave a backlog and short ones run the
        // page dry. Round 1 appends 38 bytes, which leave as 1, 7 and 30, the last being less than
        // asked for.
        for (LONG take : {1L, 7L, 300L}) {
            std::string out(static_cast<size_t>(take), '\0');
            UBYTE *at = reinterpret_cast<UBYTE *>(out.data());
            LONG n = Page_Drain(&page, &at, take);
            ASSERT_LE(n, take);
            // The cursor must advance by exactly the count returned, also when that count is 0.
            EXPECT_EQ(at, reinterpret_cast<UBYTE *>(out.data()) + n);
            got.append(out.data(), static_cast<size_t>(n));
        }
    }
    // Collects the backlog the small drains left, so the comparison covers every byte appended.
    got += Contents(&page);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Page_Buffered(&page), 0u);
    UBYTE *none = nullptr;
    EXPECT_EQ(Page_Drain(&page, &none, 0), 0);
    EXPECT_FALSE(page.Failed);
}

TEST_F(PageTest, NoMemoryFailsTheAppendAndSticks)
{
    std::string big(5000, 'x');
    ExecFailAllocation(pool.pool, 1);
    EXPECT_FALSE(Page_Append(&page, big.data(), static_cast<ULONG>(big.size())));
    EXPECT_TRUE(page.Failed);
    // One byte is refused too once Failed is set, so a caller may chain appends and still learn of
    // an early failure from the last one.
    EXPECT_FALSE(Page_AppendText(&page, "y"));
    // Puts the setting back to 0 before TearDown and the pool's destructor work on the same pool.
    ExecFailAllocation(pool.pool, 0);
}

TEST_F(PageTest, HtmlEscapingCoversTheFiveCharacters)
{
    ASSERT_TRUE(Page_AppendHtmlText(&page, "a&b<c>d\"e'f plain"));
    // Each input character is replaced once; the ampersand of an inserted entity is not escaped
    // again.
    EXPECT_EQ(Contents(&page), "a&amp;b&lt;c&gt;d&quot;e&#39;f plain");
}

TEST_F(PageTest, UrlEscapingKeepsOnlyTheSafeSet)
{
    // The casts are needed because 0xE9 and 0x80 do not fit a signed char, and a braced list
    // rejects such narrowing. The final zero ends the text for Page_AppendEscaped.
    const char text[] = {'a', 'Z', '0', '.', '/', '-', '_', '$', ' ', '%', '&', '"', '<', '\t',
                         static_cast<char>(0xE9), static_cast<char>(0x80), '~', '\0'};
    ASSERT_TRUE(Page_AppendEscaped(&page, text));
    // High bytes come out the same whether char is signed or not.
    EXPECT_EQ(Contents(&page), "aZ0./-_$%20%25%26%22%3c%09%e9%80%7e");
}

TEST_F(PageTest, TemplatesTitleAndVersionLine)
{
    ASSERT_TRUE(Page_EmitTitle(&page, "FTP", "h<o>st"));
    ASSERT_TRUE(Page_EmitHeader(&page, &kFtpPages[FTP_PAGE_DIRECTORY]));
    // The row, not the revision, decides whether a version line appears: this directory footer
    // prints none, while the gopher error footer below prints 25.0 with the same revision of 0.
    ASSERT_TRUE(Page_EmitFooter(&page, &kFtpPages[FTP_PAGE_DIRECTORY], "ftp.protocol", 25, 0));
    EXPECT_EQ(Contents(&page), "<TITLE>FTP (h&lt;o&gt;st)</TITLE>\n<PRE>\n</PRE>\n");

    ASSERT_TRUE(Page_EmitFooter(&page, &kFtpPages[FTP_PAGE_ERROR], "ftp.protocol", 25, 3));
    EXPECT_EQ(Contents(&page), "</STRONG></p>\n<H6>ftp.protocol 25.3</H6>\n");
    ASSERT_TRUE(Page_EmitFooter(&page, &kGopherPages[GOPHER_PAGE_ERROR], "gopher.protocol", 25, 0));
    EXPECT_EQ(Contents(&page), "</strong></p>\n\n\n<RIGHT><H6>gopher.protocol 25.0</H6></RIGHT>\n");
    // Rows without texts write nothing.
    ASSERT_TRUE(Page_EmitHeader(&page, &kGopherPages[GOPHER_PAGE_HTTP]));
    EXPECT_EQ(Page_Buffered(&page), 0u);
    EXPECT_STREQ(kFtpPages[FTP_PAGE_FILE].InternalName, "internal-ftp-file");
    EXPECT_STREQ(kGopherPages[GOPHER_PAGE_INDEX_RESULTS].InternalName, "corvane-internal-gopher-index");
}

// ---------------------------------------------------------------- URL

struct UrlCase {
    const char *url;
    // 1 means the URL was parsed; the rejected cases expect -3. Those rows give no further fields,
    // which are then zero and not compared.
    LONG result;
    const char *user, *password, *host, *port, *path;
    BOOL hasLogin;
};

class FtpUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(FtpUrlTest, Parses)
{
    const UrlCase &k = GetParam();
    // The parser takes a writable string, so the literal is copied. The copy stays alive until all
    // fields of url have been compared.
    std::string copy = k.url;
    FtpUrl url;
    LONG r = Ftp_ParseURL(copy.data(), &url);
    ASSERT_EQ(r, k.result);
    if (r != 1)
        return;
    // Keeps a missing field apart from an empty one, and avoids building a std::string from a null
    // pointer, which is undefined.
    auto text = [](CONST_STRPTR s) { return s ? std::string(s) : std::string("<none>"); };
    EXPECT_EQ(text(url.User), text(k.user));
    EXPECT_EQ(text(url.Password), text(k.password));
    EXPECT_STREQ(url.Host, k.host);
    EXPECT_STREQ(url.Port, k.port);
    EXPECT_STREQ(url.Path, k.path);
    // A user name alone does not set HasLogin: "u@host" yields the user "u" but FALSE, "u:p@host"
    // yields TRUE.
    EXPECT_EQ(url.HasLogin, k.hasLogin);
}

// An "@" after the first slash of the path belongs to the path and must not move the host:
// "good/pub/a@evil/" still connects to "good". A colon without digits gives an empty port, not
// "21". Escapes that decode to CR, LF or a zero byte are refused, as are raw line ends in the user
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FtpUrlTest,
    ::testing::Values(UrlCase{"ftp://host", 1, nullptr, nullptr, "host", "21", "", FALSE},
                      UrlCase{"ftp://host/", 1, nullptr, nullptr, "host", "21", "", FALSE},
                      UrlCase{"ftp://u:p@host:2121/a%20b", 1, "u", "p", "host", "2121", "a b", TRUE},
                      UrlCase{"ftp://u@host/x", 1, "u", nullptr, "host", "21", "x", FALSE},
                      UrlCase{"ftp://host:/x", 1, nullptr, nullptr, "host", "", "x", FALSE},
                      UrlCase{"ftp://host/pub/a@evil/", 1, nullptr, nullptr, "host", "21", "pub/a@evil/", FALSE},
                      UrlCase{"ftp://u:p@good/pub/a@evil/", 1, "u", "p", "good", "21", "pub/a@evil/", TRUE},
                      UrlCase{"ftp://host/%41%4a%Fe%4", 1, nullptr, nullptr, "host", "21", "AJ\xFE%4", FALSE},
                      UrlCase{"ftp://host/a%zzb", -3},
                      UrlCase{"ftp:/host", -3}, UrlCase{"ftp://", -3}, UrlCase{"ftp:host", -3},
                      UrlCase{"ftp://host/a%0Db", -3}, UrlCase{"ftp://host/a%0ab", -3},
                      UrlCase{"ftp://host/a%00b", -3}, UrlCase{"ftp://u\r\n:p@host/", -3}));

TEST(FtpUnescape, PercentNeedsTwoCharacters)
{
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"%41", "A"}, {"%4", "%4"}, {"%", "%"}, {"a%2fb", "a/b"}, {"%G1", "\x01"}, {"100%", "100%"}}) {
        std::string s = in;
        Url_Unescape(s.data());
        // Unescaping happens in place and does not change the std::string's size. After "%41" the
        // string still counts 3 characters, so c_str() is used to stop at the new terminator.
        EXPECT_EQ(std::string(s.c_str()), out) << in;
    }
}

// ---------------------------------------------------------------- replies

struct ReplyRun {
    std::vector<const char *> lines;
    UWORD expected, alternative;
    BOOL show;
    // One result for each line consumed: 1 asks for another line, 2 ends the reply, and 3 ends a
    // mismatched reply when show is TRUE. The list may be shorter than lines, as with the trailing
    // "x", which must not be read.
    std::vector<LONG> results;
    LONG status;
    BOOL altMatched;
};

TEST(FtpReplies, LinesOfSingleAndMultiLineReplies)
{
    // FTP_ANY_ERROR as the alternative accepts 550 but not 421, which still ends with status -15.
    const ReplyRun runs[] = {
        {{"220 Ready.\r"}, 220, 0, TRUE, {2}, 1, FALSE},
        {{"230 In."}, 331, 230, TRUE, {2}, 1, TRUE},
        {{"550 No such dir."}, 250, FTP_ANY_ERROR, FALSE, {2}, 1, TRUE},
        {{"421 Bye."}, 250, FTP_ANY_ERROR, FALSE, {2}, -15, FALSE},
        {{"530 Refused."}, 230, 0, TRUE, {3}, -15, FALSE},
        // Multi-line: ends at "230 " only; codes inside are text.
        {{"230-Welcome", "230 users max? no: 231 here", "x"}, 230, 0, TRUE, {1, 2}, 1, FALSE},
        {{"220-Hi", "550 not an error", "  220 nested", "220 Ready"}, 220, 0, TRUE, {1, 1, 1, 2}, 1, FALSE},
        // A mismatch without message skips the rest of its reply.
        {{"550-No", "still no", "550 end"}, 200, 0, FALSE, {1, 1, 2}, -15, FALSE},
        // Short lines and text between replies go on.
        {{"ab", "hello", "200 ok"}, 200, 0, FALSE, {1, 1, 2}, 1, FALSE},
        {{"200"}, 200, 0, FALSE, {2}, 1, FALSE},
    };
    for (const ReplyRun &run : runs) {
        SCOPED_TRACE(run.lines[0]);
        FtpReplyState st{};
        // Status starts as success, so a value of -15 afterwards can only come from the calls
        // below.
        st.Status = 1;
        st.Size = -1;
        Ftp_ExpectReply(&st, run.expected, run.alternative, run.show);
        std::vector<LONG> results;
        for (const char *line : run.lines) {
            std::string l = line;
            LONG r = Ftp_ParseReplyLine(&st, l.data());
            results.push_back(r);
            // Stops at the first result that ends the reply, so reading past the end would show as
            // an extra entry in results.
            if (r != FTP_LINE_MORE)
                break;
        }
        EXPECT_EQ(results, run.results);
        EXPECT_EQ(st.Status, run.status);
        EXPECT_EQ(st.AltMatched, run.altMatched);
    }
}

TEST(FtpReplies, SizeInParentheses)
{
    struct {
        const char *line;
        // 64 bits are needed: 8589934592 is 2 to the power of 33.
        QUAD size;
    } cases[] = {
        {"150 Opening BINARY mode data connection for x (1234 bytes).", 1234},
        {"150 Opening data connection.", -1},
        {"150 (a) then (99 bytes)", 99},
        {"150 wrong order ) (", -1},
        {"150 Opening (8589934592 bytes)", 8589934592LL},
        {"150 ( bytes)", -1},
    };
    for (auto &k : cases) {
        FtpReplyState st{};
        // -1 stands for an unknown size and must survive replies without a usable number. With
        // "(a) then (99 bytes)" the later parenthesis supplies the 99.
        st.Size = -1;
        Ftp_ExpectReply(&st, 150, 125, TRUE);
        st.TakeSize = TRUE;
        std::string l = k.line;
        EXPECT_EQ(Ftp_ParseReplyLine(&st, l.data()), FTP_LINE_COMPLETE) << k.line;
        EXPECT_EQ(st.Size, k.size) << k.line;
    }
}

TEST(FtpPasv, SixNumbersInRange)
{
    struct {
        const char *text;
        bool ok;
        UBYTE a[4];
        // The fifth number is the high byte: 4,5 gives 4 * 256 + 5 = 1029, or 0x0405.
        UWORD port;
    } cases[] = {
        {"227 Entering Passive Mode (127,0,0,1,4,5).", true, {127, 0, 0, 1}, 0x0405},
        {"227 =(10,1,2,3,255,255)", true, {10, 1, 2, 3}, 0xFFFF},
        {"227 ( 1, 2, 3, 4, 0, 21 )", true, {1, 2, 3, 4}, 21},
        {"227 (127,0,0,1,256,1)", false},
        {"227 (127,0,0,300,1,1)", false},
        {"227 (127,0,0,1,4)", false},
        {"227 (127,0,0,1,4,5", false},
        {"227 127,0,0,1,4,5", false},
        {"227 (127,,0,1,4,5)", false},
        {"227 (-1,0,0,1,4,5)", false},
        {"227 (0127,0,0,1,4,5)", false},
    };
    for (auto &k : cases) {
        UBYTE a[4] = {};
        UWORD port = 0;
        ASSERT_EQ(Ftp_ParsePasvReply(k.text, a, &port), k.ok) << k.text;
        // After a rejected reply the address and port are not examined, so callers should not rely
        // on them.
        if (k.ok) {
            EXPECT_EQ(std::memcmp(a, k.a, 4), 0) << k.text;
            EXPECT_EQ(port, k.port) << k.text;
        }
    }
}

// Suffixes match without regard to case, need no dot ("xFAQ"), and must be shorter than the path:
// "README" alone has no type, "pub/README" has one.
TEST(FtpMime, LastMatchingSuffixWins)
{
    struct {
        const char *path;
        const char *type;
    } cases[] = {
        {"README", nullptr},  // as long as the suffix: no row applies
        {"pub/README", "text/plain"}, {"a.JPG", "image/jpeg"},     {"x.jpeg.txt", "text/plain"},
        {"pic.jpeg", "image/jpeg"},   {"i.gif", "image/gif"},      {"p.PNG", "image/png"},
        {"b.xbm", "image/xbm"},       {"index.html", "text/html"}, {"read.me", "text/plain"},
        {"CHANGES.gz", nullptr},      {"xFAQ", "text/plain"},      {"data.bin", nullptr},
        {".jpg", nullptr},
    };
    for (auto &k : cases) {
        CONST_STRPTR t = Ftp_MimeForPath(k.path);
        EXPECT_EQ(t ? std::string(t) : "<none>", k.type ? std::string(k.type) : "<none>") << k.path;
    }
}

// ---------------------------------------------------------------- listing lines

struct ListCase {
    const char *line;
    const char *path;
    const char *port;
    bool login;
    const char *out;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from PageTest.
class FtpListing : public PageTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(FtpListing, LineBecomesColumnsAndLink)
{
    const ListCase &k = GetParam();
    // User and password hold characters that need escaping. With login set, the link carries the
    // user as "us&amp;r@" and leaves the password out.
    FtpLinkBase base{"us&r", "p\"w", "host", k.port, k.path, k.login};
    std::string line = k.line;
    ASSERT_TRUE(Ftp_ListLineToHTML(&page, &base, line.data()));
    EXPECT_EQ(Contents(&page), k.out);
}

// The port is compared as text, so "21" is dropped from the link but "021" stays. A slash is added
// after "dir", but not after "pub/" or "disk:". In the columns of a linked line, angle brackets
// become blanks; in names and short lines they become entities.
INSTANTIATE_TEST_SUITE_P(
    Cases, FtpListing,
    ::testing::Values(
        ListCase{"drwxr-xr-x   2 user group  512 Jan 12 12:34 pub", "", "21", false,
                 "drwxr-xr-x   2 user group  512 Jan 12 12:34 <A HREF=\"ftp://host/pub\">pub</A>\n"},
        ListCase{"lrwxrwxrwx 1 user group 7 Mar  3  2019 bin -> usr/bin", "", "21", false,
                 "lrwxrwxrwx 1 user group 7 Mar  3  2019 <A HREF=\"ftp://host/bin\"><I>bin</I></A>\n"},
        ListCase{"-rw-r--r-- 1 user group 7 Mar  3  2019 a b.txt\r", "dir", "21", false,
                 "-rw-r--r-- 1 user group 7 Mar  3  2019 <A HREF=\"ftp://host/dir/a%20b.txt\">a b.txt</A>\n"},
        // Exactly 40 characters: copied; 41: linked.
        ListCase{"-rw-r--r-- 1 u g 7 Mar  3  2019 12345678", "", "21", false,
                 "-rw-r--r-- 1 u g 7 Mar  3  2019 12345678\n"},
        ListCase{"-rw-r--r-- 1 u g 7 Mar  3  2019 123456789", "", "21", false,
                 "-rw-r--r-- 1 u g 7 Mar  3  2019 <A HREF=\"ftp://host/123456789\">123456789</A>\n"},
        ListCase{"-rw-r--r-- 1 user group 77 Mar  3  2019 n", "pub/", "021", false,
                 "-rw-r--r-- 1 user group 77 Mar  3  2019 <A HREF=\"ftp://host:021/pub/n\">n</A>\n"},
        ListCase{"-rw-r--r-- 1 user group 77 Mar  3  2019 n", "disk:", "21", true,
                 "-rw-r--r-- 1 user group 77 Mar  3  2019 <A HREF=\"ftp://us&amp;r@host/disk%3an\">n</A>\n"},
        // Server markup never reaches the page.
        ListCase{"-rw-r--r-- 1 <b>&x 'q\" 7 Mar  3  2019 <i>&amp;", "", "21", false,
                 "-rw-r--r-- 1  b &amp;x &#39;q&quot; 7 Mar  3  2019 <A HREF=\"ftp://host/%3ci%3e%26amp%3b\">"
                 "&lt;i&gt;&amp;amp;</A>\n"},
        ListCase{"short <b> & line", "", "21", false, "short &lt;b&gt; &amp; line\n"},
        // No date column: the name is the last word.
        ListCase{"01-02-20  10:30AM       <DIR>          dosdir", "", "21", false,
                 "01-02-20  10:30AM        DIR           <A HREF=\"ftp://host/dosdir\">dosdir</A>\n"},
        ListCase{"                                              ", "", "21", false,
                 "                                              \n"},
        ListCase{"nodatecolumnatallbutlongerthanfortycharacters", "", "21", false,
                 "<A HREF=\"ftp://host/nodatecolumnatallbutlongerthanfortycharacters\">"
                 "nodatecolumnatallbutlongerthanfortycharacters</A>\n"},
        // An arrow near the start sends a link line to the last-word rule.
        ListCase{"lrwx a -> b and then a longer tail of text", "", "21", false,
                 "lrwx <A HREF=\"ftp://host/a\"><I>a</I></A>\n"}));

TEST_F(PageTest, LongNamesAndPathsLoseNothing)
{
    std::string name(3000, 'n');
    // Each percent sign grows to three characters, so the path alone puts 15000 characters into
    // the link, and the name appears twice.
    std::string path(5000, '%');
    // The base only borrows the path's characters here, so path must outlive it.
    FtpLinkBase base{nullptr, nullptr, "host", "21", path.c_str(), FALSE};
    std::string line = "-rw-r--r-- 1 user group 7 Mar  3  2019 " + name;
    ASSERT_TRUE(Ftp_ListLineToHTML(&page, &base, line.data()));
    std::string out = Contents(&page);
    std::string escapedPath;
    for (size_t i = 0; i < path.size(); ++i)
        escapedPath += "%25";
    EXPECT_EQ(out, "-rw-r--r-- 1 user group 7 Mar  3  2019 <A HREF=\"ftp://host/" + escapedPath + "/" + name + "\">" +
                       name + "</A>\n");
}

// A line ends the message when its code matches and no hyphen follows. "226 not our code" loses
// its number but asks for more when 550 is awaited; a code of 0 lets any numbered line end it.
TEST_F(PageTest, MessageLinesEndAtTheirOwnCode)
{
    struct {
        const char *line;
        UWORD code;
        LONG result;
        const char *out;
    } cases[] = {
        {"550-First <line>\r", 550, FTP_LINE_MORE, "First &lt;line&gt;\n"},
        {"226 not our code", 550, FTP_LINE_MORE, "not our code\n"},
        {"free text", 550, FTP_LINE_MORE, "free text\n"},
        {"550 End.", 550, FTP_LINE_COMPLETE, "End.\n"},
        {"421 Any code ends it when none is known", 0, FTP_LINE_COMPLETE, "Any code ends it when none is known\n"},
        {"530", 530, FTP_LINE_COMPLETE, "\n"},
    };
    for (auto &k : cases) {
        std::string l = k.line;
        EXPECT_EQ(Ftp_MessageLineToHTML(&page, l.data(), k.code), k.result) << k.line;
        // Emptying the page here also keeps one case's output out of the next.
        EXPECT_EQ(Contents(&page), k.out) << k.line;
    }
}

}  // namespace

// ---------------------------------------------------------------- fuzz corpus

#include <dirent.h>

#include <fstream>
#include <sstream>

// Declared outside the unnamed namespaces, where it would get internal linkage and not bind to the
// external definition.
extern "C" int FtpFuzzOne(const uint8_t *data, size_t size);

namespace {

// The return value is ignored: an input passes if the call comes back without a crash.
TEST(FtpFuzzCorpus, Replays)
{
    DIR *dir = opendir(CV_FTP_CORPUS_DIR);
    ASSERT_NE(dir, nullptr);
    int files = 0;
    while (dirent *e = readdir(dir)) {
        // Skips "." and ".." along with hidden files, so they do not count as inputs.
        if (e->d_name[0] == '.')
            continue;
        // Binary mode keeps the bytes as stored, without newline translation.
        std::ifstream in(std::string(CV_FTP_CORPUS_DIR) + "/" + e->d_name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string data = ss.str();
        // The length is passed along, so zero bytes inside an input do not cut it short.
        FtpFuzzOne(reinterpret_cast<const uint8_t *>(data.data()), data.size());
        ++files;
    }
    closedir(dir);
    // Without this check an empty directory would pass without replaying anything.
    EXPECT_GT(files, 0);
}

}  // namespace
