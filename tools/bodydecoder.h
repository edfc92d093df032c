// A body as a browser saves it: gzip and deflate content encodings undone
// (zlib), anything else passed through as it came.
#pragma once

#include <memory>
#include <string>

class BodyDecoder {
public:
    // encoding: the Content-Encoding text, or NULL for none.
    explicit BodyDecoder(const char *encoding);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder &) = delete;
    BodyDecoder &operator=(const BodyDecoder &) = delete;

    // Appends what data decodes to; false (with Error()) on bad data.
    bool Feed(const char *data, size_t n, std::string *out);
    // At the end of the body: false when the compressed stream was cut.
    bool Finish(std::string *out);
    bool Decoding() const { return state_ != nullptr; }
    // A compressed encoding this build cannot undo (it has no zlib): the
    // body passes as it came.
    bool KeptCompressed() const
    {
        return !state_ && (encoding_ == "gzip" || encoding_ == "x-gzip" || encoding_ == "deflate");
    }
    const std::string &Encoding() const { return encoding_; }
    const std::string &Error() const { return error_; }

    struct State;

private:
    std::string encoding_, error_;
    std::unique_ptr<State> state_;
};
