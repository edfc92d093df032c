// The mailto handler's text work (see mailtext.h).
#include "protocols/mailto/mailtext.h"

#include "interfaces/ihost.h"
#include "support/cvsupport.h"

#include <cstring>
#include <strings.h>

namespace {

// Converts mail data between the forms the sending routes need: a mailto URL is cut and decoded in
// place, a mailer template becomes a shell command, and header and body become one SMTP text.
// Nothing is kept between calls; results go into the caller's buffer or come from the pool passed
// in. Command expansion carries a small quoting state that template characters advance and values
// consult. The message body is walked twice by the same code, first to count and then to write, so
// both walks must take the same decisions.
constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

// ---------------------------------------------------------------- URL

void Mailto_Unescape(STRPTR text)
{
    if (!text)
        return;
    // Both pointers walk one buffer. An escape takes two or three bytes and writes one, so w never
    // passes r and no unread byte is overwritten.
    STRPTR r = text, w = text;
    // Output is not decoded again: "%%41" yields "%41", not "A". r[2] is looked at only once r[1]
    // proved to be a hex digit, so a '%' at the end does not lead past the NUL.
    while (*r) {
        if (r[0] == '%' && r[1] == '%') {
            *w++ = '%';
            r += 2;
        } else if (r[0] == '%' && CV_HexDigit(r[1]) >= 0 && CV_HexDigit(r[2]) >= 0) {
            *w++ = static_cast<char>(CV_HexDigit(r[1]) * 16 + CV_HexDigit(r[2]));
            r += 3;
        } else {
            *w++ = *r++;
        }
    }
    *w = 0;
}

bool Mailto_IsMailtoURL(CONST_STRPTR url) { return url && strncasecmp(url, "mailto:", 7) == 0; }

// The results point into text, which must be writable, not NULL, and must outlive parts.
void Mailto_ParseURL(STRPTR text, MailtoURL *parts)
{
    parts->Address = text;
    parts->Subject = nullptr;
    parts->Body = nullptr;
    STRPTR query = std::strchr(text, '?');
    if (query) {
        *query++ = 0;
        // Both names are found before either value is cut.
        STRPTR body = CV_StrIStr(query, "body=");
        STRPTR subject = CV_StrIStr(query, "subject=");
        if (body) {
            body += 5;
            if (STRPTR amp = std::strchr(body, '&'))
                *amp = 0;
        }
        if (subject) {
            subject += 8;
            if (STRPTR amp = std::strchr(subject, '&'))
                *amp = 0;
        }
        // Decoding follows the cuts, so an escaped separator stays in its value:
        // "body=a%26b&subject=x" gives the body "a&b". Either pointer may be NULL here.
        Mailto_Unescape(body);
        Mailto_Unescape(subject);
        parts->Body = body;
        parts->Subject = subject;
    }
    // The '?' is a NUL by now, so this stops at the end of the address. An encoded "%3F" in the
    // address was not mistaken for the start of the query.
    Mailto_Unescape(text);
}

namespace {

// Unreserved characters of a URL, and '@' where the caller allows it.
bool KeepInURL(UBYTE c, bool address)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    if (c == '-' || c == '.' || c == '_' || c == '~')
        return true;
    // '@' stays readable in a recipient; in a subject or body it becomes "%40".
    return address && c == '@';
}

// Reads unsigned bytes so that the shift below gives a table index of 0 to 15 for 8-bit characters
// too. "a b&c" becomes "a%20b%26c", the byte 0xE9 becomes "%E9".
void AddEncoded(TextBuf *buf, CONST_STRPTR value, bool address)
{
    if (!value)
        return;
    for (const UBYTE *p = reinterpret_cast<const UBYTE *>(value); *p; ++p) {
        if (KeepInURL(*p, address)) {
            TextBuf_AddChar(buf, static_cast<char>(*p));
        } else {
            TextBuf_AddChar(buf, '%');
            TextBuf_AddChar(buf, kHex[*p >> 4]);
            TextBuf_AddChar(buf, kHex[*p & 15]);
        }
    }
}

}  // namespace

