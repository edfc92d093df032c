// PNG writing for the tools, with libpng where the lane has it and stored
// deflate blocks elsewhere.
#include "tools/png.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#if CV_HAVE_PNG
#include <png.h>
#endif

namespace {

#if !CV_HAVE_PNG
// Without libpng (the cross-built lane) the frames are still written as PNG,
// with stored (uncompressed) deflate blocks.
ULONG Crc(const UBYTE *p, size_t n, ULONG crc = 0xFFFFFFFFu)
{
    // Works bit by bit from the low end and returns the raw register; the final inversion is left
    // to Chunk.
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

// Appends the highest byte first, as PNG and the zlib checksum need it: 0x01020304 becomes 01 02
// 03 04.
void Put32(std::vector<UBYTE> &v, ULONG x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(UBYTE(x >> s));
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data, hence the skip of four bytes. An empty IEND therefore takes 12 bytes. The type must
// have four characters.
void Chunk(std::string &out, const char *type, const std::vector<UBYTE> &data)
{
    std::vector<UBYTE> c;
    Put32(c, ULONG(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    ULONG crc = Crc(c.data() + 4, c.size() - 4) ^ 0xFFFFFFFFu;
    Put32(c, crc);
    out.append(reinterpret_cast<const char *>(c.data()), c.size());
}
#endif

}  // namespace

// Needs at least w * h pixels in argb.
bool WritePng(const std::string &path, ULONG w, ULONG h, const std::vector<ULONG> &argb)
{
    // Widened to size_t before multiplying, so that the product is not cut to 32 bits where size_t
    // is larger.
    std::vector<UBYTE> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        // Reorders each pixel to the byte order of PNG: 0x80FF0000, a half-transparent red,
        // becomes FF 00 00 80.
        rgba[4 * i] = UBYTE(argb[i] >> 16);
        rgba[4 * i + 1] = UBYTE(argb[i] >> 8);
        rgba[4 * i + 2] = UBYTE(argb[i]);
        rgba[4 * i + 3] = UBYTE(argb[i] >> 24);
    }
#if CV_HAVE_PNG
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports later errors by jumping back to this setjmp, which then returns non-zero and
    // takes the cleanup path. The null tests come first because png_jmpbuf needs a valid
    // structure.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (ULONG y = 0; y < h; ++y)
        png_write_row(png, &rgba[size_t(y) * w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may only reach the disk here, so the result of fclose decides success.
    return std::fclose(f) == 0;
#else
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::vector<UBYTE> ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter
    // methods and no interlacing.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    Chunk(out, "IHDR", ihdr);
    std::vector<UBYTE> raw;
    for (ULONG y = 0; y < h; ++y) {
        // Each row starts with its filter type, 0 for none. A 2 by 2 image thus gives 2 * (1 + 8)
        // = 18 raw bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + size_t(y) * w * 4, rgba.begin() + size_t(y + 1) * w * 4);
    }
    std::vector<UBYTE> z = {0x78, 0x01};
    // Adler-32 over the uncompressed bytes, which closes the zlib stream.
    ULONG a = 1, b = 0;
    for (UBYTE c : raw)
        a = (a + c) % 65521, b = (b + a) % 65521;
    // A stored block has a 16-bit length, so 100000 bytes become blocks of 65535 and 34465. The
    // test for at == 0 makes sure that empty data still gets its final block.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement: 18 gives 12 00 ED FF.
        z.insert(z.end(), {UBYTE(n), UBYTE(n >> 8), UBYTE(~n), UBYTE(~n >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
        if (last)
            break;
    }
    Put32(z, b << 16 | a);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(out.data(), std::streamsize(out.size()));
    return bool(f);
#endif
}
