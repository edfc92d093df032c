// The ftp handler: one ftp: URL per opener. A file comes as raw bytes over a
// data connection, a directory as an HTML listing, a failure as a generated
// page (the server's own reply, or an error page).
#include "interfaces/prefs.h"
#include "protocols/ftp/ftptext.h"
#include "protocols/net/socketlayer.h"
#include "protocols/pages/page.h"
#include "protocols/protolib.h"
#include "support/authority.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

constexpr char kLibraryName[] = "ftp.protocol";
constexpr char kPoolName[] = "Corvane FTP Protocol";
constexpr UWORD kRevision = 0;
constexpr ULONG kPageSize = 4096;
constexpr ULONG kLineSize = 1024;
// What one reply of the control connection may hold, all its lines together.
constexpr ULONG kMaxReplyBytes = 64 * 1024;
constexpr LONG kEarlySize = 16;
constexpr LONG kFail = -19;  // a step failed; the status tells why
constexpr LONG kNoLocalName = -20;  // the local host name could not be had
constexpr LONG kEndOfData = 4;  // the line reader met the end of its connection
constexpr ULONG kOptionMailAsPassword = 24;

// DocType picks the page template through PageIndex and tells Proto_OpenURL whether to answer with
// a file or with HTML. It starts as DOC_DIRECTORY, ChangeDir settles directory or file, and
// EnterMessageMode or a failed start overrides that.
enum : char {
    DOC_MESSAGE = 1,
    DOC_DIRECTORY = 'D',
    DOC_FILE = 'F',
    DOC_ERROR = 'U',
};

// The three selectors are set as a group: Page, Listing and List for a directory, File, None and
// Retrieve for a file, Page, Message and Nothing for a refusal. Command overwrites the line
// handler with Reply, so StartList has to set Listing again once LIST is accepted.
enum class Reader : UBYTE { Page, File };
enum class LineHandler : UBYTE { Reply, Listing, Message, None };
enum class Start : UBYTE { List, Retrieve, Nothing };

struct DefaultLogin {
    CONST_STRPTR Host, User, Password;
};
// Rows {host, user, password}; the row with no host is the login for all others.
constexpr DefaultLogin kFtpDefaultLogins[] = {
    {nullptr, "anonymous", nullptr},
};

struct LineBuf {
    BOOL SkipToLineEnd;  // the rest of a listing line cut at kLineSize is dropped
    char *Data;
    ULONG Fill;
};

struct FtpInstance {
    // Must stay the first member: LibOpen and LibClose cast the library base straight to the
    // instance types.
    ProtoInstance Base;
    ProtoResponse Response;
    STRPTR UrlCopy;
    FtpUrl Url;
    CONST_STRPTR User;      // the login of this attempt
    CONST_STRPTR Password;
    STRPTR OwnerUser;       // copies of what the owner gave
    STRPTR OwnerPassword;
    char DocType;

    SocketCtx *Sock;
    sockaddr_in ControlAddr;  // the server: also the only peer data may come from
    TcpConn *Control;
    sockaddr_in DataAddr;
    TcpConn *Data;            // the data connection (passive, or accepted)
    TcpConn *Listening;       // active mode: waiting for the server
    BOOL Active;

    LineBuf ControlLines;     // replies of the control connection
    ULONG ReplyBytes;         // received on the control connection since the last command
    LineBuf DataLines;        // listing lines of the data connection
    BOOL ReadingData;         // the line reader works on the data connection

    FtpReplyState Reply;
    LONG Status;
    BOOL Finished, HeaderWritten, FooterWritten, HeldLine;
    UWORD MessageCode;        // code of the reply the message page shows

    Reader ReadHook;
    LineHandler LineHook;
    Start StartHook;

    QUAD ResumeOffset;
    QUAD Received;            // file bytes from the data connection
    BOOL DataEnded;           // the data ended and the final reply was taken
    BOOL ErrorFlag;           // every later Proto_Read fails at once

    PageBuf Page;
    UBYTE Early[kEarlySize];
    LONG EarlyLeft, EarlyAt;
    Object *Owner;
};

FtpInstance *Self(ProtoIFace *self) { return InstanceOf<FtpInstance>(self); }

// ---------------------------------------------------------------- status

void SetStatus(FtpInstance *in, LONG status)
{
    // Status keeps the detailed reason for the error page, while only the codes listed here also
    // change the error stored in Base. Others, such as -9 to -16, leave that error as it was, so a
    // socket or memory error set earlier survives them.
    in->Status = status;
    LONG code = -1;
    switch (status) {
    case 1:
        code = PROTOERR_OK;
        break;
    case -1:
    case -3:
    case -7:
    case -8:
        code = PROTOERR_STATUS;
        break;
    case -2:
    case -5:
    case -6:
        code = PROTOERR_CONNECT;
        break;
    default:
        break;
    }
    if (code >= 0)
        ProtoSetError(&in->Base, code);
}

CONST_STRPTR StatusText(LONG status)
{
    switch (status) {
    case 1:
        return "";
    case -1:
        return "Unknown or unsupported document type.";
    case -2:
        return "Unable to resolve hostname.";
    case -3:
        return "Error parsing URL address.";
    case -4:
        return "Error parsing document.";
    case -5:
        return "Error obtaining socket";
    case -6:
        return "Error connecting to socket";
    case -7:
        return "Network buffer overflow.";
    case -8:
        return "Error encountered while reading document.";
    default:
        return "The information server either is not accessible or is refusing to serve the document to you.";
    }
}

