// giflib as the row-level oracle: every image's indices as DGifGetLine
// gives them, with the extensions that apply to it.
#pragma once

#include "common/gif_writer.h"

#include <cstdint>
#include <vector>

namespace cvtest::gif {

struct OracleFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlaced = false;
    std::vector<uint8_t> Indices;  // display order; rows not decoded are 0
    std::vector<bool> RowDecoded;  // by display row
    int RowsInFileOrder = 0;       // rows DGifGetLine delivered before it failed
    std::vector<Rgb> Table;        // colour table in force
    bool HasControl = false;       // a graphic control extension came before it
    int Delay = 0, Disposal = 0, Transparent = -1;
};

struct OracleGif {
    bool Opened = false;
    int ScreenWidth = 0, ScreenHeight = 0;
    std::vector<OracleFrame> Frames;
    int LoopCount = -1;  // -1: no looping extension
    bool Complete = false;  // reached the trailer without an error
};

OracleGif GiflibDecode(const std::vector<uint8_t> &bytes);

}  // namespace cvtest::gif
