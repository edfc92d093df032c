// Text support of the HTTP handlers (see text.h).
#include "protocols/http/text.h"

#include "support/cvsupport.h"

#include <cctype>
#include <cstring>

// ---------------------------------------------------------------- TextBuf

LONG TextBuf_Init(TextBuf *buf, LONG capacity, LONG step, APTR pool)
{
    // A capacity of 0 or less becomes 16, which leaves room for the NUL below.
    if (capacity <= 0)
        capacity = 16;
    buf->Pool = pool;
    buf->Step = step;
    buf->Length = 0;
    buf->Capacity = capacity;
    buf->Data = static_cast<STRPTR>(CV_AllocVecPooled(pool, static_cast<ULONG>(capacity)));
    // A buffer that failed here may still be passed to the other functions: appending returns 0
    // and TextBuf_Free has nothing to free.
    if (!buf->Data) {
        buf->Capacity = 0;
        return 0;
    }
    // From here on, as long as Data is set, Data[Length] is 0 and Length is less than Capacity.
    buf->Data[0] = 0;
    return 1;
}

namespace {

// Grows to newCapacity; a failed growth empties the buffer for good.
LONG Grow(TextBuf *buf, LONG newCapacity)
{
    // The old block is kept until the text is copied, so both exist for a moment.
    auto *data = static_cast<STRPTR>(CV_AllocVecPooled(buf->Pool, static_cast<ULONG>(newCapacity)));
    if (!data) {
        // Dropping the text makes the failure visible at the end: callers can append without
        // checks and test Data once.
        CV_FreeVecPooled(buf->Pool, buf->Data);
        buf->Data = nullptr;
        buf->Length = 0;
        buf->Capacity = 0;
        return 0;
    }
    // The + 1 takes the NUL along.
    std::memcpy(data, buf->Data, static_cast<size_t>(buf->Length) + 1);
    CV_FreeVecPooled(buf->Pool, buf->Data);
    buf->Data = data;
    buf->Capacity = newCapacity;
    return 1;
}

}  // namespace

// Needs room for the character and the NUL. With capacity 16 and length 14 it still fits, at 14
// and 15; at length 15 the buffer grows first, by Step or by 16 if Step is not positive.
LONG TextBuf_AddChar(TextBuf *buf, char c)
{
    if (!buf->Data)
        return 0;
    if (buf->Length + 2 > buf->Capacity && !Grow(buf, buf->Capacity + (buf->Step > 0 ? buf->Step : 16)))
        return 0;
    buf->Data[buf->Length++] = c;
    buf->Data[buf->Length] = 0;
    return 1;
}

// The bytes must not lie in the buffer itself, since growing frees the old block before they are
// copied. Zero bytes are copied like others and count in Length.
LONG TextBuf_AddBytes(TextBuf *buf, CONST_APTR bytes, LONG length)
{
    if (!buf->Data)
        return 0;
    // The limit is compared by subtraction, so a huge length can't overflow the sum before it is
    // tested.
    if (length < 0 || length > 0x3FFFFFFF - buf->Length - buf->Step) {
        Grow(buf, 0x7FFFFFFF);  // cannot be had: empties the buffer
        return 0;
    }
    // The new capacity is the old one plus the complete addition and the step, so one growth is
    // enough however long the bytes are.
    if (buf->Length + length + 1 >= buf->Capacity && !Grow(buf, buf->Capacity + length + 1 + buf->Step))
        return 0;
    std::memcpy(buf->Data + buf->Length, bytes, static_cast<size_t>(length));
    buf->Length += length;
    buf->Data[buf->Length] = 0;
    return 1;
}

LONG TextBuf_AddString(TextBuf *buf, CONST_STRPTR text)
{
    return TextBuf_AddBytes(buf, text, static_cast<LONG>(std::strlen(text)));
}

// Returns the number of characters added. After a failed growth this still counts those taken
// before it, although the buffer is empty by then; Data tells whether the text is complete.
LONG TextBuf_VPrintf(TextBuf *buf, CONST_STRPTR format, const FmtArg *args, size_t count)
{
    struct Out {
        TextBuf *buf;
        LONG added;
    } out{buf, 0};
    RawDoFmt(
        format, args, count,
        [](char c, APTR data) {
            auto *o = static_cast<Out *>(data);
            // The NUL at the end of the formatted text is not appended; TextBuf_AddChar keeps its
            // own.
            if (c && TextBuf_AddChar(o->buf, c))
                ++o->added;
        },
        &out);
    return out.added;
}

