#include "protocols/ftp/ftptext.h"
#include "support/authority.h"

#include <cstring>

namespace {

struct MimeRow {
    CONST_STRPTR Suffix;
    CONST_STRPTR Type;
};

// The null Suffix ends the loop in Ftp_MimeForPath. Rows without a dot also match the end of a
// path, so "docs/CHANGES" is text/plain.
constexpr MimeRow kFtpMimeTable[] = {
    {".jpeg", "image/jpeg"}, {".jpg", "image/jpeg"},  {".gif", "image/gif"},   {".png", "image/png"},
    {".xbm", "image/xbm"},   {".html", "text/html"},  {".txt", "text/plain"},  {".me", "text/plain"},
    {"CHANGES", "text/plain"}, {"README", "text/plain"}, {"FAQ", "text/plain"}, {nullptr, nullptr},
};

BOOL IsDigit(char c) { return c >= '0' && c <= '9'; }
BOOL IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A decimal 0..255 ended by the given character; advances past the end.
BOOL TakeByte(CONST_STRPTR &p, char end, UBYTE *value)
{
    while (*p == ' ')
        ++p;
    ULONG v = 0;
    int digits = 0;
    while (IsDigit(*p)) {
        v = v * 10 + static_cast<ULONG>(*p - '0');
        // A fourth digit fails at once, so v cannot overflow however long the run is; "007" passes
        // as 7, "0007" does not.
        if (++digits > 3)
            return FALSE;
        ++p;
    }
    while (*p == ' ')
        ++p;
    if (digits == 0 || v > 255 || *p != end)
        return FALSE;
    ++p;
    *value = static_cast<UBYTE>(v);
    return TRUE;
}

ULONG TrimBlanks(STRPTR text, ULONG length)
{
    while (length > 0 && text[length - 1] == ' ')
        --length;
    // With nothing to trim this rewrites the old NUL, so text[length] must be writable.
    text[length] = '\0';
    return length;
}

// The column text before the name: its markup characters go blank, and the
// rest is escaped for the page.
BOOL AppendColumns(PageBuf *page, STRPTR text, ULONG count)
{
    for (ULONG i = 0; i < count; ++i)
        if (text[i] == '<' || text[i] == '>')
            text[i] = ' ';
    return Page_AppendHtml(page, text, count);
}

}  // namespace

BOOL Ftp_CommandSafe(CONST_STRPTR text)
{
    // NULL passes, because a URL without a user or password leaves those pointers NULL.
    return !text || !std::strpbrk(text, "\r\n");
}

LONG Ftp_ParseURL(STRPTR copy, FtpUrl *url)
{
    *url = FtpUrl{};
    static constexpr char kDefaultPort[] = "21";
    url->Port = const_cast<STRPTR>(kDefaultPort);
    url->Path = copy + std::strlen(copy);  // the empty text at the end

    STRPTR slash = std::strchr(copy, '/');
    if (!slash || slash[1] != '/' || slash[2] == '\0')
        return -3;
    STRPTR authority = slash + 2;
    // A login can stand only in the authority: an '@' further on belongs to
    // the path and must not pick the host.
    STRPTR authorityEnd = std::strchr(authority, '/');
    if (!authorityEnd)
        authorityEnd = authority + std::strlen(authority);
    STRPTR at = nullptr;
    for (STRPTR p = authority; p < authorityEnd; ++p)
        if (*p == '@')
            at = p;
    STRPTR host = authority;
    if (at) {
        STRPTR colon = static_cast<STRPTR>(std::memchr(authority, ':', static_cast<size_t>(at - authority)));
        url->User = authority;
        if (colon) {
            *colon = '\0';
            url->Password = colon + 1;
            url->HasLogin = TRUE;
        }
        *at = '\0';
        host = at + 1;
    }
    url->Host = host;
    STRPTR p = host;
    while (*p && *p != ':' && *p != '/')
        ++p;
    if (*p == ':') {
        *p++ = '\0';
        STRPTR port = p;
        while (*p && *p != '/')
            ++p;
        url->Port = port;
        // An empty port is the default one; any other text must be a port
        // number, or the connection would go to a port nobody named.
        if (p > port && Authority_PortN(port, static_cast<ULONG>(p - port)) < 0)
            return -3;
    }
    if (*p == '/') {
        *p++ = '\0';
        if (*p) {
            // A decoded NUL would cut the path short.
            ULONG decoded = Url_Unescape(p);
            if (decoded != std::strlen(p) || !Ftp_CommandSafe(p))
                return -3;
            url->Path = p;
        }
    }
    if (!Ftp_CommandSafe(url->User) || !Ftp_CommandSafe(url->Password) || !Ftp_CommandSafe(url->Host))
        return -3;
    if (!*url->Host || !Authority_TextSafe(url->Host) || !Authority_TextSafe(url->User) ||
        !Authority_TextSafe(url->Password))
        return -3;
    return 1;
}

