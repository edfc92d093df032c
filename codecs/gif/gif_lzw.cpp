#include "codecs/gif/gif_lzw.h"

#include <cstring>

BOOL GIF_ReadField(GifLzw *lzw, APTR buffer, LONG length)
{
    auto *out = static_cast<UBYTE *>(buffer);
    LONG got = 0;
    // Once the stream has ended or failed it is not asked again: a failed
    // host stream need not keep answering.
    if (lzw->StreamFailed)
        return FALSE;
    while (got < length) {
        LONG n = lzw->Stream->Read(lzw->Stream, out + got, length - got);
        if (n <= 0 || n > length - got) {
            lzw->StreamFailed = 1;
            return FALSE;
        }
        got += n;
    }
    return TRUE;
}

LONG GIF_ReadColourTable(GifLzw *lzw, LONG count, UBYTE *destination)
{
    if (count < 1 || count > 256)
        return 0;
    return GIF_ReadField(lzw, destination, count * 3) ? 0 : 1;
}

LONG GIF_ReadSubBlock(GifLzw *lzw, UBYTE *buffer)
{
    UBYTE length;
    if (!GIF_ReadField(lzw, &length, 1))
        return -1;
    lzw->TerminatorSeen = length == 0;
    if (length == 0)
        return 0;
    if (!GIF_ReadField(lzw, buffer, length))
        return -1;
    return length;
}

void GIF_SkipSubBlocks(GifLzw *lzw)
{
    UBYTE scratch[255];
    while (GIF_ReadSubBlock(lzw, scratch) > 0) {
    }
}

void GIF_StartImage(GifLzw *lzw, LONG minCodeSize)
{
    lzw->BitPos = lzw->BitLimit = 0;
    lzw->BufferFill = 0;
    lzw->DataEnded = 0;
    lzw->FreshImage = 1;
    lzw->TerminatorSeen = 0;
    lzw->StackDepth = 0;
    lzw->FirstCode = lzw->OldCode = 0;
    // Codes are at most 12 bits: with a larger minimum size even the clear
    // code does not fit, and nothing of the image can be decoded. The size is
    // refused before anything is derived from it.
    lzw->Unusable = minCodeSize > 11;
    if (lzw->Unusable)
        minCodeSize = 0;
    lzw->InitCodeSize = static_cast<WORD>(minCodeSize);
    lzw->CodeSize = static_cast<WORD>(minCodeSize + 1);
    lzw->ClearCode = static_cast<WORD>(1 << minCodeSize);
    lzw->EndCode = static_cast<WORD>(lzw->ClearCode + 1);
    lzw->NextFree = static_cast<WORD>(lzw->ClearCode + 2);
    lzw->CodeSizeLimit = static_cast<WORD>(2 * lzw->ClearCode);
}

LONG GIF_NextCode(GifLzw *lzw)
{
    if (lzw->FreshImage) {
        lzw->FreshImage = 0;
        return lzw->ClearCode;
    }
    // A code may need bits from more than one new sub-block (1-byte
    // sub-blocks and codes over 8 bits): refill until it fits, carrying the
    // unread bytes along. Fewer than 12 bits are ever left over, so at most
    // two bytes are carried.
    while (lzw->BitPos + lzw->CodeSize > lzw->BitLimit) {
        if (lzw->DataEnded || lzw->StreamFailed)
            return GIF_DATA_FAILED;
        LONG first = lzw->BitPos >> 3;
        LONG keep = lzw->BufferFill - first;
        if (keep > 0)
            std::memmove(lzw->CodeBuffer, lzw->CodeBuffer + first, keep);
        else
            keep = 0;
        lzw->BitPos -= first * 8;
        LONG n = GIF_ReadSubBlock(lzw, lzw->CodeBuffer + keep);
        if (n < 0)
            return GIF_DATA_FAILED;
        if (n == 0)
            lzw->DataEnded = 1;
        lzw->BufferFill = keep + n;
        lzw->BitLimit = lzw->BufferFill * 8;
    }
    const UBYTE *p = lzw->CodeBuffer + (lzw->BitPos >> 3);
    ULONG value = ULONG(p[0]) | (ULONG(p[1]) << 8) | (ULONG(p[2]) << 16);
    LONG code = static_cast<LONG>((value >> (lzw->BitPos & 7)) & ((1u << lzw->CodeSize) - 1));
    lzw->BitPos += lzw->CodeSize;
    return code;
}