void SocketError(FtpInstance *in)
{
    // Socket errors below 0x400 keep their number, so 61 is reported as PROTOERR_SOCKET + 61;
    // larger ones share a single code.
    LONG err = in->Sock ? in->Sock->Errno : 0;
    ProtoSetError(&in->Base, err < 0x400 ? PROTOERR_SOCKET + err : PROTOERR_SOCKET_HIGH);
}

// ---------------------------------------------------------------- owner

void OwnerStatus(FtpInstance *in, IPTR code) { if (in->Owner) DoMethod(in->Owner, CVM_ProtoStatus, code); }
void OwnerStatus(FtpInstance *in, IPTR code, CONST_STRPTR text)
{
    if (in->Owner)
        DoMethod(in->Owner, CVM_ProtoStatus, code, text);
}

void ForgetOwnerLogin(FtpInstance *in)
{
    // The password copy is overwritten before it returns to the pool. in->User and in->Password
    // may point at these copies, so they must be set anew before another login command is built.
    if (in->OwnerPassword) {
        std::memset(in->OwnerPassword, 0, std::strlen(in->OwnerPassword));
        CV_FreeVecPooled(in->Base.Pool, in->OwnerPassword);
    }
    if (in->OwnerUser)
        CV_FreeVecPooled(in->Base.Pool, in->OwnerUser);
    in->OwnerUser = in->OwnerPassword = nullptr;
}

// Asks the owner; TRUE when it gave a login that can go into commands.
BOOL ObtainLogin(FtpInstance *in, IPTR kind, CONST_STRPTR user, CONST_STRPTR password)
{
    if (!in->Owner)
        return FALSE;
    // The owner is asked before the old copies are freed, because on a retry the user and password
    // passed here can be those very copies. Both 0 and -1 mean that no login was given.
    IPTR answer = DoMethod(in->Owner, CVM_ProtoObtainLogin, in->Url.Host, in->Url.Port, 0, kind, user, password);
    if (answer == 0 || answer == static_cast<IPTR>(-1))
        return FALSE;
    auto *login = reinterpret_cast<ProtoLogin *>(answer);
    ForgetOwnerLogin(in);
    // The texts are checked and copied before CVM_ProtoReleaseLogin, and the answer is not touched
    // after it. If a copy cannot be allocated, the login counts as not given.
    BOOL usable = login->User && Ftp_CommandSafe(login->User) && Ftp_CommandSafe(login->Password);
    if (usable) {
        in->OwnerUser = CV_StrDupPooled(in->Base.Pool, login->User);
        in->OwnerPassword = login->Password ? CV_StrDupPooled(in->Base.Pool, login->Password) : nullptr;
        usable = in->OwnerUser && (!login->Password || in->OwnerPassword);
    }
    DoMethod(in->Owner, CVM_ProtoReleaseLogin);
    if (!usable) {
        ForgetOwnerLogin(in);
        return FALSE;
    }
    in->User = in->OwnerUser;
    in->Password = in->OwnerPassword;
    return TRUE;
}

// ---------------------------------------------------------------- connections

void FreeConn(TcpConn **slot)
{
    // Clearing the slot lets the closing functions run repeatedly, or on connections that were
    // never made.
    if (*slot)
        TcpConn_Free(*slot);
    *slot = nullptr;
}

void CloseData(FtpInstance *in)
{
    FreeConn(&in->Data);
    FreeConn(&in->Listening);
}

BOOL SendAll(FtpInstance *in, CONST_STRPTR text)
{
    LONG length = static_cast<LONG>(std::strlen(text));
    while (length > 0) {
        // A send may take only part of the text. If 12 of 20 bytes go out, text moves on by 12 and
        // the loop sends the remaining 8; a result of zero or less ends the command as a socket
        // error.
        LONG n = TcpConn_Send(in->Control, text, length, 0);
        if (n <= 0) {
            SocketError(in);
            return FALSE;
        }
        text += n;
        length -= n;
    }
    return TRUE;
}

LONG ConnectAddr(FtpInstance *in, TcpConn **slot, const sockaddr_in *addr)
{
    // The slot is written only after a successful connect, so on failure the new connection is
    // freed here and the caller has nothing to clean up. Status -5 means no connection object, -6
    // that the server could not be reached.
    TcpConn *conn = TcpConn_New(in->Sock);
    if (!conn) {
        SetStatus(in, -5);
        return kFail;
    }
    if (TcpConn_Connect(conn, addr) < 0) {
        TcpConn_Free(conn);
        SetStatus(in, -6);
        return kFail;
    }
    *slot = conn;
    return 1;
}

// ---------------------------------------------------------------- pages

ULONG PageIndex(char type)
{
    switch (type) {
    case DOC_DIRECTORY:
        return FTP_PAGE_DIRECTORY;
    case DOC_FILE:
        return FTP_PAGE_FILE;
    case DOC_MESSAGE:
        return FTP_PAGE_MESSAGE;
    default:
        return FTP_PAGE_ERROR;
    }
}

BOOL EmitHeader(FtpInstance *in)
{
    // Set before the output is attempted, so a header that fails is not started a second time.
    in->HeaderWritten = TRUE;
    return Page_EmitTitle(&in->Page, "FTP", in->Url.Host) &&
           Page_EmitHeader(&in->Page, &kFtpPages[PageIndex(in->DocType)]);
}

BOOL EmitFooter(FtpInstance *in)
{
    in->FooterWritten = TRUE;
    return Page_EmitFooter(&in->Page, &kFtpPages[PageIndex(in->DocType)], kLibraryName, PROTO_LIBRARY_VERSION,
                           kRevision);
}

void EmitErrorPage(FtpInstance *in)
{
    // Drops anything already made for the page. DocType must be set before the call, since it
    // selects header and footer and the status sentence is added only for DOC_ERROR. With Finished
    // set, later reads just drain the buffer and never touch a connection.
    Page_Clear(&in->Page);
    EmitHeader(in);
    if (in->DocType == DOC_ERROR)
        Page_AppendText(&in->Page, StatusText(in->Status));
    EmitFooter(in);
    in->Finished = TRUE;
}

