// mui: Area.mui (frames, backgrounds, fonts, input modes, the render
// methods), pens, clipping and redraws, and the small area classes:
// Rectangle, Text, String with Newstring, Prop with Scrollbar.
#include "diskfont/diskfont.h"
#include "keymap/keymap.h"
#include "mui/mui_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- pens

namespace {

// The render info with what the pens of one window need.
struct RenderInfoPrivate {
    // The public part has to stay the first member: the functions below cast between
    // MUI_RenderInfo and RenderInfoPrivate, and FreeVec gets the same address that AllocVec
    // returned.
    MUI_RenderInfo mri;
    // How many obtains are outstanding for each pen number. A zero count marks a colour pen as
    // free, whatever colour its palette entry still holds.
    ULONG refs[256];
    // The sum of all the counts in refs, changed together with them.
    ULONG inUse;
};

// Both ends of the range belong to it, so 39 different colours can be held at once.
constexpr ULONG FIRST_COLOUR_PEN = 200;  // pens for "r" specifications
constexpr ULONG LAST_COLOUR_PEN = 238;  // 239 is the desktop

// Reads up to eight hex digits and leaves p on the first character not used, so the caller can
// step over a separator. "FF000000" is shifted right by 24 and gives 0xFF, "ABC" by 4 and gives
// 0xAB; "80" and "F" are not shifted and give 0x80 and 0x0F.
ULONG HexComponent(const char *&p)
{
    ULONG v = 0;
    int digits = 0;
    while (digits < 8) {
        char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            break;
        v = v << 4 | ULONG(d);
        ++p;
        ++digits;
    }
    // Without a digit the component counts as 0 and p has not moved.
    if (digits == 0)
        return 0;
    // The high byte of the component as written, whatever its width.
    return (v >> (4 * digits - 8 > 0 ? 4 * digits - 8 : 0)) & 0xFF;
}

}  // namespace

// Turns a pen specification into a pen number and counts the use. Whatever can't be resolved (an
// index out of range, another letter, no free colour slot) ends at the text pen, which is counted
// like any other, so every result but -1 needs its own MUI_ReleasePen.
LONG MUI_ObtainPen(MUI_RenderInfo *mri, const MUI_PenSpec *spec, ULONG)
{
    if (!mri)
        return -1;
    auto *rp = reinterpret_cast<RenderInfoPrivate *>(mri);
    const char *s = spec ? spec->buf : "m5";
    LONG pen = LONG(mri->mri_Pens[MPEN_TEXT]);
    if (s[0] == 'm' || s[0] == 'p') {
        // strtol gives 0 when no digits follow, so a bare "m" means entry 0 of mri_Pens and a bare
        // "p" means pen 0.
        long n = std::strtol(s + 1, nullptr, 10);
        if (s[0] == 'm' && n >= 0 && n < long(MPEN_COUNT))
            pen = LONG(mri->mri_Pens[n]);
        else if (s[0] == 'p' && n >= 0 && n < 256)
            pen = LONG(n);
    } else if (s[0] == 'r' && mri->mri_Screen) {
        const char *p = s + 1;
        ULONG r = HexComponent(p);
        // Adds 1 if a comma stands here and 0 if not, so a missing comma does not lose a
        // character.
        p += *p == ',';
        ULONG g = HexComponent(p);
        p += *p == ',';
        ULONG b = HexComponent(p);
        // Packed as 0xRRGGBB, the form the palette is compared and written in: FF, 80 and 00 give
        // 0xFF8000.
        ULONG rgb = r << 16 | g << 8 | b;
        Screen *screen = mri->mri_Screen;
        LONG found = -1, freeSlot = -1;
        // The search goes on after the first free slot, because a pen that already has this colour
        // may lie further up and is to be shared.
        for (ULONG i = FIRST_COLOUR_PEN; i <= LAST_COLOUR_PEN; ++i) {
            // The count is tested along with the colour: an unused slot may still hold the colour
            // of its last user.
            if (rp->refs[i] && screen->Palette[i] == rgb) {
                found = LONG(i);
                break;
            }
            if (!rp->refs[i] && freeSlot < 0)
                freeSlot = LONG(i);
        }
        // Only a slot without users gets a new colour. Changing one in use would recolour what
        // others have drawn with it.
        if (found < 0 && freeSlot >= 0) {
            screen->Palette[freeSlot] = rgb;
            found = freeSlot;
        }
        if (found >= 0)
            pen = found;
    }
    // The same mask is used on release, so both calls reach the same counter.
    ++rp->refs[pen & 0xFF];
    ++rp->inUse;
    return pen;
}

// Gives back one use of a pen. The -1 of a failed MUI_ObtainPen is ignored. The palette entry
// keeps its colour until MUI_ObtainPen hands the slot to another one.
void MUI_ReleasePen(MUI_RenderInfo *mri, LONG pen)
{
    if (!mri || pen < 0)
        return;
    auto *rp = reinterpret_cast<RenderInfoPrivate *>(mri);
    ULONG p = MUIPEN(pen) & 0xFF;
    // Checked before the subtraction: the counts are unsigned, and 0 minus 1 would wrap and keep
    // the slot taken for good.
    if (!rp->refs[p]) {
        std::fprintf(stderr, "MUI_ReleasePen: pen %lu released more often than obtained\n", static_cast<unsigned long>(p));
        std::abort();
    }
    --rp->refs[p];
    --rp->inUse;
}

// Counts uses and not different pens: one pen obtained twice counts as 2. It is back at 0 when
// every obtain has had its release.
size_t MUI_PensInUse(MUI_RenderInfo *mri) { return mri ? reinterpret_cast<RenderInfoPrivate *>(mri)->inUse : 0; }

MUI_RenderInfo *MuiCreateRenderInfo()
{
    // The memory must come cleared, since the counts start from zero and the render info has no
    // screen, window or pens yet.
    auto *rp = static_cast<RenderInfoPrivate *>(AllocVec(sizeof(RenderInfoPrivate), MEMF_CLEAR));
    return rp ? &rp->mri : nullptr;
}

// The counterpart of MuiCreateRenderInfo. The draw info goes first, because the pointers to it and
// to its screen are stored in the memory freed after it.
void MuiFreeRenderInfo(MUI_RenderInfo *mri)
{
    if (mri)
        FreeScreenDrawInfo(mri->mri_Screen, mri->mri_DrawInfo);
    FreeVec(mri);
}

// Limits drawing to a box until MUI_RemoveClipping gets the returned handle. NULL means that no
// clip was set because there is nothing to draw on.
APTR MUI_AddClipping(MUI_RenderInfo *mri, WORD left, WORD top, WORD width, WORD height)
{
    if (!mri || !mri->mri_RastPort)
        return nullptr;
    // A Rectangle includes its right and bottom edges, hence the minus one: left 10 with width 5
    // covers 10 to 14.
    Rectangle r = {left, top, WORD(left + width - 1), WORD(top + height - 1)};
    return RastPortPushClip(mri->mri_RastPort, &r);
}

// A NULL handle does nothing, so callers can pass on the result of MUI_AddClipping without a test.
void MUI_RemoveClipping(MUI_RenderInfo *mri, APTR handle)
{
    if (mri && mri->mri_RastPort && handle)
        RastPortPopClip(mri->mri_RastPort, handle);
}

// ---------------------------------------------------------------- area helpers

AreaData *MuiAreaOf(Object *obj)
{
    // The class is tested first because INST_DATA only adds an offset. On an object of another
    // class it would give a pointer into foreign data. Callers use the NULL to tell areas from
    // other objects.
    if (!obj || !MuiIsA(obj, MuiClassSet().area))
        return nullptr;
    return static_cast<AreaData *>(INST_DATA(MuiClassSet().area, obj));
}

MUI_AreaData *muiAreaData(Object *obj)
{
    AreaData *ad = MuiAreaOf(obj);
    return ad ? &ad->mad : nullptr;
}

// An object counts as disabled when it or any object above it is. The children's own flags stay
// untouched, so enabling a group again brings each child back to its own state. Parents that are
// no areas are passed over and do not end the walk.
bool MuiEffectiveDisabled(Object *obj)
{
    for (Object *o = obj; o; o = MuiParentOf(o)) {
        AreaData *ad = MuiAreaOf(o);
        if (ad && ad->disabled)
            return true;
    }
    return false;
}

// mpen is used as an index without a range check, so it must be one of the MPEN_ values. Before
// MUIM_Setup and after MUIM_Cleanup there is no render info and the result is 0.
ULONG MuiPen(Object *obj, ULONG mpen)
{
    AreaData *ad = MuiAreaOf(obj);
    if (!ad || !ad->mad.mad_RenderInfo)
        return 0;
    return ad->mad.mad_RenderInfo->mri_Pens[mpen];
}

void MuiFillRect(RastPort *rp, ULONG pen, LONG left, LONG top, LONG width, LONG height)
{
    // Empty sizes are dropped here, so callers may pass a width or height that came out as zero or
    // negative after subtracting borders.
    if (!rp || width <= 0 || height <= 0)
        return;
    SetAPen(rp, pen);
    // RectFill wants the last pixel and not the size: left 10 with width 1 fills column 10 only.
    RectFill(rp, left, top, left + width - 1, top + height - 1);
}

namespace {

enum FrameStyle { FRAME_NONE, FRAME_RAISED, FRAME_RECESSED, FRAME_STRING, FRAME_GROUP };
// The built-in look of one frame type: the width of its lines in pixels, the space between them
// and the contents, and the way MuiDrawFrame draws it.
struct FrameKind {
    UBYTE thickness;
    UBYTE inner[4];  // left, right, top, bottom
    FrameStyle style;
};
// FrameOf uses the frame number as the index, so the rows must keep this order and a new frame
// goes to the end.
constexpr FrameKind kFrames[] = {
    {0, {0, 0, 0, 0}, FRAME_NONE},      // None
    {1, {2, 2, 1, 1}, FRAME_RAISED},    // Button
    {1, {0, 0, 0, 0}, FRAME_RAISED},    // ImageButton
    {1, {2, 2, 1, 1}, FRAME_RECESSED},  // Text
    {2, {1, 1, 1, 1}, FRAME_STRING},    // String
    {1, {1, 1, 1, 1}, FRAME_RECESSED},  // ReadList
    {1, {1, 1, 1, 1}, FRAME_RECESSED},  // InputList
    {1, {0, 0, 0, 0}, FRAME_RECESSED},  // Prop
    {1, {0, 0, 0, 0}, FRAME_RECESSED},  // Gauge
    {2, {3, 3, 3, 3}, FRAME_GROUP},     // Group
    {1, {1, 1, 1, 1}, FRAME_RAISED},    // PopUp
    {2, {2, 2, 2, 2}, FRAME_GROUP},     // Virtual
    {1, {0, 0, 0, 0}, FRAME_RECESSED},  // Slider
};

// A number past the table falls back to row 0, no frame. As IPTR is unsigned, a negative number
// given by a caller ends there too.
const FrameKind &FrameOf(IPTR frame) { return kFrames[frame < sizeof kFrames / sizeof kFrames[0] ? frame : 0]; }

LONG TitleHeight(const AreaData *ad);

// A frame title's height: the font's, once the object has one.
LONG TitleHeight(const AreaData *ad)
{
    // This is 0 until MUIM_Setup has found a font, which is why the spacing is computed a second
    // time there.
    return ad->frameTitle && ad->frame != MUIV_Frame_None && ad->mad.mad_Font ? ad->mad.mad_Font->tf_YSize : 0;
}

void ComputeSpacing(AreaData *ad) { MuiComputeSpacing(ad); }

void Bevel(RastPort *rp, LONG l, LONG t, LONG w, LONG h, ULONG light, ULONG dark) { MuiBevel(rp, l, t, w, h, light, dark); }

// Turns a background number into a real pen of this window. A number that is not listed gets the
// plain background pen. mri must not be NULL.
ULONG BackgroundPenOf(MUI_RenderInfo *mri, IPTR background)
{
    ULONG m;
    switch (background) {
    case MUII_GroupBack: m = MPEN_HALFSHINE; break;
    case MUII_ListBack: m = MPEN_HALFSHINE; break;
    case MUII_PropBack: m = MPEN_HALFSHADOW; break;
    case MUII_SelectedBack: m = MPEN_FILL; break;
    case MUII_StringBack: m = MPEN_HALFSHINE; break;
    case MUII_StringActiveBack: m = MPEN_SHINE; break;
    case MUII_SHADOW: m = MPEN_SHADOW; break;
    case MUII_SHINE: m = MPEN_SHINE; break;
    case MUII_FILL: m = MPEN_FILL; break;
    default: m = MPEN_BACKGROUND; break;
    }
    return mri->mri_Pens[m];
}

}  // namespace