namespace {

// The end of the image's codes: its remaining sub-blocks are consumed so the
// block structure goes on after them.
LONG EndOfCodes(GifLzw *lzw)
{
    if (!lzw->TerminatorSeen && !lzw->StreamFailed)
        GIF_SkipSubBlocks(lzw);
    lzw->DataEnded = 1;
    return GIF_DATA_END;
}

void ResetTable(GifLzw *lzw)
{
    LONG clear = lzw->ClearCode;
    for (LONG i = 0; i < clear; i++) {
        lzw->Prefix[i] = 0;
        lzw->Suffix[i] = static_cast<WORD>(i);
    }
    std::memset(lzw->Prefix + clear, 0, sizeof(WORD) * (GIF_MAX_CODES - clear));
    std::memset(lzw->Suffix + clear, 0, sizeof(WORD) * (GIF_MAX_CODES - clear));
    lzw->StackDepth = 0;
    lzw->NextFree = static_cast<WORD>(clear + 2);
    lzw->CodeSize = static_cast<WORD>(lzw->InitCodeSize + 1);
    lzw->CodeSizeLimit = static_cast<WORD>(2 * clear);
}

}  // namespace

LONG GIF_NextPixel(GifLzw *lzw)
{
    if (lzw->Unusable)
        return GIF_DATA_END;
    for (;;) {
        LONG code = GIF_NextCode(lzw);
        if (code < 0)
            return code;
        if (code == lzw->ClearCode) {
            ResetTable(lzw);
            do {
                code = GIF_NextCode(lzw);
                lzw->FirstCode = lzw->OldCode = static_cast<WORD>(code);
            } while (code == lzw->ClearCode);
            // An end code right after a clear is the end, not a pixel.
            if (code == lzw->EndCode)
                return EndOfCodes(lzw);
            // With a minimum code size of 1 the first free code (4) already
            // needs the next width: the code after this one may be it.
            if (code >= 0 && lzw->NextFree >= lzw->CodeSizeLimit && lzw->CodeSizeLimit <= GIF_MAX_CODES - 1) {
                lzw->CodeSizeLimit = static_cast<WORD>(lzw->CodeSizeLimit * 2);
                lzw->CodeSize++;
            }
            return code;
        }
        if (code == lzw->EndCode)
            return EndOfCodes(lzw);

        LONG inCode = code;
        WORD *stack = lzw->Stack;
        LONG depth = lzw->StackDepth;
        if (code >= lzw->NextFree) {
            stack[depth++] = lzw->FirstCode;
            code = lzw->OldCode;
        }
        while (code >= lzw->ClearCode) {
            stack[depth++] = lzw->Suffix[code];
            // A circular entry or a runaway chain (damaged data) stops here;
            // the code itself comes out as a pixel value.
            if (lzw->Prefix[code] == code || depth >= GIF_MAX_CODES) {
                lzw->StackDepth = depth;
                return code;
            }
            code = lzw->Prefix[code];
        }
        lzw->FirstCode = lzw->Suffix[code];
        stack[depth++] = lzw->FirstCode;
        if (lzw->NextFree <= GIF_MAX_CODES - 1) {
            lzw->Prefix[lzw->NextFree] = lzw->OldCode;
            lzw->Suffix[lzw->NextFree] = lzw->FirstCode;
            lzw->NextFree++;
            if (lzw->NextFree >= lzw->CodeSizeLimit && lzw->CodeSizeLimit <= GIF_MAX_CODES - 1) {
                lzw->CodeSizeLimit = static_cast<WORD>(lzw->CodeSizeLimit * 2);
                lzw->CodeSize++;
            }
        }
        lzw->OldCode = static_cast<WORD>(inCode);
        lzw->StackDepth = depth - 1;
        return stack[depth - 1];
    }
}

LONG GIF_TakePixels(GifLzw *lzw, UWORD *out, LONG count)
{
    LONG i = 0;
    while (i < count) {
        LONG depth = lzw->StackDepth;
        if (depth > 0) {
            LONG n = count - i;
            if (n > depth)
                n = depth;
            const WORD *top = lzw->Stack + depth;
            for (LONG k = 0; k < n; k++)
                out[i + k] = static_cast<UWORD>(*--top);
            lzw->StackDepth = depth - n;
            i += n;
            continue;
        }
        LONG p = GIF_NextPixel(lzw);
        if (p < 0)
            return p;
        out[i++] = static_cast<UWORD>(p);
    }
    return count;
}

LONG GIF_DropPixels(GifLzw *lzw, UQUAD count)
{
    UWORD scratch[256];
    while (count > 0) {
        LONG n = count > 256 ? 256 : static_cast<LONG>(count);
        LONG r = GIF_TakePixels(lzw, scratch, n);
        if (r < 0)
            return r;
        count -= n;
    }
    return 0;
}

void GIF_FinishImageData(GifLzw *lzw)
{
    if (!lzw->TerminatorSeen && !lzw->StreamFailed)
        GIF_SkipSubBlocks(lzw);
    lzw->TerminatorSeen = 1;
    lzw->DataEnded = 1;
}