STRPTR Mailto_OpenURLText(APTR pool, CONST_STRPTR recipient, CONST_STRPTR subject, CONST_STRPTR body)
{
    TextBuf buf;
    if (!TextBuf_Init(&buf, 256, 256, pool))
        return nullptr;
    TextBuf_AddString(&buf, "mailto:");
    AddEncoded(&buf, recipient, true);
    TextBuf_AddString(&buf, "?subject=");
    AddEncoded(&buf, subject, false);
    TextBuf_AddChar(&buf, '&');
    TextBuf_AddString(&buf, "body=");
    AddEncoded(&buf, body, false);
    // The buffer is not freed here: its text passes to the caller, who returns it to the same
    // pool.
    return buf.Data;
}

// ---------------------------------------------------------------- mailer command

bool Mailto_OptionLike(CONST_STRPTR value)
{
    if (!value)
        return false;
    while (*value == ' ' || *value == '\t')
        ++value;
    return *value == '-';
}

namespace {

// The contexts differ in what ends them and in whether a backslash counts, which decides how
// PutValue must escape.
enum class Quote : UBYTE { None, Double, Single };

// The template's quoting as far as it has been copied.
struct ShellState {
    Quote Q = Quote::None;
    bool Escaped = false;  // a backslash waits for the character it escapes
    char Last = 0;         // the last character written
};

// Leaves Q and Escaped alone, so PutValue can write quotes and backslashes of its own without
// disturbing the template's state.
void Put(TextBuf *buf, ShellState &st, char c)
{
    TextBuf_AddChar(buf, c);
    st.Last = c;
}

// Advances the state by one template character. For "a\"b" in double quotes the backslash sets
// Escaped, the next quote only clears it, and the final quote returns Q to None.
void PutTemplateChar(TextBuf *buf, ShellState &st, char c)
{
    Put(buf, st, c);
    if (st.Escaped) {
        st.Escaped = false;
        return;
    }
    switch (st.Q) {
    case Quote::None:
        if (c == '\\')
            st.Escaped = true;
        else if (c == '\'')
            st.Q = Quote::Single;
        else if (c == '"')
            st.Q = Quote::Double;
        break;
    case Quote::Double:
        if (c == '\\')
            st.Escaped = true;
        else if (c == '"')
            st.Q = Quote::None;
        break;
    // A backslash means nothing here, so only the closing quote matters.
    case Quote::Single:
        if (c == '\'')
            st.Q = Quote::None;
        break;
    }
}

// Writes value so that the shell reads it back literally, in the quoting the
// template has at this point; the state is the same afterwards.
void PutValue(TextBuf *buf, ShellState &st, CONST_STRPTR value)
{
    if (!value)
        value = "";
    if (st.Escaped) {
        // The template's backslash would take the value's first character:
        // pair it so it stands for itself.
        Put(buf, st, '\\');
        st.Escaped = false;
    }
    // The pair ends in the quoting it began in: within double quotes it closes and reopens them.
    // In single quotes '$' is literal and needs no pair.
    if (st.Last == '$' && st.Q != Quote::Single) {
        // "$" right before the value would make "$(", "${" or "$'" of it.
        Put(buf, st, '"');
        Put(buf, st, '"');
    }
    if (st.Q == Quote::None)
        Put(buf, st, '\'');
    // Unquoted, it's is written as 'it'\''s'. Inside double quotes, a"b$c becomes a\"b\$c. Inside
    // the template's single quotes the outer pair is left out, the inner treatment is the same.
    for (CONST_STRPTR p = value; *p; ++p) {
        char c = (*p == '\r' || *p == '\n') ? ' ' : *p;
        if (st.Q == Quote::Double) {
            // These four keep a special meaning within double quotes.
            if (c == '$' || c == '`' || c == '"' || c == '\\')
                Put(buf, st, '\\');
            Put(buf, st, c);
        } else if (c == '\'') {
            // Inside '...' nothing escapes: close, an escaped quote, reopen.
            Put(buf, st, '\'');
            Put(buf, st, '\\');
            Put(buf, st, '\'');
            Put(buf, st, '\'');
        } else {
            Put(buf, st, c);
        }
    }
    // An unquoted empty or NULL value still leaves '' behind, so the argument exists and those
    // after it keep their places.
    if (st.Q == Quote::None)
        Put(buf, st, '\'');
    // The value's own last character never combines with what follows.
    st.Last = 0;
}

}  // namespace

