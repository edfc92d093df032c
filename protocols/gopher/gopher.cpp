// The gopher handler: one gopher: URL per opener, always answered with HTML.
// A menu or search result becomes a list of links, a text file a
// preformatted block, a CSO reply a list of entries; searchable items
// without a query and types it cannot show become pages of its own, written
// without any connection.
#include "protocols/gopher/gophertext.h"
#include "protocols/net/socketlayer.h"
#include "protocols/pages/page.h"
#include "protocols/protolib.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

constexpr char kLibraryName[] = "gopher.protocol";
constexpr char kPoolName[] = "Corvane Gopher Protocol";
constexpr char kProtoName[] = "Gopher";
constexpr ULONG kPageSize = 1024;
constexpr ULONG kLineSize = 256;
constexpr LONG kReadFailed = -10;

// Base must stay the first member, because LibOpen and LibClose cast the library base straight to
// these types. A non-null Sock marks an open fetch: it decides whether there is something to free
// and whether Proto_Read may go on.
struct GopherInstance {
    ProtoInstance Base;
    ProtoResponse Response;
    STRPTR UrlCopy;
    GopherUrl Url;
    Object *Request;
    SocketCtx *Sock;
    TcpConn *Conn;
    sockaddr_in Addr;
    GopherDoc Doc;
    GopherHooks Hooks;
    BOOL ErrorFlag;  // every later Proto_Read fails at once
    PageBuf Page;
    char *Lines;     // kLineSize bytes and room for a NUL
    ULONG LineFill;
    BOOL SkipToLineEnd;  // the rest of a line cut at kLineSize is dropped
};

GopherInstance *Self(ProtoIFace *self) { return InstanceOf<GopherInstance>(self); }

// Keeps the status for the error page and passes its code to the task. Statuses mapped to -1, such
// as end of data, leave an error code set earlier as it is.
void SetStatus(GopherInstance *in, LONG status)
{
    in->Doc.Status = status;
    LONG code = Gopher_StatusIoErr(status);
    if (code >= 0)
        ProtoSetError(&in->Base, code);
}

// Progress goes to the request object of the fetch.
void RequestStatus(GopherInstance *in, IPTR code)
{
    if (in->Request)
        DoMethod(in->Request, CVM_ProtoStatus, code);
}

void RequestStatus(GopherInstance *in, IPTR code, CONST_STRPTR text)
{
    if (in->Request)
        DoMethod(in->Request, CVM_ProtoStatus, code, text);
}

// Clearing Conn lets several clean-up steps call this in a row. ReadLines also takes a null Conn
// as the end of the data.
void FreeConn(GopherInstance *in)
{
    if (in->Conn)
        TcpConn_Free(in->Conn);
    in->Conn = nullptr;
}

// ---------------------------------------------------------------- connection

LONG Connect(GopherInstance *in)
{
    LONG port = Gopher_PortValue(in->Url.Port);
    // An empty port text has become 70 by now. A -1 is replaced by 0, since the cast would turn it
    // into 65535.
    SockAddr_Init(in->Sock, &in->Addr, static_cast<UWORD>(port < 0 ? 0 : port));
    std::memset(in->Addr.sin_zero, 0, sizeof in->Addr.sin_zero);
    RequestStatus(in, PROTOSTATUS_RESOLVING, in->Url.Host);
    hostent *h = in->Url.Host[0] ? SocketCtx_GetHostByName(in->Sock, in->Url.Host) : nullptr;
    if (!h || !h->h_addr_list || !h->h_addr_list[0]) {
        SetStatus(in, GOPHER_NOT_RESOLVED);
        return GOPHER_NOT_RESOLVED;
    }
    // sin_addr holds four bytes, so a longer address is cut rather than written past it.
    LONG n = h->h_length < 4 ? h->h_length : 4;
    std::memcpy(&in->Addr.sin_addr, h->h_addr_list[0], static_cast<size_t>(n));
    TcpConn *conn = TcpConn_New(in->Sock);
    if (!conn) {
        SetStatus(in, GOPHER_NO_SOCKET);
        return GOPHER_NO_SOCKET;
    }
    const auto *a = reinterpret_cast<const UBYTE *>(&in->Addr.sin_addr.s_addr);
    if (in->Request)
        DoMethod(in->Request, CVM_ProtoStatus, PROTOSTATUS_CONNECTING, kProtoName, in->Url.Host, IPTR(a[0]),
                 IPTR(a[1]), IPTR(a[2]), IPTR(a[3]));
    SetStatus(in, GOPHER_OK);
    if (TcpConn_Connect(conn, &in->Addr) < 0) {
        TcpConn_Free(conn);
        SetStatus(in, GOPHER_NO_CONNECT);
        return GOPHER_NO_CONNECT;
    }
    // Stored only once connected, so the failure paths above free the local pointer and Conn stays
    // null.
    in->Conn = conn;
    return 1;
}

