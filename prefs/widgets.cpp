// Gadget classes and small helpers the pages share: numeric classes whose
// number text names the ends of their range (or TLS versions, or a day
// scale), the languages for Accept-Language, an exclusive pair of radio
// checkmarks, buttons, and the host:port texts of the proxy rows.
#include "prefs/prefs_private.h"

#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <algorithm>
#include <cstring>

namespace {

// The buffer lives in the object's instance data, so the class must have been created with room
// for exactly the Text struct named here. Each object has a single buffer: a returned text holds
// until the same object builds its next one, and nobody frees it.
template <typename Text>
STRPTR TextOf(IClass *cl, Object *obj)
{
    return static_cast<Text *>(INST_DATA(cl, obj))->Text;
}

// A catalog text in the object's buffer, cut to fit.
template <typename Text>
STRPTR Catalog(IClass *cl, Object *obj, LONG number)
{
    PrefsBase *base = PrefsBaseOf(cl);
    CONST_STRPTR text = base->IHost_->Host_GetString(base->IHost_, number);
    STRPTR buffer = TextOf<Text>(cl, obj);
    // A missing catalog string becomes an empty text. sizeof(Text::Text) is the capacity of the
    // array, 12 or 32 bytes, so the same code serves both buffer sizes.
    CV_StrNCopy(buffer, text ? text : "", LONG(sizeof(Text::Text)));
    return buffer;
}

// The value through the object's MUIA_Numeric_Format, by the host's formatter.
template <typename Text>
STRPTR Formatted(IClass *cl, Object *obj, LONG value)
{
    PrefsBase *base = PrefsBaseOf(cl);
    auto format = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(obj, MUIA_Numeric_Format));
    STRPTR buffer = TextOf<Text>(cl, obj);
    base->IHost_->Host_SPrintf(base->IHost_, buffer, format ? format : "%ld", IPTR(value));
    return buffer;
}

// The number to print comes with the message, so it need not be the value the object holds at the
// moment.
LONG StringifyValue(Msg msg) { return LONG(reinterpret_cast<MUIP_Numeric_Stringify *>(msg)->value); }

// Every numeric class: its own Stringify, everything else to the superclass.
template <typename Text, STRPTR (*Stringify)(IClass *, Object *, LONG)>
IPTR NumericDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == MUIM_Numeric_Stringify)
        return reinterpret_cast<IPTR>(Stringify(cl, obj, StringifyValue(msg)));
    return DoSuperMethodA(cl, obj, msg);
}

// Only zero has a name, catalog text 407; every other value goes through the object's number
// format.
STRPTR NumericSliderText(IClass *cl, Object *obj, LONG value)
{
    return value == 0 ? Catalog<NumericText12>(cl, obj, 407) : Formatted<NumericText12>(cl, obj, value);
}

// Works in whole units of ten: anything up to 9 shows catalog text 463, and from 10 on the
// remainder is dropped, so 10 to 19 read "1" and 25 reads "2".
STRPTR TenthsText(IClass *cl, Object *obj, LONG value)
{
    if (value <= 9)
        return Catalog<NumericText12>(cl, obj, 463);
    // Centred by the text escape alone: no percent sign may reach the formatter's output.
    PrefsBase *base = PrefsBaseOf(cl);
    STRPTR buffer = TextOf<NumericText12>(cl, obj);
    // The literal is split after \x1b because c is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    base->IHost_->Host_SPrintf(base->IHost_, buffer, "\x1b" "c%ld", IPTR(value / 10));
    return buffer;
}

// The gadget's minimum decides which end of the range has a name. With minimum 0, value 0 is named
// and 17 is a plain number; with any other minimum, 16 is still a number and 17 is named.
STRPTR LimitText(IClass *cl, Object *obj, LONG value)
{
    if (CV_GetAttr(obj, MUIA_Numeric_Min) == 0) {
        if (value == 0)
            return Catalog<NumericText32>(cl, obj, 1073);
    } else if (value > 16) {
        return Catalog<NumericText32>(cl, obj, 787);
    }
    return Formatted<NumericText32>(cl, obj, value);
}

// The limit itself is still a number: 8192 is printed, 8193 and above show catalog text 879.
STRPTR SizeCapText(IClass *cl, Object *obj, LONG value)
{
    return value > 8192 ? Catalog<NumericText32>(cl, obj, 879) : Formatted<NumericText32>(cl, obj, value);
}

