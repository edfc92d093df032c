// The built-in SMTP sender (see smtp.h).
#include "protocols/mailto/smtp.h"

#include "protocols/mailto/mailtext.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

// Carries one mail through an SMTP conversation. Mailto_SendMail sets up a pool and two buffers,
// lets Smtp_Session connect, greet, build the message and send the envelope, then cleans up
// according to the state reached. Commands and replies alternate strictly: each command's reply is
// read before the next command goes out, except after QUIT. Steps return NULL for success or a
// failure text, which is either a constant from here or the server's own reply in the shared reply
// buffer.
constexpr CONST_STRPTR kUnknownHost = "Unknown host";
constexpr CONST_STRPTR kNoSocket = "Couldn't create socket";
constexpr CONST_STRPTR kRefused = "Connection refused";
constexpr CONST_STRPTR kTimedOut = "Receive timed out";
constexpr CONST_STRPTR kReceiveFailed = "Can't receive data from host";
constexpr CONST_STRPTR kStrange = "Strange response from server";
constexpr CONST_STRPTR kSendFailed = "Can't send data to host";
constexpr CONST_STRPTR kNoDomain = "Domain name not found";
constexpr CONST_STRPTR kNoMemory = "Out of memory";

// What a reply may fill, and what one receive adds at most.
constexpr LONG kReplyReserve = 516;
// Smaller than kReplyReserve, which Smtp_ReadReply keeps free at the end of its buffer.
constexpr LONG kReceiveSize = 512;

CONST_STRPTR SendAll(TcpConn *conn, const char *data, LONG length)
{
    // One send may take only part of the data, so the loop moves on by what was accepted. A result
    // of 0 counts as failure, as the loop could otherwise spin forever.
    while (length > 0) {
        LONG sent = TcpConn_Send(conn, data, length, 0);
        if (sent <= 0)
            return kSendFailed;
        data += sent;
        length -= sent;
    }
    return nullptr;
}

template <typename... Args>
CONST_STRPTR Command(TcpConn *conn, STRPTR buffer, CONST_STRPTR format, Args... values)
{
    ULONG n = CV_SNPrintf(buffer, kSmtpBufferSize, format, values...);
    // A result equal to the size already means a cut text, since the NUL needs a byte too. Nothing
    // is sent then, so the server never sees half a command.
    if (n >= kSmtpBufferSize)
        return kNoMemory;  // an address that long cannot go into one command
    return SendAll(conn, buffer, static_cast<LONG>(n));
}

// Replaces CR and LF by blanks, on a pooled copy; NULL stays NULL.
STRPTR OneLine(APTR pool, CONST_STRPTR text, bool *failed)
{
    if (!text)
        return nullptr;
    STRPTR copy = CV_StrDupPooled(pool, text);
    if (!copy) {
        *failed = true;
        return nullptr;
    }
    // These texts end up in command and header lines, where a line break would start a new line of
    // its own. Each character is replaced singly, so CR LF becomes two blanks and the length stays
    // the same.
    for (STRPTR p = copy; *p; ++p)
        if (*p == '\r' || *p == '\n')
            *p = ' ';
    return copy;
}

}  // namespace