// Leaves a state in which a second call does nothing and appending fails until the next
// TextBuf_Init.
void TextBuf_Free(TextBuf *buf)
{
    if (buf->Data)
        CV_FreeVecPooled(buf->Pool, buf->Data);
    buf->Data = nullptr;
    buf->Length = 0;
    buf->Capacity = 0;
}

// ---------------------------------------------------------------- URLs

namespace {

// 0x20 to 0x3F: which of them a request target carries escaped.
constexpr UBYTE kEscape20[32] = {
    1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // space " #
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0,  // < >
};

}  // namespace

// Appends the text with %XX for what may not stand in a request line: a space becomes %20, the
// byte 0xE9 becomes %E9. The % itself passes through, so a path that is already escaped is not
// escaped twice.
LONG Url_EscapePath(TextBuf *buf, CONST_STRPTR text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const UBYTE *p = reinterpret_cast<const UBYTE *>(text); *p; ++p) {
        UBYTE c = *p;
        // DEL and 8-bit bytes are no part of a request line either.
        bool escape = c < 0x20 || c >= 0x7F || (c < 0x40 && kEscape20[c - 0x20]);
        if (escape) {
            TextBuf_AddChar(buf, '%');
            TextBuf_AddChar(buf, kHex[c >> 4]);
            TextBuf_AddChar(buf, kHex[c & 15]);
        } else {
            TextBuf_AddChar(buf, static_cast<char>(c));
        }
    }
    // The appends are not checked singly; a failure in any of them shows as a null Data.
    return buf->Data ? 1 : 0;
}

void Url_Split(STRPTR url, UrlParts *parts)
{
    *parts = {};
    // Works in the given string: the parts point into it and are valid only as long as it is.
    // Cutting each # ends the fragment at the second one, so "a#b#c" gives "b".
    STRPTR hash = std::strchr(url, '#');
    if (hash) {
        parts->Fragment = hash + 1;
        for (STRPTR p = hash; *p; ++p)
            if (*p == '#')
                *p = 0;
    }
    STRPTR rest = url;
    STRPTR stop = url + std::strcspn(url, "/");  // the fragment is already cut off
    STRPTR colon = std::strchr(url, ':');
    if (colon && colon < stop) {
        parts->Scheme = url;
        // Every colon before the first "/" is cut; what follows the last is
        // the remainder.
        for (STRPTR p = url; p < stop; ++p)
            if (*p == ':') {
                *p = 0;
                rest = p + 1;
            }
    }
    if (rest[0] == '/' && rest[1] == '/') {
        parts->Authority = rest + 2;
        // The character that ends the authority is overwritten by a NUL. AuthorityEnd keeps it,
        // because Url_Parse must know whether a path or a query followed.
        STRPTR end = parts->Authority + std::strcspn(parts->Authority, "/?#");
        parts->AuthorityEnd = *end;
        if (*end) {
            *end = 0;
            parts->Rest = end + 1;
        }
    } else if (rest[0] == '/') {
        parts->Rest = rest + 1;
    } else if (rest[0]) {
        parts->Rest = rest;
    }
    // Without an authority, as in "mailto:a#b", the # is put back and Rest reads "a#b" again.
    // Fragment still points to "b".
    if (parts->Scheme && !parts->Authority && hash)
        *hash = '#';
}

LONG Url_Parse(APTR pool, CONST_STRPTR url, STRPTR *host, STRPTR *path)
{
    *host = nullptr;
    *path = nullptr;
    // Url_Split writes into its argument, so it gets a copy. On success the caller owns both
    // results, which come from the pool; on failure both stay null.
    STRPTR copy = CV_StrDupPooled(pool, url);
    if (!copy)
        return 0;
    UrlParts parts;
    Url_Split(copy, &parts);
    STRPTR p;
    if (!parts.Rest)
        p = CV_StrDupPooled(pool, "/");
    else
        p = Net_PoolPrintf(pool, parts.AuthorityEnd == '?' ? "/?%s" : "/%s", parts.Rest);
    STRPTR h = CV_StrDupPooled(pool, parts.Authority ? parts.Authority : "");
    // Only now, since the parts used above point into the copy.
    CV_FreeVecPooled(pool, copy);
    // Either allocation may have failed alone; the other one is given back.
    if (!p || !h) {
        if (p)
            CV_FreeVecPooled(pool, p);
        if (h)
            CV_FreeVecPooled(pool, h);
        return 0;
    }
    // The user name and password keep their case: only the host is lowered.
    STRPTR at = std::strrchr(h, '@');
    // The search for @ runs from the end, so an @ inside the password does not start the host.
    CV_StrLower(at ? at + 1 : h);
    *host = h;
    *path = p;
    return 1;
}