void Ftp_ExpectReply(FtpReplyState *st, UWORD expected, UWORD alternative, BOOL showMessage)
{
    // TakeSize, Size, Status and FirstLine are not reset here: a pending size request or an
    // earlier -15 outlives the new expectation.
    st->Expected = expected;
    st->Alternative = alternative;
    st->ShowMessage = showMessage;
    st->AltMatched = FALSE;
    st->Code = 0;
    st->MultiLine = FALSE;
    st->Mismatched = FALSE;
}

UWORD Ftp_LineCode(CONST_STRPTR line)
{
    // The tests stop at the first non-digit, so a short line is not read past its NUL. "000" also
    // yields 0 and so counts as no code.
    if (!IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]))
        return 0;
    return static_cast<UWORD>((line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'));
}

// The first line of a reply decides whether it matches; later lines are only searched for the size
// and the end. The line may be cut at its ')' on the way.
LONG Ftp_ParseReplyLine(FtpReplyState *st, STRPTR line)
{
    size_t length = std::strlen(line);
    if (st->MultiLine) {
        // Inside a multi-line reply only "nnn " with the reply's own code
        // ends it; other lines may begin with any digits at all.
        if (Ftp_LineCode(line) == st->Code && (line[3] == ' ' || line[3] == '\0' || line[3] == '\r'))
            st->MultiLine = FALSE;
    } else {
        if (length <= 2)
            return FTP_LINE_MORE;
        UWORD code = Ftp_LineCode(line);
        if (code == 0)
            return FTP_LINE_MORE;  // text between replies
        st->Code = code;
        // At most 255 characters are copied, which leaves room for the NUL.
        size_t n = length < sizeof st->FirstLine - 1 ? length : sizeof st->FirstLine - 1;
        std::memcpy(st->FirstLine, line, n);
        st->FirstLine[n] = '\0';
        st->MultiLine = line[3] == '-';
        if (code == st->Expected) {
            st->AltMatched = FALSE;
        } else if (st->Alternative != 0 &&
                   (code == st->Alternative || (st->Alternative == FTP_ANY_ERROR && code >= 500))) {
            st->AltMatched = TRUE;
        } else {
            // With ShowMessage the line goes back at once for display. Otherwise the rest of a
            // multi-line reply is still read to its end, so its lines are not taken for the next
            // reply.
            st->Status = -15;
            if (st->ShowMessage)
                return FTP_LINE_HOLD;
            st->Mismatched = TRUE;
        }
    }
    if (st->TakeSize && !st->Mismatched) {
        // The last pair of parentheses counts: "150 Opening a(1).txt (2048 bytes)" gives 2048.
        STRPTR open = std::strrchr(line, '(');
        STRPTR close = std::strrchr(line, ')');
        if (open && close && open < close) {
            *close = '\0';
            QUAD size = 0;
            BOOL digits = FALSE;
            // The bound is tested before each digit, so size * 10 + 9 stays below 2^62 and cannot
            // overflow a signed 64-bit value.
            for (STRPTR p = open + 1; IsDigit(*p) && size < (QUAD(1) << 58); ++p) {
                size = size * 10 + (*p - '0');
                digits = TRUE;
            }
            // Without a digit TakeSize stays set, and a later line may still supply the size.
            if (digits) {
                st->Size = size;
                st->TakeSize = FALSE;
            }
        }
    }
    return st->MultiLine ? FTP_LINE_MORE : FTP_LINE_COMPLETE;
}

BOOL Ftp_ParsePasvReply(CONST_STRPTR text, UBYTE address[4], UWORD *port)
{
    CONST_STRPTR p = std::strchr(text, '(');
    if (!p)
        return FALSE;
    ++p;
    UBYTE bytes[6];
    // Collected in a local array, so address and port stay untouched when a number is missing or
    // out of range.
    for (int i = 0; i < 6; ++i)
        if (!TakeByte(p, i == 5 ? ')' : ',', &bytes[i]))
            return FALSE;
    std::memcpy(address, bytes, 4);
    *port = static_cast<UWORD>(bytes[4] << 8 | bytes[5]);
    return TRUE;
}

CONST_STRPTR Ftp_MimeForPath(CONST_STRPTR path)
{
    size_t length = std::strlen(path);
    CONST_STRPTR type = nullptr;
    for (const MimeRow *row = kFtpMimeTable; row->Suffix; ++row) {
        size_t n = std::strlen(row->Suffix);
        // Keeps tail from starting before the path.
        if (n >= length)
            continue;
        CONST_STRPTR tail = path + length - n;
        size_t i = 0;
        while (i < n && Lower(tail[i]) == Lower(row->Suffix[i]))
            ++i;
        if (i == n)
            type = row->Type;
    }
    return type;
}

BOOL Ftp_ListLineToHTML(PageBuf *page, const FtpLinkBase *base, STRPTR line)
{
    ULONG length = static_cast<ULONG>(std::strlen(line));
    for (ULONG i = 0; i < length; ++i)
        if (line[i] == '\r')
            line[i] = ' ';
    if (length <= 40)
        return Page_AppendHtml(page, line, length) && Page_AppendText(page, "\n");

    BOOL isLink = FALSE;
    BOOL fallback = FALSE;
    if (line[0] == 'l') {
        isLink = TRUE;
        length = TrimBlanks(line, length);
        for (LONG i = static_cast<LONG>(length) - 4; i >= 0; --i) {
            if (std::memcmp(line + i, " -> ", 4) == 0) {
                line[i] = '\0';
                length = static_cast<ULONG>(i);
                if (i <= 13)
                    fallback = TRUE;
                break;
            }
        }
    }

    STRPTR name = nullptr;
    if (!fallback) {
        for (ULONG i = 0; i + 14 < length; ++i) {
            CONST_STRPTR p = line + i;
            if (p[0] == ' ' && IsLetter(p[1]) && IsLetter(p[2]) && IsLetter(p[3]) && p[4] == ' ' && IsDigit(p[6]) &&
                p[7] == ' ' && IsDigit(p[9]) && IsDigit(p[11]) && p[13] == ' ') {
                name = line + i + 14;
                length = i + 14 + TrimBlanks(name, length - (i + 14));
                break;
            }
        }
    }
    if (!name) {
        BOOL blanksOnly = TRUE;
        for (ULONG i = 0; i < length; ++i)
            if (line[i] != ' ')
                blanksOnly = FALSE;
        if (length <= 1 || blanksOnly)
            return Page_AppendHtml(page, line, length) && Page_AppendText(page, "\n");
        length = TrimBlanks(line, length);
        STRPTR lastBlank = std::strrchr(line, ' ');
        name = lastBlank ? lastBlank + 1 : line;
    }

    if (!AppendColumns(page, line, static_cast<ULONG>(name - line)))
        return FALSE;
    if (!Page_AppendText(page, "<A HREF=\"ftp://"))
        return FALSE;
    // Links name the user, never the password: a page can be saved, shown
    // and sent on, and the host answers the login for the links it leads to.
    if (base->HasLogin) {
        if (!Page_AppendHtmlText(page, base->User) || !Page_AppendText(page, "@"))
            return FALSE;
    }
    if (!Page_AppendHtmlText(page, base->Host))
        return FALSE;
    if (std::strcmp(base->Port, "21") != 0 &&
        (!Page_AppendText(page, ":") || !Page_AppendHtmlText(page, base->Port)))
        return FALSE;
    if (!Page_AppendText(page, "/") || !Page_AppendEscaped(page, base->Path))
        return FALSE;
    size_t pathLength = std::strlen(base->Path);
    if (pathLength && base->Path[pathLength - 1] != ':' && base->Path[pathLength - 1] != '/' &&
        !Page_AppendText(page, "/"))
        return FALSE;
    if (!Page_AppendEscaped(page, name) || !Page_AppendText(page, "\">"))
        return FALSE;
    if (isLink && !Page_AppendText(page, "<I>"))
        return FALSE;
    if (!Page_AppendHtmlText(page, name))
        return FALSE;
    if (isLink && !Page_AppendText(page, "</I>"))
        return FALSE;
    return Page_AppendText(page, "</A>\n");
}

LONG Ftp_MessageLineToHTML(PageBuf *page, STRPTR line, UWORD code)
{
    size_t length = std::strlen(line);
    if (length && line[length - 1] == '\r')
        line[--length] = '\0';
    UWORD lineCode = Ftp_LineCode(line);
    BOOL prefixed = lineCode != 0 && (line[3] == ' ' || line[3] == '-' || line[3] == '\0');
    // The reply ends at the line with its own code and a blank; with no
    // code known, at any such line.
    BOOL last = prefixed && line[3] != '-' && (code == 0 || lineCode == code);
    // "230-Hello" shows "Hello". A bare "230" has no separator to skip, so the text starts at its
    // NUL and stays empty.
    CONST_STRPTR text = prefixed ? line + (line[3] ? 4 : 3) : line;
    if (!Page_AppendHtmlText(page, text) || !Page_AppendText(page, "\n"))
        return -1;
    return last ? FTP_LINE_COMPLETE : FTP_LINE_MORE;
}
