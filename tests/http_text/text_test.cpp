// The HTTP text machinery: Base64, URL splitting and escaping, the growable
// text, and the byte, line and chunk readers over scripted streams.
#include "protocols/http/text.h"
#include "support/cvsupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int HttpFuzzOne(const uint8_t *data, size_t size);

namespace {

class Pool : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_SHARED, ASOPOOL_Puddle, 1024,
                                  ASOPOOL_Threshold, 1024);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override { FreeSysObject(ASOT_MEMPOOL, pool); }
    APTR pool = nullptr;
};

// A stream handed out in reads of at most `step` bytes; an empty piece in
// the script stands for a read error at that point.
struct Script {
    std::vector<std::string> pieces;
    size_t piece = 0, at = 0, step = 1 << 20;
    int calls = 0;
    static LONG Read(APTR arg, APTR buffer, LONG size)
    {
        auto *s = static_cast<Script *>(arg);
        ++s->calls;
        if (s->piece >= s->pieces.size())
            return 0;
        const std::string &p = s->pieces[s->piece];
        if (p.empty())
            return -1;
        size_t n = std::min({p.size() - s->at, static_cast<size_t>(size), s->step});
        std::memcpy(buffer, p.data() + s->at, n);
        s->at += n;
        if (s->at == p.size()) {
            ++s->piece;
            s->at = 0;
        }
        return static_cast<LONG>(n);
    }
};

TEST(Base64, PadsByGroupsOfThree)
{
    struct Case {
        const char *in, *out;
    } cases[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}};
    for (auto &c : cases) {
        char out[64];
        LONG n = Base64_Encode(reinterpret_cast<const UBYTE *>(c.in), static_cast<LONG>(strlen(c.in)), out);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(n, static_cast<LONG>(strlen(c.out)));
    }
}

TEST_F(Pool, TextBufGrowsAndFailsStickily)
{
    TextBuf b;
    ASSERT_TRUE(TextBuf_Init(&b, 0, 4, pool));
    EXPECT_EQ(b.Capacity, 16);
    std::string want;
    for (int i = 0; i < 200; ++i) {
        TextBuf_AddChar(&b, static_cast<char>('a' + i % 26));
        want += static_cast<char>('a' + i % 26);
    }
    TextBuf_AddString(&b, "-tail");
    want += "-tail";
    EXPECT_EQ(TextBuf_Printf(&b, " %ld/%s", 42L, "x"), 5);
    want += " 42/x";
    EXPECT_EQ(std::string(b.Data), want);
    EXPECT_EQ(b.Length, static_cast<LONG>(want.size()));
    // The next growth fails: the buffer is empty for good.
    ExecFailAllocation(pool, 1);
    std::string big(300, 'z');
    EXPECT_EQ(TextBuf_AddString(&b, big.c_str()), 0);
    EXPECT_EQ(b.Data, nullptr);
    EXPECT_EQ(TextBuf_AddChar(&b, 'x'), 0);
    TextBuf_Free(&b);
    EXPECT_EQ(PoolLiveBlocks(pool), 0u);
}

TEST_F(Pool, EscapePathEscapesOnlyTheUnsafeBytes)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"/a%41b", "/a%41b"}, {"/a b", "/a%20b"}, {"/x\ny", "/x%0Ay"}, {"/\xE9", "/%E9"},
        {"/\"#<>", "/%22%23%3C%3E"}, {"/?q=1&r=2;s", "/?q=1&r=2;s"}, {"\x7F", "%7F"}, {"/caf\xC3\xA9\xFF", "/caf%C3%A9%FF"},
    };
    for (auto &c : cases) {
        TextBuf b;
        ASSERT_TRUE(TextBuf_Init(&b, 64, 32, pool));
        EXPECT_EQ(Url_EscapePath(&b, c.in), 1);
        EXPECT_STREQ(b.Data, c.out) << c.in;
        TextBuf_Free(&b);
    }
}