// ---------------------------------------------------------------- ByteReader

void ByteReader_Init(ByteReader *r, ByteReadFunc read, APTR arg, UBYTE *buffer, LONG size)
{
    r->Read = read;
    r->Arg = arg;
    r->Left = 0;
    // The buffer stays the caller's. Without one the reader fetches single bytes, and nothing is
    // read ahead of what was asked for.
    r->Size = buffer ? size : 1;
    r->Buffer = buffer;
    r->Position = buffer;
    r->Flags = 0;
}

// Returns 0 to 255 for a byte, -1 at the end and -2 after an error. Both states stick, so the
// callback is not called again. The flags are set only when the buffer is empty, so testing them
// first loses no bytes.
LONG ByteReader_GetByte(ByteReader *r)
{
    if (r->Flags & BYTEREADER_EOF)
        return -1;
    if (r->Flags & BYTEREADER_ERROR)
        return -2;
    if (r->Left > 0) {
        --r->Left;
        return *r->Position++;
    }
    UBYTE one;
    LONG got = r->Buffer ? r->Read(r->Arg, r->Buffer, r->Size) : r->Read(r->Arg, &one, 1);
    if (got > 0) {
        if (!r->Buffer)
            return one;
        // Keeps Left within the buffer even if the callback reports more than it was asked for.
        if (got > r->Size)
            got = r->Size;
        // The first byte is the result, the others wait: a read of 100 leaves 99.
        r->Position = r->Buffer + 1;
        r->Left = got - 1;
        return r->Buffer[0];
    }
    if (got == 0) {
        r->Flags |= BYTEREADER_EOF;
        return -1;
    }
    r->Flags |= BYTEREADER_ERROR;
    return -2;
}

// Keeps reading until n bytes are there or the stream ends, so a short count means the end or an
// error. With nothing copied it returns 0 at the end and -1 after an error.
LONG ByteReader_Read(ByteReader *r, APTR destination, LONG n)
{
    if (r->Flags & BYTEREADER_EOF)
        return 0;
    if (r->Flags & BYTEREADER_ERROR)
        return -1;
    auto *dst = static_cast<UBYTE *>(destination);
    LONG copied = 0;
    while (copied < n) {
        if (r->Left > 0) {
            LONG k = n - copied < r->Left ? n - copied : r->Left;
            std::memcpy(dst + copied, r->Position, static_cast<size_t>(k));
            r->Position += k;
            r->Left -= k;
            copied += k;
            continue;
        }
        // With the buffer empty, a request at least as large as the buffer goes straight to the
        // destination and saves a copy.
        if (r->Buffer && n - copied >= r->Size) {
            LONG got = r->Read(r->Arg, dst + copied, n - copied);
            if (got > 0) {
                copied += got > n - copied ? n - copied : got;
                continue;
            }
            r->Flags |= got == 0 ? BYTEREADER_EOF : BYTEREADER_ERROR;
            break;
        }
        // Small requests refill the buffer through this call. For n = 10 it yields one byte, and
        // if the refill brought enough, the next turn copies the other 9.
        LONG c = ByteReader_GetByte(r);
        if (c < 0)
            break;
        dst[copied++] = static_cast<UBYTE>(c);
    }
    // Bytes that arrived before an error are delivered first; the flag makes the next call return
    // -1.
    if (copied > 0)
        return copied;
    return (r->Flags & BYTEREADER_ERROR) ? -1 : 0;
}

