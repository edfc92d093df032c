// The whole screen of an animation after each frame, as a viewer shows it:
// every frame drawn over what the frames before it left, disposal applied.
#pragma once

#include "interfaces/codec.h"

#include <functional>
#include <string>
#include <vector>

// Hands each picture in turn (the same canvas, redrawn) to each; stops when
// it answers false.
void ForEachComposite(Screen *screen, CVImage *image, const std::vector<CVFrame *> &frames,
                      const std::function<bool(size_t index, const std::vector<ULONG> &canvas)> &each);
// One 0xAARRGGBB picture of the output size per frame (frames in ring order,
// the first one first); transparent where nothing was drawn yet.
std::vector<std::vector<ULONG>> CompositeAnimation(Screen *screen, CVImage *image, const std::vector<CVFrame *> &frames);

using CompositeWriter =
    std::function<bool(const std::string &name, ULONG width, ULONG height, const std::vector<ULONG> &argb)>;
// Hands comp_NNN.png for every frame to write; false when a write failed.
bool WriteComposites(Screen *screen, CVImage *image, const std::vector<CVFrame *> &frames,
                     const CompositeWriter &write);
