// The host's image operations of IHost: the image memory account, colour
// pens of the screen, the codec-use bracket and the host's own bitmaps.
#include "host/hostops.h"
#include "host/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// One of these exists per host, made on first demand by StateOf. The counters, the use limit, the
// flush hook and the pen cache are read and changed under Lock.
struct ImageHostState {
    std::mutex Lock;
    HostImageAccount Account;
    // Negative means no limit. Zero is a real limit, under which BeginCodecUse refuses every use.
    LONG UseLimit = -1;
    std::function<void()> FlushHook;
    ULONG Palette[256] = {};
    ULONG PaletteCount = 0;
    // The palette split into 8-bit components plus the pen number, index for index with Palette.
    // FindColourEntry hands out pointers into this array, so it must stay inside the state and not
    // move.
    HostColourEntry Entries[256] = {};
    // Pen pairs already searched, by colour: a photo asks for the same
    // colours again and again, and each search scans the palette twice.
    // An entry holds the colour with bit 24 set, and its pair.
    static constexpr size_t kPenCacheSize = 1 << 16;
    // Empty until ObtainColourPen first needs it, and emptied again when HostSetImageScreen
    // changes the palette.
    std::vector<std::pair<ULONG, ULONG>> PenCache;
};

// Guards the creation of a state. It has to live outside the state, whose own Lock does not exist
// before the state does.
std::mutex g_createLock;

CVHostBase *BaseOf(IHost *self) { return reinterpret_cast<CVHostBase *>(self->Data.LibBase); }

// Two threads asking first at the same time get the same state, because the test and the creation
// happen under one lock. The slot owns the state; the returned pointer is borrowed.
ImageHostState *StateOf(CVHostBase *host)
{
    std::lock_guard<std::mutex> g(g_createLock);
    auto &slot = host->Private->ImageState;
    if (!slot) {
        auto state = std::make_shared<ImageHostState>();
        // Until a screen is named, pens are matched against black and white.
        state->Palette[0] = 0x000000;
        state->Palette[1] = 0xFFFFFF;
        state->PaletteCount = 2;
        for (ULONG i = 0; i < 2; ++i)
            state->Entries[i] = {(state->Palette[i] >> 16) & 0xFF, (state->Palette[i] >> 8) & 0xFF,
                                 state->Palette[i] & 0xFF, i};
        slot = state;
    }
    return static_cast<ImageHostState *>(slot.get());
}

ImageHostState *StateOf(IHost *self) { return StateOf(BaseOf(self)); }