// Sends the text and a CRLF as one request line. A failed send shows when
// the reply is read.
void SendLine(GopherInstance *in, CONST_STRPTR prefix, CONST_STRPTR text)
{
    RequestStatus(in, PROTOSTATUS_SENDING, kProtoName);
    // Three more bytes for CR, LF and NUL: "query " and "smith" need 6 + 5 + 3 = 14, of which 13
    // are sent.
    ULONG size = static_cast<ULONG>(std::strlen(prefix) + std::strlen(text) + 3);
    auto *line = static_cast<STRPTR>(CV_AllocVecPooled(in->Base.Pool, size));
    if (!line) {
        // Without the connection ReadLines sees the end of the data, whose status does not
        // overwrite this error code.
        ProtoSetError(&in->Base, PROTOERR_NOMEM);
        FreeConn(in);
        return;
    }
    CV_SNPrintf(line, size, "%s%s\r\n", prefix, text);
    LONG left = static_cast<LONG>(std::strlen(line));
    CONST_STRPTR at = line;
    while (left > 0 && in->Conn) {
        LONG sent = TcpConn_Send(in->Conn, at, left, 0);
        if (sent <= 0)
            break;
        at += sent;
        left -= sent;
    }
    CV_FreeVecPooled(in->Base.Pool, line);
}

void RunSend(GopherInstance *in)
{
    switch (in->Hooks.Send) {
    case GopherSend::Selector:
        SendLine(in, "", in->Url.Selector);
        break;
    case GopherSend::Query:
        // Query is chosen only when the selector starts with '?'; that mark is not sent.
        SendLine(in, "query ", in->Url.Selector + 1);
        break;
    case GopherSend::Page:
        Page_Clear(&in->Page);
        Gopher_EmitErrorPage(&in->Doc);
        break;
    case GopherSend::None:
        break;
    }
}

// ---------------------------------------------------------------- line reader

void HandleLine(GopherInstance *in, STRPTR line)
{
    switch (in->Hooks.Lines) {
    case GopherLines::Menu:
        Gopher_MenuLineToHTML(&in->Doc, line);
        break;
    case GopherLines::Text:
        Gopher_TextLine(&in->Doc, line);
        break;
    case GopherLines::Cso:
        Gopher_CsoLine(&in->Doc, line);
        break;
    case GopherLines::None:
        break;
    }
}

// One receive and the lines it completed: 1, or kReadFailed.
LONG ReadLines(GopherInstance *in)
{
    // New bytes go behind the unfinished line kept from the last receive. The room is never zero,
    // since a full buffer is emptied before returning: with 200 bytes kept, 56 more fit.
    LONG n = in->Conn ? TcpConn_Recv(in->Conn, in->Lines + in->LineFill, static_cast<LONG>(kLineSize - in->LineFill), 0)
                      : 0;
    if (n == 0) {
        // The unterminated last line is a line too.
        if (in->LineFill) {
            in->Lines[in->LineFill] = '\0';
            in->LineFill = 0;
            HandleLine(in, in->Lines);
        }
        FreeConn(in);
        SetStatus(in, GOPHER_END_OF_DATA);
        // Must follow the handling of the last line, because it finishes the document and the
        // handlers ignore lines from then on.
        Gopher_EndOfData(&in->Doc);
        return 1;
    }
    if (n < 0) {
        LONG err = in->Sock ? in->Sock->Errno : 0;
        SetStatus(in, GOPHER_RECEIVE);
        if (err == BSD_EINTR)
            ProtoSetError(&in->Base, PROTOERR_BREAK);
        return kReadFailed;
    }
    in->LineFill += static_cast<ULONG>(n);
    // Drops the tail of a line already handled in its cut form, up to and including its '\n'.
    // Without a '\n' the whole buffer goes and skipping continues. After a line of exactly 256
    // bytes only the '\n' is left to drop, so no empty line follows it.
    if (in->SkipToLineEnd) {
        auto *end = static_cast<char *>(std::memchr(in->Lines, '\n', in->LineFill));
        ULONG skip = end ? static_cast<ULONG>(end + 1 - in->Lines) : in->LineFill;
        std::memmove(in->Lines, in->Lines + skip, in->LineFill - skip);
        in->LineFill -= skip;
        in->SkipToLineEnd = !end;
    }
    ULONG at = 0;
    while (at < in->LineFill) {
        auto *end = static_cast<char *>(std::memchr(in->Lines + at, '\n', in->LineFill - at));
        if (!end)
            break;
        *end = '\0';
        HandleLine(in, in->Lines + at);
        at = static_cast<ULONG>(end + 1 - in->Lines);
    }
    std::memmove(in->Lines, in->Lines + at, in->LineFill - at);
    in->LineFill -= at;
    if (in->LineFill >= kLineSize) {
        // One over-long line does not cost the document: it is cut at the
        // limit and the rest of it is dropped.
        in->Lines[kLineSize] = '\0';
        in->LineFill = 0;
        in->SkipToLineEnd = TRUE;
        HandleLine(in, in->Lines);
    }
    return 1;
}

