// PNG writing for the tools, with libpng where the lane has it and stored
// deflate blocks elsewhere.
#include "tools/png.h"

#include <algorithm>
#include <cstdio>

#if CV_HAVE_PNG
#include <png.h>
#endif

namespace {

// Writes a picture as a PNG file of 8-bit RGBA pixels, one row at a time. WritePngRows owns a
// single row buffer, has the caller's function fill it from the top row down, and has this
// function reorder each pixel into the byte order PNG wants. With libpng that library compresses
// the rows; otherwise StoredDeflate gathers them into blocks and Chunk frames each block with its
// length and checksum. WritePng serves the rows from a picture already in memory.
void ToRgba(const ULONG *argb, ULONG w, UBYTE *rgba)
{
    for (ULONG x = 0; x < w; ++x) {
        rgba[4 * x] = UBYTE(argb[x] >> 16);
        rgba[4 * x + 1] = UBYTE(argb[x] >> 8);
        rgba[4 * x + 2] = UBYTE(argb[x]);
        rgba[4 * x + 3] = UBYTE(argb[x] >> 24);
    }
}

#if !CV_HAVE_PNG
// Without libpng (the cross-built lane) the frames are still written as PNG,
// with stored (uncompressed) deflate blocks, one IDAT chunk per block.
ULONG Crc(const UBYTE *p, size_t n, ULONG crc)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, which applies the
        // polynomial without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

// Most significant byte first, as PNG wants: 0x01020304 gives 01 02 03 04.
void Put32(std::vector<UBYTE> &v, ULONG x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(UBYTE(x >> s));
}

bool Chunk(FILE *f, const char *type, const std::vector<UBYTE> &data)
{
    std::vector<UBYTE> c;
    Put32(c, ULONG(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, hence the skipped four bytes. Crc
    // leaves the starting value and final inversion to its caller.
    ULONG crc = Crc(c.data() + 4, c.size() - 4, 0xFFFFFFFFu) ^ 0xFFFFFFFFu;
    Put32(c, crc);
    return std::fwrite(c.data(), 1, c.size(), f) == c.size();
}

struct StoredDeflate {
    FILE *File = nullptr;
    std::vector<UBYTE> Block;  // bytes of the block being filled
    ULONG A = 1, B = 0;        // Adler-32
    bool First = true, Ok = true;
    void Flush(bool last)
    {
        std::vector<UBYTE> z;
        if (First)
            z = {0x78, 0x01};
        First = false;
        size_t n = Block.size();
        z.push_back(last ? 1 : 0);
        z.insert(z.end(), {UBYTE(n), UBYTE(n >> 8), UBYTE(~n), UBYTE(~n >> 8)});
        z.insert(z.end(), Block.begin(), Block.end());
        Block.clear();
        if (last)
            Put32(z, B << 16 | A);
        // Chunk stands first so that later blocks are still written after a failure, while Ok
        // stays false.
        Ok = Chunk(File, "IDAT", z) && Ok;
    }
    void Add(const UBYTE *p, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            A = (A + p[i]) % 65521;
            B = (B + A) % 65521;
            Block.push_back(p[i]);
            // A stored block holds its length in 16 bits, so 65535 bytes is the most it can take.
            if (Block.size() == 65535)
                Flush(false);
        }
    }
};
#endif

}  // namespace

bool WritePngRows(const std::string &path, ULONG w, ULONG h, const PngRowSource &row)
{
    std::vector<ULONG> argb(w);
    std::vector<UBYTE> rgba(size_t(w) * 4 + 1);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
#if CV_HAVE_PNG
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a write error by jumping back here, so this branch cleans up after both
    // failed creation and failed writing.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    // The frames are for looking at and comparing, not for keeping: speed
    // matters more than size.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (ULONG y = 0; y < h; ++y) {
        row(y, argb.data());
        ToRgba(argb.data(), w, rgba.data());
        png_write_row(png, rgba.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
#else
    bool ok = std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, f) == 8;
    std::vector<UBYTE> ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    ok = ok && Chunk(f, "IHDR", ihdr);
    StoredDeflate z;
    z.File = f;
    for (ULONG y = 0; y < h; ++y) {
        row(y, argb.data());
        rgba[0] = 0;  // no filter
        ToRgba(argb.data(), w, rgba.data() + 1);
        z.Add(rgba.data(), rgba.size());
    }
    z.Flush(true);
    ok = ok && z.Ok && Chunk(f, "IEND", {});
    // The file is closed even when ok is already false.
    return std::fclose(f) == 0 && ok;
#endif
}

bool WritePng(const std::string &path, ULONG w, ULONG h, const std::vector<ULONG> &argb)
{
    return WritePngRows(path, w, h, [&](ULONG y, ULONG *out) {
        std::copy(argb.begin() + size_t(y) * w, argb.begin() + size_t(y + 1) * w, out);
    });
}
