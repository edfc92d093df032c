// The HTTP handlers' body reading: early bytes, the reader's leftover bytes,
// chunks, and the bytes still expected.
#include "protocols/http/httpinstance.h"

namespace cvhttp {

// ---------------------------------------------------------------- the body

LONG BodyFailure(HttpInstance *in, LONG code)
{
    SetError(in, code);
    in->Response.Broken = 1;
    in->ErrorFlag = TRUE;
    return -1;
}

// Why the chunked stream broke: the connection failed, a size line did not
// parse, or the stream was cut before the last chunk.
LONG ChunkFailure(HttpInstance *in)
{
    if (in->Reader.Flags & BYTEREADER_ERROR)
        return SocketError(in, false);
    if (in->Chunks.State & CHUNK_BAD_SIZE)
        return PROTOERR_FRAMING;
    return PROTOERR_HEADEREOF;
}

LONG ReadBody(HttpInstance *in, UBYTE *buffer, LONG n)
{
    if (BreakPending())
        return BodyFailure(in, PROTOERR_BREAK);
    if (n <= 0)
        return 0;
    LONG delivered = 0;
    if (in->EarlyPos < in->EarlyTotal) {
        LONG k = in->EarlyTotal - in->EarlyPos;
        if (k > n)
            k = n;
        std::memcpy(buffer, in->EarlyData + in->EarlyPos, static_cast<size_t>(k));
        in->EarlyPos += k;
        delivered = k;
        if (!in->Chunked && in->Expected > 0)
            in->Expected = in->Expected > k ? in->Expected - k : 0;
        if (delivered == n)
            return delivered;
    }
    if (!in->Conn) {
        in->BodyEnded = TRUE;
        return delivered;
    }
    if (in->Chunked) {
        LONG got = ChunkReader_Read(&in->Chunks, buffer + delivered, n - delivered);
        if (got >= 0) {
            if (got == 0 && delivered == 0)
                in->BodyEnded = TRUE;
            return delivered + got;
        }
        if (delivered > 0)
            return delivered;
        return BodyFailure(in, ChunkFailure(in));
    }
    if (in->Expected == 0) {
        in->BodyEnded = TRUE;
        return delivered;
    }
    // Bytes the header reader took in beyond the headers come next.
    if (in->Reader.Left > 0) {
        LONG k = n - delivered;
        if (k > in->Reader.Left)
            k = in->Reader.Left;
        if (in->Expected >= 0 && in->Expected < k)
            k = static_cast<LONG>(in->Expected);
        std::memcpy(buffer + delivered, in->Reader.Position, static_cast<size_t>(k));
        in->Reader.Position += k;
        in->Reader.Left -= k;
        delivered += k;
        if (in->Expected > 0)
            in->Expected -= k;
    }
    LONG want = n - delivered;
    if (in->Expected >= 0 && in->Expected < want)
        want = static_cast<LONG>(in->Expected);
    if (want <= 0)
        return delivered;
    if (in->Reader.Flags & BYTEREADER_EOF) {
        if (in->Expected > 0)
            return delivered ? delivered : BodyFailure(in, PROTOERR_HEADEREOF);
        in->BodyEnded = TRUE;
        return delivered;
    }
    LONG got = ConnRead(in, buffer + delivered, want);
    if (got > 0) {
        if (in->Expected > 0)
            in->Expected -= got;
        return delivered + got;
    }
    if (got == 0) {
        in->Reader.Flags |= BYTEREADER_EOF;
        if (in->Expected > 0) {
            // A body shorter than its Content-length was cut off.
            if (delivered)
                return delivered;
            return BodyFailure(in, PROTOERR_HEADEREOF);
        }
        in->BodyEnded = TRUE;
        return delivered;
    }
    if (delivered)
        return delivered;
    return BodyFailure(in, SocketError(in, false));
}

}  // namespace cvhttp