// Works out the space around the contents from frame, inner spacing and title. A Button frame (1
// thick, inner 2, 2, 1, 1) gives addleft 3, addtop 2, subwidth 6 and subheight 4. It has to run
// again whenever one of these inputs or the font changes.
void MuiComputeSpacing(AreaData *ad)
{
    const FrameKind &f = FrameOf(ad->frame);
    int inner[4];
    // A negative value means not set, and the frame's own spacing is taken. Zero is a real setting
    // that removes the space.
    for (int i = 0; i < 4; ++i)
        inner[i] = ad->inner[i] >= 0 ? ad->inner[i] : f.inner[i];
    // A title sits in the top border: the border is as high as the title.
    LONG top = f.thickness + inner[2];
    // The title's height replaces the thickness of the top line and is not added to it. A Group
    // frame has a top of 2 + 3 = 5; with a title in a 13 pixel font it is 13 + 3 = 16, and
    // subheight becomes 16 + 2 + 3 = 21.
    if (LONG title = TitleHeight(ad); title > 0)
        top = title + inner[2];
    // The four results are stored as BYTE, so each sum has to fit that range.
    ad->mad.mad_addleft = BYTE(f.thickness + inner[0]);
    ad->mad.mad_addtop = BYTE(top);
    ad->mad.mad_subwidth = BYTE(2 * f.thickness + inner[0] + inner[1]);
    ad->mad.mad_subheight = BYTE(top + f.thickness + inner[3]);
}

// Draws a one pixel box that looks raised with light before dark and recessed with the two
// swapped. The dark lines come last and so own the top right and bottom left corners.
void MuiBevel(RastPort *rp, LONG l, LONG t, LONG w, LONG h, ULONG light, ULONG dark)
{
    if (w <= 0 || h <= 0)
        return;
    MuiFillRect(rp, light, l, t, w, 1);
    MuiFillRect(rp, light, l, t, 1, h);
    MuiFillRect(rp, dark, l, t + h - 1, w, 1);
    MuiFillRect(rp, dark, l + w - 1, t, 1, h);
}

// The selected state is visible only with an input mode and with MUIA_ShowSelState on. The
// selected flag itself can be set without either, so drawing code asks here and not the flag.
bool MuiShowsSelected(const AreaData *ad)
{
    return ad->selected && ad->inputMode != MUIV_InputMode_None && ad->showSelState;
}

// Registers a handler with the object's window. The window is given the node's address, so the
// node must stay in place until MuiRemClassHandler; added remembers whether there is anything to
// remove.
void MuiAddClassHandler(Object *obj, IClass *cl, MUI_EventHandlerNode *node, bool *added, ULONG events)
{
    *node = MUI_EventHandlerNode{};
    node->ehn_Object = obj;
    node->ehn_Class = cl;
    node->ehn_Priority = 1;
    node->ehn_Events = events;
    *added = DoMethod(MuiWindowOf(obj), MUIM_Window_AddEventHandler, node);
}

void MuiRemClassHandler(Object *obj, MUI_EventHandlerNode *node, bool *added)
{
    // Only a node that was really added is removed. The flag is cleared afterwards, so a second
    // call does nothing.
    if (*added)
        DoMethod(MuiWindowOf(obj), MUIM_Window_RemEventHandler, node);
    *added = false;
}

bool MuiIsActiveObject(Object *obj)
{
    // Stays 0 when the object has no window. The test of obj below keeps a NULL object from
    // matching that 0.
    IPTR active = 0;
    if (Object *window = MuiWindowOf(obj))
        GetAttr(MUIA_Window_ActiveObject, window, &active);
    return obj && reinterpret_cast<Object *>(active) == obj;
}

bool MuiInside(Object *obj, WORD x, WORD y)
{
    // Left and top belong to the box, left plus width and top plus height do not: with left 10 and
    // width 5, x may be 10 to 14.
    AreaData *ad = MuiAreaOf(obj);
    return ad && x >= ad->mad.mad_Left && y >= ad->mad.mad_Top && x < ad->mad.mad_Left + ad->mad.mad_Width &&
           y < ad->mad.mad_Top + ad->mad.mad_Height;
}

// Finds the pen that shows behind an object by walking outwards. The nearest object that shows as
// selected or was given a background decides, so an object without a background of its own takes
// on its group's.
ULONG MuiBackgroundPen(Object *obj)
{
    for (Object *o = obj; o; o = MuiParentOf(o)) {
        AreaData *ad = MuiAreaOf(o);
        if (!ad || !ad->mad.mad_RenderInfo)
            continue;
        // Tested before the background, so the selected look wins over a background the same
        // object was given.
        if (MuiShowsSelected(ad))
            return ad->mad.mad_RenderInfo->mri_Pens[MPEN_HALFSHADOW];
        if (ad->backgroundGiven)
            return BackgroundPenOf(ad->mad.mad_RenderInfo, ad->background);
    }
    // Nobody on the way up had a background: the window's plain background pen is used, or 0 if
    // the object is not set up.
    AreaData *ad = MuiAreaOf(obj);
    return ad && ad->mad.mad_RenderInfo ? ad->mad.mad_RenderInfo->mri_Pens[MPEN_BACKGROUND] : 0;
}

void MuiDrawFrame(Object *obj)
{
    AreaData *ad = MuiAreaOf(obj);
    if (!ad || !ad->mad.mad_RenderInfo)
        return;
    RastPort *rp = ad->mad.mad_RenderInfo->mri_RastPort;
    ULONG *pens = ad->mad.mad_RenderInfo->mri_Pens;
    const FrameKind &f = FrameOf(ad->frame);
    LONG l = ad->mad.mad_Left, t = ad->mad.mad_Top, w = ad->mad.mad_Width, h = ad->mad.mad_Height;
    // With a title the frame's top line runs through the title's middle.
    LONG title = TitleHeight(ad);
    // A 13 pixel title moves the top line down by 6 and takes the same 6 from the height, so the
    // bottom line stays where it was.
    if (title > 0) {
        t += title / 2;
        h -= title / 2;
    }
    FrameStyle style = f.style;
    // A selected button looks pressed in: the same lines with light and dark swapped, so its size
    // does not change.
    if (style == FRAME_RAISED && MuiShowsSelected(ad))
        style = FRAME_RECESSED;
    switch (style) {
    case FRAME_NONE: break;
    case FRAME_RAISED: Bevel(rp, l, t, w, h, pens[MPEN_SHINE], pens[MPEN_SHADOW]); break;
    case FRAME_RECESSED: Bevel(rp, l, t, w, h, pens[MPEN_SHADOW], pens[MPEN_SHINE]); break;
    // The two pixel frames are two bevels, the second one pixel further in on each side and
    // therefore two pixels smaller.
    case FRAME_STRING:
        Bevel(rp, l, t, w, h, pens[MPEN_HALFSHADOW], pens[MPEN_SHINE]);
        Bevel(rp, l + 1, t + 1, w - 2, h - 2, pens[MPEN_SHADOW], pens[MPEN_HALFSHINE]);
        break;
    case FRAME_GROUP:
        Bevel(rp, l, t, w, h, pens[MPEN_HALFSHADOW], pens[MPEN_SHINE]);
        Bevel(rp, l + 1, t + 1, w - 2, h - 2, pens[MPEN_SHINE], pens[MPEN_HALFSHADOW]);
        break;
    }
    if (title > 0 && style != FRAME_NONE) {
        TextFont *font = ad->mad.mad_Font;
        LONG tw = MuiTextWidth(font, ad->frameTitle);
        // Centres the title over the full width. With l = 0, w = 100 and a 40 pixel title the text
        // starts at 30, and the fill below covers 28 to 71.
        LONG tx = l + (w - tw) / 2;
        // The title's own background breaks the frame line.
        ULONG back = MuiBackgroundPen(MuiParentOf(obj) ? MuiParentOf(obj) : obj);
        // The pen is the parent's, because the title lies half outside the frame line, where the
        // parent's background shows. This must follow the bevels, or they would run through the
        // text.
        MuiFillRect(rp, back, tx - 2, ad->mad.mad_Top, tw + 4, title);
        MuiDrawTextLine(obj, ad->frameTitle, tx, ad->mad.mad_Top, tw, 'l');
    }
}

// Opens a font for one of the MUIV_Font_ numbers. The result belongs to the caller, who has to
// close it with CloseFont; it is NULL when nothing could be opened.
TextFont *MuiOpenFont(IPTR spec)
{
    TextAttr ta = {"fixed.font", 13, FS_NORMAL, 0};
    if (spec == MUIV_Font_Tiny)
        ta.ta_Name = "fixedsmall.font";
    else if (spec == MUIV_Font_Title || spec == MUIV_Font_Big)
        ta.ta_Name = "sans.font";
    // First the font from disk, then the same name among the fonts already in memory.
    TextFont *font = OpenDiskFont(&ta);
    if (!font)
        font = OpenFont(&ta);
    // The first letter tells "sans.font" from the two names that begin with "fixed": only the sans
    // font is replaced by "fixed.font" when it is missing.
    if (!font && ta.ta_Name[0] != 'f') {
        ta.ta_Name = "fixed.font";
        font = OpenDiskFont(&ta);
    }
    return font;
}

