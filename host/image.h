// The reference host's side of image decoding: its image object (a BOOPSI
// class whose first words are the Screen and the CVImage record), the image
// memory account, the colour pens of the screen and the codec-use bracket.
#pragma once

#include "host/host.h"
#include "interfaces/codec.h"

#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------- image object

// One method the image object received, with the frame's rows-done field as
// it stood when the method arrived.
struct ImageCall {
    IPTR Method = 0;
    std::vector<IPTR> Words;  // after the method id
    UWORD RowsDoneSeen = 0;
};

struct HostImageState {
    std::vector<ImageCall> Calls;
    std::function<void(const ImageCall &)> OnCall;  // cvhost's trace, tests' checks
};

// Attributes of NewHostImage's object.
enum : Tag {
    CVIA_Host = TAG_USER + 0x5000,  // CVHostBase *, required: the charge goes back to it at dispose
    CVIA_Screen,                    // Screen *
    CVIA_Width,                     // requested output width (default 0xFFFF: not given)
    CVIA_Height,                    // requested output height
    CVIA_Dither,                    // nonzero: error diffusion on palette screens
};

IClass *HostImageClass();
// NULL when memory runs out. Disposing frees every frame, plane and row array
// linked into the record and gives the image's charge back.
Object *NewHostImage(CVHostBase *host, Screen *screen, UWORD width = CVIMAGE_SIZE_NOT_GIVEN,
                     UWORD height = CVIMAGE_SIZE_NOT_GIVEN, bool dither = false);
HostImageState *ImageState(Object *image);
CVImage *ImageRecord(Object *image);
std::string DescribeImageCall(const ImageCall &call);

// Frames of the image in ring order (the embedded first frame first). Empty
// when no frame bitmap was set up.
std::vector<CVFrame *> ImageFrames(Object *image);

// A frame as 0xAARRGGBB pixels, pens mapped through the screen's palette and
// transparency taken from the mask or alpha plane (or the bitmap's own alpha
// channel). FALSE when the frame has no bitmap.
bool FrameToARGB(Screen *screen, CVFrame *frame, std::vector<ULONG> &pixels);
// One row of it into out (frame->Width pixels); the frame must have a bitmap.
void FrameRowToARGB(Screen *screen, CVFrame *frame, ULONG y, ULONG *out);
// The mask bit or alpha byte of a pixel (0 transparent, 255 opaque; 255 when
// the frame has no transparency).
UBYTE FrameAlphaAt(Screen *screen, CVFrame *frame, ULONG x, ULONG y);

// ---------------------------------------------------------------- host state

struct HostImageAccount {
    QUAD Charged = 0;        // sum of charges handed out and not given back
    ULONG AddCalls = 0, SubCalls = 0, FlushCalls = 0;
    ULONG BeginCalls = 0, EndCalls = 0;
    LONG ActiveUses = 0;
    ULONG InitTempRastPortCalls = 0, HostWritePenRowCalls = 0, HostBltCalls = 0, HostAllocBitMapCalls = 0;
    std::vector<std::pair<ULONG, ULONG>> SubCharges;  // (charge, index of the Add it matched), for tests
};

// A copy of the counters.
HostImageAccount HostImageCounters(CVHostBase *host);
void HostResetImageCounters(CVHostBase *host);
// Codec uses allowed at once (Host_BeginCodecUse refuses beyond); -1: no limit.
void HostSetCodecUseLimit(CVHostBase *host, LONG limit);
// Called by Host_FlushImageMemory (tests free memory or stop an injected failure).
void HostSetFlushHook(CVHostBase *host, std::function<void()> hook);
// The screen whose palette Host_ObtainColourPen and Host_FindColourEntry
// match against.
void HostSetImageScreen(CVHostBase *host, Screen *screen);
// The charge for an image of this size and depth, as Host_AddImageMemory
// computes it: bytes, rounded up, capped at 0x7FFFFFFF.
ULONG HostImageCharge(LONG width, LONG height, LONG bitsPerPixel);