// Calls the callback at most once, and not at all while bytes are buffered, so it returns what is
// there without waiting for n. Use ByteReader_Read where the full count matters.
LONG ByteReader_ReadSome(ByteReader *r, APTR destination, LONG n)
{
    if (n <= 0)
        return 0;
    if (r->Left > 0) {
        LONG k = n < r->Left ? n : r->Left;
        std::memcpy(destination, r->Position, static_cast<size_t>(k));
        r->Position += k;
        r->Left -= k;
        return k;
    }
    if (r->Flags & BYTEREADER_EOF)
        return 0;
    if (r->Flags & BYTEREADER_ERROR)
        return -1;
    // Reads past the buffer straight to the destination; the buffer is empty at this point.
    LONG got = r->Read(r->Arg, destination, n);
    if (got > 0)
        return got > n ? n : got;
    r->Flags |= got == 0 ? BYTEREADER_EOF : BYTEREADER_ERROR;
    return got == 0 ? 0 : -1;
}

// ---------------------------------------------------------------- LineReader

LONG LineReader_Init(LineReader *lr, ByteReader *reader, APTR pool)
{
    lr->Reader = reader;
    // -2 marks that no byte is held back, as a byte is 0 to 255.
    lr->Pending = -2;
    lr->EndKind = LINEEND_NONE;
    lr->TooLong = FALSE;
    return TextBuf_Init(&lr->Line, 64, 64, pool);
}

void LineReader_Free(LineReader *lr) { TextBuf_Free(&lr->Line); }

STRPTR LineReader_Read(LineReader *lr)
{
    TextBuf *line = &lr->Line;
    lr->TooLong = FALSE;
    lr->EndKind = LINEEND_NONE;
    // The returned line is the reader's own buffer and is overwritten by the next call. Null means
    // an error, no memory or a line over the limit; TooLong marks the last.
    if (!line->Data)
        return nullptr;
    TextBuf_Clear(line);
    bool cr = false;
    // Starts with the byte that was read to see whether a lone CR had an LF after it. In "a\rb\n"
    // the b is held back after the line "a" and opens the next one.
    if (lr->Pending != -2) {
        LONG c = lr->Pending;
        lr->Pending = -2;
        if (c == '\n') {
            lr->EndKind = LINEEND_LF;
            return line->Data;
        }
        // For "a\r\rb" the second CR is held back and becomes the end of an empty line.
        if (c == '\r')
            cr = true;
        else if (!TextBuf_AddChar(line, static_cast<char>(c)))
            return nullptr;
    }
    for (;;) {
        LONG c = ByteReader_GetByte(lr->Reader);
        if (c == -2)
            return nullptr;
        if (c == -1) {
            // The end of the stream ends the line, a CR just before it too.
            lr->EndKind = LINEEND_EOF;
            return line->Data;
        }
        // A CR alone does not settle the line end, so the line is returned only when the next byte
        // or the end of the stream is known.
        if (cr) {
            if (c == '\n') {
                lr->EndKind = LINEEND_CRLF;
            } else {
                lr->EndKind = LINEEND_CR;
                lr->Pending = c;
            }
            return line->Data;
        }
        if (c == '\r') {
            cr = true;
            continue;
        }
        if (c == '\n') {
            lr->EndKind = LINEEND_LF;
            return line->Data;
        }
        // Tested before the append: a line of exactly LINE_MAX_LENGTH passes if its end comes
        // next.
        if (line->Length >= LINE_MAX_LENGTH) {
            lr->TooLong = TRUE;
            return nullptr;
        }
        if (!TextBuf_AddChar(line, static_cast<char>(c)))
            return nullptr;
    }
}

// Puts back the line end that LineReader_Read removed, for callers that need the bytes as
// received. Call it once per line, as each call appends again. Null follows a read that gave no
// line.
STRPTR LineReader_RestoreEnd(LineReader *lr)
{
    TextBuf *line = &lr->Line;
    switch (lr->EndKind) {
    case LINEEND_EOF:
        break;
    case LINEEND_CR:
        TextBuf_AddChar(line, '\r');
        break;
    case LINEEND_LF:
        TextBuf_AddChar(line, '\n');
        break;
    case LINEEND_CRLF:
        TextBuf_AddChar(line, '\r');
        TextBuf_AddChar(line, '\n');
        break;
    default:
        return nullptr;
    }
    return line->Data;
}