// Asks an object for its size limits, applies the Area attributes to them and stores the result.
// Later steps overrule earlier ones: the class's answer, the sizes taken from texts, the title,
// the fixed sizes, the maxima and at last the clamping.
void MuiAskMinMax(Object *obj)
{
    AreaData *ad = MuiAreaOf(obj);
    if (!ad)
        return;
    // Starts from zeros. The Area class assigns the border sizes, and the subclasses add their
    // contents to what it left.
    MUI_MinMax mm = {};
    DoMethod(obj, MUIM_AskMinMax, &mm);
    // The limits are for the whole object, while the fixed and maximum sizes are for its contents,
    // so the borders are added each time.
    WORD sw = ad->mad.mad_subwidth, sh = ad->mad.mad_subheight;
    TextFont *font = ad->mad.mad_Font;
    if (ad->fixWidthTxt && font)
        mm.MinWidth = mm.MaxWidth = mm.DefWidth = WORD(MuiTextWidth(font, ad->fixWidthTxt) + sw);
    if (ad->fixHeightTxt && font) {
        // One line more than there are newlines: "a\nb" in a 13 pixel font gives 26 plus the
        // borders.
        LONG lines = 1;
        for (CONST_STRPTR p = ad->fixHeightTxt; *p; ++p)
            lines += *p == '\n';
        mm.MinHeight = mm.MaxHeight = mm.DefHeight = WORD(lines * font->tf_YSize + sh);
    }
    // A 60 pixel title in a Group frame (2 thick) needs 60 + 4 + 12 = 76 pixels.
    if (LONG title = TitleHeight(ad); title > 0) {
        // A title wider than the contents widens the frame.
        WORD need = WORD(MuiTextWidth(font, ad->frameTitle) + 2 * FrameOf(ad->frame).thickness + 12);
        if (mm.MinWidth < need)
            mm.MinWidth = need;
        if (mm.DefWidth < need)
            mm.DefWidth = need;
        if (mm.MaxWidth < need)
            mm.MaxWidth = need;
    }
    // Comes after the title and so overrules it. A fixed width of 100 in a Button frame becomes
    // 106 for minimum, default and maximum.
    if (ad->fixWidth > 0)
        mm.MinWidth = mm.MaxWidth = mm.DefWidth = WORD(ad->fixWidth + sw);
    if (ad->fixHeight > 0)
        mm.MinHeight = mm.MaxHeight = mm.DefHeight = WORD(ad->fixHeight + sh);
    // The maximum is only lowered here. An object whose own maximum is smaller already keeps it.
    if (ad->maxWidth > 0 && mm.MaxWidth > ad->maxWidth + sw)
        mm.MaxWidth = WORD(ad->maxWidth + sw);
    if (ad->maxHeight > 0 && mm.MaxHeight > ad->maxHeight + sh)
        mm.MaxHeight = WORD(ad->maxHeight + sh);
    if (mm.MaxWidth > MUI_MAXMAX)
        mm.MaxWidth = MUI_MAXMAX;
    if (mm.MaxHeight > MUI_MAXMAX)
        mm.MaxHeight = MUI_MAXMAX;
    if (mm.MinWidth < 0)
        mm.MinWidth = 0;
    if (mm.MinHeight < 0)
        mm.MinHeight = 0;
    // The order matters: the minimum is settled first, the maximum is raised to it and the default
    // is fitted between them. Minimum 50, maximum 30 and default 20 come out as 50, 50 and 50, so
    // the minimum always wins.
    if (mm.MaxWidth < mm.MinWidth)
        mm.MaxWidth = mm.MinWidth;
    if (mm.MaxHeight < mm.MinHeight)
        mm.MaxHeight = mm.MinHeight;
    if (mm.DefWidth < mm.MinWidth)
        mm.DefWidth = mm.MinWidth;
    if (mm.DefWidth > mm.MaxWidth)
        mm.DefWidth = mm.MaxWidth;
    if (mm.DefHeight < mm.MinHeight)
        mm.DefHeight = mm.MinHeight;
    if (mm.DefHeight > mm.MaxHeight)
        mm.DefHeight = mm.MaxHeight;
    ad->mad.mad_MinMax = mm;
}

// Gives an object its box and then lets it lay out its contents in it, so the position has to be
// stored before MUIM_Layout is sent. Nothing is drawn here.
void MuiPlace(Object *obj, LONG left, LONG top, LONG width, LONG height)
{
    AreaData *ad = MuiAreaOf(obj);
    if (!ad)
        return;
    ad->mad.mad_Left = WORD(left);
    ad->mad.mad_Top = WORD(top);
    ad->mad.mad_Width = WORD(width);
    ad->mad.mad_Height = WORD(height);
    DoMethod(obj, MUIM_Layout);
}

// Finds the innermost shown object at a point that passes the test. A hidden object, or one whose
// box misses the point, cuts off everything below it.
Object *MuiObjectAt(Object *root, WORD x, WORD y, MuiObjectTest test)
{
    AreaData *ad = MuiAreaOf(root);
    if (!ad || !(ad->mad.mad_Flags & MADF_SHOWN))
        return nullptr;
    if (x < ad->mad.mad_Left || y < ad->mad.mad_Top || x >= ad->mad.mad_Left + ad->mad.mad_Width ||
        y >= ad->mad.mad_Top + ad->mad.mad_Height)
        return nullptr;
    if (ChildList *kids = MuiChildrenOf(root)) {
        // Children are asked before their parent, and the first hit in list order wins if two of
        // them overlap.
        for (ULONG i = 0; i < kids->count; ++i)
            if (Object *hit = MuiObjectAt(kids->items[i], x, y, test))
                return hit;
    }
    // No child matched, so the object itself is the candidate. Without a test function any object
    // will do.
    return !test || test(root) ? root : nullptr;
}

// Appends the objects that the keyboard can step through to out, a parent before its children and
// the children in list order.
void MuiCollectCycleChain(Object *root, ChildList *out)
{
    AreaData *ad = MuiAreaOf(root);
    if (!ad)
        return;
    if (ad->cycleChain && (ad->mad.mad_Flags & MADF_SHOWN) && !MuiEffectiveDisabled(root))
        ChildListAdd(out, root);
    // The children are visited even if the object itself was left out, as a group normally is not
    // in the chain while its gadgets are.
    if (ChildList *kids = MuiChildrenOf(root))
        for (ULONG i = 0; i < kids->count; ++i)
            MuiCollectCycleChain(kids->items[i], out);
}

// ---------------------------------------------------------------- redraws

namespace {

// Redraws asked for while a window draws wait until its drawing is done, so
// an object never gets a second MUIM_Draw in the middle of its first.
struct PendingRedraw {
    // NULL once MuiForgetRedraws has struck the object out. The entry then keeps its place and is
    // skipped.
    Object *obj;
    // All flags asked for while the entry was waiting, put together.
    ULONG flags;
};
struct RedrawQueue {
    // How many draws started by MUI_Redraw are running inside each other; above 0, full redraws
    // are queued.
    ULONG depth;
    PendingRedraw pending[64];
    ULONG count;
};
// One queue for the whole program. Static storage starts zeroed, so it begins empty and with no
// drawing going on.
RedrawQueue &Queue()
{
    static RedrawQueue q;
    return q;
}

}  // namespace

// Must run before an object is freed or hidden, because the queue holds bare pointers. The entry
// is blanked and not taken out, so the places of the others do not change.
void MuiForgetRedraws(Object *obj)
{
    RedrawQueue &q = Queue();
    for (ULONG i = 0; i < q.count; ++i)
        if (q.pending[i].obj == obj)
            q.pending[i].obj = nullptr;
}

// Draws an object at once or, from within another draw, puts it in the queue. The outermost call
// works the queue off before it returns. Objects that are not shown are ignored; they get their
// picture when they are shown and drawn.
void MUI_Redraw(Object *obj, ULONG flags)
{
    AreaData *ad = MuiAreaOf(obj);
    if (!ad || !(ad->mad.mad_Flags & MADF_SHOWN) || !ad->mad.mad_RenderInfo)
        return;
    RedrawQueue &q = Queue();
    // Only full redraws wait. Any other kind goes straight through, nested in the draw that is
    // running.
    if (q.depth > 0 && (flags & MADF_DRAWOBJECT)) {
        for (ULONG i = 0; i < q.count; ++i)
            if (q.pending[i].obj == obj) {
                // A second request for a waiting object only adds its flags, so it is drawn once.
                q.pending[i].flags |= flags;
                return;
            }
        // With all 64 places taken the draw runs nested below, so that the request is not lost.
        if (q.count < 64) {
            q.pending[q.count++] = {obj, flags};
            return;
        }
    }
    ++q.depth;
    DoMethod(obj, MUIM_Draw, flags);
    --q.depth;
    // Only the outermost call gets here with depth 0. A draw from the queue may add new entries,
    // which this same loop then reaches in the order they came.
    while (q.depth == 0 && q.count > 0) {
        // Copied out and removed before the drawing, since the draw may add to the queue or blank
        // entries in it.
        PendingRedraw p = q.pending[0];
        std::memmove(q.pending, q.pending + 1, (q.count - 1) * sizeof(PendingRedraw));
        --q.count;
        AreaData *pd = MuiAreaOf(p.obj);
        // Tested again because the object may have been hidden or struck out while it waited.
        if (p.obj && pd && (pd->mad.mad_Flags & MADF_SHOWN)) {
            ++q.depth;
            DoMethod(p.obj, MUIM_Draw, p.flags);
            --q.depth;
        }
    }
}

// ---------------------------------------------------------------- Area.mui

ULONG MuiSizeofArea() { return sizeof(AreaData); }

namespace {

// Takes over the Area attributes from a tag list for both OM_NEW and OM_SET. While creating,
// nobody is notified and nothing is drawn. Strings and objects are kept as pointers, so the caller
// has to keep them alive.
void AreaApply(Object *obj, AreaData *ad, const TagItem *list, bool creating)
{
    // Collected over the whole list, so that several frame and spacing tags cost one computation
    // at the end.
    bool spacing = false;
    const TagItem *state = list;
    while (TagItem *t = NextTagItem(&state)) {
        IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_Frame: ad->frame = v; spacing = true; break;
        case MUIA_InnerLeft: ad->inner[0] = WORD(v); spacing = true; break;
        case MUIA_InnerRight: ad->inner[1] = WORD(v); spacing = true; break;
        case MUIA_InnerTop: ad->inner[2] = WORD(v); spacing = true; break;
        case MUIA_InnerBottom: ad->inner[3] = WORD(v); spacing = true; break;
        case MUIA_Background:
            // The second condition alone would miss a first background whose number equals the
            // field's starting value.
            if (!ad->backgroundGiven || ad->background != v) {
                ad->background = v;
                ad->backgroundGiven = true;
                if (!creating)
                    MUI_Redraw(obj, MADF_DRAWOBJECT);
            }
            break;
        case MUIA_FillArea: ad->fillArea = v; break;
        case MUIA_Font: ad->fontSpec = v; break;
        case MUIA_ContextMenu: ad->contextMenu = reinterpret_cast<Object *>(v); break;
        case MUIA_InputMode: ad->inputMode = v; break;
        case MUIA_CycleChain: ad->cycleChain = v; break;
        case MUIA_FixWidth: ad->fixWidth = WORD(v); break;
        case MUIA_FixHeight: ad->fixHeight = WORD(v); break;
        case MUIA_MaxWidth: ad->maxWidth = WORD(v); break;
        case MUIA_MaxHeight: ad->maxHeight = WORD(v); break;
        // Sets both directions. Tags work in list order, so a MUIA_HorizWeight after this one
        // still changes the horizontal weight alone.
        case MUIA_Weight: ad->horizWeight = ad->vertWeight = LONG(v); break;
        case MUIA_HorizWeight: ad->horizWeight = LONG(v); break;
        case MUIA_VertWeight: ad->vertWeight = LONG(v); break;
        case MUIA_ShowMe: ad->showMe = v; break;
        case MUIA_Draggable: ad->draggable = v; break;
        case MUIA_Dropable: ad->dropable = v; break;
        case MUIA_ShowSelState: ad->showSelState = v; break;
        case MUIA_FrameTitle: ad->frameTitle = reinterpret_cast<CONST_STRPTR>(v); spacing = true; break;
        case MUIA_FixWidthTxt: ad->fixWidthTxt = reinterpret_cast<CONST_STRPTR>(v); break;
        case MUIA_FixHeightTxt: ad->fixHeightTxt = reinterpret_cast<CONST_STRPTR>(v); break;
        case MUIA_Disabled:
            // Compared as bool, so that any non-zero value counts as the same TRUE. An unchanged
            // value stops here, which also ends the loop when two objects notify each other.
            if (ad->disabled != bool(v)) {
                ad->disabled = v;
                if (!creating) {
                    MuiNotifyChanged(obj, MUIA_Disabled, ad->disabled, list);
                    MUI_Redraw(obj, MADF_DRAWOBJECT);
                }
            }
            break;
        case MUIA_Selected:
            // As with MUIA_Disabled, the new state is stored before the notification, so whoever
            // is told about it already reads the new value.
            if (ad->selected != bool(v)) {
                ad->selected = v;
                if (!creating) {
                    MuiNotifyChanged(obj, MUIA_Selected, ad->selected, list);
                    MUI_Redraw(obj, MADF_DRAWOBJECT);
                }
            }
            break;
        default: break;
        }
    }
    if (spacing)
        ComputeSpacing(ad);
}

