// The field-to-gadget rows of the pages and the person-like operation of
// each kind of gadget.
#include "prefs/drive.h"

#include "prefs/page_builder.h"
#include "prefs/pages_basic.h"

#include "devices/inputevent.h"
#include "intuition/answers.h"
#include "mui/muitest.h"
#include "support/cvmui.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Op = PrefsGadgetOp;

// PrefsGadgetFor searches this table from the top and takes the first match, so the order of the
// rows doesn't matter but each field name may stand only once. The slot is the index PrefsOperate
// reads in the window data's Gadgets, so it has to agree with the slot the page stores its gadget
// in. A Pair row takes two slots, its own and the next, which is why the pairs at
// SLOT_HTML_OPTIONS + 9, 11, 13 and 15 step by two. A row with a new kind of operation also needs
// a case in PrefsOperate.
constexpr PrefsGadgetRow kRows[] = {
    {"GeneralText_944", PAGE_GENERAL, SLOT_GENERAL + 0, Op::Text},
    {"GeneralText_1028", PAGE_GENERAL, SLOT_GENERAL + 1, Op::Text},
    {"GeneralNumber_676", PAGE_GENERAL, SLOT_GENERAL + 2, Op::Text},
    {"GeneralCheck_304", PAGE_GENERAL, SLOT_GENERAL + 3, Op::Mark},
    {"GeneralCheck_408", PAGE_GENERAL, SLOT_GENERAL + 4, Op::Mark},
    {"GeneralCheck_416", PAGE_GENERAL, SLOT_GENERAL + 5, Op::Mark},
    {"GeneralCheck_428", PAGE_GENERAL, SLOT_GENERAL + 6, Op::Mark},
    {"GeneralCheck_456", PAGE_GENERAL, SLOT_GENERAL + 7, Op::Mark},
    {"GeneralCheck_476", PAGE_GENERAL, SLOT_GENERAL + 8, Op::Mark},
    {"GeneralCheck_544", PAGE_GENERAL, SLOT_GENERAL + 9, Op::Mark},
    {"GeneralCheck_548", PAGE_GENERAL, SLOT_GENERAL + 10, Op::Mark},
    {"GeneralCheck_552", PAGE_GENERAL, SLOT_GENERAL + 11, Op::Mark},
    {"GeneralCheck_600", PAGE_GENERAL, SLOT_GENERAL + 12, Op::Mark},
    {"GeneralCheck_616", PAGE_GENERAL, SLOT_GENERAL + 13, Op::Mark},
    {"GeneralCheck_620", PAGE_GENERAL, SLOT_GENERAL + 14, Op::Mark},
    {"GeneralOptionsCheck_560", PAGE_GENERAL_OPTIONS, SLOT_GENERAL_OPTIONS + 0, Op::Mark},
    {"GeneralOptionsCheck_564", PAGE_GENERAL_OPTIONS, SLOT_GENERAL_OPTIONS + 1, Op::Mark},
    {"GeneralOptionsCheck_568", PAGE_GENERAL_OPTIONS, SLOT_GENERAL_OPTIONS + 2, Op::Mark},
    {"GeneralOptionsCheck_572", PAGE_GENERAL_OPTIONS, SLOT_GENERAL_OPTIONS + 3, Op::Mark},
    {"GeneralOptionsCheck_576", PAGE_GENERAL_OPTIONS, SLOT_GENERAL_OPTIONS + 4, Op::Mark},
    {"GeneralOptionsCheck_580", PAGE_GENERAL_OPTIONS, SLOT_GENERAL_OPTIONS + 5, Op::Mark},
    {"GeneralOptionsCheck_588", PAGE_GENERAL_OPTIONS, SLOT_GENERAL_OPTIONS + 6, Op::Mark},
    {"GeneralOptionsCheck_592", PAGE_GENERAL_OPTIONS, SLOT_GENERAL_OPTIONS + 7, Op::Mark},
    {"GeneralOptionsCheck_596", PAGE_GENERAL_OPTIONS, SLOT_GENERAL_OPTIONS + 8, Op::Mark},
    {"PathsDir_948", PAGE_PATHS, SLOT_PATHS + 0, Op::Text},
    {"PathsText_1044", PAGE_PATHS, SLOT_PATHS + 1, Op::Text},
    {"TempDir", PAGE_PATHS, SLOT_PATHS + 2, Op::Text},
    {"PathsDir_968", PAGE_PATHS, SLOT_PATHS + 3, Op::Text},
    {"InterfaceCheck_356", PAGE_INTERFACE, SLOT_INTERFACE + 0, Op::Mark},
    {"InterfaceCheck_728", PAGE_INTERFACE, SLOT_INTERFACE + 1, Op::Mark},
    {"InterfaceCheck_364", PAGE_INTERFACE, SLOT_INTERFACE + 2, Op::Mark},
    {"InterfaceCheck_732", PAGE_INTERFACE, SLOT_INTERFACE + 3, Op::Mark},
    {"InterfaceCheck_360", PAGE_INTERFACE, SLOT_INTERFACE + 4, Op::Mark},
    {"InterfaceCheck_736", PAGE_INTERFACE, SLOT_INTERFACE + 5, Op::Mark},
    {"InterfaceCheck_368", PAGE_INTERFACE, SLOT_INTERFACE + 6, Op::Mark},
    {"InterfaceCheck_808", PAGE_INTERFACE, SLOT_INTERFACE + 7, Op::Mark},
    {"InterfaceCheck_372", PAGE_INTERFACE, SLOT_INTERFACE + 8, Op::Mark},
    {"InterfaceRadio_740", PAGE_INTERFACE, SLOT_INTERFACE + 9, Op::Choose},
    {"InterfaceRadio_744", PAGE_INTERFACE, SLOT_INTERFACE + 10, Op::Choose},
    {"InterfaceRadio_748", PAGE_INTERFACE, SLOT_INTERFACE + 11, Op::Choose},
    {"InterfaceRadio_864", PAGE_INTERFACE, SLOT_INTERFACE + 12, Op::Choose},
    {"HtmlDurationDays", PAGE_HTML, SLOT_HTML + 0, Op::Slide},
    {"HtmlCheck_312", PAGE_HTML, SLOT_HTML + 2, Op::Mark},
    {"HtmlCheck_512", PAGE_HTML, SLOT_HTML + 3, Op::Mark},
    {"HtmlCheck_28", PAGE_HTML, SLOT_HTML + 4, Op::Mark},
    {"HtmlCheck_488", PAGE_HTML, SLOT_HTML + 5, Op::Mark},
    {"HtmlCheck_492", PAGE_HTML, SLOT_HTML + 6, Op::Mark},
    {"HtmlCheck_764", PAGE_HTML, SLOT_HTML + 7, Op::Mark},
    {"HtmlCheck_496", PAGE_HTML, SLOT_HTML + 8, Op::Mark},
    {"HtmlCheck_396", PAGE_HTML, SLOT_HTML + 9, Op::Mark},
    {"HtmlCheck_400", PAGE_HTML, SLOT_HTML + 10, Op::Mark},
    {"HtmlCheck_392", PAGE_HTML, SLOT_HTML + 11, Op::Mark},
    {"Pens[0]", PAGE_HTML, SLOT_HTML + 12, Op::Pen},
    {"Pens[1]", PAGE_HTML, SLOT_HTML + 13, Op::Pen},
    {"Pens[2]", PAGE_HTML, SLOT_HTML + 14, Op::Pen},
    {"Pens[3]", PAGE_HTML, SLOT_HTML + 15, Op::Pen},
    {"Pens[4]", PAGE_HTML, SLOT_HTML + 16, Op::Pen},
    {"Pens[5]", PAGE_HTML, SLOT_HTML + 17, Op::Pen},
    {"Pens[6]", PAGE_HTML, SLOT_HTML + 18, Op::Pen},
    {"Pens[7]", PAGE_HTML, SLOT_HTML + 19, Op::Pen},
    {"HtmlOptionsCheck_556", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 0, Op::Mark},
    {"HtmlOptionsCycle_436", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 1, Op::Choose},
    {"HtmlOptionsCycle_24", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 2, Op::Choose},
    {"ImageTempDir", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 3, Op::Text},
    {"HtmlOptionsSliderKB_704", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 4, Op::Slide},
    {"HtmlOptionsCycle_472", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 5, Op::Choose},
    {"HtmlOptionsCycle_484", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 6, Op::Choose},
    {"HtmlOptionsCheck_468", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 7, Op::Mark},
    {"HtmlOptionsCheck_716", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 8, Op::Mark},
    {"HtmlOptionsPair_448", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 9, Op::Pair},
    {"HtmlOptionsPair_608", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 11, Op::Pair},
    {"HtmlOptionsPair_612", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 13, Op::Pair},
    {"HtmlOptionsPair_444", PAGE_HTML_OPTIONS, SLOT_HTML_OPTIONS + 15, Op::Pair},
    {"HtmlExtrasCheck_540", PAGE_HTML_EXTRAS, SLOT_HTML_EXTRAS + 0, Op::Mark},
    {"HtmlExtrasCheck_804", PAGE_HTML_EXTRAS, SLOT_HTML_EXTRAS + 1, Op::Mark},
    {"HtmlExtrasCheck_816", PAGE_HTML_EXTRAS, SLOT_HTML_EXTRAS + 2, Op::Mark},
    {"HtmlExtrasCheck_756", PAGE_HTML_EXTRAS, SLOT_HTML_EXTRAS + 3, Op::Mark},
    {"HtmlExtrasCheck_640", PAGE_HTML_EXTRAS, SLOT_HTML_EXTRAS + 4, Op::Mark},
    {"HtmlExtrasCheck_720", PAGE_HTML_EXTRAS, SLOT_HTML_EXTRAS + 5, Op::Mark},
    {"HtmlExtrasSeconds_752", PAGE_HTML_EXTRAS, SLOT_HTML_EXTRAS + 6, Op::Slide},
    {"HtmlExtrasFile_1064", PAGE_HTML_EXTRAS, SLOT_HTML_EXTRAS + 7, Op::Text},
    {"CacheDir", PAGE_CACHE, SLOT_CACHE + 0, Op::Text},
    {"CacheSizeKB", PAGE_CACHE, SLOT_CACHE + 2, Op::SlideKB},
    {"CacheSliderKB_308", PAGE_CACHE, SLOT_CACHE + 3, Op::Slide},
    {"CacheSliderKB_516", PAGE_CACHE, SLOT_CACHE + 4, Op::Slide},
    {"CacheSliderKB_520", PAGE_CACHE, SLOT_CACHE + 5, Op::Slide},
    {"RealName", PAGE_USER_DETAILS, SLOT_USER_DETAILS + 0, Op::Text},
    {"EMailAddress", PAGE_USER_DETAILS, SLOT_USER_DETAILS + 1, Op::Text},
    {"ReplyTo", PAGE_USER_DETAILS, SLOT_USER_DETAILS + 2, Op::Text},
    {"UserFile_1036", PAGE_USER_DETAILS, SLOT_USER_DETAILS + 3, Op::Text},
    {"SecurityCheck_628", PAGE_SECURITY, SEC_CHECK_628, Op::Mark},
    {"SecurityCheck_632", PAGE_SECURITY, SEC_CHECK_632, Op::Mark},
    {"TLSVersion_840", PAGE_SECURITY, SEC_TLS_MIN, Op::Slide},
    {"TLSVersion_844", PAGE_SECURITY, SEC_TLS_MAX, Op::Slide},
    {"SecurityCheck_524", PAGE_SECURITY, SEC_CHECK_524, Op::Mark},
    {"SecurityCheck_528", PAGE_SECURITY, SEC_CHECK_528, Op::Mark},
    {"SecurityCheck_836", PAGE_SECURITY, SEC_CHECK_836, Op::Mark},
    {"SecurityCycle_504", PAGE_SECURITY, SEC_CYCLE_504, Op::Choose},
    {"SecurityCycle_500", PAGE_SECURITY, SEC_CYCLE_500, Op::Choose},
    {"SecurityCheck_508", PAGE_SECURITY, SEC_CHECK_508, Op::Mark},
    {"SecurityCheck_796", PAGE_SECURITY, SEC_CHECK_796, Op::Mark},
    {"SecurityText_1072", PAGE_SECURITY, SEC_STRING_1072, Op::Text},
    {"SecuritySlider_828", PAGE_SECURITY, SEC_SLIDER_828, Op::Slide},
    {"SecuritySlider_832", PAGE_SECURITY, SEC_SLIDER_832, Op::Slide},
    {"SecurityCheck_860", PAGE_SECURITY, SEC_CHECK_860, Op::Mark},
};

