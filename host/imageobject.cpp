// The host's image object: a BOOPSI object whose first two words are the
// Screen and the CVImage record that codecs fill. It records the methods a
// codec sends and frees what the codec linked into the record.
#include "host/image.h"

#include <cstdio>
#include <mutex>

namespace {

// Holds the image object a codec decodes into, from creation to teardown, and turns its frames
// into pixels for the host. Dispatch gives a new object an empty CVImage, logs the codec's
// progress methods in State and leaves the cleanup on dispose to FreeImageRecord. The readers
// further down work on that same record from outside: ImageFrames walks the ring, and FrameToARGB
// goes through FrameRowToARGB, which asks FrameAlphaAt for the top byte of each pixel. Frame and
// state pointers handed out belong to the object and end with it.
struct ImageData {
    CVImageObject View;  // must stay first: codecs read these two words
    CVHostBase *Host;
    HostImageState *State;
};

// Leaves the frame itself alone, because the first frame is embedded in the CVImage and cannot be
// freed separately. A frame without a Plane is fine, as FreeVec accepts NULL.
void FreeFrameParts(CVFrame *frame)
{
    if (frame->BitMap) {
        if (IsForeignBitMap(frame->BitMap))
            FreeForeignBitMap(frame->BitMap);
        else
            FreeBitMap(frame->BitMap);
    }
    FreeVec(frame->Plane);
    frame->BitMap = nullptr;
    frame->Plane = nullptr;
}

// The record goes last, since the first frame lives inside it and the row array and charge are
// read from it. The null test also serves a failed OM_NEW, which disposes an object that never got
// a record.
void FreeImageRecord(ImageData *d)
{
    CVImage *image = d->View.Image;
    if (!image)
        return;
    // Later frames hang in a ring behind the first; a broken ring is cut short
    // rather than followed for ever.
    CVFrame *first = &image->First;
    CVFrame *f = first->Next;
    for (int guard = 0; f && f != first && guard < 100000; ++guard) {
        // Read before the frame may be freed below.
        CVFrame *next = f->Next;
        FreeFrameParts(f);
        // A frame without this flag loses its bitmap and plane but is not freed as a block.
        if (f->Flags & CVFRAMEF_LATER)
            FreeVec(f);
        f = next;
    }
    FreeFrameParts(first);
    FreeVec(image->RowArray);
    if (image->Charge > 0 && d->Host) {
        IHost *ihost = HostInterface(d->Host);
        ihost->Host_SubImageMemory(ihost, static_cast<ULONG>(image->Charge));
        DropInterface(reinterpret_cast<Interface *>(ihost));
    }
    FreeVec(image);
    d->View.Image = nullptr;
}

// Word 0 of a message is the method id, so the parameters start at 1. The caller must not ask for
// more words than the method carries.
ImageCall Record(ImageData *d, Msg msg, size_t words)
{
    ImageCall call;
    call.Method = msg->MethodID;
    for (size_t i = 1; i <= words; ++i)
        call.Words.push_back(MsgWord(msg, i));
    call.RowsDoneSeen = d->View.Image ? d->View.Image->First.RowsDone : 0;
    return call;
}

IPTR Dispatch(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        // The instance data exists only in the object the superclass returns, so everything below
        // uses o, not obj.
        auto *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *d = static_cast<ImageData *>(INST_DATA(cl, o));
        const TagItem *tags = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        auto *image = static_cast<CVImage *>(AllocVec(sizeof(CVImage), MEMF_CLEAR));
        if (!image) {
            // Sends the half-made object through OM_DISPOSE below. That works because the instance
            // data starts out zeroed: there is no record to free and deleting a null State does
            // nothing.
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        d->Host = reinterpret_cast<CVHostBase *>(GetTagData(CVIA_Host, 0, tags));
        d->View.Screen = reinterpret_cast<Screen *>(GetTagData(CVIA_Screen, 0, tags));
        d->View.Image = image;
        d->State = new HostImageState;
        image->First.Width = static_cast<UWORD>(GetTagData(CVIA_Width, CVIMAGE_SIZE_NOT_GIVEN, tags));
        image->First.Height = static_cast<UWORD>(GetTagData(CVIA_Height, CVIMAGE_SIZE_NOT_GIVEN, tags));
        // A single frame is a closed ring from the start, so walks that stop on getting back to
        // the first frame need no special case.
        image->First.Next = &image->First;
        image->Dither = GetTagData(CVIA_Dither, 0, tags) ? 1 : 0;
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *d = static_cast<ImageData *>(INST_DATA(cl, obj));
        FreeImageRecord(d);
        delete d->State;
        d->State = nullptr;
        // The superclass frees the object together with its instance data, so this has to come
        // last.
        return DoSuperMethodA(cl, obj, msg);
    }
    case CVM_RowsDone:
    case CVM_RowsShown:
    case CVM_DecodeState: {
        auto *d = static_cast<ImageData *>(INST_DATA(cl, obj));
        size_t words = msg->MethodID == CVM_RowsShown ? 3 : msg->MethodID == CVM_RowsDone ? 2 : 1;
        // Stored before the hook runs, so the hook finds the call in the log already. The
        // reference it gets holds only until another call is logged, as the vector may move.
        d->State->Calls.push_back(Record(d, msg, words));
        if (d->State->OnCall)
            d->State->OnCall(d->State->Calls.back());
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

}  // namespace

IClass *HostImageClass()
{
    // Made once, on first use. If MakeClass fails, the NULL is kept and not tried again.
    static IClass *cl = [] {
        IClass *c = MakeClass(nullptr, ROOTCLASS, nullptr, sizeof(ImageData), 0);
        if (c)
            SetClassDispatcher(c, Dispatch);
        return c;
    }();
    return cl;
}

Object *NewHostImage(CVHostBase *host, Screen *screen, UWORD width, UWORD height, bool dither)
{
    return NewObject(HostImageClass(), nullptr, CVIA_Host, host, CVIA_Screen, screen, CVIA_Width, width,
                     CVIA_Height, height, CVIA_Dither, dither ? 1 : 0);
}

// Only for objects of HostImageClass: the class decides where in the object the data is looked
// for.
HostImageState *ImageState(Object *image)
{
    return static_cast<ImageData *>(INST_DATA(HostImageClass(), image))->State;
}

CVImage *ImageRecord(Object *image) { return ImageObjectView(image)->Image; }

// Words are printed in decimal, so RowsDone with words 0 and 16 reads "RowsDone 0 16".
std::string DescribeImageCall(const ImageCall &call)
{
    const char *name = call.Method == CVM_RowsDone    ? "RowsDone"
                       : call.Method == CVM_RowsShown ? "RowsShown"
                       : call.Method == CVM_DecodeState ? "DecodeState"
                                                        : "?";
    // Appended in two steps: " " + a temporary made GCC warn of an
    // overlapping copy (-Wrestrict) that cannot happen.
    std::string s = name;
    for (IPTR w : call.Words) {
        s += ' ';
        s += std::to_string(static_cast<unsigned long>(w));
    }
    return s;
}

std::vector<CVFrame *> ImageFrames(Object *image)
{
    std::vector<CVFrame *> frames;
    CVImage *record = ImageRecord(image);
    if (!record || !record->First.BitMap)
        return frames;
    CVFrame *first = &record->First;
    frames.push_back(first);
    // The size test ends the walk on a ring that never returns to the first frame. Later frames
    // are listed even without a bitmap, so check BitMap before reading their rows.
    for (CVFrame *f = first->Next; f && f != first && frames.size() < 100000; f = f->Next)
        frames.push_back(f);
    return frames;
}

UBYTE FrameAlphaAt(Screen *screen, CVFrame *frame, ULONG x, ULONG y)
{
    ULONG kind = (frame->Flags & CVFRAMEF_TRANSPARENCY_MASK) >> CVFRAMEF_TRANSPARENCY_SHIFT;
    BitMap *bm = frame->BitMap;
    if (kind == 0)
        return 0xFF;
    if (!frame->Plane) {
        // A 32-bit bitmap carries its own alpha channel.
        ULONG v = 0;
        if (GetBitMapAttr(bm, BMA_DEPTH) > 8 && ReadBitMapPixel(bm, LONG(x), LONG(y), &v))
            return static_cast<UBYTE>(v >> 24);
        return 0xFF;
    }
    // Plane rows are as long as the bitmap is wide, which can be more than the frame's width.
    ULONG padded = GetBitMapAttr(bm, BMA_WIDTH);
    if (kind == 1) {
        // A blank frame on one of the host's bitmaps has its mask packed to the
        // frame's own width; blank frames are one pixel wide or high.
        ULONG bpr = padded >> 3;
        if (IsForeignBitMap(bm) && frame->Width == 1)
            bpr = 1;
        // The leftmost pixel is the highest bit. With a padded width of 64, a row is 8 bytes, so
        // pixel x 10, y 2 is in byte 2 * 8 + 1 = 17 under bit 0x80 >> 2 = 0x20.
        return (frame->Plane[size_t(y) * bpr + x / 8] & (0x80 >> (x & 7))) ? 0xFF : 0;
    }
    return frame->Plane[size_t(y) * padded + x];
}

void FrameRowToARGB(Screen *screen, CVFrame *frame, ULONG y, ULONG *out)
{
    BitMap *bm = frame->BitMap;
    bool pens = GetBitMapAttr(bm, BMA_DEPTH) <= 8;
    for (ULONG x = 0; x < frame->Width; ++x) {
        ULONG v = 0;
        ReadBitMapPixel(bm, LONG(x), LONG(y), &v);
        // Without a screen, or for a value past the palette, a pen turns black. Deeper bitmaps
        // lose their top byte here because FrameAlphaAt decides the alpha: 0x00123456 in a frame
        // without transparency becomes 0xFF123456.
        ULONG rgb = pens ? (screen && v < 256 ? screen->Palette[v] : 0) : (v & 0xFFFFFF);
        out[x] = ULONG(FrameAlphaAt(screen, frame, x, y)) << 24 | rgb;
    }
}

bool FrameToARGB(Screen *screen, CVFrame *frame, std::vector<ULONG> &pixels)
{
    if (!frame->BitMap)
        return false;
    ULONG w = frame->Width, h = frame->Height;
    // The rows are written straight into this buffer, so it needs its full size first. Without a
    // bitmap the caller's vector stays as it was.
    pixels.assign(size_t(w) * h, 0);
    for (ULONG y = 0; y < h; ++y)
        FrameRowToARGB(screen, frame, y, pixels.data() + size_t(y) * w);
    return true;
}