// Turns mouse events into the selected state. A press inside arms the object; release and movement
// count only while it is armed. All changes go through SetAttrs, so notifications and redraws
// happen as for a change from outside.
void InputModeEvent(Object *obj, AreaData *ad, IntuiMessage *imsg)
{
    bool inside = imsg->MouseX >= ad->mad.mad_Left && imsg->MouseY >= ad->mad.mad_Top &&
                  imsg->MouseX < ad->mad.mad_Left + ad->mad.mad_Width && imsg->MouseY < ad->mad.mad_Top + ad->mad.mad_Height;
    if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTDOWN && inside && !MuiEffectiveDisabled(obj)) {
        ad->armed = true;
        switch (ad->inputMode) {
        // Toggle changes at the press and ignores the release, apart from disarming.
        case MUIV_InputMode_Toggle: SetAttrs(obj, MUIA_Selected, !ad->selected); break;
        default: SetAttrs(obj, MUIA_Selected, TRUE, MUIA_Pressed, TRUE); break;
        }
    } else if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTUP && ad->armed) {
        ad->armed = false;
        // Only RelVerify lets go with the button. MUIA_Pressed is set to FALSE only for a release
        // inside the box; a release outside just takes the selected state back, which makes it a
        // cancelled click.
        if (ad->inputMode == MUIV_InputMode_RelVerify) {
            if (inside)
                SetAttrs(obj, MUIA_Selected, FALSE, MUIA_Pressed, FALSE);
            else
                SetAttrs(obj, MUIA_Selected, FALSE);
        }
    } else if (imsg->Class == IDCMP_MOUSEMOVE && ad->armed && ad->inputMode == MUIV_InputMode_RelVerify) {
        // Dragging out of the box deselects and dragging back selects again. The test keeps each
        // small movement from setting the same value once more.
        if (ad->selected != inside)
            SetAttrs(obj, MUIA_Selected, inside);
    }
}

}  // namespace

IPTR MuiAreaDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, o));
        // -1 marks the inner spacing as not set, see MuiComputeSpacing. A zero would be taken for
        // a wish.
        ad->inner[0] = ad->inner[1] = ad->inner[2] = ad->inner[3] = -1;
        ad->fillArea = true;
        ad->showMe = true;
        ad->showSelState = true;
        ad->horizWeight = ad->vertWeight = 100;
        ad->fontSpec = MUIV_Font_Inherit;
        ad->dropable = true;
        // Runs after the defaults, so that the tags of the caller overrule them.
        AreaApply(o, ad, SetList(msg), true);
        // AreaApply computes the spacing only when a tag touched it, so an object without such
        // tags needs this call.
        ComputeSpacing(ad);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE:
        // Has to come before the superclass frees the object, or a waiting redraw would be left
        // with a dead pointer.
        MuiForgetRedraws(obj);
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        AreaApply(obj, ad, SetList(msg), false);
        // The superclass gets the whole list too, including the tags already handled here.
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        IPTR *s = opg->opg_Storage;
        switch (opg->opg_AttrID) {
        // Answers for the object and its parents together, so it can be TRUE although the object's
        // own flag is off. All the other answers below are the object's own.
        case MUIA_Disabled: *s = MuiEffectiveDisabled(obj); return TRUE;
        case MUIA_Selected: *s = ad->selected; return TRUE;
        // Pressed is read from the armed flag, which stays set until the button is released, even
        // when the pointer has left the box.
        case MUIA_Pressed: *s = ad->armed; return TRUE;
        case MUIA_Frame: *s = ad->frame; return TRUE;
        case MUIA_FrameTitle: *s = reinterpret_cast<IPTR>(ad->frameTitle); return TRUE;
        case MUIA_ShowSelState: *s = ad->showSelState; return TRUE;
        case MUIA_Background: *s = ad->background; return TRUE;
        case MUIA_Font: *s = reinterpret_cast<IPTR>(ad->mad.mad_Font); return TRUE;
        case MUIA_ContextMenu: *s = reinterpret_cast<IPTR>(ad->contextMenu); return TRUE;
        case MUIA_InputMode: *s = ad->inputMode; return TRUE;
        case MUIA_CycleChain: *s = ad->cycleChain; return TRUE;
        case MUIA_ShowMe: *s = ad->showMe; return TRUE;
        case MUIA_Draggable: *s = ad->draggable; return TRUE;
        case MUIA_Dropable: *s = ad->dropable; return TRUE;
        case MUIA_HorizWeight: *s = IPTR(ad->horizWeight); return TRUE;
        case MUIA_VertWeight: *s = IPTR(ad->vertWeight); return TRUE;
        case MUIA_LeftEdge: *s = IPTR(ad->mad.mad_Left); return TRUE;
        case MUIA_TopEdge: *s = IPTR(ad->mad.mad_Top); return TRUE;
        case MUIA_Width: *s = IPTR(ad->mad.mad_Width); return TRUE;
        case MUIA_Height: *s = IPTR(ad->mad.mad_Height); return TRUE;
        case MUIA_Window:
            *s = reinterpret_cast<IPTR>(ad->mad.mad_RenderInfo ? ad->mad.mad_RenderInfo->mri_Window : nullptr);
            return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    // Connects the object with a window's render info, finds its font and registers for the mouse
    // if it has an input mode. The parent must have been set up before, or its font can't be
    // inherited.
    case MUIM_Setup: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        auto *mri = reinterpret_cast<MUI_RenderInfo *>(MsgWord(msg, 1));
        if (!mri)
            return FALSE;
        ad->mad.mad_RenderInfo = mri;
        ComputeSpacing(ad);
        AreaData *parent = MuiAreaOf(MuiParentOf(obj));
        // A borrowed font stays the parent's: ownFont is off, so that MUIM_Cleanup does not close
        // it.
        if (ad->fontSpec == MUIV_Font_Inherit && parent && parent->mad.mad_Font) {
            ad->mad.mad_Font = parent->mad.mad_Font;
            ad->ownFont = false;
        } else if (LONG(ad->fontSpec) < 0 && LONG(ad->fontSpec) >= -7) {
            ad->mad.mad_Font = MuiOpenFont(ad->fontSpec);
            ad->ownFont = true;
        } else if (ad->fontSpec == MUIV_Font_Inherit) {
            ad->mad.mad_Font = MuiOpenFont(MUIV_Font_Normal);
            ad->ownFont = true;
        } else {
            // Any other value is the pointer of a font the caller has opened and goes on owning.
            ad->mad.mad_Font = reinterpret_cast<TextFont *>(ad->fontSpec);
            ad->ownFont = false;
        }
        if (!ad->mad.mad_Font) {
            std::fprintf(stderr, "muimaster: no font for an object (is diskfont's fixed.font there?)\n");
            // The render info is taken back, so that drawing and pen functions treat the object as
            // not set up.
            ad->mad.mad_RenderInfo = nullptr;
            return FALSE;
        }
        ComputeSpacing(ad);  // a frame title needs the font
        ad->mad.mad_Flags |= MADF_SETUP;
        if (ad->inputMode != MUIV_InputMode_None) {
            ad->inputHandler = MUI_EventHandlerNode{};
            ad->inputHandler.ehn_Object = obj;
            ad->inputHandler.ehn_Class = cl;
            ad->inputHandler.ehn_Events = IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE;
            ad->inputHandlerAdded = DoMethod(MuiWindowOf(obj), MUIM_Window_AddEventHandler, &ad->inputHandler);
        }
        return TRUE;
    }
    case MUIM_Cleanup: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        // MUIM_Cleanup undoes MUIM_Setup. The handler goes first: its node lies in this object's
        // data and must not stay in the window's list.
        if (ad->inputHandlerAdded) {
            DoMethod(MuiWindowOf(obj), MUIM_Window_RemEventHandler, &ad->inputHandler);
            ad->inputHandlerAdded = false;
        }
        // Asked before mad_Font is cleared below, since afterwards the font could no longer be
        // closed.
        if (ad->ownFont)
            CloseFont(ad->mad.mad_Font);
        ad->mad.mad_Font = nullptr;
        ad->ownFont = false;
        ad->armed = false;
        ad->mad.mad_Flags &= ~ULONG(MADF_SETUP);
        ad->mad.mad_RenderInfo = nullptr;
        // Without a font the title has no height, so the spacing goes back to what it was before
        // MUIM_Setup.
        ComputeSpacing(ad);
        return TRUE;
    }
    case MUIM_AskMinMax: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        // Assigned and not added: this is the base of the sum. Subclasses therefore have to call
        // the superclass first and add their contents afterwards, or their numbers would be
        // overwritten here.
        mm->MinWidth = mm->DefWidth = mm->MaxWidth = ad->mad.mad_subwidth;
        mm->MinHeight = mm->DefHeight = mm->MaxHeight = ad->mad.mad_subheight;
        return TRUE;
    }
    case MUIM_Layout:
        return TRUE;
    case MUIM_Show: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        // From now on MUI_Redraw, MuiObjectAt and MuiCollectCycleChain take notice of the object.
        ad->mad.mad_Flags |= MADF_SHOWN;
        return TRUE;
    }
    case MUIM_Hide: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        ad->mad.mad_Flags &= ~ULONG(MADF_SHOWN);
        // Redraws asked for before the object was hidden are dropped, so they can't come to life
        // if it is shown again before its turn.
        MuiForgetRedraws(obj);
        return TRUE;
    }
    case MUIM_Draw: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        if (!(MsgWord(msg, 1) & MADF_DRAWOBJECT) || !ad->mad.mad_RenderInfo)
            return 0;
        if (ad->fillArea) {
            const FrameKind &f = FrameOf(ad->frame);
            LONG th = f.thickness;
            LONG title = TitleHeight(ad) / 2;
            // Half the title's height lies above the frame line and gets the parent's background.
            // For a Group frame of 100 by 60 at 0,0 with a 13 pixel title, 6 rows are filled this
            // way and the object's own background takes 96 by 50 from 2,8.
            if (title > 0) {
                Object *parent = MuiParentOf(obj);
                MuiFillRect(ad->mad.mad_RenderInfo->mri_RastPort, MuiBackgroundPen(parent ? parent : obj),
                            ad->mad.mad_Left, ad->mad.mad_Top, ad->mad.mad_Width, title);
            }
            // Sent as a method and not filled directly, so that a subclass can paint its own
            // background.
            DoMethod(obj, MUIM_DrawBackground, ad->mad.mad_Left + th, ad->mad.mad_Top + title + th,
                     ad->mad.mad_Width - 2 * th, ad->mad.mad_Height - title - 2 * th, 0, 0, 0);
        }
        // Comes after the background, because the title is drawn into the area that was just
        // filled.
        MuiDrawFrame(obj);
        return 0;
    }
    case MUIM_DrawBackground: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        if (!ad->mad.mad_RenderInfo)
            return 0;
        // The words of the message are unsigned; the casts to LONG bring negative coordinates
        // back.
        MuiFillRect(ad->mad.mad_RenderInfo->mri_RastPort, MuiBackgroundPen(obj), LONG(MsgWord(msg, 1)),
                    LONG(MsgWord(msg, 2)), LONG(MsgWord(msg, 3)), LONG(MsgWord(msg, 4)));
        return 0;
    }
    case MUIM_HandleEvent: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        auto *imsg = reinterpret_cast<IntuiMessage *>(MsgWord(msg, 1));
        if (imsg && ad->inputMode != MUIV_InputMode_None)
            InputModeEvent(obj, ad, imsg);
        // The result 0 does not claim the event, so other handlers can see it as well.
        return 0;
    }
    case MUIM_GoActive: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        // Only noted here. The String class reads this flag when it draws its background and
        // cursor.
        ad->active = true;
        return 0;
    }
    case MUIM_GoInactive: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        ad->active = false;
        return 0;
    }
    case MUIM_ContextMenuBuild: {
        auto *ad = static_cast<AreaData *>(INST_DATA(cl, obj));
        return reinterpret_cast<IPTR>(ad->contextMenu);
    }
    case MUIM_CreateShortHelp: {
        NotifyData *nd = MuiNotifyData(obj);
        return reinterpret_cast<IPTR>(nd ? nd->shortHelp : nullptr);
    }
    case MUIM_ContextMenuChoice:
        if (auto *item = reinterpret_cast<Object *>(MsgWord(msg, 1)))
            SetAttrs(item, MUIA_Menuitem_Trigger, TRUE);
        return 0;
    case MUIM_ConfigItemChanged:
        return 0;
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// An empty area that takes whatever space is left: minimum and default are just the borders, the
// maximum is unlimited. Everything else is left to Area.
IPTR MuiRectangleDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == MUIM_AskMinMax) {
        DoSuperMethodA(cl, obj, msg);
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        mm->MaxWidth = MUI_MAXMAX;
        mm->MaxHeight = MUI_MAXMAX;
        return TRUE;
    }
    return DoSuperMethodA(cl, obj, msg);
}