// ---------------------------------------------------------------- ChunkReader

namespace {

constexpr UBYTE CHUNK_DONE = 0x02;

// A size line: hex digits, then blanks and a chunk extension (";name=value",
// ignored) if any, CRs anywhere, LF at the end. -1 when the stream ended or
// failed, -2 when the line is no size line.
QUAD ReadChunkSize(ByteReader *r)
{
    QUAD value = 0;
    LONG digits = 0;
    bool sizeDone = false;   // past the digits: only blanks, an extension, the end
    bool extension = false;  // inside ";..." up to the line end
    LONG length = 0;
    for (;;) {
        LONG c = ByteReader_GetByte(r);
        // The end and an error both give -1 here; the flags of the ByteReader tell them apart.
        if (c < 0)
            return -1;
        if (++length > LINE_MAX_LENGTH)
            return -2;
        if (c == '\n')
            return digits ? value : -2;
        // Also passes over the text of an extension, which still counts towards the length limit.
        if (c == '\r' || extension)
            continue;
        LONG d = CV_HexDigit(c);
        if (d >= 0 && !sizeDone) {
            // "1A" gives 1, then 1 * 16 + 10 = 26. The limit is tested after each digit, so the
            // value can't overflow and the largest size is 0x7FFFFFFF.
            value = value * 16 + d;
            ++digits;
            if (value >= 0x80000000LL)
                return -2;
        } else if ((c == ' ' || c == '\t') && digits) {
            // Digits after a blank are refused: "1 A" is no size line.
            sizeDone = true;
        } else if (c == ';' && digits) {
            extension = true;
        } else {
            return -2;
        }
    }
}

// The line end after a chunk's data: any CRs, then LF.
bool ReadChunkEnd(ByteReader *r)
{
    for (;;) {
        LONG c = ByteReader_GetByte(r);
        if (c == '\r')
            continue;
        // Any other byte, the end of the stream included, means that the chunk's length and its
        // data do not agree.
        return c == '\n';
    }
}

// The trailer lines up to the empty one; false when the stream ended or
// failed before it, or the trailer block grew past the line cap.
bool ReadTrailers(ByteReader *r)
{
    LONG lineLength = 0;
    LONG total = 0;
    for (;;) {
        LONG c = ByteReader_GetByte(r);
        if (c < 0)
            return false;
        // The total covers all lines with their ends, so many short lines run into the limit as
        // well as one long one.
        if (++total > LINE_MAX_LENGTH)
            return false;
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (lineLength == 0)
                return true;
            lineLength = 0;
            continue;
        }
        ++lineLength;
    }
}

}  // namespace

void ChunkReader_Init(ChunkReader *cr, ByteReader *reader)
{
    cr->Reader = reader;
    // Left is what the current chunk still has to deliver; 0 means that a size line comes next, -1
    // that the body is broken.
    cr->Left = 0;
    cr->State = 0;
}

LONG ChunkReader_Read(ChunkReader *cr, APTR destination, LONG n)
{
    ByteReader *r = cr->Reader;
    if (cr->Left < 0 || (r->Flags & BYTEREADER_ERROR))
        return -1;
    // Tested before the end of the stream: a body whose last chunk was read is finished, even if
    // the connection closed right after it.
    if (cr->State & CHUNK_DONE)
        return 0;
    if (r->Flags & BYTEREADER_EOF) {
        // The stream ended before the last chunk.
        cr->Left = -1;
        return -1;
    }
    auto *dst = static_cast<UBYTE *>(destination);
    LONG delivered = 0;
    while (delivered < n) {
        if (cr->Left == 0) {
            QUAD size = ReadChunkSize(r);
            // Marks a line that is no size, as opposed to a stream that just ended.
            if (size == -2)
                cr->State |= CHUNK_BAD_SIZE;
            if (size < 0)
                goto broken;
            // The chunk of size 0 ends the body even if the trailer is cut short. CHUNK_CLEAN_END
            // is set only when the reader stands right behind the whole body.
            if (size == 0) {
                cr->State |= CHUNK_DONE;
                if (ReadTrailers(r))
                    cr->State |= CHUNK_CLEAN_END;
                break;
            }
            cr->Left = size;
        }
        // Stops at the end of the chunk, or the line end and the next size line would be delivered
        // as data.
        LONG want = n - delivered;
        if (cr->Left < want)
            want = static_cast<LONG>(cr->Left);
        LONG got = ByteReader_Read(r, dst + delivered, want);
        if (got <= 0)
            goto broken;
        delivered += got;
        cr->Left -= got;
        // The line end is taken together with the last byte, which keeps the rule that Left 0 is
        // followed by a size line. "5\r\nhello\r\n0\r\n\r\n" read with n = 100 gives 5, and the
        // next call gives 0.
        if (cr->Left == 0 && !ReadChunkEnd(r))
            goto broken;
    }
    return delivered;
broken:
    // Data that came before the break is still returned; the next call sees Left below 0 and gives
    // -1.
    cr->Left = -1;
    return delivered > 0 ? delivered : -1;
}