// On a return of 0 the buffer may hold a partly expanded command, which must not be run.
LONG Mailto_ExpandCommand(TextBuf *buf, CONST_STRPTR commandTemplate, const MailerRecord *record)
{
    if (!buf || !buf->Data || !commandTemplate || !record)
        return 0;
    ShellState st;
    for (CONST_STRPTR t = commandTemplate; *t; ++t) {
        if (*t != '%') {
            PutTemplateChar(buf, st, *t);
            continue;
        }
        char code = t[1];
        if (!code)
            break;
        ++t;
        switch (code) {
        case '%':
            // This '%' is template text, so it counts for the quoting state and uses up a waiting
            // backslash.
            PutTemplateChar(buf, st, '%');
            break;
        case 'F':
        case 'f': {
            // The command runs in a shell that knows no assigns: it gets the
            // file's path as the system sees it.
            char path[1024];
            // Without a mapped path the name is passed as it stands; a NULL name becomes an empty
            // value.
            bool mapped = record->TempFile && DosPathToHost(record->TempFile, path, sizeof path);
            PutValue(buf, st, mapped ? path : record->TempFile);
            break;
        }
        case 'H':
        case 'h':
            // Quoting cannot help here: the shell removes the quotes and the mailer would still
            // see an argument beginning with '-'. The test applies only when the template uses the
            // code.
            if (Mailto_OptionLike(record->Recipient))
                return 0;
            PutValue(buf, st, record->Recipient);
            break;
        case 'M':
        case 'm':
            PutValue(buf, st, record->SMTPServer);
            break;
        case 'P':
        case 'p': {
            // This value is not in the record but comes from the calling task's context; without a
            // host base it is empty.
            CVTaskContext *tc = CurrentTaskContext();
            PutValue(buf, st, tc && tc->HostBase ? tc->HostBase->MailerCommand : nullptr);
            break;
        }
        case 'R':
        case 'r':
            if (Mailto_OptionLike(record->ReplyTo))
                return 0;
            PutValue(buf, st, record->ReplyTo);
            break;
        case 'S':
        case 's':
            PutValue(buf, st, record->Subject && *record->Subject ? record->Subject : "(No_subject)");
            break;
        // The letter was already stepped over, so an unknown code vanishes together with its '%'.
        default:
            break;
        }
    }
    return buf->Data ? 1 : 0;
}

// ---------------------------------------------------------------- message