FtpLinkBase LinkBase(FtpInstance *in)
{
    // Links keep the user the URL named, so the host can answer the login
    // for them; the password stays out of the page.
    BOOL named = in->Url.User && in->Url.User[0];
    return FtpLinkBase{in->Url.User, nullptr, in->Url.Host ? in->Url.Host : "", in->Url.Port, in->Url.Path, named};
}

// ---------------------------------------------------------------- line reader

LONG ReadLines(FtpInstance *in);

// Reads the reply to what was sent; FALSE once no complete reply came.
LONG HandleLine(FtpInstance *in, STRPTR line)
{
    // Handles one terminated line according to LineHook. Any negative result makes ReadLines fail.
    // Listing and message lines write the page header just before the first line, so no header
    // exists until there is something to show, and a completed message also writes the footer and
    // finishes the page.
    switch (in->LineHook) {
    case LineHandler::Reply:
        return Ftp_ParseReplyLine(&in->Reply, line);
    case LineHandler::Listing: {
        if (!in->HeaderWritten && !EmitHeader(in))
            return -1;
        FtpLinkBase base = LinkBase(in);
        return Ftp_ListLineToHTML(&in->Page, &base, line) ? FTP_LINE_MORE : -1;
    }
    case LineHandler::Message: {
        if (!in->HeaderWritten && !EmitHeader(in))
            return -1;
        LONG r = Ftp_MessageLineToHTML(&in->Page, line, in->MessageCode);
        if (r == FTP_LINE_COMPLETE) {
            in->Finished = TRUE;
            if (!EmitFooter(in))
                return -1;
        }
        return r;
    }
    default:
        return -1;
    }
}

// After the data of a transfer: the server's final word on it. A transfer is
// whole only when that reply is 2xx and no announced byte is missing.
BOOL TakeFinalReply(FtpInstance *in)
{
    // ReadingData is cleared so that ReadLines works on the control connection. That also keeps it
    // from calling back into this function if the control connection ends here. Both values are
    // restored afterwards because ReadLines, when it is the caller, still uses ReadingData to
    // decide that the page is finished.
    BOOL wasData = in->ReadingData;
    LineHandler hook = in->LineHook;
    CloseData(in);
    in->ReadingData = FALSE;
    in->LineHook = LineHandler::Reply;
    in->Reply.TakeSize = FALSE;
    Ftp_ExpectReply(&in->Reply, 226, 250, FALSE);
    LONG r;
    do
        r = ReadLines(in);
    while (r == FTP_LINE_MORE);
    in->ReadingData = wasData;
    in->LineHook = hook;
    // The code is tested as well as the result: 226 / 100 is 2, while a 426 gives 4 and marks the
    // transfer as broken.
    BOOL whole = r == FTP_LINE_COMPLETE && in->Reply.Code / 100 == 2;
    if (whole && in->DocType == DOC_FILE && in->Reply.Size >= 0) {
        // With 1000 bytes announced and a resume offset of 400, 600 bytes are expected, and
        // receiving 599 makes the transfer incomplete. An offset beyond the announced size expects
        // 0. Without an announced size only the reply decides.
        QUAD expected = in->Reply.Size;
        if (in->ResumeOffset > 0)
            expected = expected >= in->ResumeOffset ? expected - in->ResumeOffset : 0;
        if (in->Received < expected)
            whole = FALSE;
    }
    in->DataEnded = TRUE;
    if (!whole) {
        in->Response.Broken = 1;
        SetStatus(in, -8);
    }
    return whole;
}

