// Text support of the HTTP handlers: Base64, URL splitting and escaping, a
// growable text, a buffered byte reader with line and chunk readers on top,
// the authentication value scanner and pooled formatting. Everything a
// routine allocates comes from the pool it is given.
#pragma once

#include "exec/exec.h"
#include "interfaces/textbuf.h"
#include "intuition/intuition.h"

// Standard Base64 with "=" padding: 4 characters per started group of 3
// bytes, then a NUL. Returns the characters written, the NUL not counted.
// The output needs Base64_EncodedSize(length) bytes.
LONG Base64_Encode(const UBYTE *input, LONG length, STRPTR output);
constexpr LONG Base64_EncodedSize(LONG length) { return (length + 2) / 3 * 4 + 1; }
// Pooled Base64 of "user:password", or NULL without memory.
STRPTR Base64_Credentials(APTR pool, CONST_STRPTR user, CONST_STRPTR password);

// ---------------------------------------------------------------- TextBuf

LONG TextBuf_Init(TextBuf *buf, LONG capacity, LONG step, APTR pool);
LONG TextBuf_AddChar(TextBuf *buf, char c);
LONG TextBuf_AddString(TextBuf *buf, CONST_STRPTR text);
LONG TextBuf_AddBytes(TextBuf *buf, CONST_APTR bytes, LONG length);
LONG TextBuf_VPrintf(TextBuf *buf, CONST_STRPTR format, const FmtArg *args, size_t count);
void TextBuf_Free(TextBuf *buf);
inline void TextBuf_Clear(TextBuf *buf)
{
    if (buf->Data) {
        buf->Length = 0;
        buf->Data[0] = 0;
    }
}

template <typename... Args>
LONG TextBuf_Printf(TextBuf *buf, CONST_STRPTR format, Args... values)
{
    const FmtArg args[sizeof...(Args) + 1] = {FmtArg(values)...};
    return TextBuf_VPrintf(buf, format, args, sizeof...(Args));
}

// ---------------------------------------------------------------- URLs

// Appends text, escaping bytes below 0x20, DEL and 8-bit bytes, space, '"',
// '#', '<' and '>'.
LONG Url_EscapePath(TextBuf *buf, CONST_STRPTR text);

struct UrlParts {
    STRPTR Scheme;     // NULL when none
    STRPTR Authority;  // NULL when none
    STRPTR Rest;       // NULL when nothing follows
    STRPTR Fragment;   // NULL when none
    char AuthorityEnd; // the separator that ended the authority ('/', '?', '#', 0)
};
// Splits url in place (see the cut rules in the implementation).
void Url_Split(STRPTR url, UrlParts *parts);

// Host and path of url as pooled texts. The host keeps any "user:password@"
// and ":port" for the caller; only the host name proper is lowered.
LONG Url_Parse(APTR pool, CONST_STRPTR url, STRPTR *host, STRPTR *path);

// ---------------------------------------------------------------- readers

// (argument, buffer, size) -> bytes (> 0), 0 at the end, < 0 on error.
using ByteReadFunc = LONG (*)(APTR arg, APTR buffer, LONG size);

enum : UBYTE { BYTEREADER_EOF = 0x80, BYTEREADER_ERROR = 0x40 };

struct ByteReader {
    ByteReadFunc Read;
    APTR Arg;
    LONG Left;
    LONG Size;
    UBYTE *Buffer;  // NULL: one byte at a time from the function
    UBYTE *Position;
    UBYTE Flags;
};

void ByteReader_Init(ByteReader *r, ByteReadFunc read, APTR arg, UBYTE *buffer, LONG size);
// The next byte, -1 at the end, -2 after an error.
LONG ByteReader_GetByte(ByteReader *r);
// Up to n bytes: buffered ones first, then refills until n are copied or the
// source ends or fails. A request at least as large as the buffer is read
// straight into the destination. 0 at the end, -1 on error when nothing came.
LONG ByteReader_Read(ByteReader *r, APTR destination, LONG n);
// At most n bytes with at most one call of the read function (buffered bytes
// first; a call only when none are buffered). 0 at the end, -1 on error.
LONG ByteReader_ReadSome(ByteReader *r, APTR destination, LONG n);

enum : LONG {
    LINEEND_NONE = 0,
    LINEEND_EOF = 1,
    LINEEND_CR = 2,
    LINEEND_LF = 3,
    LINEEND_CRLF = 4,
};

// Lines from peers are capped: nothing an HTTP peer sends needs more.
constexpr LONG LINE_MAX_LENGTH = 64 * 1024;

struct LineReader {
    TextBuf Line;
    ByteReader *Reader;
    LONG Pending;  // -2: none
    LONG EndKind;
    BOOL TooLong;  // the last read failed because the line passed the cap
};

LONG LineReader_Init(LineReader *lr, ByteReader *reader, APTR pool);
// The line without its end; NULL on a read error, without memory, or past
// LINE_MAX_LENGTH (TooLong set).
STRPTR LineReader_Read(LineReader *lr);
STRPTR LineReader_RestoreEnd(LineReader *lr);
void LineReader_Free(LineReader *lr);

enum : UBYTE {
    CHUNK_CLEAN_END = 0x01,  // the trailer block was read to its empty line
    CHUNK_BAD_SIZE = 0x04,   // broken by a size line that does not parse
};

struct ChunkReader {
    ByteReader *Reader;
    QUAD Left;  // 0: a size line is due; -1: broken
    UBYTE State;
};

void ChunkReader_Init(ChunkReader *cr, ByteReader *reader);
// De-chunked bytes, 0 at the end of the body, -1 once broken (bytes that came
// before a failure are returned first).
LONG ChunkReader_Read(ChunkReader *cr, APTR destination, LONG n);

// ---------------------------------------------------------------- tokens

struct TokenScan {
    STRPTR Cut;  // where the last token was cut, or NULL
    char Saved;  // the character that stood there
    STRPTR Next;
};
void TokenScan_Init(TokenScan *ts, STRPTR text);
STRPTR TokenScan_Next(TokenScan *ts);
void TokenScan_End(TokenScan *ts);

// The realm after "realm=": pooled text, NULL without memory, or the value
// -1 (Http_RealmUnterminated) when an opening quote has no closing one.
STRPTR Http_ParseRealm(APTR pool, CONST_STRPTR text);
inline bool Http_RealmUnterminated(CONST_STRPTR realm) { return reinterpret_cast<SIPTR>(realm) == -1; }

// ---------------------------------------------------------------- misc

STRPTR Net_VPoolPrintf(APTR pool, CONST_STRPTR format, const FmtArg *args, size_t count);
template <typename... Args>
STRPTR Net_PoolPrintf(APTR pool, CONST_STRPTR format, Args... values)
{
    const FmtArg args[sizeof...(Args) + 1] = {FmtArg(values)...};
    return Net_VPoolPrintf(pool, format, args, sizeof...(Args));
}

IPTR Net_GetAttr(Object *object, IPTR attribute);
