// Text work of the mailto handler that needs no network: the mailto: URL,
// the mailer command and its quoting, the text for the system's URL opener,
// and the message the SMTP sender delivers with its recipients.
#pragma once

#include "dos/dos.h"
#include "exec/exec.h"
#include "protocols/http/text.h"

// ---------------------------------------------------------------- URL

// In place: "%%" becomes '%', '%' and two hex digits that byte; any other
// '%' stays as it is.
void Mailto_Unescape(STRPTR text);

// TRUE when url begins with "mailto:" in any case.
bool Mailto_IsMailtoURL(CONST_STRPTR url);

struct MailtoURL {
    STRPTR Address;  // never NULL
    STRPTR Subject;  // NULL when the URL has none
    STRPTR Body;     // NULL when the URL has none
};
// Takes apart the text after "mailto:" in place and decodes its values.
void Mailto_ParseURL(STRPTR text, MailtoURL *parts);

// The text handed to the system's URL opener: "mailto:" with the recipient,
// subject and body, each percent-encoded so that no value can add to or end
// another. Pooled, or NULL without memory. NULL values count as empty.
STRPTR Mailto_OpenURLText(APTR pool, CONST_STRPTR recipient, CONST_STRPTR subject, CONST_STRPTR body);

// ---------------------------------------------------------------- mailer command

// What the mailer command's codes stand for, in this order.
struct MailerRecord {
    CONST_STRPTR Recipient;
    CONST_STRPTR Sender;
    CONST_STRPTR SMTPServer;
    CONST_STRPTR ReplyTo;
    CONST_STRPTR Subject;
    CONST_STRPTR TempFile;
};

// A recipient or Reply-To the mailer would take for an option (it begins
// with '-' after any blanks) is refused.
bool Mailto_OptionLike(CONST_STRPTR value);

// Appends the template to buf with its %-codes replaced (%% %F %H %M %P %R
// %S in either case; any other code is dropped, a '%' at the end ends the
// text). Each value is quoted for /bin/sh to match the quoting of the
// template where it stands, so it reaches the mailer as literal text and
// never ends or adds to an argument; CR and LF in values become blanks.
// 1, or 0 when memory ran out or a value was refused.
LONG Mailto_ExpandCommand(TextBuf *buf, CONST_STRPTR commandTemplate, const MailerRecord *record);

// ---------------------------------------------------------------- message

// What the message takes from outside the call.
struct MailExtras {
    struct DateStamp Date;
    CONST_STRPTR Mailer;  // the text after "X-Mailer: Corvane "
};

// The domain part of the Message-ID when the sender has no '@'.
constexpr char kMailIdDomain[] = "@mail.corvane.invalid";
// Lines longer than this (without their end) make the body quoted-printable.
constexpr LONG kMailMaxLine = 998;
constexpr ULONG kMailHeaderSize = 50000;

// Builds header block, empty line and body (line ends as CRLF, leading dots
// doubled) into one pooled NUL-ended text. NULL, or a failure text.
CONST_STRPTR Mailto_BuildMessage(CONST_STRPTR sender, CONST_STRPTR recipient, CONST_STRPTR subject,
                                 CONST_STRPTR replyTo, CONST_STRPTR fullName, STRPTR *message, LONG *length,
                                 CONST_STRPTR body, APTR pool, const MailExtras *extras);

// The NULL-ended array of addresses in the NULL-ended array of address-list
// texts (each taken up to its first CR, split at commas), or NULL.
STRPTR *Mailto_SplitAddresses(CONST_STRPTR const *lists, APTR pool);

// The recipient text, then up to kMailMaxCopyLines "cc:"/"bcc:" lines of the
// message, as addresses. NULL without memory.
constexpr int kMailMaxCopyLines = 8;
STRPTR *Mailto_CollectRecipients(CONST_STRPTR recipient, CONST_STRPTR message, APTR pool);

// ---------------------------------------------------------------- HELO

// Used for HELO when the local host name is too short to mean anything.
constexpr char kHeloPlaceholder[] = "corvane.localdomain";
// The HELO domain of a local host name, into out (size bytes).
void Smtp_HeloDomain(CONST_STRPTR hostName, STRPTR out, ULONG size);