LONG ReadLines(FtpInstance *in)
{
    LineBuf *buf = in->ReadingData ? &in->DataLines : &in->ControlLines;
    TcpConn *conn = in->ReadingData ? in->Data : in->Control;
    // A line already in the buffer (a held one, or one that came with an
    // earlier receive) is handled without waiting for more.
    if (!std::memchr(buf->Data, '\n', buf->Fill)) {
        LONG n = conn ? TcpConn_Recv(conn, buf->Data + buf->Fill, static_cast<LONG>(kLineSize - buf->Fill), 0) : 0;
        in->HeldLine = FALSE;
        if (n == 0) {
            // The unterminated rest is a line too.
            LONG r = FTP_LINE_MORE;
            if (buf->Fill) {
                ULONG rest = buf->Fill;
                buf->Data[rest] = '\0';
                buf->Fill = 0;
                r = HandleLine(in, buf->Data);
                if (r < 0)
                    return kFail;
                if (r == FTP_LINE_HOLD) {
                    // Kept for the message page, which meets the end again.
                    buf->Fill = rest;
                    in->HeldLine = TRUE;
                }
                if (r != FTP_LINE_MORE)
                    return r;
            }
            if (in->ReadingData && !TakeFinalReply(in))
                return kFail;
            SetStatus(in, -16);
            // Only the end of the document's own connection ends the page.
            if (in->ReadingData || in->LineHook == LineHandler::Message) {
                // An empty listing is a page too.
                if (in->ReadingData && !in->HeaderWritten && !EmitHeader(in))
                    return kFail;
                if (in->HeaderWritten && !in->FooterWritten && !EmitFooter(in))
                    return kFail;
                in->Finished = TRUE;
            }
            return kEndOfData;
        }
        if (n < 0) {
            SetStatus(in, -8);
            if (in->Sock && in->Sock->Errno == BSD_EINTR)
                ProtoSetError(&in->Base, PROTOERR_BREAK);
            return kFail;
        }
        buf->Fill += static_cast<ULONG>(n);
        if (buf->SkipToLineEnd) {
            auto *end = static_cast<char *>(std::memchr(buf->Data, '\n', buf->Fill));
            ULONG skip = end ? static_cast<ULONG>(end + 1 - buf->Data) : buf->Fill;
            std::memmove(buf->Data, buf->Data + skip, buf->Fill - skip);
            buf->Fill -= skip;
            buf->SkipToLineEnd = !end;
        }
        // A reply that never ends (endless "220-" lines) is no reply.
        if (!in->ReadingData && (in->ReplyBytes += static_cast<ULONG>(n)) > kMaxReplyBytes) {
            SetStatus(in, -7);
            return kFail;
        }
    }
    in->HeldLine = FALSE;

    LONG result = FTP_LINE_MORE;
    ULONG at = 0;
    while (result == FTP_LINE_MORE) {
        auto *end = static_cast<char *>(std::memchr(buf->Data + at, '\n', buf->Fill - at));
        if (!end)
            break;
        *end = '\0';
        // A held line is put back as it came (the reply parser holds it
        // before changing anything in it).
        result = HandleLine(in, buf->Data + at);
        if (result < 0)
            return kFail;
        if (result == FTP_LINE_HOLD) {
            *end = '\n';
            in->HeldLine = TRUE;
            break;
        }
        at = static_cast<ULONG>(end + 1 - buf->Data);
    }
    std::memmove(buf->Data, buf->Data + at, buf->Fill - at);
    buf->Fill -= at;
    if (buf->Fill >= kLineSize && in->ReadingData && result == FTP_LINE_MORE) {
        // One over-long listing line does not cost the listing: it is cut
        // at the limit and the rest of it is dropped.
        buf->Data[kLineSize - 1] = '\0';
        buf->Fill = 0;
        buf->SkipToLineEnd = TRUE;
        result = HandleLine(in, buf->Data);
        if (result < 0)
            return kFail;
        return result == FTP_LINE_HOLD ? FTP_LINE_MORE : result;
    }
    if (buf->Fill >= kLineSize) {
        SetStatus(in, -7);
        return kFail;
    }
    return result;
}

// ---------------------------------------------------------------- commands

void EnterMessageMode(FtpInstance *in)
{
    // Turns the refusal into the document. The held line is still in the control buffer, so the
    // next ReadLines, called from ReadPage, hands it to the message handler. The code is saved
    // because that handler needs it for each line of the reply.
    in->DocType = DOC_MESSAGE;
    in->ReadHook = Reader::Page;
    in->StartHook = Start::Nothing;
    in->LineHook = LineHandler::Message;
    in->ReadingData = FALSE;
    in->MessageCode = in->Reply.Code;
}

// Sends the text (an empty one only reads) and reads the reply. 1 when the
// reply matched; kFail otherwise, in message mode when the reply is to be
// shown.
LONG Command(FtpInstance *in, CONST_STRPTR text, UWORD expected, UWORD alternative, BOOL showMessage)
{
    if (*text && !SendAll(in, text)) {
        SetStatus(in, -8);
        return kFail;
    }
    Ftp_ExpectReply(&in->Reply, expected, alternative, showMessage);
    in->ReplyBytes = 0;
    in->Reply.Status = 1;
    in->LineHook = LineHandler::Reply;
    in->ReadingData = FALSE;
    LONG r;
    do
        r = ReadLines(in);
    while (r == FTP_LINE_MORE);
    if (in->Reply.Status == -15) {
        SetStatus(in, -15);
        if (r == FTP_LINE_HOLD)
            EnterMessageMode(in);
        return kFail;
    }
    // A control connection that ended or failed gave no reply at all.
    if (r != FTP_LINE_COMPLETE)
        return kFail;
    return 1;
}

// A command line with one text argument, in a pooled buffer.
LONG CommandWith(FtpInstance *in, CONST_STRPTR format, CONST_STRPTR argument, UWORD expected, UWORD alternative,
                 BOOL showMessage)
{
    // The 16 spare bytes cover the terminator: "USER %s" with its line end is 9 characters, so the
    // argument "anna" gives 29 bytes for a line of 11. The buffer is cleared before it is freed
    // because PASS lines go through here as well.
    ULONG size = static_cast<ULONG>(std::strlen(argument) + std::strlen(format) + 16);
    auto *text = static_cast<STRPTR>(CV_AllocVecPooled(in->Base.Pool, size));
    if (!text) {
        ProtoSetError(&in->Base, PROTOERR_NOMEM);
        return kFail;
    }
    CV_SNPrintf(text, size, format, argument);
    LONG r = Command(in, text, expected, alternative, showMessage);
    std::memset(text, 0, size);
    CV_FreeVecPooled(in->Base.Pool, text);
    return r;
}

LONG Passive(FtpInstance *in)
{
    if (Command(in, "PASV\r\n", 227, 0, FALSE) != 1) {
        SetStatus(in, -12);
        return kFail;
    }
    UBYTE address[4];
    UWORD port;
    if (!Ftp_ParsePasvReply(in->Reply.FirstLine, address, &port)) {
        SetStatus(in, 0);
        SetStatus(in, -12);
        return kFail;
    }
    // Data is fetched only from the server the control connection talks to,
    // whatever address the reply names.
    in->DataAddr = in->ControlAddr;
    in->DataAddr.sin_len = 16;
    in->DataAddr.sin_family = AF_INET;
    // The port is stored byte by byte in network order whatever the machine's own order is: 50000
    // is 0xC350 and becomes 195, 80.
    auto *portBytes = reinterpret_cast<UBYTE *>(&in->DataAddr.sin_port);
    portBytes[0] = static_cast<UBYTE>(port >> 8);
    portBytes[1] = static_cast<UBYTE>(port);
    in->Active = FALSE;
    if (ConnectAddr(in, &in->Data, &in->DataAddr) != 1)
        return kFail;
    return 1;
}

