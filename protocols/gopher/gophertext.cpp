/*
 * Cuts up gopher: URLs and turns the lines of a reply into page text, without touching a
 * connection itself. The item type of the parsed URL chooses what is sent and which line handler
 * gets the reply. GopherDoc carries the state from one line to the next: which parts of the page
 * are written, a held dot and the last CSO entry. The header is written late, before the first
 * line that needs it, and the footer once the document ends. Gopher_InitDoc must run before the
 * other document calls, and once Finished is set the handlers ignore further lines.
 */
#include "protocols/gopher/gophertext.h"
#include "support/authority.h"

#include "protocols/protolib.h"

#include <cstring>

namespace {

constexpr char kLibraryName[] = "gopher.protocol";
constexpr UWORD kRevision = 0;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Both texts must end together: "HOST" equals "host", but "host" does not equal "host2".
BOOL SameHost(CONST_STRPTR a, CONST_STRPTR b)
{
    while (*a && *b && Lower(*a) == Lower(*b))
        ++a, ++b;
    return *a == '\0' && *b == '\0';
}

// "." alone, with or without the CR of its line end.
BOOL IsLoneDot(CONST_STRPTR line)
{
    return line[0] == '.' && (line[1] == '\0' || (line[1] == '\r' && line[2] == '\0'));
}

// The row an item of a server's menu shows with. Bytes below a blank are no
// item types; the internal form types share their values.
ULONG ItemRow(UBYTE type) { return type < 0x20 ? GOPHER_PAGE_ERROR : Gopher_PageIndex(type); }
// A raw byte 7 in a menu would otherwise match GOPHER_TYPE_INDEX_FORM; the character '7' is 0x37
// and passes.
BOOL ItemCarriesType(UBYTE type) { return type >= 0x20 && Gopher_IsTextType(type); }

// Looked up afresh by the current Type, so Type must be final before the header is written, or
// header and footer come from different rows.
const ProtoPageTemplate &Row(const GopherDoc *doc) { return kGopherPages[Gopher_PageIndex(doc->Type)]; }

// Gopher_EmitHeader sets the flag before it writes, so a failed header is not tried again. Later
// calls return TRUE, and the failure shows in Page->Failed.
BOOL EnsureHeader(GopherDoc *doc) { return doc->HeaderWritten || Gopher_EmitHeader(doc); }

// The end marker of a menu, text or CSO reply.
void EndDocument(GopherDoc *doc)
{
    // A reply without one usable line has no header and so gets no footer; a second call adds no
    // second footer.
    if (doc->HeaderWritten && !doc->FooterWritten)
        Gopher_EmitFooter(doc);
    doc->Finished = TRUE;
}

}  // namespace

// ---------------------------------------------------------------- URL

LONG Gopher_PortValue(CONST_STRPTR text)
{
    if (!text || !*text)
        return static_cast<LONG>(GOPHER_DEFAULT_PORT);
    LONG value = 0;
    for (CONST_STRPTR p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
        value = value * 10 + (*p - '0');
        // Testing after each digit keeps the value far from overflow however long the text is.
        // "65536" reaches 6553 * 10 + 6 and is refused, while "0070" gives 70.
        if (value > 65535)
            return -1;
    }
    return value;
}

LONG Gopher_ParseURL(STRPTR copy, GopherUrl *url)
{
    // Defaults come first, so the pieces are valid strings on every return. They may point to
    // literals and must not be written to.
    url->Type = '1';
    url->Second = const_cast<STRPTR>("");
    url->Selector = const_cast<STRPTR>("");
    url->Host = const_cast<STRPTR>("");
    url->Port = const_cast<STRPTR>("70");
    if (!copy || !*copy)
        return GOPHER_BAD_URL;
    STRPTR slashes = std::strstr(copy, "//");
    if (!slashes || slashes[2] == '\0')
        return GOPHER_BAD_URL;
    STRPTR p = slashes + 2;
    url->Host = p;
    while (*p && *p != ':' && *p != '/')
        ++p;
    if (*p == ':') {
        *p++ = '\0';
        url->Port = p;
        while (*p && *p != '/')
            ++p;
    }
    if (*p == '/') {
        *p++ = '\0';
        if (*p) {
            url->Type = static_cast<UBYTE>(*p++);
            if (*p) {
                url->Selector = p;
                // The decoded length shows a NUL that strlen would stop at: "a%00b" decodes to 3
                // bytes, but strlen gives 1.
                ULONG length = Url_Unescape(p);
                // The selector is sent as one line: nothing may end it early.
                if (length != std::strlen(p) || std::strpbrk(p, "\r\n"))
                    return GOPHER_BAD_URL;
            }
        }
    }
    // An empty port is the default one; any other must name a real port.
    if (*url->Port && Authority_Port(url->Port) < 0)
        return GOPHER_BAD_URL;
    if (!*url->Host || !Authority_TextSafe(url->Host))
        return GOPHER_BAD_URL;
    return GOPHER_OK;
}

