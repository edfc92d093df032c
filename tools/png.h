// PNG writing for the tools: 0xAARRGGBB pixels, row by row.
#pragma once

#include "exec/types.h"

#include <functional>
#include <string>
#include <vector>

// Fills row y (width pixels) of the picture to be written.
using PngRowSource = std::function<void(ULONG y, ULONG *argb)>;

// Writes the picture a row at a time, with a fast compression level: no
// copy of the whole picture is made.
bool WritePngRows(const std::string &path, ULONG w, ULONG h, const PngRowSource &row);
bool WritePng(const std::string &path, ULONG w, ULONG h, const std::vector<ULONG> &argb);