// Ends the fetch for good but leaves the page buffer alone, so that ReadPage can still drain it.
void Fail(GopherInstance *in)
{
    FreeConn(in);
    in->Response.Broken = 1;
    in->ErrorFlag = TRUE;
}

// Returns the bytes delivered, 0 at the end of the document, -1 on failure. Output left from
// earlier calls goes first, and a finished document is served from the buffer without another
// receive.
LONG ReadPage(GopherInstance *in, UBYTE *buffer, LONG length)
{
    if (length <= 0)
        return 0;
    UBYTE *at = buffer;
    LONG delivered = Page_Drain(&in->Page, &at, length);
    if (delivered == length || in->Doc.Finished)
        return delivered;
    // A receive may complete no line, or only lines that show nothing, such as CSO progress.
    // Returning 0 then would look like the end, so it reads on until there is output or the
    // document is finished.
    for (;;) {
        LONG r = ReadLines(in);
        // The line handlers return 1 even when memory ran out; only this flag tells.
        if (in->Page.Failed) {
            ProtoSetError(&in->Base, PROTOERR_NOMEM);
            r = kReadFailed;
        }
        if (r == kReadFailed) {
            Fail(in);
            // What was made before the failure still goes out first.
            delivered += Page_Drain(&in->Page, &at, length - delivered);
            return delivered > 0 ? delivered : -1;
        }
        delivered += Page_Drain(&in->Page, &at, length - delivered);
        if (delivered > 0)
            return delivered;
        if (in->Doc.Finished)
            return 0;
    }
}

// Gives back what one fetch holds, also when Proto_OpenURL got only part of its memory, hence the
// null tests. Url and Doc point into UrlCopy and must not be used afterwards. The connection was
// made on Sock and goes before it.
void FreeFetch(GopherInstance *in)
{
    FreeConn(in);
    APTR pool = in->Base.Pool;
    Page_Free(&in->Page);
    if (in->Lines)
        CV_FreeVecPooled(pool, in->Lines);
    in->Lines = nullptr;
    in->LineFill = 0;
    in->SkipToLineEnd = FALSE;
    if (in->UrlCopy)
        CV_FreeVecPooled(pool, in->UrlCopy);
    in->UrlCopy = nullptr;
    SocketCtx_Close(in->Sock);
    in->Sock = nullptr;
}

// ---------------------------------------------------------------- vectors