// 49999 is the last value printed as a number; from 50000 on catalog text 1248 appears.
STRPTR CountCapText(IClass *cl, Object *obj, LONG value)
{
    return value > 49999 ? Catalog<NumericText32>(cl, obj, 1248) : Formatted<NumericText32>(cl, obj, value);
}

STRPTR TlsVersionText(IClass *cl, Object *obj, LONG value)
{
    static constexpr CONST_STRPTR kVersions[] = {"TLSv1.0", "TLSv1.1", "TLSv1.2", "TLSv1.3"};
    if (value == 0) {
        PrefsBase *base = PrefsBaseOf(cl);
        CONST_STRPTR text = base->IHost_->Host_GetString(base->IHost_, 1252);
        // This text is the host's own string, not the object's buffer; the cast only fits the
        // return type, and callers must treat the result as read-only.
        return const_cast<STRPTR>(text ? text : "");
    }
    // Value 0 is taken by the catalog text, so the table starts at 1: value 3 reads entry 2,
    // "TLSv1.2". Values outside 0 to 4 fall through to the number format.
    if (value >= 1 && value <= 4) {
        STRPTR buffer = TextOf<NumericText32>(cl, obj);
        CV_StrNCopy(buffer, kVersions[value - 1], LONG(sizeof(NumericText32::Text)));
        return buffer;
    }
    return Formatted<NumericText32>(cl, obj, value);
}

// ---------------------------------------------------------------- the day scale

// The travel is 1000 steps: 600 for single days 1 to 60, 400 for 61 days
// up to the longest duration.
LONG DurationScaleToValue(LONG minimum, LONG maximum, LONG scale, LONG valueMax)
{
    // An empty or reversed scale would divide by zero below, so it counts as the first day.
    if (maximum <= minimum)
        return 1;
    LONG s = std::clamp(scale, minimum, maximum);
    // Normalises the position to 0..1000, whatever the scale's ends are. The product is formed in
    // 64 bits because a wide scale times 1000 can exceed a LONG.
    LONG p = LONG((long long)(s - minimum) * 1000 / (maximum - minimum));
    p = std::clamp(p, LONG(0), LONG(1000));
    // Ten steps make one day at first: p 0 gives 1 and p 599 gives 60. From p 600 the other 1765
    // days share 400 steps: 600 gives 61, 800 gives 943.
    LONG value = p <= 599 ? p / 10 + 1 : (p - 600) * 1765 / 400 + 61;
    // At p 1000 the formula yields 1826, one past the longest duration, so this cap is what makes
    // the end of the travel land on valueMax.
    return std::min(value, valueMax);
}

// The inverse of DurationScaleToValue; the break at 60 days and the constants must change in both
// together. Above 60 days several values share a step, so a round trip is only approximate: on a
// scale of 0 to 1000, 365 days give 668, which converts back to 361.
LONG DurationValueToScale(LONG minimum, LONG maximum, LONG value)
{
    if (maximum <= minimum)
        return minimum;
    LONG p = value <= 60 ? (value - 1) * 10 : (value - 61) * 400 / 1765 + 600;
    // A value below 1 would give a negative position (0 gives -10) and lands on the start of the
    // scale instead.
    p = std::clamp(p, LONG(0), LONG(1000));
    return minimum + LONG((long long)(maximum - minimum) * p / 1000);
}

STRPTR DurationText(IClass *cl, Object *obj, LONG value)
{
    PrefsBase *base = PrefsBaseOf(cl);
    STRPTR buffer = TextOf<NumericText32>(cl, obj);
    constexpr ULONG size = sizeof(NumericText32::Text);
    auto text = [&](LONG number) {
        CONST_STRPTR t = base->IHost_->Host_GetString(base->IHost_, number);
        return t ? t : "";
    };
    // The catalog strings serve as format strings here: 567 and 568 each receive one integer, 566
    // none. From 60 on the number is months, twelve per full 365 days plus one per 30 days left
    // over: 60 gives 2, 400 gives 12 + 1 = 13, 1825 gives 60.
    if (value == 1)
        base->IUtility_->SNPrintf(buffer, size, text(566));
    else if (value <= 59)
        base->IUtility_->SNPrintf(buffer, size, text(567), value);
    else
        base->IUtility_->SNPrintf(buffer, size, text(568), 12 * (value / 365) + (value % 365) / 30);
    return buffer;
}

}  // namespace

