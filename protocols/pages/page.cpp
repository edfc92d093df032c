/*
 * Builds generated pages in a growable byte queue: appends write at Fill, Page_Drain hands out
 * from Read, and the bytes between the two are still owed to the reader. The append functions get
 * their room from Reserve, which slides the unread bytes down or moves them to a bigger block. A
 * failed reservation sets Failed, which makes later appends fail too until Page_Clear or Page_Init
 * resets it, so a caller can append a batch and check once at the end. Page_Init must come first
 * because it sets the pool.
 */
#include "protocols/pages/page.h"

#include "support/cvsupport.h"

#include <algorithm>
#include <cstring>

// Decoding in place works because an escape shrinks from three bytes to one, so the write position
// never passes the read position. "%41" becomes "A".
ULONG Url_Unescape(STRPTR text)
{
    STRPTR out = text;
    for (STRPTR in = text; *in;) {
        // Both following characters must exist, which keeps the scan from stepping over the NUL. A
        // cut escape at the end, such as "%4", is copied as it stands.
        if (in[0] == '%' && in[1] && in[2]) {
            *out++ = static_cast<char>(std::max<LONG>(CV_HexDigit(in[1]), 0) << 4 | std::max<LONG>(CV_HexDigit(in[2]), 0));
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return static_cast<ULONG>(out - text);
}

namespace {

constexpr char kUrlSafe[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./-_$";
constexpr char kHexDigits[] = "0123456789abcdefABCDEF";
constexpr ULONG kFirstBlock = 4096;

BOOL UrlSafe(UBYTE c)
{
    // strchr also finds the terminating NUL of the list, so 0 has to be ruled out first.
    return c != 0 && std::strchr(kUrlSafe, static_cast<char>(c)) != nullptr;
}

// Room for count more bytes at the fill position.
BOOL Reserve(PageBuf *page, ULONG count)
{
    if (page->Failed)
        return FALSE;
    if (page->Size - page->Fill >= count)
        return TRUE;
    ULONG used = page->Fill - page->Read;
    // What was handed out already is dropped first; that alone may do.
    if (page->Data && page->Read > 0 && page->Size - used >= count && used <= page->Size / 2) {
        // The slide is used only when the unread part fills at most half the block, which bounds
        // the copying and leaves real room behind it. The ranges may overlap, hence memmove.
        std::memmove(page->Data, page->Data + page->Read, used);
        page->Read = 0;
        page->Fill = used;
        return TRUE;
    }
    ULONG want = page->Size ? page->Size : kFirstBlock;
    // Doubles until the unread bytes and the new ones fit: with 4096 bytes, 3000 unread and 2000
    // to add, 1096 free is too little and 8192 is taken. The size can also stay the same, when
    // dropping the bytes already read makes enough room. The limit is tested before doubling, so
    // want cannot wrap.
    while (want - used < count) {
        if (want > EXEC_MAX_ALLOCATION / 2) {
            page->Failed = TRUE;
            return FALSE;
        }
        want *= 2;
    }
    auto *block = static_cast<UBYTE *>(CV_AllocVecPooled(page->Pool, want));
    // The old block is still in place here, so what was written earlier can be drained after a
    // failure.
    if (!block) {
        page->Failed = TRUE;
        return FALSE;
    }
    if (page->Data) {
        std::memcpy(block, page->Data + page->Read, used);
        CV_FreeVecPooled(page->Pool, page->Data);
    }
    page->Data = block;
    page->Size = want;
    page->Read = 0;
    page->Fill = used;
    return TRUE;
}

// NULL means the character needs no entity, which Page_AppendHtml uses to extend its run of plain
// characters.
const char *EntityFor(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

}  // namespace

// Rows are picked by the FTP_PAGE_ values, so their order here must follow that enum.
const ProtoPageTemplate kFtpPages[FTP_PAGE_ROWS] = {
    {"ftp:", "internal-ftp-error",
     "<H1>FTP Error</H1>\n<p>Requested document could not be accessed.</p>\n<STRONG><p>", "</STRONG></p>\n", 1},
    {"ftp:", "internal-ftp-error", "<H1>FTP Error</H1>\n<STRONG><PRE>\n\n", "\n</PRE></STRONG>\n", 1},
    {"ftp:", "internal-ftp-directory", "<PRE>\n", "</PRE>\n", 0},
    {"ftp:", "internal-ftp-file", "", "", 0},
};

// Indexed by the GOPHER_PAGE_ values in the same order. Rows with a NULL header and footer only
// supply a scheme and a name.
const ProtoPageTemplate kGopherPages[GOPHER_PAGE_ROWS] = {
    {"gopher:", "corvane-internal-gopher-error",
     "<H1>Gopher Error</H1>\n<p>Requested document could not be accessed.</p>\n<strong><p>", "</strong></p>\n\n\n",
     2},
    {"gopher:", "corvane-internal-gopher-text", "<PRE>\n", "", 0},
    {"gopher:", "corvane-internal-gopher-menu", "<H1>Gopher Menu</H1>\n\n<DL>\n\n", "</DL>\n", 0},
    {"http:", "corvane-internal-gopher-http", nullptr, nullptr, 0},
    {"telnet:", "corvane-internal-gopher-telnet", nullptr, nullptr, 0},
    {"tn3270:", "corvane-internal-gopher-telnet", nullptr, nullptr, 0},
    {nullptr, nullptr, "<H1>Searchable CSO Index</H1> <ISINDEX>\n", "", 0},
    {"gopher:", "internal-cso-index", "<H1>CSO Search Results</H1>\n<PRE>", "</PRE>\n", 0},
    {nullptr, nullptr, "<H1>Searchable Index</H1> <ISINDEX>\n", "", 0},
    {"gopher:", "corvane-internal-gopher-index", "<H1>Search Results</H1>\n\n<DL>\n\n", "</DL>\n", 0},
};

BOOL Page_Init(PageBuf *page, APTR pool, ULONG initial)
{
    *page = PageBuf{};
    page->Pool = pool;
    if (initial == 0)
        return TRUE;
    page->Data = static_cast<UBYTE *>(CV_AllocVecPooled(pool, initial));
    if (!page->Data)
        return FALSE;
    page->Size = initial;
    return TRUE;
}

// The pool pointer stays, so a later append can take a new block. Calling this twice does no harm,
// as Data is NULL the second time.
void Page_Free(PageBuf *page)
{
    if (page->Data)
        CV_FreeVecPooled(page->Pool, page->Data);
    page->Data = nullptr;
    page->Read = page->Fill = page->Size = 0;
}

// Drops unread bytes too, but keeps the block for reuse.
void Page_Clear(PageBuf *page)
{
    page->Read = page->Fill = 0;
    page->Failed = FALSE;
}

// The bytes must not lie in the page's own buffer, since Reserve may move or free it before the
// copy.
BOOL Page_Append(PageBuf *page, const void *bytes, ULONG count)
{
    if (count == 0)
        return !page->Failed;
    if (!Reserve(page, count))
        return FALSE;
    std::memcpy(page->Data + page->Fill, bytes, count);
    page->Fill += count;
    return TRUE;
}

BOOL Page_AppendText(PageBuf *page, CONST_STRPTR text)
{
    return text ? Page_Append(page, text, static_cast<ULONG>(std::strlen(text))) : !page->Failed;
}

BOOL Page_AppendHtml(PageBuf *page, const char *text, ULONG count)
{
    ULONG run = 0;  // plain characters not yet copied
    for (ULONG i = 0; i < count; ++i) {
        const char *entity = EntityFor(text[i]);
        if (!entity) {
            ++run;
            continue;
        }
        // Copies the plain run in one piece, then the entity. For "a<b" the run is 1 at the "<",
        // so "a" and "&lt;" go out, and the last append adds "b".
        if (!Page_Append(page, text + i - run, run) || !Page_AppendText(page, entity))
            return FALSE;
        run = 0;
    }
    return Page_Append(page, text + count - run, run);
}

BOOL Page_AppendHtmlText(PageBuf *page, CONST_STRPTR text)
{
    return text ? Page_AppendHtml(page, text, static_cast<ULONG>(std::strlen(text))) : !page->Failed;
}

BOOL Page_AppendEscapedCount(PageBuf *page, const char *text, ULONG count)
{
    // At most three bytes per character: reserve once for the whole text.
    if (count > EXEC_MAX_ALLOCATION / 4) {
        page->Failed = TRUE;
        return FALSE;
    }
    if (!Reserve(page, count * 3))
        return FALSE;
    UBYTE *out = page->Data + page->Fill;
    for (ULONG i = 0; i < count; ++i) {
        // Unsigned, so that bytes from 0x80 up index the hex digits correctly: 0xE9 becomes "%e9".
        // A "%" is itself escaped to "%25", so text that is already escaped gets escaped a second
        // time.
        auto c = static_cast<UBYTE>(text[i]);
        if (UrlSafe(c)) {
            *out++ = c;
        } else {
            *out++ = '%';
            *out++ = static_cast<UBYTE>(kHexDigits[c >> 4]);
            *out++ = static_cast<UBYTE>(kHexDigits[c & 0x0F]);
        }
    }
    page->Fill = static_cast<ULONG>(out - page->Data);
    return TRUE;
}

BOOL Page_AppendEscaped(PageBuf *page, CONST_STRPTR text)
{
    return text ? Page_AppendEscapedCount(page, text, static_cast<ULONG>(std::strlen(text))) : !page->Failed;
}

LONG Page_Drain(PageBuf *page, UBYTE **dest, LONG max)
{
    // Must precede the cast below, where a negative max would turn into a huge count.
    if (max <= 0)
        return 0;
    ULONG n = Page_Buffered(page);
    if (n > static_cast<ULONG>(max))
        n = static_cast<ULONG>(max);
    if (n) {
        std::memcpy(*dest, page->Data + page->Read, n);
        *dest += n;
        page->Read += n;
    }
    // An emptied queue goes back to the start, which regains the whole block without copying.
    if (page->Read == page->Fill)
        page->Read = page->Fill = 0;
    return static_cast<LONG>(n);
}

// titleWord goes in as it stands, so it must already be fit for markup. A NULL host leaves the
// brackets empty.
BOOL Page_EmitTitle(PageBuf *page, CONST_STRPTR titleWord, CONST_STRPTR host)
{
    return Page_AppendText(page, "<TITLE>") && Page_AppendText(page, titleWord) && Page_AppendText(page, " (") &&
           Page_AppendHtmlText(page, host ? host : "") && Page_AppendText(page, ")</TITLE>\n");
}

BOOL Page_EmitHeader(PageBuf *page, const ProtoPageTemplate *row)
{
    return Page_AppendText(page, row->Header);
}

BOOL Page_EmitFooter(PageBuf *page, const ProtoPageTemplate *row, CONST_STRPTR libraryName, UWORD version,
                     UWORD revision)
{
    if (!Page_AppendText(page, row->Footer))
        return FALSE;
    if (!row->VersionLine)
        return TRUE;
    char line[128];
    // The arguments are widened to LONG to match %ld.
    CV_SNPrintf(line, sizeof line, row->VersionLine == 2 ? "<RIGHT><H6>%s %ld.%ld</H6></RIGHT>\n" : "<H6>%s %ld.%ld</H6>\n",
                libraryName, static_cast<LONG>(version), static_cast<LONG>(revision));
    return Page_AppendText(page, line);
}