TEST_F(Pool, UrlParseGivesHostAndPath)
{
    struct Case {
        const char *url, *host, *path;
    } cases[] = {
        {"http://Example.COM", "example.com", "/"},
        {"http://example.com?q", "example.com", "/?q"},
        {"http://example.com/a/b?c=d#frag", "example.com", "/a/b?c=d"},
        {"http://example.com#frag", "example.com", "/"},
        {"https://host:8443/x", "host:8443", "/x"},
        // Only the host is lowered: user names and passwords keep their case.
        {"http://UsEr:PaSs@HoSt.Org:81/p", "UsEr:PaSs@host.org:81", "/p"},
        {"http:/local/path", "", "/local/path"},
        {"http://h/a#b#c", "h", "/a"},
    };
    for (auto &c : cases) {
        STRPTR host, path;
        ASSERT_EQ(Url_Parse(pool, c.url, &host, &path), 1) << c.url;
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_STREQ(path, c.path) << c.url;
        CV_FreeVecPooled(pool, host);
        CV_FreeVecPooled(pool, path);
    }
    EXPECT_EQ(PoolLiveBlocks(pool), 0u);
}

TEST_F(Pool, UrlParseLeavesNothingWhenMemoryRunsOut)
{
    for (ULONG nth = 1; nth <= 3; ++nth) {
        STRPTR host, path;
        ExecFailAllocation(pool, nth);
        EXPECT_EQ(Url_Parse(pool, "http://h/p", &host, &path), 0) << nth;
        ExecFailAllocation(pool, 0);
        EXPECT_EQ(PoolLiveBlocks(pool), 0u) << nth;
    }
}

TEST(UrlSplit, PutsTheFragmentBackWithoutAnAuthority)
{
    char url[] = "mailto:someone#part";
    UrlParts p;
    Url_Split(url, &p);
    EXPECT_STREQ(p.Scheme, "mailto");
    EXPECT_EQ(p.Authority, nullptr);
    EXPECT_STREQ(p.Rest, "someone#part");
}

struct LineCase {
    const char *name;
    std::string stream;
    std::vector<std::pair<std::string, LONG>> lines;  // text and end kind
};

