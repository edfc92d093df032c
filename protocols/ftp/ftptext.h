// The text side of the FTP client, apart from any socket: the URL, the reply
// lines of the control connection, the PASV address, the type guess by name,
// and the two converters that turn listing lines and reply lines into page
// text.
#pragma once

#include "protocols/pages/page.h"

// The pieces of an ftp: URL, pointing into the copy that was cut up.
struct FtpUrl {
    STRPTR User;      // NULL when the URL names none
    STRPTR Password;  // NULL when the URL gives none
    STRPTR Host;
    STRPTR Port;      // "21" unless given; may be ""
    STRPTR Path;      // decoded, without the leading '/'; "" for the top
    BOOL HasLogin;    // the URL carried both user and password
};

// Cuts the URL copy in place. 1 when parsed, -3 when not: no "//" and host,
// or a path, user or password holding a character that would end a command
// line (CR, LF, or NUL once decoded).
LONG Ftp_ParseURL(STRPTR copy, FtpUrl *url);
// TRUE when the text can go into a command line: no CR, LF.
BOOL Ftp_CommandSafe(CONST_STRPTR text);

// What the reader of the control connection expects of the reply it reads,
// and what it learnt.
constexpr UWORD FTP_ANY_ERROR = 0xFFFF;  // alternative: any code of 500 or more

struct FtpReplyState {
    UWORD Expected;
    UWORD Alternative;  // 0 none, FTP_ANY_ERROR
    BOOL ShowMessage;
    BOOL AltMatched;
    BOOL TakeSize;      // take "(N bytes)" from the reply into Size
    UWORD Code;         // code of the reply being read, 0 between replies
    BOOL MultiLine;     // inside a "nnn-" reply until its "nnn " line
    BOOL Mismatched;    // the reply did not match; its rest is skipped
    LONG Status;        // -15 once a reply did not match
    QUAD Size;          // -1 until taken
    char FirstLine[256];  // the reply's first line, cut short if need be
};

enum : LONG {
    FTP_LINE_MORE = 1,      // go on with the next line
    FTP_LINE_COMPLETE = 2,  // the reply (or document) is complete
    FTP_LINE_HOLD = 3,      // keep this line for the message page
};

// Starts a new expectation (Code, MultiLine and Mismatched cleared).
void Ftp_ExpectReply(FtpReplyState *st, UWORD expected, UWORD alternative, BOOL showMessage);
// One reply line, NUL in place of its '\n'.
LONG Ftp_ParseReplyLine(FtpReplyState *st, STRPTR line);
// The three-digit code a line starts with, or 0.
UWORD Ftp_LineCode(CONST_STRPTR line);

// "(a,b,c,d,p1,p2)" of a 227 reply. FALSE unless all six numbers are there,
// each 0..255.
BOOL Ftp_ParsePasvReply(CONST_STRPTR text, UBYTE address[4], UWORD *port);

// The type by the end of the name, last matching row winning; NULL when no
// row applies.
CONST_STRPTR Ftp_MimeForPath(CONST_STRPTR path);

// Where listing links point: the fetched URL's pieces.
struct FtpLinkBase {
    CONST_STRPTR User;
    CONST_STRPTR Password;
    CONST_STRPTR Host;
    CONST_STRPTR Port;
    CONST_STRPTR Path;
    BOOL HasLogin;  // links name the user (never the password)
};

// One line of a long listing (changed in place) as page text: the columns,
// then the name as a link. FALSE when the page found no memory.
BOOL Ftp_ListLineToHTML(PageBuf *page, const FtpLinkBase *base, STRPTR line);

// One reply line of the message page; code is the code of the reply shown.
// FTP_LINE_COMPLETE after its last line, else FTP_LINE_MORE; -1 for no memory.
LONG Ftp_MessageLineToHTML(PageBuf *page, STRPTR line, UWORD code);
