// The built-in SMTP sender: one plain-text mail to a server on port 25,
// over the handler's socket context. Every function reports failure as a
// text (NULL = success); only success or failure leaves Mailto_SendMail.
#pragma once

#include "interfaces/ihost.h"
#include "protocols/net/socketlayer.h"

// The server asked when the preferences name none.
constexpr char kSmtpDefaultServer[] = "localhost";
constexpr UWORD kSmtpPort = 25;
constexpr LONG kSmtpReplyTimeout = 180;  // seconds
constexpr ULONG kSmtpBufferSize = 4096;
constexpr LONG kSmtpReplySize = 4095;
constexpr LONG kSmtpChunk = 500;

// What a send works with besides the texts.
struct SmtpSettings {
    SocketCtx *Ctx;
    IHost *Host;                // for the X-Mailer text; NULL leaves it empty
    LONG TimeoutSeconds = kSmtpReplyTimeout;
    UWORD Port = kSmtpPort;
    // When given: why a failed send failed, as "STEP: what was said" (the
    // server's reply, or the sender's own text), NUL-ended.
    STRPTR Failure = nullptr;
    ULONG FailureSize = 0;
};

enum : UBYTE {
    SMTP_STATE_NONE = 0,
    SMTP_STATE_GREETED = 1,  // QUIT is due
    SMTP_STATE_NOCONNECT = 2,
    SMTP_STATE_NOHELLO = 3,
};

// 0 sent, -1 no pool or buffers, -2 the exchange failed.
LONG Mailto_SendMail(CONST_STRPTR recipient, CONST_STRPTR sender, CONST_STRPTR subject, CONST_STRPTR body,
                     CONST_STRPTR server, CONST_STRPTR replyTo, CONST_STRPTR fullName, const SmtpSettings *settings);

// Reads one complete reply (all its lines) into buffer, NUL-ended; callers
// test its first character.
CONST_STRPTR Smtp_ReadReply(TcpConn *conn, STRPTR buffer, LONG size, LONG flags, LONG timeoutSeconds);

CONST_STRPTR Smtp_Connect(SocketCtx *ctx, TcpConn **conn, CONST_STRPTR server, UWORD port);
void Smtp_Close(TcpConn *conn);
CONST_STRPTR Smtp_Hello(TcpConn *conn, STRPTR reply, STRPTR command, LONG timeoutSeconds);
// *step (when given) names the exchange under way: "sender", "recipient",
// "data" or "message".
CONST_STRPTR Smtp_SendEnvelope(TcpConn *conn, CONST_STRPTR sender, STRPTR const *recipients, CONST_STRPTR message,
                               STRPTR command, LONG messageLength, STRPTR reply, APTR pool, LONG timeoutSeconds,
                               CONST_STRPTR *step = nullptr);
CONST_STRPTR Smtp_Quit(TcpConn *conn, STRPTR buffer);
// TRUE when the address can stand between "<" and ">" of an envelope
// command: no blank, control byte, '<' or '>'; empty only when allowed.
BOOL Smtp_AddressSafe(CONST_STRPTR address, BOOL mayBeEmpty);