class Lines : public Pool, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Lines, EndKindsAndTexts)
{
    for (LONG bufferSize : {0, 1, 7, 1024}) {
        Script s;
        if (!GetParam().stream.empty())
            s.pieces.push_back(GetParam().stream);
        ByteReader r;
        UBYTE buffer[1024];
        ByteReader_Init(&r, Script::Read, &s, bufferSize ? buffer : nullptr, bufferSize);
        LineReader lr;
        ASSERT_TRUE(LineReader_Init(&lr, &r, pool));
        for (auto &[text, kind] : GetParam().lines) {
            STRPTR line = LineReader_Read(&lr);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(std::string(line), text) << bufferSize;
            EXPECT_EQ(lr.EndKind, kind) << text << " buffer " << bufferSize;
        }
        LineReader_Free(&lr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lines,
    ::testing::Values(LineCase{"CRCRLF", "\r\r\n", {{"", LINEEND_CR}, {"", LINEEND_CRLF}, {"", LINEEND_EOF}}},
                      LineCase{"Mixed", "a\r\nb\nc\rd", {{"a", LINEEND_CRLF}, {"b", LINEEND_LF}, {"c", LINEEND_CR}, {"d", LINEEND_EOF}}},
                      LineCase{"CrThenEnd", "x\r", {{"x", LINEEND_EOF}, {"", LINEEND_EOF}}},
                      LineCase{"LoneCrThenEnd", "\r", {{"", LINEEND_EOF}}},
                      LineCase{"CrLfThenCrThenEnd", "a\r\n\r", {{"a", LINEEND_CRLF}, {"", LINEEND_EOF}}},
                      LineCase{"Empty", "", {{"", LINEEND_EOF}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Pool, RestoreEndPutsTheLineEndBack)
{
    Script s{{"a\r\nb\nc\rd"}};
    ByteReader r;
    UBYTE buffer[16];
    ByteReader_Init(&r, Script::Read, &s, buffer, sizeof buffer);
    LineReader lr;
    ASSERT_TRUE(LineReader_Init(&lr, &r, pool));
    std::string all;
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(LineReader_Read(&lr), nullptr);
        all += LineReader_RestoreEnd(&lr);
    }
    EXPECT_EQ(all, "a\r\nb\nc\rd");
    LineReader_Free(&lr);
}

TEST_F(Pool, OverlongLineFailsCleanly)
{
    std::string stream(LINE_MAX_LENGTH + 10, 'x');
    stream += "\r\n";
    Script s{{stream}};
    ByteReader r;
    UBYTE buffer[1024];
    ByteReader_Init(&r, Script::Read, &s, buffer, sizeof buffer);
    LineReader lr;
    ASSERT_TRUE(LineReader_Init(&lr, &r, pool));
    EXPECT_EQ(LineReader_Read(&lr), nullptr);
    EXPECT_TRUE(lr.TooLong);
    LineReader_Free(&lr);
    // A line just at the cap is fine.
    Script s2{{std::string(LINE_MAX_LENGTH, 'y') + "\n"}};
    ByteReader_Init(&r, Script::Read, &s2, buffer, sizeof buffer);
    ASSERT_TRUE(LineReader_Init(&lr, &r, pool));
    ASSERT_NE(LineReader_Read(&lr), nullptr);
    EXPECT_EQ(lr.Line.Length, LINE_MAX_LENGTH);
    LineReader_Free(&lr);
}

TEST(ByteReader, ErrorsAndEndsAreSticky)
{
    Script s{{"ab", ""}};
    ByteReader r;
    UBYTE buffer[8];
    ByteReader_Init(&r, Script::Read, &s, buffer, sizeof buffer);
    char out[8];
    EXPECT_EQ(ByteReader_Read(&r, out, 8), 2);  // the error comes after the bytes
    EXPECT_EQ(ByteReader_Read(&r, out, 8), -1);
    EXPECT_EQ(ByteReader_GetByte(&r), -2);
    Script e{{"x"}};
    ByteReader_Init(&r, Script::Read, &e, buffer, sizeof buffer);
    EXPECT_EQ(ByteReader_GetByte(&r), 'x');
    EXPECT_EQ(ByteReader_GetByte(&r), -1);
    EXPECT_EQ(ByteReader_Read(&r, out, 8), 0);
}

TEST(ByteReader, LargeReadsGoStraightToTheDestination)
{
    std::string data(10000, 'q');
    Script s{{data}};
    ByteReader r;
    UBYTE buffer[1024];
    ByteReader_Init(&r, Script::Read, &s, buffer, sizeof buffer);
    std::vector<char> out(10000);
    EXPECT_EQ(ByteReader_Read(&r, out.data(), 10000), 10000);
    EXPECT_EQ(s.calls, 1);
}

struct ChunkCase {
    const char *name;
    std::string stream;
    std::string body;  // what comes out before the end or the break
    bool broken;       // ends in -1 rather than 0
    bool clean;        // the trailer block was read to its end
};

class Chunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Chunks, DecodeAndEnd)
{
    const ChunkCase &c = GetParam();
    for (LONG want : {1, 5, 4096}) {
        for (size_t step : {size_t(1), size_t(3), size_t(1 << 20)}) {
            Script s;
            if (!c.stream.empty())
                s.pieces.push_back(c.stream);
            s.step = step;
            ByteReader r;
            UBYTE buffer[1024];
            ByteReader_Init(&r, Script::Read, &s, buffer, sizeof buffer);
            ChunkReader cr;
            ChunkReader_Init(&cr, &r);
            std::string body;
            LONG got;
            std::vector<char> out(static_cast<size_t>(want));
            while ((got = ChunkReader_Read(&cr, out.data(), want)) > 0)
                body.append(out.data(), static_cast<size_t>(got));
            EXPECT_EQ(body, c.body) << want << "/" << step;
            EXPECT_EQ(got, c.broken ? -1 : 0) << want << "/" << step;
            EXPECT_EQ(ChunkReader_Read(&cr, out.data(), want), got) << "sticky";
            if (!c.broken)
                EXPECT_EQ((cr.State & CHUNK_CLEAN_END) != 0, c.clean) << want << "/" << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Chunks,
    ::testing::Values(
        ChunkCase{"Simple", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world", false, true},
        ChunkCase{"HexCases", "1A\r\nabcdefghijklmnopqrstuvwxyz\r\n1a\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n0\r\n\r\n",
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", false, true},
        ChunkCase{"BareLf", "3\nabc\n0\n\n", "abc", false, true},
        ChunkCase{"Trailers", "3\r\nabc\r\n0\r\nX-A: 1\r\nX-B: 2\r\n\r\n", "abc", false, true},
        ChunkCase{"NoFinalLineEnd", "3\r\nabc\r\n0\r\n", "abc", false, false},
        ChunkCase{"Extension", "3;name=v\r\nabc\r\n0\r\n\r\n", "abc", false, true},
        ChunkCase{"BlankAfterSize", "3 \r\nabc\r\n0\r\n\r\n", "abc", false, true},
        ChunkCase{"BlankInsideSize", "1 2\r\nabc\r\n0\r\n\r\n", "", true, false},
        ChunkCase{"ExtensionWithoutSize", ";x\r\nabc\r\n0\r\n\r\n", "", true, false},
        ChunkCase{"EndsInsideChunk", "a\r\nabc", "abc", true, false},
        ChunkCase{"EndsBeforeLastChunk", "3\r\nabc\r\n", "abc", true, false},
        ChunkCase{"NoDigit", "\r\nabc\r\n0\r\n\r\n", "", true, false},
        ChunkCase{"TooLarge", "80000000\r\n", "", true, false},
        ChunkCase{"LargestAllowedSizeLine", "7fffffff\r\nab", "ab", true, false},
        ChunkCase{"BadChunkEnd", "3\r\nabcX\r\n0\r\n\r\n", "abc", true, false},
        ChunkCase{"Empty", "", "", true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Chunks, ReadErrorAfterBytesGivesBytesThenMinusOne)
{
    Script s{{"5\r\nhel", ""}};
    ByteReader r;
    UBYTE buffer[64];
    ByteReader_Init(&r, Script::Read, &s, buffer, sizeof buffer);
    ChunkReader cr;
    ChunkReader_Init(&cr, &r);
    char out[16];
    EXPECT_EQ(ChunkReader_Read(&cr, out, 16), 3);
    EXPECT_EQ(ChunkReader_Read(&cr, out, 16), -1);
}

TEST(Tokens, BlanksSeparateExceptInQuotesAndTheTextIsWholeAfter)
{
    char text[] = "Basic  realm=\"a b c\" charset=x";
    TokenScan ts;
    TokenScan_Init(&ts, text);
    EXPECT_STREQ(TokenScan_Next(&ts), "Basic");
    EXPECT_STREQ(TokenScan_Next(&ts), "realm=\"a b c\"");
    EXPECT_STREQ(TokenScan_Next(&ts), "charset=x");
    EXPECT_EQ(TokenScan_Next(&ts), nullptr);
    TokenScan_End(&ts);
    EXPECT_STREQ(text, "Basic  realm=\"a b c\" charset=x");
}

TEST_F(Pool, RealmQuotedUnquotedAndUnterminated)
{
    STRPTR r = Http_ParseRealm(pool, "\"Tiny proxy\"");
    EXPECT_STREQ(r, "Tiny proxy");
    CV_FreeVecPooled(pool, r);
    r = Http_ParseRealm(pool, "plain,");
    EXPECT_STREQ(r, "plain");
    CV_FreeVecPooled(pool, r);
    EXPECT_TRUE(Http_RealmUnterminated(Http_ParseRealm(pool, "\"open")));
    EXPECT_EQ(PoolLiveBlocks(pool), 0u);
}

TEST_F(Pool, PoolPrintfAllocatesExactly)
{
    STRPTR t = Net_PoolPrintf(pool, "CONNECT %s:%lu HTTP/1.1\r\n\r\n", "h", 443UL);
    EXPECT_STREQ(t, "CONNECT h:443 HTTP/1.1\r\n\r\n");
    CV_FreeVecPooled(pool, t);
}

// The fuzz corpus, replayed: no crash, no sanitizer report.
TEST(FuzzCorpus, Replays)
{
    DIR *dir = opendir(CV_HTTP_CORPUS_DIR);
    ASSERT_NE(dir, nullptr);
    int files = 0;
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(std::string(CV_HTTP_CORPUS_DIR) + "/" + e->d_name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string data = ss.str();
        HttpFuzzOne(reinterpret_cast<const uint8_t *>(data.data()), data.size());
        ++files;
    }
    closedir(dir);
    EXPECT_GT(files, 5);
}

}  // namespace