// Base 0 lets the text be decimal, hex or octal: "16", "0x10" and "020" all give 16. The range
// spans signed and unsigned 32-bit values, so "0xFFFFFFFF" passes and arrives in the LONG as -1.
// On failure value is left as it was.
bool Number(const std::string &text, LONG *value)
{
    // strtoll turns an empty text into 0 with end at the closing NUL, which the test below would
    // take for a valid number.
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    // A character left at end means the text was not wholly a number: "12px" stops at the p and is
    // refused.
    if (*end || errno || v < -0x80000000LL || v > 0xFFFFFFFFLL)
        return false;
    *value = LONG(v);
    return true;
}

bool Disabled(Object *gadget) { return CV_GetAttr(gadget, MUIA_Disabled) != 0; }

// Turns a failed operation into its reason. It asks for the disabled state at the time of the
// call, and any other cause is reported as the gadget being out of reach.
std::string Refused(Object *gadget)
{
    return Disabled(gadget) ? "the gadget is disabled" : "the gadget cannot be reached";
}

// Types text over the old contents as a person replacing a text would:
// from the line's start, all but the last old character deleted, the new
// text but its last character typed, the old last one deleted, then the
// last one typed. The field never runs empty (so nothing that reacts to an
// emptied field fires unless the new text is empty) and never holds more
// than the new text, so a field's length limit is met as by typing alone.
std::string TypeOver(Object *string, const std::string &text)
{
    // Typing nothing serves only to bring the input to this field; the keys sent below carry no
    // target of their own.
    if (!MuiTestTypeInto(string, ""))
        return Refused(string);
    // The old length has to be taken before the first key, because it sets how many deletions
    // follow. Replacing "abc" by "xy" goes: two deletions leave "c", typing the head gives "xc",
    // one deletion gives "x", and the last character makes "xy".
    auto contents = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
    size_t old = contents ? std::strlen(contents) : 0;
    MuiTestKey(RAWKEY_CRSRLEFT, IEQUALIFIER_CONTROL);
    // Starting at 1 leaves the last old character standing. With an old length of 0 or 1 nothing
    // is deleted here.
    for (size_t i = 1; i < old; ++i)
        MuiTestKey(RAWKEY_DEL);
    // The test for an empty text comes first because size() - 1 would wrap around on a length of
    // 0.
    std::string head = text.empty() ? "" : text.substr(0, text.size() - 1);
    if (!head.empty() && !MuiTestType(head))
        return "a character has no key";
    // The cursor now stands between the new head and the last old character, so this deletion
    // removes the old one. An empty field has nothing to delete.
    if (old)
        MuiTestKey(RAWKEY_DEL);
    if (!text.empty() && !MuiTestType(text.substr(text.size() - 1)))
        return "a character has no key";
    // The contents are fetched again rather than through the earlier pointer, since the keys have
    // changed the string. A field that drops or alters characters then shows up as a difference,
    // and the message quotes what it really holds.
    contents = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
    if (text != (contents ? contents : ""))
        return std::string("the field holds \"") + (contents ? contents : "") + "\"";
    return "";
}

}  // namespace

