// FontSampleClass: a box that shows a line of text in the font a
// specification such as "Times/12 bold" names.
#include "prefs/fonts_private.h"

#include "graphics/graphics.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

// 64 bytes of ISO-8859-1: the pound sign is the single byte 0xA3.
constexpr char kSampleText[] = "The quick brown fox jumps over the lazy dog 0123456789!\"\xa3$%&/()=";
// sizeof counts the closing NUL, hence the 1 taken off here and again where Draw passes the length
// to Text. The hex escape ends at the dollar sign because that is no hex digit; a digit or a
// letter from a to f in its place would be drawn into the escape.
static_assert(sizeof kSampleText - 1 == 64);

constexpr UWORD kDefaultSize = 8;

FontSampleData *DataOf(IClass *cl, Object *obj) { return static_cast<FontSampleData *>(INST_DATA(cl, obj)); }

// Clearing the pointer makes a second call harmless, which matters because cleanup, disposal, a
// failed setup and every reopening come through here.
void CloseSampleFont(FontSampleData *d)
{
    if (d->Font)
        CloseFont(d->Font);
    d->Font = nullptr;
}

// The old font is closed first, so the object holds at most one. Without the diskfont interface or
// the font, Font stays NULL and Draw leaves the box without text.
void OpenSampleFont(IClass *cl, FontSampleData *d)
{
    CloseSampleFont(d);
    IDiskfont *diskfont = PrefsBaseOf(cl)->IDiskfont_;
    if (diskfont)
        d->Font = diskfont->OpenDiskFont(diskfont, &d->Attr);
}

IPTR Set(IClass *cl, Object *obj, opSet *msg)
{
    FontSampleData *d = DataOf(cl, obj);
    const TagItem *state = msg->ops_AttrList;
    while (TagItem *tag = NextTagItem(&state)) {
        if (tag->ti_Tag != MUIA_FontSample_Font)
            continue;
        // The name is copied into the object's own buffer, so the caller's text need not outlive
        // this call.
        FontSpec_Parse(reinterpret_cast<CONST_STRPTR>(tag->ti_Data), d->Name, sizeof d->Name, &d->Attr);
        d->HasSpec = 1;
        // Only a shown object holds a font: Setup opens the one set meanwhile.
        if (muiAreaData(obj)->mad_Flags & MADF_SETUP) {
            OpenSampleFont(cl, d);
            MUI_Redraw(obj, MADF_DRAWOBJECT);
        }
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR AskMinMax(IClass *cl, Object *obj, MUIP_AskMinMax *msg)
{
    IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    MUI_MinMax *mm = msg->MinMaxInfo;
    // The superclass has already entered its own sizes, so the minimum and default are added to
    // them, while the maximum is replaced.
    mm->MinWidth += 20;
    mm->MinHeight += 20;
    mm->DefWidth += 60;
    mm->DefHeight += 40;
    mm->MaxWidth = 10000;
    mm->MaxHeight = 10000;
    return result;
}

IPTR Draw(IClass *cl, Object *obj, MUIP_Draw *msg)
{
    IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    FontSampleData *d = DataOf(cl, obj);
    if (!(msg->flags & MADF_DRAWOBJECT) || (msg->flags & MADF_DRAWUPDATE) || !d->Font)
        return result;
    MUI_RenderInfo *mri = muiRenderInfo(obj);
    RastPort *rp = _rp(obj);
    // The sample line can be wider than the box. The clip has to be removed again on the way out,
    // before the rest of the window is drawn.
    APTR clip = MUI_AddClipping(mri, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
    SetAPen(rp, mri->mri_DrawInfo->dri_Pens[TEXTPEN]);
    SetBPen(rp, mri->mri_DrawInfo->dri_Pens[BACKGROUNDPEN]);
    SetDrMd(rp, JAM1);
    SetFont(rp, d->Font);
    // Text draws from the baseline, so the rows below it are taken off the bottom row. With top
    // 10, height 20, a font height of 13 and a baseline of 10, y is 10 + 20 - 1 - 3 = 26.
    Move(rp, _mleft(obj), _mtop(obj) + _mheight(obj) - 1 - (LONG(d->Font->tf_YSize) - LONG(d->Font->tf_Baseline)));
    Text(rp, kSampleText, sizeof kSampleText - 1);
    MUI_RemoveClipping(mri, clip);
    return result;
}

IPTR Setup(IClass *cl, Object *obj, Msg msg)
{
    FontSampleData *d = DataOf(cl, obj);
    if (d->HasSpec)
        OpenSampleFont(cl, d);
    IPTR result = DoSuperMethodA(cl, obj, msg);
    // Without a setup there is no cleanup to close it.
    if (!result)
        CloseSampleFont(d);
    return result;
}

}  // namespace

LONG FontSpec_Number(CONST_STRPTR text)
{
    LONG value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Saturating after each digit keeps a long run of digits from overflowing: "99999" passes
        // through 999, then stays at 1000. A text without a leading digit gives 0.
        if (value >= FONTSPEC_SIZE_CAP)
            value = FONTSPEC_SIZE_CAP;
    }
    return value;
}

void FontSpec_Parse(CONST_STRPTR spec, STRPTR name, ULONG size, TextAttr *attr)
{
    constexpr char kSuffix[] = ".font";
    if (!spec)
        spec = "";
    CONST_STRPTR slash = std::strchr(spec, '/');
    ULONG length = slash ? ULONG(slash - spec) : ULONG(std::strlen(spec));
    // The suffix size includes its NUL, so a buffer of 128 bytes leaves 122 characters for the
    // name. A size under 6 would wrap around.
    ULONG room = size - sizeof kSuffix;
    if (length > room)
        length = room;
    std::memcpy(name, spec, length);
    std::memcpy(name + length, kSuffix, sizeof kSuffix);
    attr->ta_Name = name;
    attr->ta_YSize = kDefaultSize;
    attr->ta_Style = FS_NORMAL;
    attr->ta_Flags = 0;
    if (!slash)
        return;
    LONG points = FontSpec_Number(slash + 1);
    // "Times/" yields 0 and "Times/5000" yields 1000, and both fall back to size 8.
    attr->ta_YSize = points >= 1 && points <= 999 ? UWORD(points) : kDefaultSize;
    if (CV_StrIStr(slash + 1, "bold"))
        attr->ta_Style |= FSF_BOLD;
    if (CV_StrIStr(slash + 1, "italic"))
        attr->ta_Style |= FSF_ITALIC;
}

IPTR FontSample_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *self = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (self) {
            FontSampleData *d = DataOf(cl, self);
            // The instance data exists only once the superclass has made the object. The name
            // pointer refers to a buffer inside that data and is never freed.
            std::memset(d, 0, sizeof *d);
            d->Attr.ta_Name = d->Name;
        }
        return reinterpret_cast<IPTR>(self);
    }
    case OM_DISPOSE:
        CloseSampleFont(DataOf(cl, obj));
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        return Set(cl, obj, reinterpret_cast<opSet *>(msg));
    case MUIM_AskMinMax:
        return AskMinMax(cl, obj, reinterpret_cast<MUIP_AskMinMax *>(msg));
    case MUIM_Draw:
        return Draw(cl, obj, reinterpret_cast<MUIP_Draw *>(msg));
    case MUIM_Setup:
        return Setup(cl, obj, msg);
    case MUIM_Cleanup:
        CloseSampleFont(DataOf(cl, obj));
        return DoSuperMethodA(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