// Squared distance with green weighted most and blue least. With components in 0 to 255 the
// largest result is 255 * 255 * 9 = 585225, well inside a LONG.
LONG Distance(const ULONG *palette, ULONG pen, LONG r, LONG g, LONG b)
{
    LONG dr = LONG((palette[pen] >> 16) & 0xFF) - r, dg = LONG((palette[pen] >> 8) & 0xFF) - g,
         db = LONG(palette[pen] & 0xFF) - b;
    return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

// The comparison is strict, so among equally near pens the lowest number wins. A count of 0 also
// gives 0, which is a usable pen only if the palette has one.
ULONG Nearest(const ULONG *palette, ULONG count, LONG r, LONG g, LONG b)
{
    ULONG best = 0;
    LONG bestD = 0x7FFFFFFF;
    for (ULONG i = 0; i < count; ++i) {
        LONG d = Distance(palette, i, r, g, b);
        if (d < bestD)
            bestD = d, best = i;
    }
    return best;
}

LONG Clamp255(LONG v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Two pens whose checkerboard mix comes nearest to the colour: the nearest pen,
// and the pen nearest to what is left over when that one is shown half the time.
ULONG PenPair(const ULONG *palette, ULONG count, LONG r, LONG g, LONG b)
{
    ULONG first = Nearest(palette, count, r, g, b);
    LONG fr = (palette[first] >> 16) & 0xFF, fg = (palette[first] >> 8) & 0xFF, fb = palette[first] & 0xFF;
    // Twice the wanted colour minus the first pen is the colour that would average out exactly.
    // For grey 100 on a black and white palette, first is black, 200 is looked for and white is
    // found; the mix is 127.
    ULONG second = Nearest(palette, count, Clamp255(2 * r - fr), Clamp255(2 * g - fg), Clamp255(2 * b - fb));
    LONG sr = (palette[second] >> 16) & 0xFF, sg = (palette[second] >> 8) & 0xFF, sb = palette[second] & 0xFF;
    LONG mr = (fr + sr) / 2, mg = (fg + sg) / 2, mb = (fb + sb) / 2;
    LONG dPair = (mr - r) * (mr - r) * 3 + (mg - g) * (mg - g) * 4 + (mb - b) * (mb - b) * 2;
    // A mix that is no better than the solid pen is given up and both halves become the same pen.
    // In the grey 100 case the mix scores 27 * 27 * 9 = 6561 against 90000 for black, so the pair
    // stays.
    if (dPair >= Distance(palette, first, r, g, b))
        second = first;
    // First pen in the low 16 bits, second in the high 16; ObtainColourTablePens takes it apart
    // the same way.
    return first | second << 16;
}

// Pen writes into one of the host's own bitmaps, checked against its size.
void WriteForeignRow(BitMap *bm, LONG x, LONG y, LONG width, const UBYTE *pens)
{
    ULONG bpr = 0;
    UBYTE *pixels = ForeignBitMapPixels(bm, &bpr);
    // The sum is formed in QUAD so that a large x plus width cannot wrap and pass. A negative y is
    // caught before the cast to ULONG on the next line.
    if (x < 0 || y < 0 || width < 0 || QUAD(x) + width > QUAD(BitMapRequestedWidth(bm)) ||
        ULONG(y) >= BitMapRequestedHeight(bm)) {
        std::fprintf(stderr, "cvhost: Host_WritePenRow outside the bitmap (%ld,%ld width %ld)\n", long(x), long(y),
                     long(width));
        std::abort();
    }
    // Rows are bpr bytes apart, which need not equal the width; each pen takes one byte.
    std::memcpy(pixels + size_t(y) * bpr + x, pens, size_t(width));
}

}  // namespace

// Size of an image in bytes, rounded up over the whole image and not per row: 3 by 3 at 1 bit is 9
// bits, so 2 bytes. A dimension of zero or less costs nothing, and the result is capped at
// 0x7FFFFFFF.
ULONG HostImageCharge(LONG width, LONG height, LONG bitsPerPixel)
{
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return 0;
    // Widened before multiplying: 65536 by 65536 at 32 bits is 2^37 bits, which 32-bit arithmetic
    // would turn into 0 instead of the cap.
    UQUAD bits = UQUAD(width) * UQUAD(height) * UQUAD(bitsPerPixel);
    UQUAD bytes = (bits + 7) / 8;
    return bytes > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<ULONG>(bytes);
}

HostImageAccount HostImageCounters(CVHostBase *host)
{
    ImageHostState *s = StateOf(host);
    std::lock_guard<std::mutex> g(s->Lock);
    return s->Account;
}

void HostResetImageCounters(CVHostBase *host)
{
    ImageHostState *s = StateOf(host);
    std::lock_guard<std::mutex> g(s->Lock);
    // These two are running balances, not statistics. If ActiveUses were zeroed while a codec is
    // in use, the matching EndCodecUse would abort; if Charged were, later SubImageMemory calls
    // would take it below zero.
    QUAD charged = s->Account.Charged;
    LONG active = s->Account.ActiveUses;
    s->Account = HostImageAccount{};
    s->Account.Charged = charged;
    s->Account.ActiveUses = active;
}

void HostSetCodecUseLimit(CVHostBase *host, LONG limit)
{
    ImageHostState *s = StateOf(host);
    std::lock_guard<std::mutex> g(s->Lock);
    s->UseLimit = limit;
}

void HostSetFlushHook(CVHostBase *host, std::function<void()> hook)
{
    ImageHostState *s = StateOf(host);
    std::lock_guard<std::mutex> g(s->Lock);
    s->FlushHook = std::move(hook);
}

void HostSetImageScreen(CVHostBase *host, Screen *screen)
{
    ImageHostState *s = StateOf(host);
    std::lock_guard<std::mutex> g(s->Lock);
    // Keeping the former palette here means PaletteCount is never 0, so Nearest has at least one
    // pen to return.
    if (!screen || screen->PaletteCount == 0)
        return;
    s->PaletteCount = screen->PaletteCount;
    // Cached pairs are pen numbers of the former palette and would name other colours in the new
    // one.
    s->PenCache.clear();
    for (ULONG i = 0; i < s->PaletteCount; ++i) {
        s->Palette[i] = screen->Palette[i];
        s->Entries[i] = {(s->Palette[i] >> 16) & 0xFF, (s->Palette[i] >> 8) & 0xFF, s->Palette[i] & 0xFF, i};
    }
}

namespace hostops {

// The account cannot refuse: the charge is what the image costs, and the
// host decides elsewhere (flushing) what to do about the total.
ULONG AddImageMemory(IHost *self, LONG width, LONG height, LONG bitsPerPixel)
{
    ImageHostState *s = StateOf(self);
    ULONG charge = HostImageCharge(width, height, bitsPerPixel);
    std::lock_guard<std::mutex> g(s->Lock);
    s->Account.Charged += charge;
    ++s->Account.AddCalls;
    // The caller keeps this figure and gives it back to SubImageMemory, so that the account
    // returns to where it was.
    return charge;
}

void SubImageMemory(IHost *self, ULONG charge)
{
    ImageHostState *s = StateOf(self);
    std::lock_guard<std::mutex> g(s->Lock);
    s->Account.Charged -= charge;
    // Each release is noted with the number of AddImageMemory calls made before it, which shows
    // how releases and charges were interleaved. The list grows until HostResetImageCounters.
    s->Account.SubCharges.push_back({charge, s->Account.AddCalls});
    ++s->Account.SubCalls;
}

// Reads three bytes per colour from rgbTable and writes two pens per colour, so penPairs needs
// room for 2 * count words. The screen's own palette is used if it has one, otherwise the one set
// by HostSetImageScreen.
void ObtainColourTablePens(IHost *self, const UBYTE *rgbTable, UWORD *penPairs, ULONG count, Screen *screen)
{
    ImageHostState *s = StateOf(self);
    const ULONG *palette = s->Palette;
    ULONG n = s->PaletteCount;
    if (screen && screen->PaletteCount) {
        palette = screen->Palette;
        n = screen->PaletteCount;
    }
    for (ULONG i = 0; i < count; ++i) {
        ULONG pair = PenPair(palette, n, rgbTable[3 * i], rgbTable[3 * i + 1], rgbTable[3 * i + 2]);
        penPairs[2 * i] = static_cast<UWORD>(pair & 0xFFFF);
        penPairs[2 * i + 1] = static_cast<UWORD>(pair >> 16);
    }
}

ULONG ObtainColourPen(IHost *self, ULONG red, ULONG green, ULONG blue)
{
    ImageHostState *s = StateOf(self);
    // Values above 255 become 255. One with the top bit set turns negative in the cast and becomes
    // 0.
    LONG r = Clamp255(LONG(red)), g = Clamp255(LONG(green)), b = Clamp255(LONG(blue));
    // Bit 24 keeps black from having key 0, which is what an unused cache entry holds.
    ULONG key = ULONG(r) << 16 | ULONG(g) << 8 | ULONG(b) | 0x1000000u;
    // Multiplying spreads neighbouring colours over the slots, and the upper half of the 32-bit
    // product picks one of the 65536. The mask needs kPenCacheSize to be a power of two.
    size_t slot = ((key * 0x9E3779B1u) >> 16) & (ImageHostState::kPenCacheSize - 1);
    std::lock_guard<std::mutex> lock(s->Lock);
    if (s->PenCache.empty())
        s->PenCache.assign(ImageHostState::kPenCacheSize, {0, 0});
    std::pair<ULONG, ULONG> &entry = s->PenCache[slot];
    // The full key is compared, so two colours sharing a slot merely push each other out and cost
    // a new search; they cannot get each other's pens.
    if (entry.first != key)
        entry = {key, PenPair(s->Palette, s->PaletteCount, r, g, b)};
    return entry.second;
}

// The entries are fixed while a screen is in use, so the pointer stays good
// without a lock on the caller's side.
HostColourEntry *FindColourEntry(IHost *self, ULONG red, ULONG green, ULONG blue)
{
    ImageHostState *s = StateOf(self);
    ULONG pen = Nearest(s->Palette, s->PaletteCount, Clamp255(LONG(red)), Clamp255(LONG(green)), Clamp255(LONG(blue)));
    return &s->Entries[pen];
}

void FlushImageMemory(IHost *self)
{
    ImageHostState *s = StateOf(self);
    // The hook is copied under the lock but called after it is released. A hook that calls back
    // into SubImageMemory or HostImageCounters would otherwise wait for ever on the same mutex.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> g(s->Lock);
        ++s->Account.FlushCalls;
        hook = s->FlushHook;
    }
    if (hook)
        hook();
}

BOOL BeginCodecUse(IHost *self)
{
    ImageHostState *s = StateOf(self);
    std::lock_guard<std::mutex> g(s->Lock);
    ++s->Account.BeginCalls;
    // With a limit of 2 and two uses active the third call is refused. It still counts in
    // BeginCalls, but it must not be paired with EndCodecUse.
    if (s->UseLimit >= 0 && s->Account.ActiveUses >= s->UseLimit)
        return FALSE;
    ++s->Account.ActiveUses;
    return TRUE;
}

void EndCodecUse(IHost *self)
{
    ImageHostState *s = StateOf(self);
    std::lock_guard<std::mutex> g(s->Lock);
    ++s->Account.EndCalls;
    if (s->Account.ActiveUses <= 0) {
        std::fprintf(stderr, "cvhost: Host_EndCodecUse without a codec use\n");
        std::abort();
    }
    --s->Account.ActiveUses;
}

void BltBitMapHost(IHost *self, BitMap *src, LONG srcX, LONG srcY, BitMap *dst, LONG dstX, LONG dstY, LONG width,
                   LONG height)
{
    ImageHostState *s = StateOf(self);
    {
        std::lock_guard<std::mutex> g(s->Lock);
        ++s->Account.HostBltCalls;
    }
    // The direct copy below needs pixel access to both bitmaps; if either is not the host's own,
    // BltBitMap does the work.
    if (!IsForeignBitMap(src) || !IsForeignBitMap(dst)) {
        BltBitMap(src, srcX, srcY, dst, dstX, dstY, width, height, 0xC0, 0xFF, nullptr);
        return;
    }
    auto inside = [](BitMap *bm, LONG x, LONG y, LONG w, LONG h) {
        return x >= 0 && y >= 0 && w >= 0 && h >= 0 && QUAD(x) + w <= QUAD(BitMapRequestedWidth(bm)) &&
               QUAD(y) + h <= QUAD(BitMapRequestedHeight(bm));
    };
    // Both rectangles are checked before a byte moves, so a bad request leaves the target
    // untouched.
    if (!inside(src, srcX, srcY, width, height) || !inside(dst, dstX, dstY, width, height)) {
        std::fprintf(stderr, "cvhost: Host_BltBitMap outside the bitmap (%ld,%ld -> %ld,%ld, %ldx%ld)\n", long(srcX),
                     long(srcY), long(dstX), long(dstY), long(width), long(height));
        std::abort();
    }
    ULONG sbpr = 0, dbpr = 0;
    UBYTE *sp = ForeignBitMapPixels(src, &sbpr);
    UBYTE *dp = ForeignBitMapPixels(dst, &dbpr);
    // The rows go through a buffer so that source and target may overlap in one bitmap. Moving a
    // block down by one row directly would read rows that had just been overwritten.
    std::vector<UBYTE> copy(size_t(width) * height);
    for (LONG y = 0; y < height; ++y)
        std::memcpy(&copy[size_t(y) * width], sp + size_t(srcY + y) * sbpr + srcX, size_t(width));
    for (LONG y = 0; y < height; ++y)
        std::memcpy(dp + size_t(dstY + y) * dbpr + dstX, &copy[size_t(y) * width], size_t(width));
}

void InitTempRastPort(IHost *self, BitMap *bitmap, RastPort *tempRP)
{
    ImageHostState *s = StateOf(self);
    {
        std::lock_guard<std::mutex> g(s->Lock);
        ++s->Account.InitTempRastPortCalls;
    }
    // Must come before the bitmap is set, since it resets the whole RastPort.
    InitRastPort(tempRP);
    tempRP->BitMap = bitmap;
}

// The temporary RastPort is not relied on: on some allocation paths nobody
// prepared it.
void WritePenRow(IHost *self, BitMap *bitmap, LONG x, LONG y, LONG width, const UBYTE *pens, RastPort *)
{
    ImageHostState *s = StateOf(self);
    {
        std::lock_guard<std::mutex> g(s->Lock);
        ++s->Account.HostWritePenRowCalls;
    }
    if (width <= 0)
        return;
    if (IsForeignBitMap(bitmap)) {
        WriteForeignRow(bitmap, x, y, width, pens);
        return;
    }
    RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = bitmap;
    // The end coordinates are inclusive: x 10 and width 4 cover columns 10 to 13. A width of 0
    // would give an end before the start, which is why it returned earlier.
    WriteChunkyPixels(&rp, ULONG(x), ULONG(y), ULONG(x + width - 1), ULONG(y), pens, width);
}

BitMap *AllocBitMapHost(IHost *self, ULONG width, ULONG height, ULONG depth)
{
    ImageHostState *s = StateOf(self);
    {
        std::lock_guard<std::mutex> g(s->Lock);
        ++s->Account.HostAllocBitMapCalls;
    }
    return AllocForeignBitMap(width, height, depth);
}

void FreeBitMapHost(IHost *, BitMap *bitmap)
{
    // The two kinds come from different allocators and each has to go back to its own.
    if (IsForeignBitMap(bitmap))
        FreeForeignBitMap(bitmap);
    else
        FreeBitMap(bitmap);
}

ULONG GetBitMapAttrHost(IHost *, BitMap *bitmap, ULONG attr) { return GetBitMapAttr(bitmap, attr); }

}  // namespace hostops