LONG SetupActive(FtpInstance *in, char *portText, ULONG size)
{
    TcpConn *conn = TcpConn_New(in->Sock);
    if (!conn)
        return kFail;
    sockaddr_in local{};
    LONG length = sizeof local;
    if (TcpConn_GetSockName(in->Control, &local, &length) < 0) {
        TcpConn_Free(conn);
        return kFail;
    }
    local.sin_port = 0;
    if (TcpConn_Bind(conn, &local, sizeof local) < 0) {
        TcpConn_Free(conn);
        return kFail;
    }
    length = sizeof local;
    if (TcpConn_GetSockName(conn, &local, &length) < 0 || TcpConn_Listen(conn, 1) < 0) {
        TcpConn_Free(conn);
        return kFail;
    }
    in->Listening = conn;
    const auto *a = reinterpret_cast<const UBYTE *>(&local.sin_addr.s_addr);
    const auto *p = reinterpret_cast<const UBYTE *>(&local.sin_port);
    CV_SNPrintf(portText, size, "PORT %ld,%ld,%ld,%ld,%ld,%ld\r\n", LONG(a[0]), LONG(a[1]), LONG(a[2]), LONG(a[3]),
                LONG(p[0]), LONG(p[1]));
    return 1;
}

LONG Active(FtpInstance *in)
{
    char portText[64];
    if (SetupActive(in, portText, sizeof portText) != 1) {
        SetStatus(in, -5);
        SetStatus(in, -12);
        return kFail;
    }
    // The socket already listens when PORT goes out, so the server may connect at any time after
    // it. Active is set only once the server agrees; it tells StartList and StartRetrieve to
    // accept a connection after their transfer command.
    if (Command(in, portText, 200, 0, FALSE) != 1) {
        FreeConn(&in->Listening);
        SetStatus(in, -12);
        return kFail;
    }
    in->Active = TRUE;
    return 1;
}

// Active mode: the data connection is the first one from the server itself;
// any other peer is turned away.
LONG AcceptData(FtpInstance *in)
{
    for (;;) {
        sockaddr_in peer{};
        LONG length = sizeof peer;
        // Called after the transfer command was accepted. Only the address is compared, not the
        // port. A stranger's connection is freed and the wait goes on; once the right peer has
        // arrived, the listener is closed too.
        TcpConn *conn = TcpConn_Accept(in->Listening, &peer, &length);
        if (!conn) {
            SetStatus(in, -14);
            SocketError(in);
            return kFail;
        }
        if (peer.sin_addr.s_addr == in->ControlAddr.sin_addr.s_addr) {
            FreeConn(&in->Listening);
            in->Data = conn;
            return 1;
        }
        TcpConn_Free(conn);
    }
}

LONG OpenDataConnection(FtpInstance *in)
{
    // Passive mode is tried first, and whatever it left open is closed before falling back to
    // PORT. The status has to return to 1 because Proto_OpenURL treats any other value after the
    // start as a failure, unless a line is held.
    if (Passive(in) == 1)
        return 1;
    CloseData(in);
    if (Active(in) != 1)
        return kFail;
    SetStatus(in, 1);  // the refused PASV is no failure of the document
    return 1;
}

LONG StartList(FtpInstance *in)
{
    if (OpenDataConnection(in) != 1)
        return kFail;
    // LIST needs no argument, since the CWD in ChangeDir already moved the session into the
    // directory. A refusal with a held line returns 1 despite its status, because the server's
    // text then becomes the page.
    if (Command(in, "LIST\r\n", 150, 125, TRUE) != 1) {
        SetStatus(in, -13);
        return in->HeldLine ? 1 : kFail;
    }
    if (in->Active && AcceptData(in) != 1)
        return kFail;
    in->ReadingData = TRUE;
    in->LineHook = LineHandler::Listing;
    return 1;
}

LONG StartRetrieve(FtpInstance *in)
{
    if (OpenDataConnection(in) != 1)
        return kFail;
    // Binary mode comes first so that the bytes arrive unchanged and can be counted against the
    // announced size. REST must directly precede RETR, as it applies to the transfer command that
    // follows it.
    if (Command(in, "TYPE I\r\n", 200, 0, FALSE) != 1)
        return kFail;
    if (in->ResumeOffset > 0) {
        char rest[48];
        CV_SNPrintf(rest, sizeof rest, "REST %lld\r\n", in->ResumeOffset);
        if (Command(in, rest, 350, 200, FALSE) != 1)
            return kFail;
    }
    // Size is reset and taken only from the reply to RETR, so numbers in other replies are not
    // mistaken for a length. It stays -1 when the server announces none, and ContentLength then
    // keeps its unknown value.
    in->Reply.Size = -1;
    in->Reply.TakeSize = TRUE;
    LONG r = CommandWith(in, "RETR %s\r\n", in->Url.Path, 150, 125, TRUE);
    in->Reply.TakeSize = FALSE;
    if (r != 1) {
        SetStatus(in, -14);
        return in->HeldLine ? 1 : kFail;
    }
    if (in->Reply.Size >= 0) {
        QUAD length = in->Reply.Size;
        // The announced size is the file's; a resumed fetch delivers the rest.
        if (in->ResumeOffset > 0)
            length = length >= in->ResumeOffset ? length - in->ResumeOffset : 0;
        in->Response.ContentLength = length;
    }
    if (in->Active && AcceptData(in) != 1)
        return kFail;
    in->ReadingData = TRUE;
    return 1;
}