namespace {

// Length of the line end at p (CR LF, CR or LF), 0 when none is there.
size_t LineEndAt(const char *p)
{
    // p[0] is not the NUL here, so p[1] can be read. CR LF has to be seen as a pair, or it would
    // count as two line ends.
    if (p[0] == '\r')
        return p[1] == '\n' ? 2 : 1;
    return p[0] == '\n' ? 1 : 0;
}

// Measured on the source text, before dots are doubled or lines are broken. Length includes the
// source's own line ends, Longest does not.
struct BodyFacts {
    size_t Length = 0;
    LONG Lines = 0;
    size_t Longest = 0;
    bool EightBit = false;
};

BodyFacts Examine(CONST_STRPTR body)
{
    BodyFacts f;
    f.Length = std::strlen(body);
    size_t line = 0;
    bool open = false;  // a line has begun that no end closed yet
    for (const char *p = body; *p;) {
        if (size_t e = LineEndAt(p)) {
            ++f.Lines;
            p += e;
            line = 0;
            open = false;
            continue;
        }
        if (static_cast<UBYTE>(*p) >= 0x80)
            f.EightBit = true;
        if (++line > f.Longest)
            f.Longest = line;
        open = true;
        ++p;
    }
    // "a" and "a\n" both count as one line, and an empty body as none.
    if (open)
        ++f.Lines;
    return f;
}

// Counts what it would write when Out is NULL, else writes it.
struct Sink {
    // When set, it must point to at least the space a counting walk reported; Add does not check.
    char *Out;
    size_t Count = 0;
    void Add(char c)
    {
        if (Out)
            Out[Count] = c;
        ++Count;
    }
    void Add(const char *s, size_t n)
    {
        if (Out)
            std::memcpy(Out + Count, s, n);
        Count += n;
    }
};

// One line of the body (without its end) as it goes on the wire: dots at the
// start of each physical line doubled; quoted-printable lines broken softly
// at 76 characters.
void EmitLine(Sink &out, const char *line, size_t n, bool qp)
{
    if (!qp) {
        if (n > 0 && line[0] == '.')
            out.Add('.');
        out.Add(line, n);
        return;
    }
    size_t column = 0;
    for (size_t i = 0; i < n; ++i) {
        UBYTE c = static_cast<UBYTE>(line[i]);
        bool last = i + 1 == n;
        // '=' introduces escapes and so must be coded itself. A blank at the end of the line is
        // coded because trailing blanks may be lost in transit.
        bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
        size_t width = literal ? 1 : 3;
        // One column is kept for the '=' of a soft break, 75 + 1 = 76. At column 72 "=E9" still
        // fits; at 73 it would reach 76, so the break comes first and the escape stays whole.
        if (column + width > 75) {
            out.Add("=\r\n", 3);
            column = 0;
        }
        // The test is on column, not i, since a soft break also starts a physical line. The extra
        // dot is not counted because the receiving side removes it.
        if (column == 0 && c == '.')
            out.Add('.');
        if (literal) {
            out.Add(static_cast<char>(c));
        } else {
            out.Add('=');
            out.Add(kHex[c >> 4]);
            out.Add(kHex[c & 15]);
        }
        column += width;
    }
}

// CR, LF and CR LF all leave as CR LF, while a last line without an end gets none. Each turn
// consumes a character or a line end, so the loop ends.
void EmitBody(Sink &out, CONST_STRPTR body, bool qp)
{
    const char *p = body;
    while (*p) {
        const char *start = p;
        while (*p && !LineEndAt(p))
            ++p;
        EmitLine(out, start, static_cast<size_t>(p - start), qp);
        if (size_t e = LineEndAt(p)) {
            out.Add("\r\n", 2);
            p += e;
        }
    }
}

// Appends a formatted header line within the header buffer; false when it
// does not fit.
template <typename... Args>
bool AddHeader(char *buffer, size_t &used, CONST_STRPTR format, Args... values)
{
    // With 10 bytes of room, 9 characters and the NUL fit. A line is accepted only with space for
    // its NUL, so used stays below kMailHeaderSize; on failure it does not move.
    ULONG room = static_cast<ULONG>(kMailHeaderSize - used);
    ULONG wanted = CV_SNPrintf(buffer + used, room, format, values...);
    if (wanted >= room)
        return false;
    used += wanted;
    return true;
}

bool HasEightBit(CONST_STRPTR text)
{
    for (const char *p = text; p && *p; ++p)
        if (static_cast<UBYTE>(*p) >= 0x80)
            return true;
    return false;
}

// Appends text to the header buffer: as it is when it is 7-bit, else as
// RFC 2047 encoded words ("Q" form, folded so no word passes 75 chars), which
// are also valid inside a comment. False when it does not fit.
bool AddHeaderText(char *buffer, size_t &used, CONST_STRPTR text, CONST_STRPTR charset)
{
    if (!HasEightBit(text))
        return AddHeader(buffer, used, "%s", text);
    static const char kHex[] = "0123456789ABCDEF";
    // For "iso-8859-1" this is 10 + 7 = 17 characters around each word.
    size_t lead = std::strlen(charset) + 7;  // "=?" charset "?Q?" ... "?="
    size_t word = 0;
    // Where the line stands, so that no line passes 76 chars with one
    // closing char after the text.
    size_t column = used;
    // Looks back for the last line end. After "Subject: " the column is 9; on the first header
    // line none is found and column stays at used.
    for (size_t i = used; i >= 2; --i)
        if (buffer[i - 2] == '\r' && buffer[i - 1] == '\n') {
            column = used - i;
            break;
        }
    for (const char *p = text; *p; ++p) {
        auto c = static_cast<UBYTE>(*p);
        char piece[4];
        size_t n = 0;
        // '_' stands for a blank in this form, so a real '_' is coded. So are '?' and parentheses,
        // which could end the word or the surrounding comment. c is never NUL here, which strchr
        // would also match.
        if (c == ' ')
            piece[n++] = '_';
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("!*+-/", c))
            piece[n++] = static_cast<char>(c);
        else {
            piece[n++] = '=';
            piece[n++] = kHex[c >> 4];
            piece[n++] = kHex[c & 15];
        }
        piece[n] = 0;
        // With column 9 and 17 characters of framing, 49 characters of text fit: 9 + 49 + 17 = 75.
        // Pieces are added whole, so no escape is split, and word > 0 prevents empty words.
        if (word > 0 && column + word + n + lead > 75) {
            if (!AddHeader(buffer, used, "?=\r\n "))
                return false;
            word = 0;
            // The blank after the line end marks a continuation of the header and already fills
            // one column.
            column = 1;
        }
        if (word == 0 && !AddHeader(buffer, used, "=?%s?Q?", charset))
            return false;
        if (!AddHeader(buffer, used, "%s", piece))
            return false;
        word += n;
    }
    return word == 0 || AddHeader(buffer, used, "?=");
}

}  // namespace

