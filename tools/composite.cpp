#include "tools/composite.h"

#include "host/image.h"

#include <cstdio>

void ForEachComposite(Screen *screen, CVImage *image, const std::vector<CVFrame *> &frames,
                      const std::function<bool(size_t index, const std::vector<ULONG> &canvas)> &each)
{
    // Without a frame the record's size means nothing (it may still be the
    // largest a codec could ask for): there is no screen to build.
    if (frames.empty())
        return;
    const ULONG W = image->First.Width, H = image->First.Height;
    std::vector<ULONG> canvas(size_t(W) * H, 0), saved, row;
    for (size_t i = 0; i < frames.size(); ++i) {
        CVFrame *f = frames[i];
        // The first frame lies at 0,0 whatever its record's host bytes say.
        ULONG left = i == 0 ? 0 : f->Left, top = i == 0 ? 0 : f->Top;
        ULONG disposal = (f->Flags & CVFRAMEF_DISPOSAL_MASK) >> CVFRAMEF_DISPOSAL_SHIFT;
        if (disposal == 3)
            saved = canvas;
        if (f->BitMap) {
            row.resize(f->Width);
            for (ULONG y = 0; y < f->Height && top + y < H; ++y) {
                FrameRowToARGB(screen, f, y, row.data());
                for (ULONG x = 0; x < f->Width && left + x < W; ++x) {
                    ULONG p = row[x];
                    if (p >> 24)
                        canvas[size_t(top + y) * W + left + x] = p | 0xFF000000u;
                }
            }
        }
        if (!each(i, canvas))
            return;
        if (disposal == 2) {
            for (ULONG y = 0; y < f->Height && top + y < H; ++y)
                for (ULONG x = 0; x < f->Width && left + x < W; ++x)
                    canvas[size_t(top + y) * W + left + x] = 0;
        } else if (disposal == 3) {
            canvas = saved;
        }
    }
}

std::vector<std::vector<ULONG>> CompositeAnimation(Screen *screen, CVImage *image, const std::vector<CVFrame *> &frames)
{
    std::vector<std::vector<ULONG>> out;
    ForEachComposite(screen, image, frames, [&](size_t, const std::vector<ULONG> &canvas) {
        out.push_back(canvas);
        return true;
    });
    return out;
}

bool WriteComposites(Screen *screen, CVImage *image, const std::vector<CVFrame *> &frames,
                     const CompositeWriter &write)
{
    // One picture at a time: an animation's pictures are never all held.
    bool ok = true;
    ForEachComposite(screen, image, frames, [&](size_t i, const std::vector<ULONG> &canvas) {
        char name[64];
        std::snprintf(name, sizeof name, "comp_%03zu.png", i);
        ok = write(name, image->First.Width, image->First.Height, canvas) && ok;
        return true;
    });
    return ok;
}