LONG ChangeDir(FtpInstance *in)
{
    if (in->Url.Path[0] == '\0') {
        in->DocType = DOC_DIRECTORY;
    } else {
        // CWD doubles as the test for the kind of path: 250 means a directory, and an error reply,
        // accepted here as the alternative, means the path is to be fetched as a file. An empty
        // path skips the test and lists the directory the login starts in.
        if (CommandWith(in, "CWD %s\r\n", in->Url.Path, 250, FTP_ANY_ERROR, FALSE) != 1)
            return kFail;
        in->DocType = in->Reply.AltMatched ? DOC_FILE : DOC_DIRECTORY;
    }
    if (in->DocType == DOC_DIRECTORY) {
        in->ReadHook = Reader::Page;
        in->LineHook = LineHandler::Listing;
        in->StartHook = Start::List;
    } else {
        in->ReadHook = Reader::File;
        in->LineHook = LineHandler::None;
        in->StartHook = Start::Retrieve;
    }
    return 1;
}

LONG ResolveHost(FtpInstance *in)
{
    // The URL's port was checked when it was taken apart; an empty one is
    // the default.
    LONG port = in->Url.Port[0] ? Authority_Port(in->Url.Port) : 21;
    SockAddr_Init(in->Sock, &in->ControlAddr, static_cast<UWORD>(port > 0 ? port : 21));
    std::memset(in->ControlAddr.sin_zero, 0, sizeof in->ControlAddr.sin_zero);
    OwnerStatus(in, PROTOSTATUS_RESOLVING, in->Url.Host);
    hostent *h = in->Url.Host[0] ? SocketCtx_GetHostByName(in->Sock, in->Url.Host) : nullptr;
    if (!h || !h->h_addr_list || !h->h_addr_list[0]) {
        SetStatus(in, -2);
        return kFail;
    }
    LONG n = h->h_length < 4 ? h->h_length : 4;
    std::memcpy(&in->ControlAddr.sin_addr, h->h_addr_list[0], static_cast<size_t>(n));
    return 1;
}

CONST_STRPTR DefaultLoginFor(FtpInstance *in, CONST_STRPTR *password)
{
    const DefaultLogin *row = kFtpDefaultLogins;
    // Stops at the first matching host or at the row without one, which must therefore stay last.
    // Setting bit 0x20 makes letters compare without case: 'A' is 0x41 and becomes 0x61, 'a'.
    for (; row->Host; ++row) {
        CONST_STRPTR a = row->Host, b = in->Url.Host;
        while (*a && *b && (*a | 0x20) == (*b | 0x20))
            ++a, ++b;
        if (!*a && !*b)
            break;
    }
    *password = row->Password;
    return row->User;
}

LONG SendPassword(FtpInstance *in)
{
    if (in->Password)
        return CommandWith(in, "PASS %s\r\n", in->Password, 230, 0, TRUE);
    char anonymous[256];
    anonymous[0] = '\0';
    IHost *host = in->Base.IHost_;
    if (host->Host_GetOption(host, kOptionMailAsPassword)) {
        CVPrefs *prefs = host->Host_LockPrefs(host);
        // An address that would end the command line is not sent.
        if (prefs && prefs->EMailAddress && Ftp_CommandSafe(prefs->EMailAddress))
            CV_SNPrintf(anonymous, sizeof anonymous, "%s", prefs->EMailAddress);
        host->Host_UnlockPrefs(host);
    }
    if (!anonymous[0]) {
        char name[64];
        if (Net_GetHostName(in->Sock, name, sizeof name) < 0)
            return kNoLocalName;
        name[sizeof name - 1] = '\0';
        if (!Ftp_CommandSafe(name))
            name[0] = '\0';
        CV_SNPrintf(anonymous, sizeof anonymous, "Fetcher@%s", name);
    }
    return CommandWith(in, "PASS %s\r\n", anonymous, 230, 0, TRUE);
}

LONG Login(FtpInstance *in)
{
    in->ReadingData = FALSE;
    if (ResolveHost(in) != 1)
        return kFail;
    const auto *a = reinterpret_cast<const UBYTE *>(&in->ControlAddr.sin_addr.s_addr);
    if (in->Owner)
        DoMethod(in->Owner, CVM_ProtoStatus, PROTOSTATUS_CONNECTING, "FTP", in->Url.Host, IPTR(a[0]), IPTR(a[1]),
                 IPTR(a[2]), IPTR(a[3]));
    if (ConnectAddr(in, &in->Control, &in->ControlAddr) != 1)
        return kFail;
    if (!in->User && !ObtainLogin(in, 0xC2, nullptr, nullptr))
        in->User = DefaultLoginFor(in, &in->Password);
    OwnerStatus(in, PROTOSTATUS_SENDING, "FTP");

    if (Command(in, "", 220, 0, TRUE) != 1) {
        SetStatus(in, -11);
        return 1;
    }
    if (CommandWith(in, "USER %s\r\n", in->User, 331, 230, TRUE) != 1) {
        SetStatus(in, -9);
        return 1;
    }
    LONG sent = in->Reply.AltMatched ? 1 : SendPassword(in);
    // A failure of our own is no refusal: no other login would mend it.
    if (sent == kNoLocalName)
        return kFail;
    if (sent != 1) {
        SetStatus(in, -10);
        return 1;
    }
    if (ChangeDir(in) != 1)
        return kFail;
    OwnerStatus(in, PROTOSTATUS_REPLY);
    return 1;
}

// ---------------------------------------------------------------- readers