// ---------------------------------------------------------------- menu lines

LONG Gopher_ParseMenuLine(STRPTR line, GopherMenuItem *item)
{
    if (!line || !*line)
        return GOPHER_BAD_DOCUMENT;
    // The display text starts right behind the type character. With tabs shown as |,
    // "1Docs|/docs|host|70" gives type '1', "Docs", "/docs", "host" and "70". When a tab is
    // missing, the line is already partly cut.
    STRPTR fields[4] = {line + 1, nullptr, nullptr, nullptr};
    STRPTR p = line + 1;
    for (int i = 1; i < 4; ++i) {
        p = std::strchr(p, '\t');
        if (!p)
            return GOPHER_BAD_DOCUMENT;
        *p++ = '\0';
        fields[i] = p;
    }
    // Gopher+ and other trailing fields.
    if (STRPTR tab = std::strchr(fields[3], '\t'))
        *tab = '\0';
    else if (STRPTR cr = std::strchr(fields[3], '\r'))
        *cr = '\0';
    item->Type = static_cast<UBYTE>(line[0]);
    item->Display = fields[0];
    item->Selector = fields[1];
    item->Host = fields[2];
    item->Port = fields[3];
    return GOPHER_OK;
}

BOOL Gopher_LinkableHost(CONST_STRPTR host)
{
    if (!host || !*host)
        return FALSE;
    for (CONST_STRPTR p = host; *p; ++p) {
        char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return FALSE;
    }
    return TRUE;
}

// Checks the characters, not the range: "99999" passes, but Gopher_PortValue makes it -1, which
// equals no valid port in the same-server test.
BOOL Gopher_LinkablePort(CONST_STRPTR port)
{
    if (!port || !*port)
        return FALSE;
    for (CONST_STRPTR p = port; *p; ++p)
        if (*p < '0' || *p > '9')
            return FALSE;
    return TRUE;
}

// ---------------------------------------------------------------- types

ULONG Gopher_PageIndex(UBYTE type)
{
    // The form types 2 and 7 are small numbers, distinct from the characters '2' and '7', so a
    // form and its results get different rows.
    switch (type) {
    case '0':
        return GOPHER_PAGE_TEXT;
    case '1':
        return GOPHER_PAGE_MENU;
    case 'h':
    case 'H':
    case 'w':
        return GOPHER_PAGE_HTTP;
    case '8':
        return GOPHER_PAGE_TELNET;
    case 'T':
        return GOPHER_PAGE_TN3270;
    case GOPHER_TYPE_CSO_FORM:
        return GOPHER_PAGE_CSO_FORM;
    case '2':
        return GOPHER_PAGE_CSO_RESULTS;
    case GOPHER_TYPE_INDEX_FORM:
        return GOPHER_PAGE_INDEX_FORM;
    case '7':
        return GOPHER_PAGE_INDEX_RESULTS;
    default:
        return GOPHER_PAGE_ERROR;
    }
}

BOOL Gopher_IsTextType(UBYTE type)
{
    switch (type) {
    case '0':
    case '1':
    case '2':
    case '3':
    case '7':
    case GOPHER_TYPE_CSO_FORM:
    case GOPHER_TYPE_INDEX_FORM:
        return TRUE;
    default:
        return FALSE;
    }
}

CONST_STRPTR Gopher_StatusText(LONG status)
{
    switch (status) {
    case GOPHER_OK:
        return "";
    case GOPHER_UNSUPPORTED:
        return "Unknown or unsupported document type.";
    case GOPHER_NOT_RESOLVED:
        return "Unable to resolve hostname.";
    case GOPHER_BAD_URL:
        return "Error parsing URL address.";
    case GOPHER_BAD_DOCUMENT:
        return "Error parsing document.";
    case GOPHER_OVERFLOW:
        return "Network buffer overflow.";
    case GOPHER_RECEIVE:
        return "Error encountered while reading document.";
    default:
        return "The information server either is not accessible or is refusing to serve the document to you.";
    }
}

LONG Gopher_StatusIoErr(LONG status)
{
    switch (status) {
    case GOPHER_OK:
        return 0;
    case GOPHER_UNSUPPORTED:
    case GOPHER_BAD_URL:
    case GOPHER_OVERFLOW:
    case GOPHER_RECEIVE:
        return 9;
    case GOPHER_NOT_RESOLVED:
    case GOPHER_NO_SOCKET:
    case GOPHER_NO_CONNECT:
        return 10;
    default:
        return -1;
    }
}