// ---------------------------------------------------------------- tokens

void TokenScan_Init(TokenScan *ts, STRPTR text)
{
    ts->Cut = nullptr;
    ts->Saved = 0;
    ts->Next = text;
}

STRPTR TokenScan_Next(TokenScan *ts)
{
    // Undoes the cut of the token before, so the caller must be done with that token or have
    // copied it. Next points at the cut itself; without this step the scan would take the NUL
    // there for the end of the text.
    if (ts->Cut) {
        *ts->Cut = ts->Saved;
        ts->Cut = nullptr;
    }
    STRPTR p = ts->Next;
    if (!p)
        return nullptr;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (!*p) {
        ts->Next = p;
        return nullptr;
    }
    STRPTR start = p;
    bool quoted = false;
    // Blanks inside quotes do not end a token: a="b c" d gives a="b c" with its quotes, then d. A
    // quote left open runs to the end of the text.
    while (*p && (quoted || !std::isspace(static_cast<unsigned char>(*p)))) {
        if (*p == '"')
            quoted = !quoted;
        ++p;
    }
    // The last token ends at the NUL of the text and needs no cut.
    if (*p) {
        ts->Cut = p;
        ts->Saved = *p;
        *p = 0;
    }
    ts->Next = p;
    return start;
}

// Call this when a scan stops early, or the text stays cut behind the last token. Afterwards
// TokenScan_Next returns null.
void TokenScan_End(TokenScan *ts)
{
    if (ts->Cut)
        *ts->Cut = ts->Saved;
    ts->Cut = nullptr;
    ts->Next = nullptr;
}

STRPTR Http_ParseRealm(APTR pool, CONST_STRPTR text)
{
    // A quoted realm may hold blanks and commas. -1 reports a missing closing quote and null a
    // lack of memory, so a caller must test for both before it uses or frees the result.
    if (*text == '"') {
        CONST_STRPTR end = std::strchr(text + 1, '"');
        if (!end)
            return reinterpret_cast<STRPTR>(static_cast<SIPTR>(-1));
        // The length without both quotes: for "ab" in quotes, end is at 3 and 3 - 1 = 2.
        auto length = static_cast<ULONG>(end - text - 1);
        auto *realm = static_cast<STRPTR>(CV_AllocVecPooled(pool, length + 1));
        if (!realm)
            return nullptr;
        std::memcpy(realm, text + 1, length);
        realm[length] = 0;
        return realm;
    }
    return CV_StrDupSpanPooled(pool, text, ", \t");
}

// ---------------------------------------------------------------- misc

STRPTR Net_VPoolPrintf(APTR pool, CONST_STRPTR format, const FmtArg *args, size_t count)
{
    // Formats twice: this pass has no output and only measures, the second prints into a block of
    // that size. The caller owns the result, which comes from the pool.
    size_t length = RawDoFmt(format, args, count, nullptr, nullptr) + 1;
    auto *text = static_cast<STRPTR>(CV_AllocVecPooled(pool, static_cast<ULONG>(length)));
    if (!text)
        return nullptr;
    CV_VSNPrintf(text, static_cast<ULONG>(length), format, args, count);
    return text;
}

IPTR Net_GetAttr(Object *object, IPTR attribute)
{
    // A null object, an attribute the object does not know and a true value of 0 all give 0.
    // PrepareMultipart relies on this when it asks for the parts.
    IPTR value = 0;
    if (!object || !DoMethod(object, OM_GET, attribute, &value))
        return 0;
    return value;
}