// Headers are built in a scratch block, which is freed on each path once allocated. *message and
// *length are set only on success, and the text then belongs to the caller.
CONST_STRPTR Mailto_BuildMessage(CONST_STRPTR sender, CONST_STRPTR recipient, CONST_STRPTR subject,
                                 CONST_STRPTR replyTo, CONST_STRPTR fullName, STRPTR *message, LONG *length,
                                 CONST_STRPTR body, APTR pool, const MailExtras *extras)
{
    constexpr CONST_STRPTR kNoMemory = "Out of memory";
    if (!sender)
        sender = "";
    if (!recipient)
        recipient = "";
    if (!subject)
        subject = "";
    if (!body)
        body = "";
    auto *header = static_cast<char *>(CV_AllocVecPooled(pool, kMailHeaderSize));
    if (!header)
        return kNoMemory;
    BodyFacts facts = Examine(body);
    // Only line length decides: 998 characters still go out as they are, 999 switch the whole
    // body. 8-bit bytes alone do not.
    bool qp = facts.Longest > static_cast<size_t>(kMailMaxLine);
    // The '@' is included, as in kMailIdDomain, so either can directly follow the numbers in the
    // Message-ID.
    CONST_STRPTR at = std::strchr(sender, '@');
    CONST_STRPTR mailer = extras && extras->Mailer ? extras->Mailer : "";
    LONG days = extras ? extras->Date.ds_Days : 0;
    LONG minute = extras ? extras->Date.ds_Minute : 0;
    LONG tick = extras ? extras->Date.ds_Tick : 0;
    constexpr CONST_STRPTR kEnd = "\r\n";
    bool named = fullName && *fullName;

    // Header texts with 8-bit bytes travel as encoded words in the charset
    // the body is labelled with, which is then never us-ascii.
    bool eightBit = facts.EightBit || HasEightBit(subject) || (named && HasEightBit(fullName));
    CONST_STRPTR charset = eightBit ? "iso-8859-1" : "us-ascii";
    size_t used = 0;
    auto addressLine = [&](CONST_STRPTR name, CONST_STRPTR address) {
        if (!named)
            return AddHeader(header, used, "%s: %s%s", name, address, kEnd);
        return AddHeader(header, used, "%s: %s (", name, address) && AddHeaderText(header, used, fullName, charset) &&
               AddHeader(header, used, ")%s", kEnd);
    };
    bool ok = addressLine("From", sender);
    ok = ok && AddHeader(header, used, "To: %s%s", recipient, kEnd);
    ok = ok && AddHeader(header, used, "Subject: ") && AddHeaderText(header, used, subject, charset) &&
         AddHeader(header, used, "%s", kEnd);
    if (ok && replyTo && *replyTo)
        ok = addressLine("Reply-To", replyTo);
    // A body of 120 bytes with days 17000, minute 615 and tick 1500 gives
    // "120.7000.CV.615.CV.1500" before the domain.
    ok = ok && AddHeader(header, used, "Message-ID: <%ld.%ld.CV.%ld.CV.%ld%s>%s", static_cast<LONG>(facts.Length),
                         days % 10000, minute % 10000, tick % 10000, at ? at : kMailIdDomain, kEnd);
    ok = ok && AddHeader(header, used, "MIME-Version: 1.0%s", kEnd);
    ok = ok && AddHeader(header, used, "Content-type: text/plain; charset=%s%s", charset, kEnd);
    // The bit label follows the body alone: a 7-bit body under an 8-bit subject is marked
    // iso-8859-1 and still 7bit.
    if (qp)
        ok = ok && AddHeader(header, used, "Content-transfer-encoding: quoted-printable%s", kEnd);
    else
        ok = ok && AddHeader(header, used, "Content-transfer-encoding: %lcbit%s",
                             static_cast<LONG>(facts.EightBit ? '8' : '7'), kEnd);
    ok = ok && AddHeader(header, used, "X-Mailer: Corvane %s%s", mailer, kEnd);
    ok = ok && AddHeader(header, used, "Lines: %ld%s", facts.Lines, kEnd);
    ok = ok && AddHeader(header, used, "%s", kEnd);
    if (!ok) {
        CV_FreeVecPooled(pool, header);
        return "Header too long";
    }

    // With Out NULL this only counts. The writing call below must get the same body and qp, or the
    // text would not match its allocation.
    Sink count{nullptr};
    EmitBody(count, body, qp);
    size_t total = used + count.Count;
    // Keeps total within a LONG for *length, with room for the NUL.
    if (total > 0x7FFFFFF0u) {
        CV_FreeVecPooled(pool, header);
        return kNoMemory;
    }
    auto *text = static_cast<char *>(CV_AllocVecPooled(pool, static_cast<ULONG>(total + 1)));
    if (!text) {
        CV_FreeVecPooled(pool, header);
        return kNoMemory;
    }
    std::memcpy(text, header, used);
    CV_FreeVecPooled(pool, header);
    Sink write{text + used};
    EmitBody(write, body, qp);
    text[total] = 0;
    *message = text;
    *length = static_cast<LONG>(total);
    return nullptr;
}

