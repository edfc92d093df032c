// The clipboard exchange of Cut, Copy and Paste: one text clip (IFF FTXT
// with CHRS chunks) on unit 0 of clipboard.device.
#include "texteditfield/textedit_private.h"

#include "devices/clipboard.h"
#include "support/cvsupport.h"

#include <cstdint>
#include <cstring>

namespace {

// One open session on the device. OpenClip sets both pointers together or clears both. The request
// also carries the session's position in io_Offset, which every read and write here shares.
struct Clip {
    MsgPort *port;
    IOClipReq *req;
};

// Returns true only with port, request and device all acquired. On failure it has already released
// what it got, so CloseClip must be called only after a true result.
bool OpenClip(Clip *clip)
{
    clip->port = static_cast<MsgPort *>(AllocSysObjectTags(ASOT_PORT));
    clip->req = clip->port ? static_cast<IOClipReq *>(AllocSysObjectTags(
                                 ASOT_IOREQUEST, ASOIOR_Size, sizeof(IOClipReq), ASOIOR_ReplyPort, clip->port))
                           : nullptr;
    if (clip->req && OpenDevice(CLIPBOARDNAME, PRIMARY_CLIP, reinterpret_cast<IORequest *>(clip->req), 0) == 0) {
        clip->req->io_Error = 0;
        clip->req->io_Offset = 0;
        // A clip ID of 0 starts a new session; the device fills in the ID on the first read or
        // write, and later requests must keep it.
        clip->req->io_ClipID = 0;
        return true;
    }
    if (clip->req)
        FreeSysObject(ASOT_IOREQUEST, clip->req);
    if (clip->port)
        FreeSysObject(ASOT_PORT, clip->port);
    clip->req = nullptr;
    clip->port = nullptr;
    return false;
}

void CloseClip(Clip *clip)
{
    CloseDevice(reinterpret_cast<IORequest *>(clip->req));
    FreeSysObject(ASOT_IOREQUEST, clip->req);
    FreeSysObject(ASOT_PORT, clip->port);
}

// Returns the bytes actually moved, or 0 on an error, so callers detect short reads by comparing
// with the length they asked for. The device advances io_Offset by that amount, which lets
// successive calls continue without setting it.
ULONG Transfer(Clip *clip, UWORD command, APTR data, ULONG length)
{
    clip->req->io_Command = command;
    clip->req->io_Data = static_cast<STRPTR>(data);
    clip->req->io_Length = length;
    DoIO(reinterpret_cast<IORequest *>(clip->req));
    return clip->req->io_Error == 0 ? clip->req->io_Actual : 0;
}

// IFF sizes are big-endian: 0x12345678 is stored as 12 34 56 78.
void PutLong(UBYTE *p, ULONG v)
{
    p[0] = UBYTE(v >> 24);
    p[1] = UBYTE(v >> 16);
    p[2] = UBYTE(v >> 8);
    p[3] = UBYTE(v);
}

void FreeIf(APTR pool, APTR block)
{
    if (block)
        CV_FreeVecPooled(pool, block);
}

ULONG GetLong(const UBYTE *p) { return ULONG(p[0]) << 24 | ULONG(p[1]) << 16 | ULONG(p[2]) << 8 | ULONG(p[3]); }

constexpr uint64_t CLIP_OFFSET_LIMIT = 0xFFFFFFFFu;  // io_Offset is 32 bits

// Whether the clip has a byte just before end; the reading goes on from
// where it was.
bool ClipHolds(Clip *clip, ULONG end)
{
    ULONG start = clip->req->io_Offset;
    UBYTE last;
    // Needs end to be at least 1, or the subtraction wraps.
    clip->req->io_Offset = end - 1;
    bool holds = Transfer(clip, CMD_READ, &last, 1) == 1;
    clip->req->io_Offset = start;
    return holds;
}

}  // namespace

