// The PNG files the decode command writes, read back by an independent
// reader (Python's zlib with a small PNG parser that checks every CRC): the
// pixels must be exactly those handed over, row by row.
#include "common/peers.h"
#include "tools/png.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes pictures with the PNG writer and compares them with pixels decoded by a separate Python
// script, held here as text. The script checks the signature, the CRCs, the format and the data
// size, undoes the row filters and prints width, height and a SHA-256 of the RGBA bytes. The test
// builds the same bytes itself and compares that line, so writer and reader share no code. Because
// all five filter types are undone, the writer is free to choose among them.
const char kReader[] = R"(import sys, zlib, struct, hashlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
at, idat, ihdr = 8, b'', None
while at < len(data):
    n, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + n]
    crc, = struct.unpack('>I', data[at + 8 + n:at + 12 + n])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, 'crc of ' + kind.decode()
    if kind == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    at += 12 + n
    if kind == b'IEND': break
assert at == len(data), 'bytes after IEND'
w, h, depth, colour, _, _, interlace = ihdr
assert (depth, colour, interlace) == (8, 6, 0), 'format'
raw = zlib.decompress(idat)
stride = w * 4
assert len(raw) == h * (stride + 1), 'size'
out, prev = bytearray(), bytearray(stride)
for y in range(h):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        else: assert f == 0, 'filter'
    out += line
    prev = line
print(w, h, hashlib.sha256(out).hexdigest())
)";

// Makes a test pixel as an ARGB word whose parts vary with position. Pixel(1, 0) is 0xFF000001 and
// Pixel(4, 0) is 0x80030004. Fully transparent pixels keep their colour too, so a writer that
// cleared or premultiplied it would be caught.
ULONG Pixel(ULONG x, ULONG y)
{
    ULONG alpha = (x + y) % 3 == 0 ? 0 : (x * 7 + y) % 4 == 0 ? 0x80 : 0xFF;
    return alpha << 24 | ((x * 255 / 300) << 16) | ((y * 255 / 250) << 8) | ((x ^ y) & 0xFF);
}

TEST(PngWriter, RowsReadBackExactlyByAnIndependentReader)
{
    if (!cvtest::HaveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3 to read the files";
    std::string dir = cvtest::MakePeerDir("png");
    ASSERT_TRUE(cvtest::WriteFile(dir + "/read.py", kReader));
    // Sizes around the 65535-byte stored blocks of the plain writer, and
    // the smallest picture.
    struct Size {
        // A row takes four bytes a pixel plus one filter byte. 16383 pixels make 65533 bytes,
        // which fit one block; 16384 make 65537, which do not. The last size has 13-byte rows,
        // 283985 bytes in all, so block ends fall inside rows.
        ULONG w, h;
    } sizes[] = {{1, 1}, {300, 250}, {16383, 1}, {16384, 2}, {3, 21845}};
    for (const Size &s : sizes) {
        std::string want;
        for (ULONG y = 0; y < s.h; ++y)
            for (ULONG x = 0; x < s.w; ++x) {
                ULONG p = Pixel(x, y);
                // PNG wants the bytes as red, green, blue, alpha, while the word has alpha on top.
                // 0x80030004 becomes 03 00 04 80.
                want += static_cast<char>(p >> 16);
                want += static_cast<char>(p >> 8);
                want += static_cast<char>(p);
                want += static_cast<char>(p >> 24);
            }
        std::string file = dir + "/out.png";
        ULONG rowsAsked = 0;
        ASSERT_TRUE(WritePngRows(file, s.w, s.h, [&](ULONG y, ULONG *row) {
            EXPECT_EQ(y, rowsAsked++) << "rows in order, each once";
            for (ULONG x = 0; x < s.w; ++x)
                row[x] = Pixel(x, y);
        }));
        // The check inside the callback fixes the order; this one notices rows that were never
        // asked for.
        EXPECT_EQ(rowsAsked, s.h);
        std::string out;
        // A failed assert in the script gives a nonzero exit status, and its output is shown with
        // the failure.
        ASSERT_EQ(cvtest::RunCommand("/usr/bin/python3 " + dir + "/read.py " + file, &out), 0) << out;
        EXPECT_EQ(out, std::to_string(s.w) + " " + std::to_string(s.h) + " " + cvtest::Sha256Hex(want) + "\n")
            << s.w << "x" << s.h;
    }
    // The picture form writes the same file as its rows.
    std::vector<ULONG> picture;
    // Stored row after row, so row y starts at element y * 300, which the copy below relies on.
    for (ULONG y = 0; y < 250; ++y)
        for (ULONG x = 0; x < 300; ++x)
            picture.push_back(Pixel(x, y));
    ASSERT_TRUE(WritePng(dir + "/a.png", 300, 250, picture));
    ASSERT_TRUE(WritePngRows(dir + "/b.png", 300, 250, [&](ULONG y, ULONG *row) {
        std::copy(picture.begin() + y * 300, picture.begin() + (y + 1) * 300, row);
    }));
    EXPECT_EQ(cvtest::ReadFile(dir + "/a.png"), cvtest::ReadFile(dir + "/b.png"));
    // The directory does not exist, so the writer has to report failure.
    EXPECT_FALSE(WritePngRows(dir + "/no/such/dir/x.png", 2, 2, [](ULONG, ULONG *row) { row[0] = row[1] = 0; }));
    cvtest::RemoveTree(dir);
}

}  // namespace