IPTR NumericSlider_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    return NumericDispatcher<NumericText12, NumericSliderText>(cl, obj, msg);
}
IPTR TenthsNumericButton_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    return NumericDispatcher<NumericText12, TenthsText>(cl, obj, msg);
}
IPTR LimitSlider_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    return NumericDispatcher<NumericText32, LimitText>(cl, obj, msg);
}
IPTR SizeCapSlider_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    return NumericDispatcher<NumericText32, SizeCapText>(cl, obj, msg);
}
IPTR CountCapSlider_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    return NumericDispatcher<NumericText32, CountCapText>(cl, obj, msg);
}
IPTR TlsVersionSlider_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    return NumericDispatcher<NumericText32, TlsVersionText>(cl, obj, msg);
}

IPTR DurationSlider_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    // Besides the text, this class replaces both directions of the slider's scale, which is why it
    // doesn't use NumericDispatcher.
    switch (msg->MethodID) {
    case MUIM_Numeric_ScaleToValue: {
        auto *m = reinterpret_cast<MUIP_Numeric_ScaleToValue *>(msg);
        LONG valueMax = LONG(CV_GetAttr(obj, MUIA_Numeric_Max));
        return IPTR(DurationScaleToValue(LONG(m->scalemin), LONG(m->scalemax), LONG(m->scale),
                                         std::min(valueMax, DURATION_MAX_DAYS)));
    }
    case MUIM_Numeric_ValueToScale: {
        auto *m = reinterpret_cast<MUIP_Numeric_ValueToScale *>(msg);
        // The message carries only the ends of the scale, so the day count is read from the
        // object.
        return IPTR(DurationValueToScale(LONG(m->scalemin), LONG(m->scalemax), LONG(CV_GetAttr(obj, MUIA_Numeric_Value))));
    }
    case MUIM_Numeric_Stringify:
        return reinterpret_cast<IPTR>(DurationText(cl, obj, StringifyValue(msg)));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR PrefsBare_Dispatcher(IClass *cl, Object *obj, Msg msg) { return DoSuperMethodA(cl, obj, msg); }

// ---------------------------------------------------------------- languages

// locale.library's names of the languages, ISO-8859-1, with their ISO 639-1 codes.
const LanguageRow LanguageTable[LANGUAGE_ROWS] = {
    {"bosanski", "bosnian", "bs"},     {"catal\xe0", "catalan", "ca"},     {"czech", "czech", "cs"},
    {"dansk", "danish", "da"},         {"deutsch", "german", "de"},        {"english", "english", "en"},
    {"espa\xf1ol", "spanish", "es"},   {"fran\xe7" "ais", "french", "fr"}, {"greek", "greek", "el"},
    {"hrvatski", "croatian", "hr"},    {"italiano", "italian", "it"},      {"magyar", "hungarian", "hu"},
    {"nederlands", "dutch", "nl"},     {"norsk", "norwegian", "no"},       {"polski", "polish", "pl"},
    {"portugu\xeas", "portuguese", "pt"}, {"russian", "russian", "ru"},    {"slovensko", "slovenian", "sl"},
    {"srpski", "serbian", "sr"},       {"suomi", "finnish", "fi"},         {"svenska", "swedish", "sv"},
};

// Matches the native or the English name without regard to case, so "deutsch" and "German" both
// give "de". The result points into the static table and must not be freed; NULL means no name or
// an unknown language.
CONST_STRPTR Language_Code(PrefsBase *base, CONST_STRPTR name)
{
    if (!name)
        return nullptr;
    for (const LanguageRow &row : LanguageTable)
        if (base->IUtility_->Stricmp(base->IUtility_, name, row.Native) == 0 ||
            base->IUtility_->Stricmp(base->IUtility_, name, row.English) == 0)
            return row.Code;
    return nullptr;
}

IPTR AcceptLanguage_FromLocaleHook(Hook *hook, APTR, APTR message)
{
    auto *base = static_cast<PrefsBase *>(hook->h_Data);
    // The message points at the hook's parameter words, the first of which is the string gadget.
    auto *gadget = message ? reinterpret_cast<Object *>(*static_cast<IPTR *>(message)) : nullptr;
    ILocale *ilocale = base->ILocale_;
    // A NULL name opens the user's default locale. Past the check below there is no early return,
    // so the locale is closed exactly once.
    Locale *locale = ilocale ? ilocale->OpenLocale(ilocale, nullptr) : nullptr;
    if (!locale)
        return 0;
    char text[256] = "";
    auto append = [&](CONST_STRPTR part) {
        size_t used = std::strlen(text);
        // The size passed is the room left including the NUL, so a long list is cut at the end of
        // the buffer.
        CV_StrNCopy(text + used, part, LONG(sizeof text - used));
    };
    // The preference array has ten places and may end earlier with a NULL.
    for (int i = 0; i < 10 && locale->loc_PrefLanguages[i]; ++i) {
        CONST_STRPTR code = Language_Code(base, locale->loc_PrefLanguages[i]);
        if (!code)
            continue;
        // Separators are written only before a further entry, so a skipped language leaves no
        // stray comma: deutsch, an unknown name and english give "de, en, *".
        if (*text)
            append(", ");
        append(code);
    }
    if (*text)
        append(", ");
    append("*");
    // The string gadget keeps its own copy of the contents, so a local buffer is enough.
    CV_SetAttr(gadget, MUIA_String_Contents, reinterpret_cast<IPTR>(text));
    ilocale->CloseLocale(ilocale, locale);
    return 0;
}

// ---------------------------------------------------------------- checkmarks and buttons

Object *MakeExclusiveCheckmark(Object *other)
{
    // Immediate mode selects on a click and doesn't toggle, so clicking the selected mark cannot
    // leave the pair with neither chosen.
    Object *mark = MUI_NewObject(MUIC_Image, MUIA_CycleChain, TRUE, MUIA_FixHeightTxt, "A", MUIA_InputMode,
                                 MUIV_InputMode_Immediate, MUIA_Image_Spec, MUII_RadioButton, MUIA_ShowSelState, FALSE);
    // The first mark of a pair is made with other NULL and comes back unlinked; making the second
    // one links both.
    if (!mark || !other)
        return mark;
    // Each mark clears the other when it becomes selected. The notifications fire on TRUE only, so
    // the clearing doesn't trigger the opposite one and no loop arises.
    DoMethod(mark, MUIM_Notify, MUIA_Selected, TRUE, other, 3, MUIM_Set, MUIA_Selected, FALSE);
    DoMethod(other, MUIM_Notify, MUIA_Selected, TRUE, mark, 3, MUIM_Set, MUIA_Selected, FALSE);
    // Must follow the notifications: selecting the new mark now also clears the other, so the pair
    // starts with the second mark chosen.
    CV_SetAttr(mark, MUIA_Selected, TRUE);
    return mark;
}

Object *CV_MakeButton(CONST_STRPTR label)
{
    Object *button = MUI_MakeObject(MUIO_Button, label);
    if (button)
        CV_SetAttr(button, MUIA_CycleChain, TRUE);
    return button;
}

Object *CV_MakeSmallButton(CONST_STRPTR label)
{
    Object *button = MUI_MakeObject(MUIO_Button, label);
    // Weight 0 keeps the button at its minimum width beside its neighbours, and without the
    // vertical maximum it can grow to the height of its row.
    if (button)
        SetAttrs(button, MUIA_Weight, 0, MUIA_CycleChain, TRUE, MUIA_Text_SetVMax, FALSE);
    return button;
}

// ---------------------------------------------------------------- proxy texts

void Proxy_SplitHostPort(CONST_STRPTR text, Object *host, Object *port)
{
    if (!text)
        text = "";
    CONST_STRPTR colon = std::strchr(text, ':');
    // Without a colon the whole text is the host and the port becomes 80, also for an empty text.
    // A text ending in a colon takes the other path and gets an empty port.
    if (!colon) {
        CV_SetAttr(host, MUIA_String_Contents, reinterpret_cast<IPTR>(text));
        CV_SetAttr(port, MUIA_String_Contents, reinterpret_cast<IPTR>("80"));
        return;
    }
    // The host part is set from a copy cut at the colon; the text stays whole.
    char hostPart[1024];
    // The size counts the host's characters plus the NUL: in "proxy:8080" the colon is at 5, so 6
    // bytes hold "proxy". Longer hosts are cut to the buffer.
    CV_StrNCopy(hostPart, text, LONG(std::min<size_t>(sizeof hostPart, size_t(colon - text) + 1)));
    CV_SetAttr(host, MUIA_String_Contents, reinterpret_cast<IPTR>(hostPart));
    CV_SetAttr(port, MUIA_String_Contents, reinterpret_cast<IPTR>(colon + 1));
}

STRPTR Proxy_JoinHostPort(PrefsBase *base, APTR pool, CONST_STRPTR host, CONST_STRPTR port)
{
    // Without a host the port is dropped, so the record holds an empty text and not ":80".
    if (!host || !*host)
        return CV_StrDupPooled(pool, "");
    char text[1024];
    base->IUtility_->SNPrintf(text, sizeof text, "%s:%s", host, port ? port : "");
    // The joined text is on the stack, so the caller gets a copy that belongs to the pool.
    return CV_StrDupPooled(pool, text);
}
