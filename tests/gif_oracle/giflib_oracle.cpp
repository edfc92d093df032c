/*
 * Walks a GIF held in memory through giflib record by record and copies what it reports into plain
 * structs, so the tests have a second opinion on each image. Extensions come before the image they
 * apply to, so the loop holds the latest graphic control values until the next image takes them. A
 * giflib error ends the walk but keeps the frames and rows gathered so far; only the trailer sets
 * Complete.
 */
#include "giflib_oracle.h"

#include <gif_lib.h>

#include <cstring>

namespace cvtest::gif {

namespace {

// The buffer is borrowed from the caller and has to outlive the giflib handle that reads through
// it.
struct Source {
    const std::vector<uint8_t> *Bytes;
    size_t Pos;
};

int ReadMemory(GifFileType *gif, GifByteType *buf, int len)
{
    auto *src = static_cast<Source *>(gif->UserData);
    // Near the end the count is cut to what is left, so giflib sees a short read and reports an
    // error instead of reading past the vector.
    size_t n = std::min<size_t>(size_t(len), src->Bytes->size() - src->Pos);
    std::memcpy(buf, src->Bytes->data() + src->Pos, n);
    src->Pos += n;
    return int(n);
}

std::vector<Rgb> Table(const ColorMapObject *map)
{
    std::vector<Rgb> t;
    if (map)
        for (int i = 0; i < map->ColorCount; i++)
            t.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return t;
}

}  // namespace

OracleGif GiflibDecode(const std::vector<uint8_t> &bytes)
{
    OracleGif out;
    Source src{&bytes, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&src, ReadMemory, &error);
    if (!gif)
        return out;
    out.Opened = true;
    out.ScreenWidth = gif->SWidth;
    out.ScreenHeight = gif->SHeight;
    bool haveControl = false;
    GraphicsControlBlock gcb{};
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            break;
        if (type == TERMINATE_RECORD_TYPE) {
            out.Complete = true;
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType *ext;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                break;
            bool netscape = false;
            // ext[0] is the sub-block's length and the data starts at ext + 1; an extension
            // without data gives a null ext.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
                haveControl = true;
            }
            if (code == APPLICATION_EXT_FUNC_CODE && ext && ext[0] == 11 && std::memcmp(ext + 1, "NETSCAPE", 8) == 0)
                netscape = true;
            bool failed = false;
            // The remaining sub-blocks have to be read until giflib hands back null, or the next
            // record type would be read from inside the extension.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                    failed = true;
                    break;
                }
                if (netscape && ext && ext[0] == 3 && ext[1] == 1) {
                    // The count is little-endian: bytes 0x0A 0x00 give 10, 0xFF 0xFF give 65535.
                    out.LoopCount = ext[2] | (ext[3] << 8);
                    netscape = false;
                }
            }
            if (failed)
                break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            break;
        OracleFrame f;
        f.Left = gif->Image.Left;
        f.Top = gif->Image.Top;
        f.Width = gif->Image.Width;
        f.Height = gif->Image.Height;
        f.Interlaced = gif->Image.Interlace;
        f.Table = Table(gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap);
        f.HasControl = haveControl;
        f.Delay = gcb.DelayTime;
        f.Disposal = gcb.DisposalMode;
        f.Transparent = gcb.TransparentColor;
        // A control block applies to one image, so the next one starts without it.
        haveControl = false;
        gcb = GraphicsControlBlock{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        f.Indices.assign(size_t(f.Width) * f.Height, 0);
        f.RowDecoded.assign(size_t(f.Height), false);
        std::vector<int> order;
        // Rows arrive in file order; for interlaced images the order maps each to its display row.
        if (f.Interlaced)
            order = InterlacedRowOrder(f.Height);
        else
            for (int r = 0; r < f.Height; r++)
                order.push_back(r);
        std::vector<GifPixelType> line(size_t(f.Width) + 1);
        bool failed = false;
        for (int r : order) {
            if (DGifGetLine(gif, line.data(), f.Width) == GIF_ERROR) {
                failed = true;
                break;
            }
            std::memcpy(f.Indices.data() + size_t(r) * f.Width, line.data(), size_t(f.Width));
            f.RowDecoded[size_t(r)] = true;
            f.RowsInFileOrder++;
        }
        // A frame whose rows broke off is kept too, with RowDecoded marking what arrived.
        out.Frames.push_back(std::move(f));
        if (failed)
            break;
    }
    DGifCloseFile(gif, &error);
    return out;
}

}  // namespace cvtest::gif