LONG ReadPage(FtpInstance *in, UBYTE *buffer, LONG length)
{
    if (length <= 0)
        return 0;
    UBYTE *at = buffer;
    // Text left from earlier lines goes out first. When that does not fill the buffer, lines are
    // read until at least one byte can be delivered, so short counts are normal and 0 means the
    // page has ended.
    LONG delivered = Page_Drain(&in->Page, &at, length);
    if (delivered == length || in->Finished)
        return delivered;
    for (;;) {
        LONG r = ReadLines(in);
        if (r == kFail || in->Page.Failed) {
            if (in->Page.Failed)
                ProtoSetError(&in->Base, PROTOERR_NOMEM);
            in->Response.Broken = 1;
            in->ErrorFlag = TRUE;
            // What was made before the failure still goes out first.
            LONG more = Page_Drain(&in->Page, &at, length - delivered);
            delivered += more;
            return delivered > 0 ? delivered : -1;
        }
        delivered += Page_Drain(&in->Page, &at, length - delivered);
        if (delivered > 0)
            return delivered;
        if (in->Finished)
            return 0;
    }
}

LONG ReadFile(FtpInstance *in, UBYTE *buffer, LONG length)
{
    // File bytes go straight from the data connection into the caller's buffer, without the line
    // buffers. DataEnded is checked first because TakeFinalReply has closed the connection by
    // then, and the missing connection would otherwise look like an error.
    if (in->DataEnded)
        return 0;
    if (!in->Data) {
        in->ErrorFlag = TRUE;
        return -1;
    }
    LONG n = TcpConn_Recv(in->Data, buffer, length, 0);
    if (n > 0) {
        in->Received += n;
        return n;
    }
    if (n < 0) {
        LONG err = in->Sock->Errno;
        ProtoSetError(&in->Base, err == BSD_EINTR ? PROTOERR_BREAK
                                 : err < 0x400   ? PROTOERR_SOCKET + err
                                                 : PROTOERR_SOCKET_HIGH);
        in->Response.Broken = 1;
        in->ErrorFlag = TRUE;
        return -1;
    }
    // A closed data connection alone does not prove that the file is complete. The end is reported
    // as 0 only when the final reply and the byte count agree; otherwise the read fails.
    if (!TakeFinalReply(in)) {
        in->ErrorFlag = TRUE;
        return -1;
    }
    return 0;
}

LONG RunReader(FtpInstance *in, UBYTE *buffer, LONG length)
{
    return in->ReadHook == Reader::File ? ReadFile(in, buffer, length) : ReadPage(in, buffer, length);
}

void CloseAll(FtpInstance *in)
{
    CloseData(in);
    FreeConn(&in->Control);
}

void FreeFetch(FtpInstance *in)
{
    // The connections were created from Sock and are freed before it is closed. Clearing Sock at
    // the end marks the instance as having no fetch, which is what Proto_OpenURL, Proto_CloseURL
    // and LibClose test before calling this.
    CloseAll(in);
    APTR pool = in->Base.Pool;
    Page_Free(&in->Page);
    if (in->ControlLines.Data)
        CV_FreeVecPooled(pool, in->ControlLines.Data);
    if (in->DataLines.Data)
        CV_FreeVecPooled(pool, in->DataLines.Data);
    in->ControlLines = in->DataLines = LineBuf{};
    ForgetOwnerLogin(in);
    if (in->UrlCopy) {
        std::memset(in->UrlCopy, 0, std::strlen(in->UrlCopy));
        CV_FreeVecPooled(pool, in->UrlCopy);
    }
    in->UrlCopy = nullptr;
    SocketCtx_Close(in->Sock);
    in->Sock = nullptr;
}

// ---------------------------------------------------------------- vectors