// Reads until the last line of a reply is complete and leaves the whole text in buffer, so callers
// can judge it by its first digit. NULL means that a reply arrived, not that the server agreed.
// Each call starts again at the front of the buffer and overwrites the previous reply.
CONST_STRPTR Smtp_ReadReply(TcpConn *conn, STRPTR buffer, LONG size, LONG flags, LONG timeoutSeconds)
{
    // Received data stops at limit, which leaves room for the closing NUL. A size of 516 or less
    // leaves no room at all and fails at the first receive.
    LONG limit = size - kReplyReserve;
    LONG have = 0;
    buffer[0] = 0;
    auto receive = [&]() -> CONST_STRPTR {
        if (have >= limit)
            return kStrange;  // no reply this long is of any use
        LONG room = limit - have;
        if (room > kReceiveSize)
            room = kReceiveSize;
        // The timeout applies to each wait, so a reply that trickles in may take longer in total.
        if (TcpConn_WaitReadable(conn, timeoutSeconds, 0) != 0)
            return kTimedOut;
        LONG got = TcpConn_Recv(conn, buffer + have, room, flags);
        if (got < 0)
            return kReceiveFailed;
        // Zero bytes means the server closed the connection in the middle of a reply.
        if (got == 0)
            return kStrange;
        have += got;
        buffer[have] = 0;
        return nullptr;
    };
    LONG line = 0;
    for (;;) {
        // The end of the line that begins at `line`.
        LONG end = -1;
        for (;;) {
            // The search restarts at the line's beginning after each receive, so a CR at the end
            // of one piece and its LF at the start of the next are still found together.
            for (LONG i = line; i + 1 < have; ++i)
                if (buffer[i] == '\r' && buffer[i + 1] == '\n') {
                    end = i;
                    break;
                }
            if (end >= 0 && end - line >= 4)
                break;
            if (end >= 0 && end - line == 3)
                break;  // a code with no text at all also ends a reply
            if (end >= 0) {
                // Too short to be a reply line; skip it.
                line = end + 2;
                end = -1;
                continue;
            }
            if (CONST_STRPTR failure = receive())
                return failure;
        }
        // A blank after the code marks the last line, anything else a continuation. For "250-a",
        // CR LF, "250 b", CR LF the first line ends at 5 and has '-' at index 3, so line moves to
        // 7; there index 10 is a blank and the reply is complete.
        if (end - line == 3 || buffer[line + 3] == ' ')
            return nullptr;
        line = end + 2;
    }
}

// Once *conn is set it belongs to the caller, even if the connect then fails. An unknown host
// leaves *conn untouched, so it must start as NULL for Smtp_Close to be correct.
CONST_STRPTR Smtp_Connect(SocketCtx *ctx, TcpConn **conn, CONST_STRPTR server, UWORD port)
{
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    SockAddr_Init(ctx, &addr, port);
    hostent *entry = SocketCtx_GetHostByName(ctx, server);
    // Only an IPv4 entry with 4-byte addresses passes, because exactly 4 bytes are copied into
    // sin_addr below. Just the first address is tried.
    if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
        !entry->h_addr_list[0])
        return kUnknownHost;
    *conn = TcpConn_New(ctx);
    if (!*conn)
        return kNoSocket;
    std::memcpy(&addr.sin_addr, entry->h_addr_list[0], 4);
    if (TcpConn_Connect(*conn, &addr) != 0)
        return kRefused;
    return nullptr;
}

void Smtp_Close(TcpConn *conn)
{
    if (conn)
        TcpConn_Free(conn);
}

CONST_STRPTR Smtp_Hello(TcpConn *conn, STRPTR reply, STRPTR command, LONG timeoutSeconds)
{
    char name[128];
    if (Net_GetHostName(conn->Ctx, name, sizeof name) < 0)
        return kNoDomain;
    // A name that fills the buffer may come back without a NUL.
    name[sizeof name - 1] = 0;
    char domain[128];
    Smtp_HeloDomain(name, domain, sizeof domain);
    // An SMTP server speaks first, so its greeting has to be read before HELO is sent; otherwise
    // it would be taken for the answer to HELO.
    if (CONST_STRPTR failure = Smtp_ReadReply(conn, reply, kSmtpReplySize, 0, timeoutSeconds))
        return failure;
    // Returns the caller's own reply buffer as the failure text, so it is valid only until the
    // next read into it.
    if (reply[0] != '2')
        return reply;
    if (CONST_STRPTR failure = Command(conn, command, "HELO %s\r\n", domain))
        return failure;
    if (CONST_STRPTR failure = Smtp_ReadReply(conn, reply, kSmtpReplySize, 0, timeoutSeconds))
        return failure;
    if (reply[0] != '2')
        return reply;
    return nullptr;
}

