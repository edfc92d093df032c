// The pages the ftp and gopher handlers generate: a growable output buffer
// with plain, HTML-escaped and URL-escaped appends, the table of page
// templates, and the title, header and footer of a page.
//
// The buffer grows as a batch of lines needs it, so nothing a server sends
// (long names, long paths, many lines in one receive) is cut; the host drains
// it through a read offset, so handing out a page in tiny reads costs no
// copying of what is left.
#pragma once

#include "exec/exec.h"

struct PageBuf {
    APTR Pool;
    UBYTE *Data;   // a pooled block, or NULL before the first append
    ULONG Read;    // next byte to hand out
    ULONG Fill;    // end of what was written
    ULONG Size;    // capacity of Data
    BOOL Failed;   // an append found no memory; what it was to add is lost
};

// The buffer starts empty; the first block is taken at the first append or,
// with initial > 0, at once (FALSE when that fails).
// Decodes %XX escapes in place (an escape with a non-hex digit counts it as
// 0) and returns the decoded length; the text may then hold a NUL, which
// callers that pass it on must refuse.
ULONG Url_Unescape(STRPTR text);

BOOL Page_Init(PageBuf *page, APTR pool, ULONG initial);
void Page_Free(PageBuf *page);
inline ULONG Page_Buffered(const PageBuf *page) { return page->Fill - page->Read; }
void Page_Clear(PageBuf *page);

// Each append returns FALSE (and sets Failed) when the buffer could not grow.
BOOL Page_Append(PageBuf *page, const void *bytes, ULONG count);
BOOL Page_AppendText(PageBuf *page, CONST_STRPTR text);
// Text for the page body or an attribute value: & < > " ' become entities.
BOOL Page_AppendHtml(PageBuf *page, const char *text, ULONG count);
BOOL Page_AppendHtmlText(PageBuf *page, CONST_STRPTR text);
// For URL paths: characters outside "a-zA-Z0-9./-_$" become %xx (lowercase
// hex), so the result is also safe inside an HTML attribute.
BOOL Page_AppendEscaped(PageBuf *page, CONST_STRPTR text);
BOOL Page_AppendEscapedCount(PageBuf *page, const char *text, ULONG count);

// Copies up to max buffered bytes to *dest and advances *dest; returns the
// count (0 for max <= 0).
LONG Page_Drain(PageBuf *page, UBYTE **dest, LONG max);

// One row of the template table: what a document type's page is wrapped in.
struct ProtoPageTemplate {
    CONST_STRPTR Scheme;        // link scheme, or NULL
    CONST_STRPTR InternalName;  // also the icon name in gopher menus
    CONST_STRPTR Header;        // NULL: the row has none
    CONST_STRPTR Footer;
    UBYTE VersionLine;          // 0 none, 1 after the footer, 2 the same right-aligned
};

enum : ULONG {
    FTP_PAGE_ERROR = 0,
    FTP_PAGE_MESSAGE = 1,
    FTP_PAGE_DIRECTORY = 2,
    FTP_PAGE_FILE = 3,
    FTP_PAGE_ROWS = 4,
};
extern const ProtoPageTemplate kFtpPages[FTP_PAGE_ROWS];

enum : ULONG {
    GOPHER_PAGE_ERROR = 0,
    GOPHER_PAGE_TEXT = 1,
    GOPHER_PAGE_MENU = 2,
    GOPHER_PAGE_HTTP = 3,
    GOPHER_PAGE_TELNET = 4,
    GOPHER_PAGE_TN3270 = 5,
    GOPHER_PAGE_CSO_FORM = 6,
    GOPHER_PAGE_CSO_RESULTS = 7,
    GOPHER_PAGE_INDEX_FORM = 8,
    GOPHER_PAGE_INDEX_RESULTS = 9,
    GOPHER_PAGE_ROWS = 10,
};
extern const ProtoPageTemplate kGopherPages[GOPHER_PAGE_ROWS];

// "<TITLE>" prefix "(" host ")</TITLE>\n", the host escaped.
BOOL Page_EmitTitle(PageBuf *page, CONST_STRPTR titleWord, CONST_STRPTR host);
// The row's header (nothing for a NULL header).
BOOL Page_EmitHeader(PageBuf *page, const ProtoPageTemplate *row);
// The row's footer, then the version line naming the library when the row
// asks for it.
BOOL Page_EmitFooter(PageBuf *page, const ProtoPageTemplate *row, CONST_STRPTR libraryName, UWORD version,
                     UWORD revision);