// The match is exact, including case and any index, as in "Pens[3]". The result points into the
// constant table, so it stays valid and must not be freed.
const PrefsGadgetRow *PrefsGadgetFor(const std::string &field)
{
    for (const PrefsGadgetRow &row : kRows)
        if (field == row.field)
            return &row;
    return nullptr;
}

// The count comes from the size of the table, so an added row is included without further change.
const PrefsGadgetRow *PrefsGadgetRows(size_t *count)
{
    *count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

std::string PrefsOperate(CVPrefsWindowData *data, const PrefsGadgetRow &row, const std::string &value)
{
    // The page is brought up before the gadget is looked up, and nothing is operated when that
    // fails. Each operation below then works on the shown page.
    if (!PrefsWindow_ShowPage(data, row.page))
        return "the page cannot be shown";
    Object *gadget = data->Gadgets[row.slot];
    if (!gadget)
        return "the page has no such gadget";
    LONG n = 0;
    switch (row.op) {
    case Op::Mark:
        if (!Number(value, &n) || (n != 0 && n != 1))
            return "a checkmark gives 0 or 1";
        // A toggle only flips the mark, so it is sent only when the state differs; sending it to a
        // mark that is already right would turn it wrong. A mark that already has the value
        // therefore succeeds even while disabled.
        if ((CV_GetAttr(gadget, MUIA_Selected) != 0) != (n != 0) && !MuiTestToggle(gadget))
            return Refused(gadget);
        // The state is read back because a click that was delivered does not prove that the mark
        // changed. Both sides are reduced to true or false before they are compared.
        return (CV_GetAttr(gadget, MUIA_Selected) != 0) == (n != 0) ? "" : "the checkmark did not change";
    case Op::Pair: {
        if (!Number(value, &n) || (n != 0 && n != 1))
            return "a pair gives 0 or 1";
        // A member of the pair is only ever switched on: value 1 clicks the gadget in the row's
        // slot and value 0 its partner in the slot after it. For HtmlOptionsPair_448 these are
        // SLOT_HTML_OPTIONS + 9 and + 10.
        Object *target = n ? gadget : data->Gadgets[row.slot + 1];
        if (!CV_GetAttr(target, MUIA_Selected) && !MuiTestToggle(target))
            return Refused(target);
        // The first member alone decides the outcome: for value 0 it must have gone out when its
        // partner was selected.
        return (CV_GetAttr(gadget, MUIA_Selected) != 0) == (n != 0) ? "" : "the pair did not change";
    }
    case Op::Choose:
        // A negative number has to be stopped before the cast to ULONG, where -1 would become
        // entry 4294967295.
        if (!Number(value, &n) || n < 0)
            return "not an entry";
        if (Disabled(gadget))
            return Refused(gadget);
        return MuiTestChoose(gadget, ULONG(n)) ? "" : "the gadget has no entry " + value;
    case Op::SlideKB:
        // The slider counts whole megabytes, so 2048 is set as 2 and 1500 is refused instead of
        // being rounded. Zero passes.
        if (!Number(value, &n) || n < 0 || n % 1024)
            return "the slider gives whole MB (multiples of 1024) only";
        n /= 1024;
        [[fallthrough]];
    case Op::Slide:
        // When the KB case falls through, n already holds megabytes. Parsing the value again would
        // put the kilobytes back, so only a plain slider is parsed here.
        if (row.op == Op::Slide && !Number(value, &n))
            return "not a number";
        if (Disabled(gadget))
            return Refused(gadget);
        // The value is compared afterwards, so a slider that stops at its limit counts as a
        // failure. The message quotes the record's own text, in KB for a KB field.
        if (!MuiTestSlide(gadget, n) || LONG(CV_GetAttr(gadget, MUIA_Numeric_Value)) != n)
            return "the slider cannot give " + value;
        return "";
    case Op::Text:
        if (Disabled(gadget))
            return Refused(gadget);
        return TypeOver(gadget, value);
    case Op::Pen: {
        // A text exactly as long as the size is refused too, because one byte is needed for the
        // closing NUL.
        if (value.size() >= PREFS_PEN_SPEC_SIZE)
            return "a pen specification has at most 31 characters";
        // This test stands before the answer is pushed, so that a disabled pen leaves nothing
        // behind in the queue of answers.
        if (Disabled(gadget))
            return Refused(gadget);
        // The pen requester the click opens takes the value as its answer.
        ScriptedAnswerPush(value);
        if (!MuiTestPress(gadget)) {
            ScriptedAnswer unused;
            // No requester took the answer, so it is removed again; otherwise the next requester
            // to open would receive it.
            ScriptedAnswerPop(&unused);
            return Refused(gadget);
        }
        auto spec = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(gadget, MUIA_Pendisplay_Spec));
        // The pointer is tested first because a std::string must not be compared with a null
        // pointer.
        return spec && value == spec ? "" : "the pen requester did not give " + value;
    }
    }
    // Every case above returns, so only an operation value outside the enum gets here.
    return "unknown gadget";
}