CONST_STRPTR Smtp_SendEnvelope(TcpConn *conn, CONST_STRPTR sender, STRPTR const *recipients, CONST_STRPTR message,
                               STRPTR command, LONG messageLength, STRPTR reply, APTR pool, LONG timeoutSeconds,
                               CONST_STRPTR *step)
{
    CONST_STRPTR unnamed = nullptr;
    CONST_STRPTR &at = step ? *step : unnamed;
    if (!recipients || !recipients[0])
        return kNoMemory;
    auto exchange = [&](char expected) -> CONST_STRPTR {
        if (CONST_STRPTR failure = Smtp_ReadReply(conn, reply, kSmtpReplySize, 0, timeoutSeconds))
            return failure;
        return reply[0] == expected ? nullptr : reply;
    };
    at = "sender";
    if (CONST_STRPTR failure = Command(conn, command, "MAIL FROM:<%s>\r\n", sender))
        return failure;
    if (CONST_STRPTR failure = exchange('2'))
        return failure;
    at = "recipient";
    for (STRPTR const *r = recipients; *r; ++r) {
        if (CONST_STRPTR failure = Command(conn, command, "RCPT TO:<%s>\r\n", *r))
            return failure;
        if (CONST_STRPTR failure = Smtp_ReadReply(conn, reply, kSmtpReplySize, 0, timeoutSeconds))
            return failure;
        if (reply[0] != '2') {
            // The refusal is what the caller learns; the RSET reply goes
            // elsewhere so it does not overwrite it.
            auto *other = static_cast<STRPTR>(CV_AllocVecPooled(pool, kSmtpBufferSize));
            if (!SendAll(conn, "RSET\r\n", 6)) {
                if (other)
                    Smtp_ReadReply(conn, other, kSmtpReplySize, 0, timeoutSeconds);
                else
                    Smtp_ReadReply(conn, reply, kSmtpReplySize, 0, timeoutSeconds);
            }
            return other ? reply : "Recipient refused";
        }
    }
    at = "data";
    if (CONST_STRPTR failure = Command(conn, command, "DATA\r\n"))
        return failure;
    if (CONST_STRPTR failure = exchange('3'))
        return failure;
    at = "message";
    for (LONG sent = 0; sent < messageLength; sent += kSmtpChunk) {
        LONG piece = messageLength - sent < kSmtpChunk ? messageLength - sent : kSmtpChunk;
        if (CONST_STRPTR failure = SendAll(conn, message + sent, piece))
            return failure;
    }
    // The end mark's CR LF would add an empty line to a message whose last
    // line is already ended.
    bool ended = messageLength >= 2 && message[messageLength - 2] == '\r' && message[messageLength - 1] == '\n';
    if (CONST_STRPTR failure = ended ? SendAll(conn, ".\r\n", 3) : SendAll(conn, "\r\n.\r\n", 5))
        return failure;
    return exchange('2');
}

CONST_STRPTR Smtp_Quit(TcpConn *conn, STRPTR)
{
    // Does not wait for the answer; the mail's fate is already settled and the connection is
    // closed next.
    return SendAll(conn, "QUIT\r\n", 6);
}