// ---------------------------------------------------------------- pages

void Gopher_InitDoc(GopherDoc *doc, PageBuf *page, CONST_STRPTR host, CONST_STRPTR port, UBYTE type)
{
    *doc = GopherDoc{};
    doc->Page = page;
    // The pointers are kept, not copied, so the URL copy must outlive the document.
    doc->Host = host ? host : "";
    doc->Port = port ? port : "";
    doc->Type = type;
    doc->Status = GOPHER_OK;
}

BOOL Gopher_EmitHeader(GopherDoc *doc)
{
    doc->HeaderWritten = TRUE;
    return Page_EmitTitle(doc->Page, "Gopher", doc->Host) && Page_EmitHeader(doc->Page, &Row(doc));
}

BOOL Gopher_EmitFooter(GopherDoc *doc)
{
    doc->FooterWritten = TRUE;
    return Page_EmitFooter(doc->Page, &Row(doc), kLibraryName, PROTO_LIBRARY_VERSION, kRevision);
}

BOOL Gopher_EmitErrorPage(GopherDoc *doc)
{
    // The flag stands last in the later steps, so the footer is still attempted after a failed
    // header. Form pages skip the status text.
    BOOL ok = Gopher_EmitHeader(doc);
    if (doc->Type == GOPHER_TYPE_ERROR)
        ok = Page_AppendHtmlText(doc->Page, Gopher_StatusText(doc->Status)) && ok;
    ok = Gopher_EmitFooter(doc) && ok;
    doc->Finished = TRUE;
    return ok;
}

// ---------------------------------------------------------------- line handlers

LONG Gopher_MenuLineToHTML(GopherDoc *doc, STRPTR line)
{
    if (doc->Finished)
        return 1;
    if (IsLoneDot(line)) {
        EndDocument(doc);
        return 1;
    }
    GopherMenuItem item;
    // An unusable line is dropped before the header is considered, so it neither shows nor starts
    // a page.
    if (Gopher_ParseMenuLine(line, &item) != GOPHER_OK)
        return 1;
    if (!EnsureHeader(doc))
        return 1;
    PageBuf *page = doc->Page;
    // Host and port go into the link as they stand: only what cannot leave
    // the attribute or name another place than it says is linked. Anything
    // else (the info lines of real servers name placeholder hosts such as
    // "(NULL)") is still shown, as its text.
    if (!Gopher_LinkableHost(item.Host) || !Gopher_LinkablePort(item.Port)) {
        Page_AppendText(page, "<DD> ");
        Page_AppendHtmlText(page, item.Display);
        Page_AppendText(page, "\n");
        return 1;
    }
    const ProtoPageTemplate &row = kGopherPages[ItemRow(item.Type)];
    BOOL carried = ItemCarriesType(item.Type);
    // Relative only when the item is on the very server of this document.
    BOOL sameServer = carried && SameHost(item.Host, doc->Host) &&
                      Gopher_PortValue(item.Port) == Gopher_PortValue(doc->Port);
    char type[2] = {static_cast<char>(item.Type), '\0'};

    Page_AppendText(page, "<DD> <A HREF=\"");
    // For type '0', selector "notes" and port 70, an item on this server links to "/0notes".
    // Elsewhere the row's scheme and "//host:70" come first. Ports are compared as numbers, so a
    // URL without a port matches an item with "70".
    if (!sameServer) {
        if (row.Scheme)
            Page_AppendText(page, row.Scheme);
        Page_AppendText(page, "//");
        Page_AppendText(page, item.Host);
        Page_AppendText(page, ":");
        Page_AppendText(page, item.Port);
    }
    Page_AppendText(page, "/");
    // Types such as '8' and 'h' link to other services, whose paths have no type character.
    if (carried)
        Page_AppendText(page, type);
    Page_AppendEscaped(page, item.Selector);
    Page_AppendText(page, "\"><IMG SRC=");
    Page_AppendText(page, row.InternalName);
    Page_AppendText(page, "> ");
    Page_AppendHtmlText(page, item.Display);
    Page_AppendText(page, "</A>\n");
    return 1;
}

