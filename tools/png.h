// PNG writing for the tools: 0xAARRGGBB pixels, row by row.
#pragma once

#include "exec/types.h"

#include <string>
#include <vector>

bool WritePng(const std::string &path, ULONG w, ULONG h, const std::vector<ULONG> &argb);