// The entries point into pooled copies, not into lists, so the copies must live as long as the
// array.
STRPTR *Mailto_SplitAddresses(CONST_STRPTR const *lists, APTR pool)
{
    // One slot for the closing NULL, then one per list and one per comma, as an upper bound. "a,
    // b,,c" reserves 1 + 1 + 3 = 5 and uses 4, since empty parts take none.
    size_t slots = 1;
    for (CONST_STRPTR const *l = lists; *l; ++l) {
        ++slots;
        for (CONST_STRPTR p = *l; *p && *p != '\r'; ++p)
            if (*p == ',')
                ++slots;
    }
    auto *array = static_cast<STRPTR *>(CV_AllocVecPooled(pool, static_cast<ULONG>(slots * sizeof(STRPTR))));
    if (!array)
        return nullptr;
    size_t n = 0;
    for (CONST_STRPTR const *l = lists; *l; ++l) {
        STRPTR copy = CV_StrDupSpanPooled(pool, *l, "\r");
        if (!copy)
            return nullptr;
        STRPTR p = copy;
        for (;;) {
            // Skipping commas along with blanks keeps leading, doubled and trailing commas from
            // producing empty addresses.
            while (*p == ' ' || *p == '\t' || *p == ',')
                ++p;
            if (!*p)
                break;
            array[n++] = p;
            while (*p && *p != ',')
                ++p;
            // At the end of the text p stays on the NUL, which ends the loop on the next turn.
            if (*p)
                *p++ = 0;
        }
    }
    array[n] = nullptr;
    return array;
}

STRPTR *Mailto_CollectRecipients(CONST_STRPTR recipient, CONST_STRPTR message, APTR pool)
{
    // The recipient, up to eight copy lines and the closing NULL: 1 + 8 + 1 entries.
    CONST_STRPTR lists[2 + kMailMaxCopyLines] = {};
    int n = 0;
    // A NULL here would be taken for the end of the lists and hide the copy lines.
    lists[n++] = recipient ? recipient : "";
    int copies = 0;
    for (CONST_STRPTR p = message ? std::strchr(message, '\n') : nullptr; p && copies < kMailMaxCopyLines;
         p = std::strchr(p + 1, '\n')) {
        CONST_STRPTR line = p + 1;
        if (strncasecmp(line, "cc:", 3) == 0) {
            lists[n++] = line + 3;
            ++copies;
        } else if (strncasecmp(line, "bcc:", 4) == 0) {
            lists[n++] = line + 4;
            ++copies;
        }
    }
    lists[n] = nullptr;
    return Mailto_SplitAddresses(lists, pool);
}

// Drops the first label: "mail.example.org" gives "example.org", while "desktop" has no dot and
// stays whole. Names of up to three characters are replaced by the placeholder, which gives
// "localdomain".
void Smtp_HeloDomain(CONST_STRPTR hostName, STRPTR out, ULONG size)
{
    CONST_STRPTR name = hostName && std::strlen(hostName) > 3 ? hostName : kHeloPlaceholder;
    CONST_STRPTR dot = std::strchr(name, '.');
    CV_StrNCopy(out, dot ? dot + 1 : name, static_cast<LONG>(size));
}