// ---------------------------------------------------------------- Text.mui

namespace {

// The three strings are the object's own copies from AllocVec. None is NULL once OM_NEW has
// succeeded, and shown is always the other two joined, so each change of one of them needs
// RebuildShown.
struct TextData {
    char *contents;
    char *preParse;
    char *shown;  // preParse and contents: what is measured and drawn
    bool setMin, setMax, setVMax;
    IPTR hiChar;
};

// Joins two strings into a new one for FreeVec. NULL counts as an empty string, so a NULL result
// can only mean that there was no memory.
char *CopyText(CONST_STRPTR text, CONST_STRPTR tail = nullptr)
{
    size_t n = text ? std::strlen(text) : 0, m = tail ? std::strlen(tail) : 0;
    auto *copy = static_cast<char *>(AllocVec(ULONG(n + m + 1), 0));
    if (!copy)
        return nullptr;
    if (n)
        std::memcpy(copy, text, n);
    if (m)
        std::memcpy(copy + n, tail, m);
    copy[n + m] = 0;
    return copy;
}

bool RebuildShown(TextData *td)
{
    char *shown = CopyText(td->preParse, td->contents);
    if (!shown)
        return false;
    // The old string is given up only after the new one exists, so on failure the object goes on
    // showing what it had.
    FreeVec(td->shown);
    td->shown = shown;
    return true;
}

// The look a run of text is drawn in; it carries over from line to line.
struct TextStyle {
    UBYTE soft;  // FSF_*
    LONG pen;    // the escape digit, -1 for the object's text pen
    char align;
};

// Calls run(chars, count) for each run of one line (up to '\n' or the end)
// with style as the run's look, and returns the start of the next line or
// NULL after the last.
template <typename Run>
CONST_STRPTR ForEachRun(CONST_STRPTR p, TextStyle &style, Run run)
{
    // A longer run is passed on in pieces of the same look: 300 characters arrive as 256 and 44.
    // The pieces have no NUL at the end, so run must go by the count.
    char chars[256];
    ULONG n = 0;
    auto flush = [&] {
        if (n)
            run(chars, n);
        n = 0;
    };
    while (*p && *p != '\n') {
        // An escape takes the character after it along, and an unknown code is swallowed without
        // effect. An escape as the very last character has nothing after it and is treated as
        // text.
        if (*p == '\33' && p[1]) {
            char c = p[1];
            // What has been collected so far still belongs to the old look, so it goes out before
            // style changes.
            flush();
            if (c == 'c' || c == 'l' || c == 'r')
                style.align = c;
            else if (c == 'b')
                style.soft |= FSF_BOLD;
            else if (c == 'i')
                style.soft |= FSF_ITALIC;
            else if (c == 'u')
                style.soft |= FSF_UNDERLINED;
            else if (c == 'n')
                style.soft = FS_NORMAL;
            else if (c >= '0' && c <= '9')
                style.pen = c - '0';
            p += 2;
            continue;
        }
        if (n == sizeof chars)
            flush();
        chars[n++] = *p++;
    }
    flush();
    // A newline at the end leads to one more, empty line: "a\n" has two. The line count in
    // MUIM_Draw comes to the same number.
    return *p == '\n' ? p + 1 : nullptr;
}

// Measures one line and moves on to the next. The escapes change style just as they do when
// drawing, so a caller who still has to draw the line passes a copy.
LONG LineWidth(RastPort *rp, CONST_STRPTR p, TextStyle &style, CONST_STRPTR *next)
{
    LONG w = 0;
    *next = ForEachRun(p, style, [&](const char *chars, ULONG n) { w += TextLength(rp, chars, n); });
    return w;
}

// Draws one line's runs from x on the baseline.
CONST_STRPTR DrawLine(Object *obj, RastPort *rp, CONST_STRPTR p, TextStyle &style, LONG x, LONG top, bool disabled,
                      ULONG textPen = MPEN_TEXT)
{
    MUI_RenderInfo *mri = muiRenderInfo(obj);
    TextFont *font = rp->Font;
    return ForEachRun(p, style, [&](const char *chars, ULONG n) {
        // Disabled comes first, then the colour asked for in the text, then the caller's pen.
        ULONG mpen = disabled ? MPEN_HALFSHADOW : style.pen >= 0 ? MuiTextPen(ULONG(style.pen)) : textPen;
        LONG w = TextLength(rp, chars, n);
        // Draws the run once in the given MPEN_ entry at the given place. It is called twice for
        // raised text, which is why it takes its own position.
        auto draw = [&](ULONG pen, LONG x, LONG top) {
            SetAPen(rp, mri->mri_Pens[pen]);
            LONG base = top + font->tf_Baseline;
            if (style.soft & FSF_ITALIC) {
                // Leaning right: each pixel row drawn shifted by its height over the baseline.
                for (LONG row = 0; row < font->tf_YSize; ++row) {
                    Rectangle band = {WORD(x - 4), WORD(top + row), WORD(x + w + 8), WORD(top + row)};
                    APTR clip = RastPortPushClip(rp, &band);
                    Move(rp, x + (font->tf_Baseline - row) / 4, base);
                    Text(rp, chars, n);
                    // Bold is the same text again, one pixel to the right. It does not count in
                    // the width.
                    if (style.soft & FSF_BOLD) {
                        Move(rp, x + 1 + (font->tf_Baseline - row) / 4, base);
                        Text(rp, chars, n);
                    }
                    // Taken off within the same round, so that the next row's band does not get
                    // cut by this one.
                    if (clip)
                        RastPortPopClip(rp, clip);
                }
            } else {
                Move(rp, x, base);
                Text(rp, chars, n);
                if (style.soft & FSF_BOLD) {
                    Move(rp, x + 1, base);
                    Text(rp, chars, n);
                }
            }
            if (style.soft & FSF_UNDERLINED)
                RectFill(rp, x, base + 1, x + w - 1, base + 1);
        };
        // Text asked for in the shine pen stands raised on a shadow one pixel
        // down and right: the light list and string fields are nearly that
        // pen, and the text would be lost on them.
        if (!disabled && style.pen == 3)
            draw(MPEN_SHADOW, x + 1, top + 1);
        draw(mpen, x, top);
        // The next run of the line starts where this one ends.
        x += w;
    });
}

}  // namespace

ULONG MuiTextPen(ULONG digit)
{
    // Detail, block, text, shine, shadow, fill, text on fill, background,
    // highlighted text, and a dimmed text.
    static constexpr ULONG kPens[10] = {MPEN_TEXT,   MPEN_TEXT,  MPEN_TEXT,       MPEN_SHINE, MPEN_SHADOW,
                                        MPEN_FILL,   MPEN_SHINE, MPEN_BACKGROUND, MPEN_FILL,  MPEN_HALFSHADOW};
    // Digits outside the table count as 2, the normal text pen.
    return kPens[digit < 10 ? digit : 2];
}

// The width of the widest line: lines of 30 and 50 pixels give 50. Escape codes take no room. It
// measures in a RastPort of its own, so it works without a window.
LONG MuiTextWidth(TextFont *font, CONST_STRPTR text)
{
    if (!text || !font)
        return 0;
    RastPort rp;
    InitRastPort(&rp);
    SetFont(&rp, font);
    TextStyle style = {FS_NORMAL, -1, 'l'};
    LONG widest = 0;
    for (CONST_STRPTR p = text; p;) {
        // p goes in by value and is then overwritten with the start of the next line, or with NULL
        // after the last, which ends the loop.
        LONG w = LineWidth(&rp, p, style, &p);
        widest = w > widest ? w : widest;
    }
    return widest;
}

// Draws the first line of text only, without clipping. An alignment code in the text overrules
// align.
void MuiDrawTextLine(Object *obj, CONST_STRPTR text, LONG left, LONG top, LONG width, char align, ULONG textPen)
{
    MUI_RenderInfo *mri = muiRenderInfo(obj);
    TextFont *font = _font(obj);
    if (!mri || !font || !text)
        return;
    RastPort *rp = mri->mri_RastPort;
    SetFont(rp, font);
    // Only the pixels of the letters are set and the background stays. The double drawing for
    // bold, italic and raised text depends on this.
    SetDrMd(rp, JAM1);
    TextStyle style = {FS_NORMAL, -1, align};
    CONST_STRPTR next;
    // Measuring changes the style it is given, so it works on a copy and the drawing starts from
    // the beginning again.
    TextStyle probe = style;
    LONG w = LineWidth(rp, text, probe, &next);
    // With left 10, width 100 and a 40 pixel line, centred text starts at 40 and right aligned
    // text at 70.
    LONG x = probe.align == 'c' ? left + (width - w) / 2 : probe.align == 'r' ? left + width - w : left;
    DrawLine(obj, rp, text, style, x, top, MuiEffectiveDisabled(obj), textPen);
}

ULONG MuiSizeofText() { return sizeof(TextData); }