ProtoResponse *Proto_OpenURL(ProtoIFace *self, CONST_STRPTR url, CONST_STRPTR, CONST_STRPTR, CONST_STRPTR,
                             Object *owner, Object *)
{
    FtpInstance *in = Self(self);
    APTR pool = in->Base.Pool;
    if (in->Sock)
        FreeFetch(in);
    ProtoResponse *r = &in->Response;
    *r = ProtoResponse{};
    r->Cacheable = 0;
    r->New = 1;
    r->ContentLength = -1;
    r->EarlyBytes = in->Early;
    r->MaxAge = -1;
    r->Owner = owner;
    in->Owner = owner;
    in->EarlyLeft = in->EarlyAt = 0;

    in->Sock = SocketCtx_Open(&in->Base.HostBase->SocketField);
    if (!in->Sock) {
        ProtoSetError(&in->Base, PROTOERR_NOSOCKETLIB);
        return nullptr;
    }
    ULONG urlLength = url ? static_cast<ULONG>(std::strlen(url)) : 0;
    BOOL pageOk = Page_Init(&in->Page, pool, kPageSize);
    in->ControlLines.Data = static_cast<char *>(CV_AllocVecPooled(pool, kLineSize + 1));
    in->DataLines.Data = static_cast<char *>(CV_AllocVecPooled(pool, kLineSize + 1));
    in->UrlCopy = static_cast<STRPTR>(CV_AllocVecPooled(pool, urlLength + 1));
    if (!pageOk || !in->ControlLines.Data || !in->DataLines.Data || !in->UrlCopy) {
        ProtoSetError(&in->Base, PROTOERR_NOMEM);
        FreeFetch(in);
        return nullptr;
    }
    std::memcpy(in->UrlCopy, url ? url : "", urlLength + 1);
    in->ControlLines.Fill = in->DataLines.Fill = 0;
    in->ControlLines.SkipToLineEnd = in->DataLines.SkipToLineEnd = FALSE;

    SetStatus(in, 1);
    in->HeaderWritten = in->FooterWritten = in->HeldLine = FALSE;
    in->Reply = FtpReplyState{};
    in->Reply.Size = -1;
    in->Control = in->Data = in->Listening = nullptr;
    in->Finished = TRUE;
    in->DataEnded = in->ErrorFlag = in->Active = FALSE;
    in->Received = 0;
    in->User = in->Password = nullptr;
    in->DocType = DOC_DIRECTORY;
    in->ReadHook = Reader::Page;
    in->LineHook = LineHandler::Listing;
    in->StartHook = Start::Nothing;

    if (Ftp_ParseURL(in->UrlCopy, &in->Url) != 1) {
        in->Url.Host = in->Url.Host ? in->Url.Host : const_cast<STRPTR>("");
        SetStatus(in, -3);
    } else {
        in->User = in->Url.User;
        in->Password = in->Url.Password;
        int refusals = 0;
        for (;;) {
            if (Login(in) != 1) {
                in->Finished = TRUE;
                break;
            }
            in->Finished = FALSE;
            if (in->Status != -9 && in->Status != -10)
                break;
            // The attempt's texts are passed the first time only.
            BOOL given = refusals++ == 0 ? ObtainLogin(in, 0x42, in->User, in->Password)
                                         : ObtainLogin(in, 0x52, nullptr, nullptr);
            if (!given)
                break;
            SetStatus(in, 1);
            FreeConn(&in->Control);
            in->ControlLines.Fill = 0;
            in->HeldLine = FALSE;
            in->DocType = DOC_DIRECTORY;
            in->LineHook = LineHandler::Reply;
        }
    }

    if (!in->HeldLine) {
        BOOL started = !in->Finished && in->Status == 1;
        if (started) {
            LONG s = in->StartHook == Start::List       ? StartList(in)
                     : in->StartHook == Start::Retrieve ? StartRetrieve(in)
                                                        : 1;
            started = s == 1 && (in->HeldLine || in->Status == 1);
        }
        if (!started && !in->HeldLine) {
            in->DocType = DOC_ERROR;
            in->ReadHook = Reader::Page;
            CloseAll(in);
            EmitErrorPage(in);
        }
    }

    CONST_STRPTR type = nullptr;
    if (in->Url.Path && in->Url.Path[0])
        type = Ftp_MimeForPath(in->Url.Path);
    if (!type)
        type = in->DocType == DOC_FILE ? "application/octet-stream" : "text/html";
    if (in->DocType != DOC_FILE) {
        r->ContentLength = -1;
        r->ContentType = const_cast<STRPTR>("text/html");
        return r;
    }
    r->ContentType = const_cast<STRPTR>(type);
    LONG n = RunReader(in, in->Early, kEarlySize);
    if (n < 0)
        n = 0;
    r->EarlyCount = n;
    in->EarlyLeft = n;
    return r;
}


LONG Proto_Read(ProtoIFace *self, APTR buffer, LONG length)
{
    FtpInstance *in = Self(self);
    // SetSignal with two zeros only looks at the signals, so the break stays pending for the
    // caller. The connections are closed at once, while buffers and socket context wait for
    // Proto_CloseURL.
    if (SetSignal(0, 0) & SIGBREAKF_CTRL_C) {
        CloseAll(in);
        ProtoSetError(&in->Base, PROTOERR_BREAK);
        in->Response.Broken = 1;
        in->ErrorFlag = TRUE;
        return -1;
    }
    if (!in->Sock)
        return -1;
    auto *out = static_cast<UBYTE *>(buffer);
    LONG given = 0;
    // With 16 early bytes, a read of 10 returns 10 and leaves 6. A following read of 100 copies
    // those 6 and asks the reader for up to 94 more behind them.
    if (in->EarlyLeft > 0 && length > 0) {
        given = in->EarlyLeft < length ? in->EarlyLeft : length;
        std::memcpy(out, in->Early + in->EarlyAt, static_cast<size_t>(given));
        in->EarlyAt += given;
        in->EarlyLeft -= given;
        if (given == length)
            return given;
    }
    // Bytes already copied are returned before an error is. The caller sees the failure on its
    // next read, because ErrorFlag remains set.
    if (in->ErrorFlag)
        return given > 0 ? given : -1;
    LONG r = RunReader(in, out + given, length - given);
    if (r < 0)
        return given > 0 ? given : r;
    return given + r;
}

void Proto_CloseURL(ProtoIFace *self)
{
    FtpInstance *in = Self(self);
    if (in->Sock)
        FreeFetch(in);
}

LONG Proto_SetProxy(ProtoIFace *, CONST_STRPTR) { return 0; }

LONG Proto_SetResumeOffset(ProtoIFace *self, QUAD offset)
{
    // The offset has to be set before Proto_OpenURL, which sends REST while opening and leaves
    // this field alone. Zero and negative values are refused with 0 and change nothing.
    if (offset <= 0)
        return 0;
    Self(self)->ResumeOffset = offset;
    return 1;
}

LONG Proto_HasFeature(ProtoIFace *, ULONG) { return 0; }

BOOL LibOpen(Library *base) { return ProtoLib_Setup(reinterpret_cast<ProtoInstance *>(base), kPoolName); }

void LibClose(Library *base)
{
    auto *in = reinterpret_cast<FtpInstance *>(base);
    // An opener may close the library without closing its URL. The fetch is released before the
    // teardown because its buffers go back to the pool in Base.
    if (in->Sock)
        FreeFetch(in);
    ProtoLib_Teardown(&in->Base);
}

constexpr ProtoIFace kInterface =
    ProtoInterface(Proto_OpenURL, Proto_Read, Proto_CloseURL, Proto_SetProxy, Proto_SetResumeOffset, Proto_HasFeature);

}  // namespace

CV_EXPORT const Resident cv_resident = ProtoResident<FtpInstance>(kLibraryName, &kInterface, LibOpen, LibClose);
