// The text side of the Gopher client, apart from any socket: the URL, the
// item-type table, menu lines, and the three line converters that turn what
// a server sends (menus and search results, text files, CSO replies) into
// page text. Everything a server sends goes into the page HTML-escaped;
// links are built only from item hosts and ports that cannot leave an
// attribute.
#pragma once

#include "protocols/pages/page.h"

// Internal document types for the two form pages; they never come from a
// server's menu (bytes below a blank are not item types there).
enum : UBYTE {
    GOPHER_TYPE_CSO_FORM = 2,
    GOPHER_TYPE_INDEX_FORM = 7,
    GOPHER_TYPE_ERROR = '3',
};

constexpr ULONG GOPHER_DEFAULT_PORT = 70;

// The pieces of a gopher: URL, pointing into the copy that was cut up.
struct GopherUrl {
    UBYTE Type;       // '1' unless the URL names one
    STRPTR Second;    // always ""
    STRPTR Selector;  // decoded; "" for none
    STRPTR Host;
    STRPTR Port;      // "70" unless given; may be "" (then 70 as well)
};

// Cuts the URL copy in place. 1 when parsed; -3 when there is no "//" and
// host, when the port is not a number of 0-65535, or when the decoded
// selector would not stay one request line (CR, LF or NUL in it).
LONG Gopher_ParseURL(STRPTR copy, GopherUrl *url);
// The port of a port text: its decimal value, 70 for "", -1 when the text is
// not a number of 0-65535.
LONG Gopher_PortValue(CONST_STRPTR text);

// One menu line, pointing into the line that was cut up.
struct GopherMenuItem {
    UBYTE Type;
    STRPTR Display;
    STRPTR Selector;
    STRPTR Host;
    STRPTR Port;
};

// 1 when the line holds type and display text, selector, host and port
// (further tab fields such as the gopher+ mark are dropped, a CR after the
// port too); -4 for an empty line or one with fewer than three tabs.
LONG Gopher_ParseMenuLine(STRPTR line, GopherMenuItem *item);
// A host that may go into a link: [A-Za-z0-9._-], not empty.
BOOL Gopher_LinkableHost(CONST_STRPTR host);
// A port that may go into a link: digits only, not empty.
BOOL Gopher_LinkablePort(CONST_STRPTR port);

// The page row of a document or item type (GOPHER_PAGE_*).
ULONG Gopher_PageIndex(UBYTE type);
// The types whose links carry their type character.
BOOL Gopher_IsTextType(UBYTE type);

// Internal status and what the error page says for it.
enum : LONG {
    GOPHER_OK = 1,
    GOPHER_UNSUPPORTED = -1,
    GOPHER_NOT_RESOLVED = -2,
    GOPHER_BAD_URL = -3,
    GOPHER_BAD_DOCUMENT = -4,
    GOPHER_NO_SOCKET = -5,
    GOPHER_NO_CONNECT = -6,
    GOPHER_OVERFLOW = -7,
    GOPHER_RECEIVE = -8,
    GOPHER_END_OF_DATA = -9,
    GOPHER_CSO_ERROR = 102,
};
CONST_STRPTR Gopher_StatusText(LONG status);
// The task's error code for a status, or -1 when the status leaves it alone.
LONG Gopher_StatusIoErr(LONG status);

// One document being written.
struct GopherDoc {
    PageBuf *Page;
    CONST_STRPTR Host;   // of the URL: the title and the same-server test
    CONST_STRPTR Port;   // of the URL
    UBYTE Type;          // the document type, chooses the page row
    BOOL HeaderWritten;
    BOOL FooterWritten;
    BOOL Finished;
    LONG LastCsoEntry;   // entry number of the last CSO heading
    BOOL HeldDot;        // a text's lone "." waits for what follows it
    BOOL HeldDotCR;      // ... and it had a CR
    LONG Status;         // internal status; the CSO handler sets 102
};

// Starts a document of the type over the page (flags cleared, status ok).
void Gopher_InitDoc(GopherDoc *doc, PageBuf *page, CONST_STRPTR host, CONST_STRPTR port, UBYTE type);

// Title and the row's header / the row's footer (and the version line of the
// error row). FALSE when the page found no memory.
BOOL Gopher_EmitHeader(GopherDoc *doc);
BOOL Gopher_EmitFooter(GopherDoc *doc);
// The page of the type alone: header, the status text when the type is the
// error type, footer; the document is finished.
BOOL Gopher_EmitErrorPage(GopherDoc *doc);

// Line handlers: one line with NUL in place of its '\n' (a '\r' stays). They
// return 1; what the page could not take shows in Page->Failed. Lines after
// the end of the document are ignored.
LONG Gopher_MenuLineToHTML(GopherDoc *doc, STRPTR line);
LONG Gopher_TextLine(GopherDoc *doc, STRPTR line);
LONG Gopher_CsoLine(GopherDoc *doc, STRPTR line);

// The connection ended: a held "." was the end marker after all; the page
// gets its footer when it has a header.
void Gopher_EndOfData(GopherDoc *doc);

// What a document type asks for.
enum class GopherLines : UBYTE { None, Menu, Text, Cso };
enum class GopherSend : UBYTE { None, Selector, Query, Page };
struct GopherHooks {
    GopherLines Lines;
    GopherSend Send;
};
enum : LONG {
    GOPHER_OWN_PAGE = 100,     // a page of the handler's own: no connection
    GOPHER_FROM_SERVER = 101,  // the document comes from the server
};
// Chooses line handler and send function for the URL's type and selector;
// for a page of its own it sets the document's type (and status) and clears
// Finished.
LONG Gopher_SelectHandlers(GopherDoc *doc, const GopherUrl *url, GopherHooks *hooks);