IPTR MuiTextDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *td = static_cast<TextData *>(INST_DATA(cl, o));
        const TagItem *list = SetList(msg);
        // A missing tag gives an empty string, so a NULL below always means lack of memory.
        td->contents = CopyText(reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_Text_Contents, 0, list)));
        td->preParse = CopyText(reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_Text_PreParse, 0, list)));
        td->setMin = GetTagData(MUIA_Text_SetMin, TRUE, list);
        td->setMax = GetTagData(MUIA_Text_SetMax, TRUE, list);
        td->setVMax = GetTagData(MUIA_Text_SetVMax, TRUE, list);
        td->hiChar = GetTagData(MUIA_Text_HiChar, 0, list);
        if (!td->contents || !td->preParse || !RebuildShown(td)) {
            // Sent to this class and not to the object's true class, since a subclass has not yet
            // filled its part. The strings that were made are freed by OM_DISPOSE.
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *td = static_cast<TextData *>(INST_DATA(cl, obj));
        FreeVec(td->contents);
        FreeVec(td->preParse);
        FreeVec(td->shown);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_SET: {
        auto *td = static_cast<TextData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        const TagItem *state = list;
        while (TagItem *t = NextTagItem(&state)) {
            if (t->ti_Tag == MUIA_Text_Contents || t->ti_Tag == MUIA_Text_PreParse) {
                char **field = t->ti_Tag == MUIA_Text_Contents ? &td->contents : &td->preParse;
                CONST_STRPTR text = reinterpret_cast<CONST_STRPTR>(t->ti_Data);
                // Setting the text that is already there neither notifies nor redraws.
                if (std::strcmp(*field, text ? text : "") == 0)
                    continue;
                // The copy is made before the old string is freed, so the new text may point into
                // the old one.
                char *copy = CopyText(text);
                if (!copy)
                    continue;
                // The old string is kept until the joined text is ready. If that fails, it goes
                // back into place and the tag is left without effect.
                char *old = *field;
                *field = copy;
                if (!RebuildShown(td)) {
                    *field = old;
                    FreeVec(copy);
                    continue;
                }
                // From here on a pointer that someone got earlier through OM_GET is no longer
                // valid.
                FreeVec(old);
                // Only the contents are announced; a new MUIA_Text_PreParse just changes the
                // picture.
                if (t->ti_Tag == MUIA_Text_Contents)
                    MuiNotifyChanged(obj, MUIA_Text_Contents, reinterpret_cast<IPTR>(td->contents), list);
                // The object keeps its box: a longer text is cut off at the edge and does not
                // start a new layout.
                MUI_Redraw(obj, MADF_DRAWOBJECT);
            } else if (t->ti_Tag == MUIA_Text_SetVMax) {
                td->setVMax = t->ti_Data;
            } else if (t->ti_Tag == MUIA_Text_HiChar) {
                td->hiChar = t->ti_Data;
            }
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *td = static_cast<TextData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        switch (opg->opg_AttrID) {
        case MUIA_Text_Contents: *opg->opg_Storage = reinterpret_cast<IPTR>(td->contents); return TRUE;
        case MUIA_Text_PreParse: *opg->opg_Storage = reinterpret_cast<IPTR>(td->preParse); return TRUE;
        case MUIA_Text_HiChar: *opg->opg_Storage = td->hiChar; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        auto *td = static_cast<TextData *>(INST_DATA(cl, obj));
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        TextFont *font = _font(obj);
        RastPort rp;
        InitRastPort(&rp);
        SetFont(&rp, font);
        WORD width = 0, height = 0;
        TextStyle style = {FS_NORMAL, -1, 'l'};
        for (CONST_STRPTR p = td->shown; p;) {
            WORD w = WORD(LineWidth(&rp, p, style, &p));
            width = w > width ? w : width;
            height = WORD(height + (font ? font->tf_YSize : 0));
        }
        // A text of 80 by 13 in a Text frame (borders 6 and 4) needs at least 86 by 17. With
        // MUIA_Text_SetMin off the minimum width stays at the borders, and the text may be cut
        // off.
        mm->MinWidth = WORD(mm->MinWidth + (td->setMin ? width : 0));
        mm->DefWidth = WORD(mm->DefWidth + width);
        // With MUIA_Text_SetMax on the object can't get wider than its text; otherwise it may grow
        // freely.
        mm->MaxWidth = td->setMax ? WORD(mm->MaxWidth + width) : MUI_MAXMAX;
        mm->MinHeight = WORD(mm->MinHeight + height);
        mm->DefHeight = WORD(mm->DefHeight + height);
        mm->MaxHeight = td->setVMax ? WORD(mm->MaxHeight + height) : MUI_MAXMAX;
        return TRUE;
    }
    case MUIM_Draw: {
        // The superclass paints background and frame first, and the text goes on top.
        DoSuperMethodA(cl, obj, msg);
        if (!(MsgWord(msg, 1) & MADF_DRAWOBJECT))
            return 0;
        auto *td = static_cast<TextData *>(INST_DATA(cl, obj));
        MUI_RenderInfo *mri = muiRenderInfo(obj);
        TextFont *font = _font(obj);
        if (!mri || !font)
            return 0;
        RastPort *rp = mri->mri_RastPort;
        ULONG lines = 1;
        for (CONST_STRPTR p = td->shown; *p; ++p)
            lines += *p == '\n';
        // Text wider or higher than the box is cut at the inner edge, so that it does not run over
        // the frame.
        APTR clip = MUI_AddClipping(mri, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
        SetFont(rp, font);
        SetDrMd(rp, JAM1);
        bool disabled = MuiEffectiveDisabled(obj);
        // Centred vertically: two lines of 13 in a height of 30 start 2 pixels down. If the text
        // is too high the offset is negative, and the clip takes about as much off the top as off
        // the bottom.
        LONG y = _mtop(obj) + (LONG(_mheight(obj)) - LONG(lines * font->tf_YSize)) / 2;
        TextStyle style = {FS_NORMAL, -1, 'l'};
        for (CONST_STRPTR p = td->shown; p; y += font->tf_YSize) {
            // Measured with a copy; DrawLine then moves the real style on, so that colours and
            // alignment carry over to the next line once.
            TextStyle probe = style;
            CONST_STRPTR next;
            LONG w = LineWidth(rp, p, probe, &next);
            // _mright is the last pixel inside, so one is added before the width is taken off.
            LONG x = probe.align == 'c' ? _mleft(obj) + (_mwidth(obj) - w) / 2
                     : probe.align == 'r' ? _mright(obj) + 1 - w
                                          : _mleft(obj);
            p = DrawLine(obj, rp, p, style, x, y, disabled);
        }
        MUI_RemoveClipping(mri, clip);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- String.mui and Newstring.mcc

namespace {

struct StringData {
    // Has maxLen bytes and always ends with a NUL. Readers of MUIA_String_Contents get this very
    // pointer, whose contents change with each edit.
    char *buffer;
    ULONG maxLen;  // with the NUL
    // The cursor, from 0 to the length of the text; at the length it stands behind the last
    // character.
    ULONG pos;
    // Kept as the caller's pointers and not copied, so the strings have to outlive their use here.
    CONST_STRPTR accept, reject;
    bool secret, integer;
    bool advanceOnCR;
    // Registered with the window only while the string is active, so that keys reach one field.
    MUI_EventHandlerNode keys;
    bool keysAdded;
};
struct NewstringData {
    IPTR compat;
};

// Decides on characters typed by the user; text set through attributes does not pass here. Control
// codes (below 32, 127, and 128 to 159) are always refused. An integer field takes digits and the
// minus sign, and the accept and reject lists narrow it further.
bool Acceptable(StringData *sd, UBYTE c)
{
    if (c < 32 || c == 127 || (c >= 128 && c < 160))
        return false;
    if (sd->integer && !(c >= '0' && c <= '9') && c != '-')
        return false;
    if (sd->accept && !std::strchr(sd->accept, c))
        return false;
    if (sd->reject && std::strchr(sd->reject, c))
        return false;
    return true;
}

// Replaces the whole text, for OM_NEW and OM_SET. NULL empties the field, and text that is too
// long is cut: with maxLen 80 at most 79 characters stay.
void StringSetContents(Object *obj, StringData *sd, CONST_STRPTR text, const TagItem *list)
{
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    if (n > sd->maxLen - 1)
        n = sd->maxLen - 1;
    // Compares with the text already cut, so setting the same overlong text again counts as no
    // change.
    if (std::strncmp(sd->buffer, text, n) == 0 && sd->buffer[n] == 0)
        return;
    // memmove, because the new text may lie in this same buffer, as when someone sets back a part
    // of what OM_GET returned.
    std::memmove(sd->buffer, text, n);
    // Nothing of the text replaced stays behind the new one (a pass phrase).
    std::memset(sd->buffer + n, 0, sd->maxLen - n);
    // The cursor goes to the end, since its old place means nothing in the new text.
    sd->pos = ULONG(n);
    MuiNotifyChanged(obj, MUIA_String_Contents, reinterpret_cast<IPTR>(sd->buffer), list);
    MUI_Redraw(obj, MADF_DRAWOBJECT);
}

// Handles one key press. Eaten means that nobody else gets the key; 0 passes it on. Keys that move
// or edit are eaten even when they change nothing, such as MUIKEY_LEFT at the start.
IPTR StringKey(Object *obj, StringData *sd, IntuiMessage *imsg, LONG muikey)
{
    if (imsg->Class != IDCMP_RAWKEY || (imsg->Code & IECODE_UP_PREFIX))
        return 0;
    ULONG len = ULONG(std::strlen(sd->buffer));
    switch (muikey) {
    case MUIKEY_LEFT: if (sd->pos > 0) --sd->pos; break;
    case MUIKEY_RIGHT: if (sd->pos < len) ++sd->pos; break;
    case MUIKEY_LINESTART: sd->pos = 0; break;
    case MUIKEY_LINEEND: sd->pos = len; break;
    case MUIKEY_BACKSPACE:
    case MUIKEY_DELETE: {
        // Backspace removes the character before the cursor, delete the one under it. Where there
        // is none, at becomes len and the key has no effect.
        ULONG at = muikey == MUIKEY_BACKSPACE ? (sd->pos ? sd->pos - 1 : len) : sd->pos;
        if (at >= len)
            break;
        // The count includes the NUL: in "abcd" with the cursor at 2, backspace has at = 1 and
        // moves the 3 bytes "cd" and NUL, which leaves "acd" and the cursor at 1.
        std::memmove(sd->buffer + at, sd->buffer + at + 1, len - at);
        sd->pos = at;
        MuiNotifyChanged(obj, MUIA_String_Contents, reinterpret_cast<IPTR>(sd->buffer), nullptr);
        break;
    }
    // These belong to the window, so they are not eaten.
    case MUIKEY_GADGET_NEXT:
    case MUIKEY_GADGET_PREV:
    case MUIKEY_WINDOW_CLOSE:
        return 0;
    default: {
        if (imsg->Code == RAWKEY_RETURN || imsg->Code == RAWKEY_ENTER) {
            // The acknowledge goes out before the next object is made active, so whoever hears it
            // still finds this field active.
            SetAttrs(obj, MUIA_String_Acknowledge, reinterpret_cast<IPTR>(sd->buffer));
            if (sd->advanceOnCR)
                if (Object *window = MuiWindowOf(obj))
                    SetAttrs(window, MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_Next);
            return MUI_EventHandlerRC_Eat;
        }
        InputEvent ie = RawKeyEventOf(imsg);
        char chars[8];
        // One key can give several characters, or none for a key such as shift. A result that does
        // not fit the buffer comes back as a negative number; the loop then does not run.
        WORD n = MapRawKey(&ie, chars, sizeof chars, nullptr);
        bool changed = false;
        for (WORD i = 0; i < n; ++i) {
            UBYTE c = UBYTE(chars[i]);
            // One byte is always left for the NUL: with maxLen 80 the field is full at 79
            // characters.
            if (!Acceptable(sd, c) || len + 1 >= sd->maxLen)
                continue;
            // Makes room at the cursor and moves the NUL along: for "ac" with the cursor at 1, 2
            // bytes move and the new character goes between.
            std::memmove(sd->buffer + sd->pos + 1, sd->buffer + sd->pos, len - sd->pos + 1);
            sd->buffer[sd->pos++] = char(c);
            ++len;
            changed = true;
        }
        // One notification for the key, however many characters it brought.
        if (changed)
            MuiNotifyChanged(obj, MUIA_String_Contents, reinterpret_cast<IPTR>(sd->buffer), nullptr);
        // A key with neither characters nor a function goes back to the window. A character that
        // was refused is still eaten, so it can't set off something else.
        if (n <= 0 && muikey == MUIKEY_NONE)
            return 0;
        break;
    }
    }
    MUI_Redraw(obj, MADF_DRAWOBJECT);
    return MUI_EventHandlerRC_Eat;
}

}  // namespace

ULONG MuiSizeofString() { return sizeof(StringData); }
ULONG MuiSizeofNewstring() { return sizeof(NewstringData); }

IPTR MuiStringDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *sd = static_cast<StringData *>(INST_DATA(cl, o));
        const TagItem *list = SetList(msg);
        sd->maxLen = ULONG(GetTagData(MUIA_String_MaxLen, 80, list));
        // At least one byte is needed for the NUL; such a field always stays empty.
        if (sd->maxLen < 1)
            sd->maxLen = 1;
        sd->buffer = static_cast<char *>(AllocVec(sd->maxLen, MEMF_CLEAR));
        if (!sd->buffer) {
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        sd->accept = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_String_Accept, 0, list));
        sd->reject = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_String_Reject, 0, list));
        sd->secret = GetTagData(MUIA_String_Secret, FALSE, list);
        sd->advanceOnCR = GetTagData(MUIA_String_AdvanceOnCR, FALSE, list);
        // All bits set stands for a missing tag, so that a value of 0 still makes this an integer
        // field.
        sd->integer = GetTagData(MUIA_String_Integer, ~IPTR(0), list) != ~IPTR(0);
        if (AreaData *ad = MuiAreaOf(o)) {
            // The frame is set directly and not through a tag, so the spacing has to be computed
            // again.
            if (!FindTagItem(MUIA_Frame, list)) {
                ad->frame = MUIV_Frame_String;
                ComputeSpacing(ad);
            }
        }
        // Given contents win over a given number. Only without contents is the number written out
        // as text.
        if (CONST_STRPTR text = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_String_Contents, 0, list)))
            StringSetContents(o, sd, text, nullptr);
        else if (sd->integer) {
            char number[24];
            // The cast to LONG restores the sign, so a negative number is written with its minus.
            std::snprintf(number, sizeof number, "%ld", long(LONG(GetTagData(MUIA_String_Integer, 0, list))));
            StringSetContents(o, sd, number, nullptr);
        }
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *sd = static_cast<StringData *>(INST_DATA(cl, obj));
        // The text may be a pass phrase, so it is overwritten before the memory is given back. The
        // buffer is NULL when OM_NEW failed to get it.
        if (sd->buffer)
            std::memset(sd->buffer, 0, sd->maxLen);
        FreeVec(sd->buffer);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_SET: {
        auto *sd = static_cast<StringData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        const TagItem *state = list;
        while (TagItem *t = NextTagItem(&state)) {
            switch (t->ti_Tag) {
            // Tags work in list order. New contents put the cursor at the end, so
            // MUIA_String_BufferPos has an effect only if it comes after them.
            case MUIA_String_Contents: StringSetContents(obj, sd, reinterpret_cast<CONST_STRPTR>(t->ti_Data), list); break;
            case MUIA_String_Integer: {
                char number[24];
                std::snprintf(number, sizeof number, "%ld", long(LONG(t->ti_Data)));
                StringSetContents(obj, sd, number, list);
                break;
            }
            case MUIA_String_BufferPos: {
                ULONG len = ULONG(std::strlen(sd->buffer));
                // Kept within the text, because StringKey inserts at this place without checking
                // it again.
                sd->pos = ULONG(t->ti_Data) > len ? len : ULONG(t->ti_Data);
                break;
            }
            case MUIA_String_Accept: sd->accept = reinterpret_cast<CONST_STRPTR>(t->ti_Data); break;
            case MUIA_String_Reject: sd->reject = reinterpret_cast<CONST_STRPTR>(t->ti_Data); break;
            case MUIA_String_AdvanceOnCR: sd->advanceOnCR = t->ti_Data; break;
            default: break;
            }
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *sd = static_cast<StringData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        switch (opg->opg_AttrID) {
        case MUIA_String_Contents: *opg->opg_Storage = reinterpret_cast<IPTR>(sd->buffer); return TRUE;
        // Read from the text at each call. An empty field gives 0.
        case MUIA_String_Integer: *opg->opg_Storage = IPTR(std::strtol(sd->buffer, nullptr, 10)); return TRUE;
        case MUIA_String_MaxLen: *opg->opg_Storage = sd->maxLen; return TRUE;
        case MUIA_String_BufferPos: *opg->opg_Storage = sd->pos; return TRUE;
        case MUIA_String_Secret: *opg->opg_Storage = sd->secret; return TRUE;
        case MUIA_String_AdvanceOnCR: *opg->opg_Storage = sd->advanceOnCR; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        TextFont *font = _font(obj);
        // Without a font a cell of 8 by 13 is assumed.
        WORD cw = font ? WORD(font->tf_XSize) : 8, ch = font ? WORD(font->tf_YSize) : 13;
        // Room for 4 characters at least and 20 by default. With 8 by 13 cells and the String
        // frame (borders 6 and 6) that is 38 and 166 pixels at a height of 19, which is fixed to
        // one line.
        mm->MinWidth = WORD(mm->MinWidth + 4 * cw);
        mm->DefWidth = WORD(mm->DefWidth + 20 * cw);
        mm->MaxWidth = MUI_MAXMAX;
        mm->MinHeight = WORD(mm->MinHeight + ch);
        mm->DefHeight = WORD(mm->DefHeight + ch);
        mm->MaxHeight = WORD(mm->MaxHeight + ch);
        return TRUE;
    }
    // Draws without the superclass, since the background depends on whether the field is active.
    case MUIM_Draw: {
        auto *sd = static_cast<StringData *>(INST_DATA(cl, obj));
        AreaData *ad = MuiAreaOf(obj);
        if (!(MsgWord(msg, 1) & MADF_DRAWOBJECT) || !ad->mad.mad_RenderInfo)
            return 0;
        MUI_RenderInfo *mri = ad->mad.mad_RenderInfo;
        RastPort *rp = mri->mri_RastPort;
        MuiDrawFrame(obj);
        // A background given by the caller wins. Otherwise the field shows by its colour that it
        // is active.
        ULONG back = ad->backgroundGiven ? MuiBackgroundPen(obj)
                                         : BackgroundPenOf(mri, ad->active ? MUII_StringActiveBack : MUII_StringBack);
        const FrameKind &f = FrameOf(ad->frame);
        MuiFillRect(rp, back, _left(obj) + f.thickness, _top(obj) + f.thickness, _width(obj) - 2 * f.thickness,
                    _height(obj) - 2 * f.thickness);
        TextFont *font = _font(obj);
        APTR clip = MUI_AddClipping(mri, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
        SetFont(rp, font);
        ULONG len = ULONG(std::strlen(sd->buffer));
        char shown[256];
        // At most 255 characters are drawn, leaving out the last byte of the array.
        ULONG n = len < sizeof shown ? len : sizeof shown - 1;
        // The stars exist only in this copy; the buffer keeps the real text.
        for (ULONG i = 0; i < n; ++i)
            shown[i] = sd->secret ? '*' : sd->buffer[i];
        LONG cw = font->tf_XSize;
        LONG visible = cw > 0 ? _mwidth(obj) / cw : 0;
        // Scrolls just far enough to keep the cursor in sight: with 10 visible cells and the
        // cursor at 12, drawing starts at character 3 and the cursor stands in the last cell. All
        // cells are taken to be tf_XSize wide.
        ULONG first = visible > 0 && sd->pos >= ULONG(visible) ? sd->pos - ULONG(visible) + 1 : 0;
        LONG y = _mtop(obj) + (_mheight(obj) - font->tf_YSize) / 2;
        SetABPenDrMd(rp, mri->mri_Pens[MPEN_TEXT], back, JAM1);
        Move(rp, _mleft(obj), y + font->tf_Baseline);
        if (n > first)
            Text(rp, shown + first, n - first);
        if (ad->active) {
            // The cursor covers the character it stands on, or a blank behind the end of the text.
            char under = sd->pos < n ? shown[sd->pos] : ' ';
            // JAM2 fills the whole cell with the second pen, which makes the block. The mode is
            // set back below for whoever draws next.
            SetABPenDrMd(rp, mri->mri_Pens[MPEN_SHINE], mri->mri_Pens[MPEN_FILL], JAM2);
            Move(rp, _mleft(obj) + LONG(sd->pos - first) * cw, y + font->tf_Baseline);
            Text(rp, &under, 1);
            SetDrMd(rp, JAM1);
        }
        MUI_RemoveClipping(mri, clip);
        return 0;
    }
    case MUIM_GoActive: {
        auto *sd = static_cast<StringData *>(INST_DATA(cl, obj));
        // The superclass sets the active flag, which the redraw at the end needs to show the
        // active colours and the cursor.
        DoSuperMethodA(cl, obj, msg);
        // A second MUIM_GoActive without a MUIM_GoInactive between them must not put the same node
        // into the window's list twice.
        if (!sd->keysAdded) {
            sd->keys = MUI_EventHandlerNode{};
            sd->keys.ehn_Object = obj;
            sd->keys.ehn_Class = cl;
            sd->keys.ehn_Events = IDCMP_RAWKEY;
            sd->keysAdded = DoMethod(MuiWindowOf(obj), MUIM_Window_AddEventHandler, &sd->keys);
        }
        MUI_Redraw(obj, MADF_DRAWOBJECT);
        return 0;
    }
    case MUIM_GoInactive: {
        auto *sd = static_cast<StringData *>(INST_DATA(cl, obj));
        DoSuperMethodA(cl, obj, msg);
        if (sd->keysAdded) {
            DoMethod(MuiWindowOf(obj), MUIM_Window_RemEventHandler, &sd->keys);
            sd->keysAdded = false;
        }
        MUI_Redraw(obj, MADF_DRAWOBJECT);
        return 0;
    }
    case MUIM_Cleanup: {
        auto *sd = static_cast<StringData *>(INST_DATA(cl, obj));
        // A field that is still active when its window closes has not had its MUIM_GoInactive, so
        // the key handler is removed here, before the superclass undoes the rest.
        if (sd->keysAdded) {
            DoMethod(MuiWindowOf(obj), MUIM_Window_RemEventHandler, &sd->keys);
            sd->keysAdded = false;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_HandleEvent: {
        auto *sd = static_cast<StringData *>(INST_DATA(cl, obj));
        auto *imsg = reinterpret_cast<IntuiMessage *>(MsgWord(msg, 1));
        // Mouse events belong to Area's input modes; only keys are handled here.
        if (!imsg || imsg->Class != IDCMP_RAWKEY)
            return DoSuperMethodA(cl, obj, msg);
        return StringKey(obj, sd, imsg, LONG(MsgWord(msg, 2)));
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// A String that also stores MUIA_Newstring_Compat and answers for its version. The stored value
// can be set and read back but changes nothing in this class.
IPTR MuiNewstringDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (o)
            static_cast<NewstringData *>(INST_DATA(cl, o))->compat = GetTagData(MUIA_Newstring_Compat, 0, SetList(msg));
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET:
        if (TagItem *t = FindTagItem(MUIA_Newstring_Compat, SetList(msg)))
            static_cast<NewstringData *>(INST_DATA(cl, obj))->compat = t->ti_Data;
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == MUIA_Version) {
            *opg->opg_Storage = Muig().newstringVersion;
            return TRUE;
        }
        if (opg->opg_AttrID == MUIA_Newstring_Compat) {
            *opg->opg_Storage = static_cast<NewstringData *>(INST_DATA(cl, obj))->compat;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- Prop.mui and Scrollbar.mui

namespace {

struct PropData {
    // Once OM_NEW or OM_SET is done, first lies between 0 and MaxFirst; entries and visible are
    // what that limit is computed from.
    LONG first, entries, visible, delta;
    bool horiz;
    bool dragging;
    // How far from the knob's start it was grabbed. Without it the knob would jump to put its
    // start under the pointer.
    LONG dragOffset;
    MUI_EventHandlerNode handler;
    bool handlerAdded;
};

// The last position that still fills the view: 100 entries with 20 visible give 80. If everything
// fits, 0 is the only position.
LONG MaxFirst(const PropData *pd) { return pd->entries > pd->visible ? pd->entries - pd->visible : 0; }

// The one way to move the position after creation, used by dragging, paging and attributes alike.
// It clamps, and an unchanged value ends it without a notification, so a bar and a list tied to
// each other come to rest.
void PropSetFirst(Object *obj, PropData *pd, LONG first, const TagItem *list)
{
    if (first > MaxFirst(pd))
        first = MaxFirst(pd);
    if (first < 0)
        first = 0;
    if (first == pd->first)
        return;
    pd->first = first;
    MUI_Redraw(obj, MADF_DRAWOBJECT);
    MuiNotifyChanged(obj, MUIA_Prop_First, IPTR(first), list);
}

// The knob's place along the track: start and length in pixels.
void Knob(Object *obj, const PropData *pd, LONG *start, LONG *length)
{
    LONG track = pd->horiz ? _mwidth(obj) : _mheight(obj);
    LONG len = track;
    if (pd->entries > pd->visible && pd->entries > 0)
        len = LONG(int64_t(track) * pd->visible / pd->entries);
    // The knob never gets shorter than 6 pixels, so it can still be grabbed, unless the track
    // itself is shorter.
    if (len < 6)
        len = track < 6 ? track : 6;
    // Taken after the minimum length was applied, so the knob ends exactly at the end of the track
    // at the last position. With 160 pixels of room, position 40 of 80 starts at 80.
    LONG room = track - len;
    LONG max = MaxFirst(pd);
    *start = max > 0 ? LONG(int64_t(room) * pd->first / max) : 0;
    *length = len;
}

// A press on the knob starts a drag, and a press beside it moves by a page towards the pointer.
// Returns Eat for the events it used and 0 for the rest.
IPTR PropEvent(Object *obj, PropData *pd, IntuiMessage *imsg)
{
    LONG pos = pd->horiz ? imsg->MouseX - _mleft(obj) : imsg->MouseY - _mtop(obj);
    // Uses the whole box with its frame, while pos counts from the inner edge. A press on the
    // frame can so give a pos just outside the track, which pages like any other place beside the
    // knob.
    bool inside = imsg->MouseX >= _left(obj) && imsg->MouseX <= _right(obj) && imsg->MouseY >= _top(obj) &&
                  imsg->MouseY <= _bottom(obj);
    LONG start, length;
    Knob(obj, pd, &start, &length);
    LONG track = pd->horiz ? _mwidth(obj) : _mheight(obj);
    if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTDOWN && inside && !MuiEffectiveDisabled(obj)) {
        if (pos >= start && pos < start + length) {
            pd->dragging = true;
            pd->dragOffset = pos - start;
        } else {
            // At least 1, so that a click moves something even if no visible count was set.
            LONG page = pd->visible > 0 ? pd->visible : 1;
            PropSetFirst(obj, pd, pos < start ? pd->first - page : pd->first + page, nullptr);
        }
        return MUI_EventHandlerRC_Eat;
    }
    // Ends the drag wherever the pointer is, since it may have left the bar long ago.
    if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTUP && pd->dragging) {
        pd->dragging = false;
        return MUI_EventHandlerRC_Eat;
    }
    if (imsg->Class == IDCMP_MOUSEMOVE && pd->dragging) {
        LONG room = track - length;
        LONG at = pos - pd->dragOffset;
        // The reverse of Knob, rounded to the nearest entry: with 160 pixels of room and a last
        // position of 80, pixel 80 gives 40 and pixel 81 gives 41. Places beyond the ends are
        // clamped by PropSetFirst.
        LONG first = room > 0 ? LONG((int64_t(at) * MaxFirst(pd) + room / 2) / room) : 0;
        PropSetFirst(obj, pd, first, nullptr);
        return MUI_EventHandlerRC_Eat;
    }
    return 0;
}

}  // namespace

ULONG MuiSizeofProp() { return sizeof(PropData); }

IPTR MuiPropDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *pd = static_cast<PropData *>(INST_DATA(cl, o));
        const TagItem *list = SetList(msg);
        pd->horiz = GetTagData(MUIA_Prop_Horiz, FALSE, list);
        pd->entries = LONG(GetTagData(MUIA_Prop_Entries, 0, list));
        pd->visible = LONG(GetTagData(MUIA_Prop_Visible, 0, list));
        pd->delta = LONG(GetTagData(MUIA_Prop_DeltaFactor, 1, list));
        pd->first = 0;
        LONG first = LONG(GetTagData(MUIA_Prop_First, 0, list));
        // Set directly, without a notification. Entries and visible must be stored by now, because
        // MaxFirst reads them.
        pd->first = first < 0 ? 0 : first > MaxFirst(pd) ? MaxFirst(pd) : first;
        AreaData *ad = MuiAreaOf(o);
        if (!FindTagItem(MUIA_Frame, list))
            ad->frame = MUIV_Frame_Prop;
        // A default background is marked as given, or MuiBackgroundPen would go on to the
        // parent's.
        if (!FindTagItem(MUIA_Background, list)) {
            ad->background = MUII_PropBack;
            ad->backgroundGiven = true;
        }
        ComputeSpacing(ad);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET: {
        auto *pd = static_cast<PropData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        // Sizes before the position, so one set of all three clamps right.
        const TagItem *state = list;
        while (TagItem *t = NextTagItem(&state)) {
            LONG v = LONG(t->ti_Data);
            if (t->ti_Tag == MUIA_Prop_Entries && v != pd->entries) {
                pd->entries = v < 0 ? 0 : v;
                MuiNotifyChanged(obj, MUIA_Prop_Entries, IPTR(pd->entries), list);
                MUI_Redraw(obj, MADF_DRAWOBJECT);
            } else if (t->ti_Tag == MUIA_Prop_Visible && v != pd->visible) {
                pd->visible = v < 0 ? 0 : v;
                MuiNotifyChanged(obj, MUIA_Prop_Visible, IPTR(pd->visible), list);
                MUI_Redraw(obj, MADF_DRAWOBJECT);
            } else if (t->ti_Tag == MUIA_Prop_DeltaFactor) {
                pd->delta = v;
            }
        }
        TagItem *first = FindTagItem(MUIA_Prop_First, list);
        // Runs even without a MUIA_Prop_First tag, because new sizes can make the old position too
        // large: at position 60 with 20 visible, a cut from 100 to 30 entries moves it to 10.
        PropSetFirst(obj, pd, first ? LONG(first->ti_Data) : pd->first, list);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *pd = static_cast<PropData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        switch (opg->opg_AttrID) {
        case MUIA_Prop_First: *opg->opg_Storage = IPTR(pd->first); return TRUE;
        case MUIA_Prop_Entries: *opg->opg_Storage = IPTR(pd->entries); return TRUE;
        case MUIA_Prop_Visible: *opg->opg_Storage = IPTR(pd->visible); return TRUE;
        case MUIA_Prop_DeltaFactor: *opg->opg_Storage = IPTR(pd->delta); return TRUE;
        case MUIA_Prop_Horiz: *opg->opg_Storage = pd->horiz; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_Prop_Increase:
    case MUIM_Prop_Decrease: {
        auto *pd = static_cast<PropData *>(INST_DATA(cl, obj));
        // The message counts steps, the delta factor says how many entries a step has: 2 steps
        // with a delta of 3 move by 6, as far as the ends allow.
        LONG step = LONG(MsgWord(msg, 1)) * pd->delta;
        PropSetFirst(obj, pd, msg->MethodID == MUIM_Prop_Increase ? pd->first + step : pd->first - step, nullptr);
        return TRUE;
    }
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        auto *pd = static_cast<PropData *>(INST_DATA(cl, obj));
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        constexpr WORD thick = 12, minLength = 16, defLength = 64;
        // The pointers pick width or height once, so the sums below serve both directions. A
        // vertical bar with the Prop frame (borders 2 and 2) is 14 wide, at least 18 high, 66 by
        // default and free to grow.
        WORD *alongMin = pd->horiz ? &mm->MinWidth : &mm->MinHeight;
        WORD *alongDef = pd->horiz ? &mm->DefWidth : &mm->DefHeight;
        WORD *alongMax = pd->horiz ? &mm->MaxWidth : &mm->MaxHeight;
        WORD *across[3] = {pd->horiz ? &mm->MinHeight : &mm->MinWidth, pd->horiz ? &mm->DefHeight : &mm->DefWidth,
                           pd->horiz ? &mm->MaxHeight : &mm->MaxWidth};
        *alongMin = WORD(*alongMin + minLength);
        *alongDef = WORD(*alongDef + defLength);
        *alongMax = MUI_MAXMAX;
        for (WORD *a : across)
            *a = WORD(*a + thick);
        return TRUE;
    }
    case MUIM_Setup: {
        // The superclass goes first, and if it fails no handler may be registered, as there would
        // be no MUIM_Cleanup to remove it.
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        auto *pd = static_cast<PropData *>(INST_DATA(cl, obj));
        pd->handler = MUI_EventHandlerNode{};
        pd->handler.ehn_Object = obj;
        pd->handler.ehn_Class = cl;
        pd->handler.ehn_Priority = 1;
        pd->handler.ehn_Events = IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE;
        // The bar has its own mouse handler and does not need an input mode. MUIM_HandleEvent does
        // not call the superclass, so Area's selecting is not involved.
        pd->handlerAdded = DoMethod(MuiWindowOf(obj), MUIM_Window_AddEventHandler, &pd->handler);
        return TRUE;
    }
    case MUIM_Cleanup: {
        auto *pd = static_cast<PropData *>(INST_DATA(cl, obj));
        if (pd->handlerAdded)
            DoMethod(MuiWindowOf(obj), MUIM_Window_RemEventHandler, &pd->handler);
        pd->handlerAdded = false;
        // A drag can't go on after this; left set, the next window's mouse movements would move
        // the knob with no button pressed.
        pd->dragging = false;
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_HandleEvent: {
        auto *pd = static_cast<PropData *>(INST_DATA(cl, obj));
        auto *imsg = reinterpret_cast<IntuiMessage *>(MsgWord(msg, 1));
        return imsg ? PropEvent(obj, pd, imsg) : 0;
    }
    case MUIM_Draw: {
        DoSuperMethodA(cl, obj, msg);
        auto *pd = static_cast<PropData *>(INST_DATA(cl, obj));
        MUI_RenderInfo *mri = muiRenderInfo(obj);
        if (!mri)
            return 0;
        RastPort *rp = mri->mri_RastPort;
        if (!(MsgWord(msg, 1) & MADF_DRAWOBJECT))
            return 0;
        LONG start, length;
        Knob(obj, pd, &start, &length);
        LONG l = _mleft(obj), t = _mtop(obj), w = _mwidth(obj), h = _mheight(obj);
        // Clears the old knob: the whole track is painted before the knob is drawn at its new
        // place.
        MuiFillRect(rp, MuiBackgroundPen(obj), l, t, w, h);
        // Along the bar the place and size come from Knob, across it the knob fills the inner box.
        LONG kl = pd->horiz ? l + start : l, kt = pd->horiz ? t : t + start;
        LONG kw = pd->horiz ? length : w, kh = pd->horiz ? h : length;
        MuiFillRect(rp, mri->mri_Pens[MPEN_BACKGROUND], kl, kt, kw, kh);
        Bevel(rp, kl, kt, kw, kh, mri->mri_Pens[MPEN_SHINE], mri->mri_Pens[MPEN_SHADOW]);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR MuiScrollbarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_NEW) {
        // A scroll bar lies the way its group would: MUIA_Group_Horiz.
        const TagItem *list = SetList(msg);
        // MUIA_Group_Horiz wins over MUIA_Prop_Horiz; with neither the bar is vertical.
        IPTR horiz = GetTagData(MUIA_Group_Horiz, GetTagData(MUIA_Prop_Horiz, FALSE, list), list);
        // Puts the direction in front of the caller's list, where a tag search finds it before any
        // MUIA_Prop_Horiz further on. TAG_MORE leads to that list, and without one TAG_DONE ends
        // it here. The array lives on the stack, so it serves only during this call.
        IPTR words[] = {MUIA_Prop_Horiz, horiz, list ? TAG_MORE : TAG_DONE, reinterpret_cast<IPTR>(list)};
        opSet create = {OM_NEW, const_cast<TagItem *>(AsTagList(words)), nullptr};
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&create));
    }
    return DoSuperMethodA(cl, obj, msg);
}