LONG Gopher_TextLine(GopherDoc *doc, STRPTR line)
{
    if (doc->Finished)
        return 1;
    if (!EnsureHeader(doc))
        return 1;
    // Servers send files as they are, without doubling a leading dot: a
    // lone "." is the end only when nothing follows it.
    if (doc->HeldDot) {
        doc->HeldDot = FALSE;
        Page_AppendText(doc->Page, doc->HeldDotCR ? ".\r\n" : ".\n");
    }
    // The dot waits for the next call. In "a", ".", "b" it is written just before "b"; as the last
    // line it is dropped by Gopher_EndOfData. Of two dots in a row the first is written and the
    // second held.
    if (IsLoneDot(line)) {
        doc->HeldDot = TRUE;
        doc->HeldDotCR = line[1] == '\r';
        return 1;
    }
    Page_AppendHtmlText(doc->Page, line);
    Page_AppendText(doc->Page, "\n");
    return 1;
}

LONG Gopher_CsoLine(GopherDoc *doc, STRPTR line)
{
    if (doc->Finished)
        return 1;
    PageBuf *page = doc->Page;
    switch (line[0]) {
    case '2':
        EndDocument(doc);
        return 1;
    case '5': {
        if (!EnsureHeader(doc))
            return 1;
        CONST_STRPTR colon = std::strchr(line, ':');
        Page_AppendText(page, "\n");
        Page_AppendHtmlText(page, colon ? colon : "");
        Page_AppendText(page, "\n");
        // Set in the document alone, so the task's error code stays as it is.
        doc->Status = GOPHER_CSO_ERROR;
        EndDocument(doc);
        return 1;
    }
    case '-': {
        // Of "-200:3:name: Smith" the number between the first two colons is the entry, 3, and the
        // text is "name: Smith"; later colons belong to the text.
        STRPTR first = std::strchr(line, ':');
        STRPTR second = first && first[1] ? std::strchr(first + 1, ':') : nullptr;
        if (!second) {
            doc->Status = GOPHER_CSO_ERROR;
            return 1;
        }
        LONG entry = 0;
        // The bound stops after nine digits at most, so the entry cannot pass 999999999 and fits a
        // LONG.
        for (CONST_STRPTR p = first + 1; *p >= '0' && *p <= '9' && entry < 100000000; ++p)
            entry = entry * 10 + (*p - '0');
        if (!EnsureHeader(doc))
            return 1;
        CONST_STRPTR text = second + 1;
        if (entry != doc->LastCsoEntry) {
            // The first line of a new entry becomes a heading. It closes one preformatted block
            // and opens the next, so the lines after it stay preformatted.
            Page_AppendText(page, "</PRE>\n<H2>");
            Page_AppendHtmlText(page, text);
            Page_AppendText(page, "</H2>\n<PRE>");
            doc->LastCsoEntry = entry;
        } else {
            Page_AppendHtmlText(page, text);
            Page_AppendText(page, "\n");
        }
        return 1;
    }
    default:
        // Progress lines (1xx) and anything else carry nothing to show.
        return 1;
    }
}

void Gopher_EndOfData(GopherDoc *doc)
{
    // A held "." right before the close was the end marker.
    doc->HeldDot = FALSE;
    EndDocument(doc);
}

// ---------------------------------------------------------------- handler choice

LONG Gopher_SelectHandlers(GopherDoc *doc, const GopherUrl *url, GopherHooks *hooks)
{
    hooks->Lines = GopherLines::None;
    hooks->Send = GopherSend::Page;
    doc->Type = url->Type;
    switch (url->Type) {
    case '1':
        hooks->Lines = GopherLines::Menu;
        hooks->Send = GopherSend::Selector;
        return GOPHER_FROM_SERVER;
    case '0':
        hooks->Lines = GopherLines::Text;
        hooks->Send = GopherSend::Selector;
        return GOPHER_FROM_SERVER;
    case '2':
        // The sender relies on the '?' being first when it skips one character.
        if (url->Selector[0] == '?') {
            hooks->Lines = GopherLines::Cso;
            hooks->Send = GopherSend::Query;
            return GOPHER_FROM_SERVER;
        }
        doc->Type = GOPHER_TYPE_CSO_FORM;
        break;
    case '7':
        // Search results come as a menu and use its handler, but Type stays '7' and picks the
        // results row.
        if (std::strchr(url->Selector, '?')) {
            hooks->Lines = GopherLines::Menu;
            hooks->Send = GopherSend::Selector;
            return GOPHER_FROM_SERVER;
        }
        doc->Type = GOPHER_TYPE_INDEX_FORM;
        break;
    default:
        doc->Status = GOPHER_UNSUPPORTED;
        doc->Type = GOPHER_TYPE_ERROR;
        break;
    }
    // Clearing the flag makes the opener run the Page send, which writes this page and finishes
    // the document. Left set, the opener would write its error page in place of the form.
    doc->Finished = FALSE;
    return GOPHER_OWN_PAGE;
}