void TextEdit_WriteClipboard(TextEditFieldBase *, CONST_STRPTR text, ULONG n)
{
    Clip clip;
    if (!OpenClip(&clip))
        return;
    UBYTE header[20];
    std::memcpy(header, "FORM", 4);
    // The FORM size counts FTXT, the chunk header and the padded text: 12 + 6 = 18 for n = 5, 12 +
    // 4 = 16 for n = 4.
    PutLong(header + 4, (n + 13) & ~1u);
    std::memcpy(header + 8, "FTXTCHRS", 8);
    // The chunk size is the unpadded count; the pad byte below is not included in it.
    PutLong(header + 16, n);
    Transfer(&clip, CMD_WRITE, header, sizeof header);
    Transfer(&clip, CMD_WRITE, const_cast<char *>(text), n);
    if (n & 1) {
        UBYTE pad = 0;
        Transfer(&clip, CMD_WRITE, &pad, 1);
    }
    // Tells the device that the writing is complete, so the clip becomes available to readers.
    Transfer(&clip, CMD_UPDATE, nullptr, 0);
    CloseClip(&clip);
}

// Joins the text of successive CHRS chunks into one string. The caller owns the returned block,
// which comes from the base's pool.
STRPTR TextEdit_ReadClipboard(TextEditFieldBase *base)
{
    Clip clip;
    if (!OpenClip(&clip))
        return nullptr;
    APTR pool = base->Pool;
    STRPTR result = nullptr;
    ULONG length = 0;
    UBYTE header[12];
    if (Transfer(&clip, CMD_READ, header, 12) == 12 && std::memcmp(header, "FORM", 4) == 0 &&
        std::memcmp(header + 8, "FTXT", 4) == 0) {
        for (;;) {
            UBYTE chunk[8];
            if (Transfer(&clip, CMD_READ, chunk, 8) != 8)
                break;
            // Sizes come from another program: rounded up and added in 64
            // bits, so that no offset or block size wraps around.
            ULONG size = GetLong(chunk + 4);
            uint64_t padded = uint64_t(size) + (size & 1);
            // io_Offset already stands behind the chunk header, so with offset 20 and size 5 the
            // next header is at 26.
            uint64_t next = uint64_t(clip.req->io_Offset) + padded;
            if (std::memcmp(chunk, "CHRS", 4) != 0) {
                if (next > CLIP_OFFSET_LIMIT)
                    break;
                clip.req->io_Offset = ULONG(next);
                continue;
            }
            if (size == 0)
                break;
            // A chunk larger than what the clip still holds is found out
            // by its last byte, before anything is allocated for it.
            bool fits = next <= CLIP_OFFSET_LIMIT && uint64_t(length) + padded + 2 <= EXEC_MAX_ALLOCATION &&
                        ClipHolds(&clip, ULONG(next));
            auto *bytes = fits ? static_cast<UBYTE *>(CV_AllocVecPooled(pool, ULONG(padded))) : nullptr;
            auto *grown = bytes ? static_cast<STRPTR>(CV_AllocVecPooled(pool, ULONG(length + padded + 2))) : nullptr;
            bool whole = bytes && grown && Transfer(&clip, CMD_READ, bytes, ULONG(padded)) == padded;
            // One failed chunk discards the text of the earlier ones too, so a partial paste is
            // never returned.
            if (!whole) {
                FreeIf(pool, bytes);
                FreeIf(pool, grown);
                FreeIf(pool, result);
                result = nullptr;
                length = 0;
                break;
            }
            if (result)
                std::memcpy(grown, result, length);
            // NUL bytes are dropped because the result is a C string: a chunk of A, NUL, B adds 2
            // to length. Stopping at size leaves out the pad byte.
            for (ULONG i = 0; i < size; ++i)
                if (bytes[i])
                    grown[length++] = char(bytes[i]);
            grown[length] = '\0';
            CV_FreeVecPooled(pool, bytes);
            FreeIf(pool, result);
            result = grown;
        }
    }
    // A read session ends with a read past the clip's end.
    UBYTE scratch;
    clip.req->io_Offset = 0x7FFFFFF0u;
    Transfer(&clip, CMD_READ, &scratch, 1);
    CloseClip(&clip);
    // Chunks holding only NUL bytes leave an allocated but empty string, which is reported as no
    // text.
    if (result && length == 0) {
        CV_FreeVecPooled(pool, result);
        result = nullptr;
    }
    return result;
}