ProtoResponse *Proto_OpenURL(ProtoIFace *self, CONST_STRPTR url, CONST_STRPTR, CONST_STRPTR, CONST_STRPTR, Object *,
                             Object *request)
{
    GopherInstance *in = Self(self);
    APTR pool = in->Base.Pool;
    if (in->Sock)
        FreeFetch(in);
    in->Request = request;
    ProtoResponse *r = &in->Response;
    *r = ProtoResponse{};
    r->Cacheable = 0;
    r->New = 1;
    r->Broken = 0;
    r->ContentType = const_cast<STRPTR>("text/html");
    r->ContentLength = -1;
    r->MaxAge = -1;

    in->Sock = SocketCtx_Open(&in->Base.HostBase->SocketField);
    if (!in->Sock) {
        ProtoSetError(&in->Base, PROTOERR_NOSOCKETLIB);
        return nullptr;
    }
    ULONG urlLength = url ? static_cast<ULONG>(std::strlen(url)) : 0;
    BOOL pageOk = Page_Init(&in->Page, pool, kPageSize);
    in->Lines = static_cast<char *>(CV_AllocVecPooled(pool, kLineSize + 1));
    in->UrlCopy = static_cast<STRPTR>(CV_AllocVecPooled(pool, urlLength + 1));
    if (!pageOk || !in->Lines || !in->UrlCopy) {
        ProtoSetError(&in->Base, PROTOERR_NOMEM);
        FreeFetch(in);
        return nullptr;
    }
    // A null URL becomes an empty one, which the parser refuses, so it ends as an error page.
    std::memcpy(in->UrlCopy, url ? url : "", urlLength + 1);
    in->LineFill = 0;
    in->SkipToLineEnd = FALSE;
    in->Conn = nullptr;
    in->ErrorFlag = FALSE;
    in->Hooks = GopherHooks{GopherLines::None, GopherSend::None};

    LONG parsed = Gopher_ParseURL(in->UrlCopy, &in->Url);
    // Done even after a failed parse: the parser gives every piece a default first, so the title
    // has a host text.
    Gopher_InitDoc(&in->Doc, &in->Page, in->Url.Host, in->Url.Port, in->Url.Type);
    // The error page is the default outcome. Only a made connection or a page of the handler's own
    // clears the flag; a bad URL or a failed connect leaves it set.
    in->Doc.Finished = TRUE;
    SetStatus(in, GOPHER_OK);
    if (parsed != GOPHER_OK) {
        SetStatus(in, GOPHER_BAD_URL);
    } else {
        LONG answer = Gopher_SelectHandlers(&in->Doc, &in->Url, &in->Hooks);
        if (answer == GOPHER_FROM_SERVER) {
            if (Connect(in) == 1)
                in->Doc.Finished = FALSE;
        } else {
            // The status is already in Doc; this passes it on as the task's error code, 0 for a
            // form page and 9 for an unsupported type.
            SetStatus(in, in->Doc.Status);
        }
    }

    if (!in->Doc.Finished) {
        RunSend(in);
        RequestStatus(in, PROTOSTATUS_REPLY);
        return r;
    }
    // This type picks the error row and makes Gopher_EmitErrorPage print the status text. The
    // caller still gets a response, with the failure told in the page.
    in->Doc.Type = GOPHER_TYPE_ERROR;
    Page_Clear(&in->Page);
    Gopher_EmitErrorPage(&in->Doc);
    return r;
}


LONG Proto_Read(ProtoIFace *self, APTR buffer, LONG length)
{
    GopherInstance *in = Self(self);
    // Changing no signals only reads them, so Ctrl-C stays pending for the rest of the task.
    if (SetSignal(0, 0) & SIGBREAKF_CTRL_C) {
        ProtoSetError(&in->Base, PROTOERR_BREAK);
        Fail(in);
        return -1;
    }
    if (in->ErrorFlag || !in->Sock)
        return -1;
    return ReadPage(in, static_cast<UBYTE *>(buffer), length);
}

void Proto_CloseURL(ProtoIFace *self)
{
    GopherInstance *in = Self(self);
    if (in->Sock)
        FreeFetch(in);
}

LONG Proto_SetProxy(ProtoIFace *, CONST_STRPTR) { return 0; }
LONG Proto_SetResumeOffset(ProtoIFace *, QUAD) { return 0; }
LONG Proto_HasFeature(ProtoIFace *, ULONG) { return 0; }

BOOL LibOpen(Library *base) { return ProtoLib_Setup(reinterpret_cast<ProtoInstance *>(base), kPoolName); }

void LibClose(Library *base)
{
    auto *in = reinterpret_cast<GopherInstance *>(base);
    // FreeFetch returns memory to Base.Pool, so it has to run before the teardown.
    if (in->Sock)
        FreeFetch(in);
    ProtoLib_Teardown(&in->Base);
}

constexpr ProtoIFace kInterface =
    ProtoInterface(Proto_OpenURL, Proto_Read, Proto_CloseURL, Proto_SetProxy, Proto_SetResumeOffset, Proto_HasFeature);

}  // namespace

CV_EXPORT const Resident cv_resident = ProtoResident<GopherInstance>(kLibraryName, &kInterface, LibOpen, LibClose);