namespace {

// "STEP: text" with each line end of the reply made one blank, none at the end.
void DescribeFailure(STRPTR out, ULONG size, CONST_STRPTR step, CONST_STRPTR text, bool timedOut)
{
    ULONG n = CV_SNPrintf(out, size, timedOut ? "time-out (%s): " : "%s: ", step);
    if (n >= size)
        n = size - 1;
    for (CONST_STRPTR p = text; *p && n + 1 < size; ++p) {
        bool end = *p == '\r' || *p == '\n';
        if (!end)
            out[n++] = *p;
        else if (n > 0 && out[n - 1] != ' ')
            out[n++] = ' ';
    }
    while (n > 0 && out[n - 1] == ' ')
        --n;
    out[n < size ? n : size - 1] = 0;
}

struct Session {
    APTR Pool;
    STRPTR Reply;
    STRPTR Command;
    TcpConn *Conn = nullptr;
    UBYTE State = SMTP_STATE_NONE;
    CONST_STRPTR Step = "connect";
};

CONST_STRPTR Smtp_Session(Session &s, CONST_STRPTR recipient, CONST_STRPTR sender, CONST_STRPTR subject,
                          CONST_STRPTR body, CONST_STRPTR server, CONST_STRPTR replyTo, CONST_STRPTR fullName,
                          const SmtpSettings *settings)
{
    bool failed = false;
    STRPTR to = OneLine(s.Pool, recipient ? recipient : "", &failed);
    STRPTR from = OneLine(s.Pool, sender ? sender : "", &failed);
    STRPTR subj = OneLine(s.Pool, subject ? subject : "", &failed);
    STRPTR reply = OneLine(s.Pool, replyTo, &failed);
    STRPTR name = OneLine(s.Pool, fullName, &failed);
    if (failed)
        return kNoMemory;
    if (!server || !*server)
        server = kSmtpDefaultServer;

    if (CONST_STRPTR failure = Smtp_Connect(settings->Ctx, &s.Conn, server, settings->Port)) {
        s.State = SMTP_STATE_NOCONNECT;
        return failure;
    }
    s.Step = "greeting";
    if (CONST_STRPTR failure = Smtp_Hello(s.Conn, s.Reply, s.Command, settings->TimeoutSeconds)) {
        s.State = SMTP_STATE_NOHELLO;
        return failure;
    }
    s.State = SMTP_STATE_GREETED;
    s.Step = "message";

    MailExtras extras{};
    DateStamp(&extras.Date);
    extras.Mailer = settings->Host ? settings->Host->Host_GetUserAgent(settings->Host, 8, 3) : "";
    STRPTR message = nullptr;
    LONG length = 0;
    if (CONST_STRPTR failure = Mailto_BuildMessage(from, to, subj, reply, name, &message, &length, body, s.Pool,
                                                   &extras))
        return failure;
    STRPTR *recipients = Mailto_CollectRecipients(to, message, s.Pool);
    if (!recipients)
        return kNoMemory;
    return Smtp_SendEnvelope(s.Conn, from, recipients, message, s.Command, length, s.Reply, s.Pool,
                             settings->TimeoutSeconds, &s.Step);
}

}  // namespace

LONG Mailto_SendMail(CONST_STRPTR recipient, CONST_STRPTR sender, CONST_STRPTR subject, CONST_STRPTR body,
                     CONST_STRPTR server, CONST_STRPTR replyTo, CONST_STRPTR fullName, const SmtpSettings *settings)
{
    Session s;
    s.Pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_PRIVATE | MEMF_CLEAR, ASOPOOL_Puddle, 4096,
                                ASOPOOL_Threshold, 2048, ASOPOOL_Name, "Corvane Mailto Protocol");
    if (!s.Pool)
        return -1;
    s.Reply = static_cast<STRPTR>(CV_AllocVecPooled(s.Pool, kSmtpBufferSize));
    s.Command = static_cast<STRPTR>(CV_AllocVecPooled(s.Pool, kSmtpBufferSize));
    if (!s.Reply || !s.Command) {
        FreeSysObject(ASOT_MEMPOOL, s.Pool);
        return -1;
    }
    CONST_STRPTR failure =
        Smtp_Session(s, recipient, sender, subject, body, server, replyTo, fullName, settings);
    if (failure && settings->Failure && settings->FailureSize > 0)
        DescribeFailure(settings->Failure, settings->FailureSize, s.Step, failure, failure == kTimedOut);
    if (s.State == SMTP_STATE_GREETED)
        Smtp_Quit(s.Conn, s.Reply);
    Smtp_Close(s.Conn);
    FreeSysObject(ASOT_MEMPOOL, s.Pool);
    return failure ? -2 : 0;
}
