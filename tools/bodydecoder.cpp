/*
 * Undoes a body's gzip or deflate encoding through zlib, piece by piece, appending the result to
 * the caller's string. The constructor trims and lowers the encoding name and sets up a stream for
 * the names it can decode. From then on state_ steers everything: without it Feed copies bytes
 * unchanged and Finish succeeds. Pieces must arrive in body order, with Finish after the last one.
 */
#include "tools/bodydecoder.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#if CV_HAVE_ZLIB
#include <zlib.h>
#endif

struct BodyDecoder::State {
#if CV_HAVE_ZLIB
    z_stream z{};
    bool ended = false;
    bool deflate = false;   // "deflate": a zlib stream, or raw deflate from servers that send that
    bool triedRaw = false;
    int feeds = 0;
#endif
};

namespace {

std::string Lowered(const char *text)
{
    std::string s = text ? text : "";
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // " GZip " becomes "gzip"; text of blanks alone becomes empty, as NULL does.
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

BodyDecoder::BodyDecoder(const char *encoding) : encoding_(Lowered(encoding))
{
#if CV_HAVE_ZLIB
    bool gzip = encoding_ == "gzip" || encoding_ == "x-gzip";
    bool deflate = encoding_ == "deflate";
    if (!gzip && !deflate)
        return;
    state_ = std::make_unique<State>();
    state_->deflate = deflate;
    // 15 + 32: a zlib or gzip header, whichever comes.
    if (inflateInit2(&state_->z, 15 + 32) != Z_OK)
        state_.reset();
#endif
}

BodyDecoder::~BodyDecoder()
{
#if CV_HAVE_ZLIB
    if (state_)
        inflateEnd(&state_->z);
#endif
}

bool BodyDecoder::Feed(const char *data, size_t n, std::string *out)
{
    if (!state_) {
        out->append(data, n);
        return true;
    }
#if CV_HAVE_ZLIB
    State &s = *state_;
    ++s.feeds;
    s.z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    s.z.avail_in = static_cast<uInt>(n);
    char buffer[65536];
    while (s.z.avail_in > 0 && !s.ended) {
        s.z.next_out = reinterpret_cast<Bytef *>(buffer);
        s.z.avail_out = sizeof buffer;
        int r = inflate(&s.z, Z_NO_FLUSH);
        out->append(buffer, sizeof buffer - s.z.avail_out);
        if (r == Z_STREAM_END) {
            // Restarting is possible just in the first piece and before any output, since data
            // then still holds the stream from its first byte.
            s.ended = true;
        } else if (r == Z_DATA_ERROR && s.deflate && !s.triedRaw && s.z.total_out == 0 && s.feeds == 1) {
            // Some servers send "deflate" without the zlib wrapper.
            s.triedRaw = true;
            inflateEnd(&s.z);
            s.z = z_stream{};
            if (inflateInit2(&s.z, -15) != Z_OK) {
                error_ = "no memory";
                return false;
            }
            // The nested call has to count as the first piece again; triedRaw keeps it from
            // restarting a second time.
            s.feeds = 0;
            return Feed(data, n, out);
        } else if (r != Z_OK && r != Z_BUF_ERROR) {
            // Z_BUF_ERROR means that inflate could make no progress for now, not that the data is
            // bad.
            error_ = s.z.msg ? s.z.msg : "bad compressed data";
            return false;
        }
    }
    return true;
#else
    return true;
#endif
}

bool BodyDecoder::Finish(std::string *out)
{
    if (!state_)
        return true;
#if CV_HAVE_ZLIB
    (void)out;
    if (!state_->ended) {
        error_ = "the compressed data ends early";
        return false;
    }
#endif
    return true;
}
