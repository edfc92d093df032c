// The US keymap, its reverse, the MUI key table and the input feed's typing.
#include "commodities/commodities.h"
#include "devices/inputfeed.h"
#include "keymap/keymap.h"
#include "mui/mui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UWORD LS = IEQUALIFIER_LSHIFT;
constexpr UWORD RS = IEQUALIFIER_RSHIFT;
constexpr UWORD CAPS = IEQUALIFIER_CAPSLOCK;
constexpr UWORD CTRL = IEQUALIFIER_CONTROL;
constexpr UWORD LALT = IEQUALIFIER_LALT;
constexpr UWORD RALT = IEQUALIFIER_RALT;
constexpr UWORD RCMD = IEQUALIFIER_RCOMMAND;

// One key event with (optionally) the key pressed before it.
std::string Map(UWORD code, UWORD qual, UBYTE prevCode = 0, UBYTE prevQual = 0, WORD length = 16)
{
    // Value-initialised, so the code and qualifier of the press before the previous one stay 0 in
    // the cases run through this helper.
    InputEvent ev{};
    ev.ie_Class = IECLASS_RAWKEY;
    ev.ie_Code = code;
    ev.ie_Qualifier = qual;
    ev.ie_Prev1DownCode = prevCode;
    ev.ie_Prev1DownQual = prevQual;
    char buf[16];
    // The 0x55 fill exposes bytes that are counted but not written: they would come out as 'U' in
    // the returned string instead of as leftover stack contents.
    memset(buf, 0x55, sizeof(buf));
    // The length is passed on as given, so a caller may shrink it to test short buffers but must
    // not go above the 16 bytes of buf.
    WORD n = MapRawKey(&ev, buf, length, nullptr);
    // A negative count becomes a text that no table row expects, so it can't be confused with a
    // count of 0, which gives the empty string for events without characters.
    if (n < 0)
        return "<too small>";
    return std::string(buf, static_cast<size_t>(n));
}

// One row of the key table. The text expected ends at its first NUL, so a row can't ask for a NUL
// byte as output.
struct KeyCase {
    const char *what;
    UWORD code, qual;
    // These are bytes, like the event fields they fill, while the current code and qualifier are
    // words. A constant above 0xFF here is refused as a narrowing conversion in the table's
    // braces.
    UBYTE prevCode, prevQual;
    const char *expected;  // ISO-8859-1 bytes
};

// A hex escape swallows every hex digit that follows it, so "\x9b" "A" is split to keep the A a
// letter of its own, while "\x9bZ" needs no split because Z is no hex digit. In the dead-key rows
// the last two numbers are the press before: 0x23 with LALT followed by 0x12 gives 0xE9, but the
// same 0x23 without Alt leaves a plain e.
const KeyCase kKeyCases[] = {
    {"plain letter", 0x20, 0, 0, 0, "a"},
    {"either shift", 0x20, LS, 0, 0, "A"},
    {"right shift", 0x31, RS, 0, 0, "Z"},
    {"digit row", 0x01, 0, 0, 0, "1"},
    {"shifted digit", 0x02, LS, 0, 0, "@"},
    {"backquote", 0x00, 0, 0, 0, "`"},
    {"backslash", 0x0D, LS, 0, 0, "|"},
    {"brackets", 0x1B, LS, 0, 0, "}"},
    {"quote", 0x2A, LS, 0, 0, "\""},
    {"slash", 0x3A, LS, 0, 0, "?"},
    {"space", RAWKEY_SPACE, 0, 0, 0, " "},
    {"backspace", RAWKEY_BACKSPACE, 0, 0, 0, "\b"},
    {"shift backspace stays BS", RAWKEY_BACKSPACE, LS, 0, 0, "\b"},
    {"tab", RAWKEY_TAB, 0, 0, 0, "\t"},
    {"shift tab", RAWKEY_TAB, LS, 0, 0, "\x9bZ"},
    {"return", RAWKEY_RETURN, 0, 0, 0, "\r"},
    {"enter", RAWKEY_ENTER, IEQUALIFIER_NUMERICPAD, 0, 0, "\r"},
    {"escape", RAWKEY_ESC, 0, 0, 0, "\x1b"},
    {"delete", RAWKEY_DEL, LS, 0, 0, "\x7f"},
    {"pad digit", 0x3D, IEQUALIFIER_NUMERICPAD, 0, 0, "7"},
    {"pad operator", 0x5D, IEQUALIFIER_NUMERICPAD, 0, 0, "*"},
    {"capslock letter", 0x20, CAPS, 0, 0, "A"},
    {"capslock with shift", 0x20, CAPS | LS, 0, 0, "A"},
    {"capslock leaves digits", 0x01, CAPS, 0, 0, "1"},
    {"capslock leaves symbols", 0x29, CAPS, 0, 0, ";"},
    {"ctrl a", 0x20, CTRL, 0, 0, "\x01"},
    {"ctrl z", 0x31, CTRL, 0, 0, "\x1a"},
    {"ctrl with shift", 0x20, CTRL | LS, 0, 0, "\x01"},
    {"ctrl bracket", 0x1A, CTRL, 0, 0, "\x1b"},
    {"ctrl digit unchanged", 0x01, CTRL, 0, 0, "1"},
    {"ctrl wins over alt", 0x21, CTRL | LALT, 0, 0, "\x13"},
    {"alt s", 0x21, LALT, 0, 0, "\xdf"},
    {"alt a", 0x20, RALT, 0, 0, "\xe5"},
    {"alt shift a", 0x20, LALT | LS, 0, 0, "\xc5"},
    {"alt o", 0x18, LALT, 0, 0, "\xf8"},
    {"alt capslock o", 0x18, LALT | CAPS, 0, 0, "\xd8"},
    {"alt capslock sharp s stays", 0x21, LALT | CAPS, 0, 0, "\xdf"},
    {"alt x times", 0x32, LALT, 0, 0, "\xd7"},
    {"alt capslock x is no letter", 0x32, LALT | CAPS, 0, 0, "\xd7"},
    {"alt shift x divide", 0x32, LALT | LS, 0, 0, "\xf7"},
    {"alt digit", 0x01, LALT, 0, 0, "\xb9"},
    {"alt space", RAWKEY_SPACE, LALT, 0, 0, "\xa0"},
    {"alt without alt character", 0x10, LALT, 0, 0, "q"},
    {"alt shift without alt shift character", 0x21, LALT | LS, 0, 0, "S"},
    {"dead key itself", 0x23, LALT, 0, 0, ""},
    {"dead key with shift", 0x27, LALT | LS, 0, 0, ""},
    {"acute e", 0x12, 0, 0x23, LALT, "\xe9"},
    {"acute shifted E", 0x12, LS, 0x23, LALT, "\xc9"},
    {"acute with capslock", 0x12, CAPS, 0x23, LALT, "\xc9"},
    {"grave a", 0x20, 0, 0x24, LALT, "\xe0"},
    {"circumflex o", 0x18, 0, 0x25, RALT, "\xf4"},
    {"tilde n", 0x36, 0, 0x26, LALT, "\xf1"},
    {"diaeresis u", 0x16, 0, 0x27, LALT, "\xfc"},
    {"diaeresis y", 0x15, 0, 0x27, LALT, "\xff"},
    {"dead then space gives the accent", RAWKEY_SPACE, 0, 0x23, LALT, "\xb4"},
    {"dead then a key it does not combine with", 0x32, 0, 0x23, LALT, "x"},
    {"dead then digit", 0x01, 0, 0x27, LALT, "1"},
    {"previous f without alt is not dead", 0x12, 0, 0x23, 0, "e"},
    {"previous ctrl alt f is not dead", 0x12, 0, 0x23, LALT | CTRL, "e"},
    {"dead then alt key gives the alt character", 0x20, LALT, 0x23, LALT, "\xe5"},
    {"dead then ctrl key", 0x20, CTRL, 0x23, LALT, "\x01"},
    {"cursor up", RAWKEY_CRSRUP, 0, 0, 0, "\x9b" "A"},
    {"cursor left", RAWKEY_CRSRLEFT, 0, 0, 0, "\x9b" "D"},
    {"shift cursor right", RAWKEY_CRSRRIGHT, LS, 0, 0, "\x9b @"},
    {"f1", RAWKEY_F1, 0, 0, 0, "\x9b" "0~"},
    {"shift f10", 0x59, LS, 0, 0, "\x9b" "19~"},
    {"help", RAWKEY_HELP, 0, 0, 0, "\x9b?~"},
    {"page up", RAWKEY_PAGEUP, 0, 0, 0, "\x9b" "41~"},
    {"home", RAWKEY_HOME, 0, 0, 0, "\x9b" "44~"},
    {"shift key", RAWKEY_LSHIFT, LS, 0, 0, ""},
    {"right amiga key", RAWKEY_RAMIGA, RCMD, 0, 0, ""},
    {"control key", RAWKEY_CONTROL, CTRL, 0, 0, ""},
    {"release", 0x20 | IECODE_UP_PREFIX, 0, 0, 0, ""},
    {"release of a dead-combining key", 0x12 | IECODE_UP_PREFIX, 0, 0x23, LALT, ""},
    {"unused position", 0x30, 0, 0, 0, ""},
    {"code beyond the keyboard", 0x1FF, 0, 0, 0, ""},
    {"right amiga letter still maps", 0x32, RCMD, 0, 0, "x"},
};

TEST(MapRawKey, GivesTheUsLayerWithItsQualifiersAndDeadKeys)
{
    // The check doesn't stop the loop, so one run reports all wrong rows, each by its description.
    for (const KeyCase &c : kKeyCases)
        EXPECT_EQ(Map(c.code, c.qual, c.prevCode, c.prevQual), std::string(c.expected)) << c.what;
}

TEST(MapRawKey, ReportsABufferTooSmallAndLeavesIt)
{
    // Cursor up needs two bytes and F1 three, so lengths 1 and 2 are each one short. F1 then fits
    // in exactly 3, which shows that no room for a terminating NUL is asked for.
    EXPECT_EQ(Map(RAWKEY_CRSRUP, 0, 0, 0, 1), "<too small>");
    EXPECT_EQ(Map(RAWKEY_F1, 0, 0, 0, 2), "<too small>");
    EXPECT_EQ(Map(RAWKEY_F1, 0, 0, 0, 3), "\x9b" "0~");
    EXPECT_EQ(Map(0x20, 0, 0, 0, 0), "<too small>");

    InputEvent ev{};
    ev.ie_Class = IECLASS_RAWKEY;
    ev.ie_Code = RAWKEY_CRSRUP;
    char buf[2] = {'x', 'y'};
    // Called directly because Map keeps its buffer to itself. Both bytes must survive: writing the
    // 0x9B that would still fit and then failing would leave half a sequence with the caller.
    EXPECT_EQ(MapRawKey(&ev, buf, 1, nullptr), -1);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(buf[1], 'y');
}

TEST(MapRawKey, WithoutPreviousKeysOrForOtherClasses)
{
    InputEvent ev{};
    ev.ie_Class = IECLASS_RAWKEY;
    ev.ie_Code = 0x12;  // no previous presses known: all four bytes 0
    char buf[4];
    // Stops the test on failure, since buf has no initial contents and buf[0] is only meaningful
    // once a byte was written.
    ASSERT_EQ(MapRawKey(&ev, buf, 4, nullptr), 1);
    EXPECT_EQ(buf[0], 'e');

    ev.ie_Class = IECLASS_RAWMOUSE;
    ev.ie_Code = IECODE_LBUTTON;
    // The position shares its storage with the previous-key bytes, so 0x23 here looks like a
    // dead-key code to code that doesn't check the class first.
    ev.ie_X = 0x23;  // whatever the position holds is no dead-key data here
    EXPECT_EQ(MapRawKey(&ev, buf, 4, nullptr), 0);
    // A null event counts as one without characters and gives 0, not the -1 that stands for a
    // short buffer.
    EXPECT_EQ(MapRawKey(nullptr, buf, 4, nullptr), 0);
}

// The round trip compares characters, not key codes, so it holds for whichever of several possible
// keys MapANSI picks.
TEST(MapANSI, FindsKeysForAllOfLatin1AndTheyMapBack)
{
    // Every printing Latin-1 character and the controls the field cares about.
    std::string all = "\b\t\r\x1b\x7f";
    for (int c = 0x20; c < 0x7F; ++c)
        all += static_cast<char>(c);
    // The counter has to be an int: an unsigned char would wrap from 0xFF to 0 and never reach the
    // limit 0x100.
    for (int c = 0xA0; c < 0x100; ++c)
        all += static_cast<char>(c);
    // Unsigned, so that the failure messages print 0xE9 as 233 even where plain char is signed.
    for (unsigned char ch : all) {
        char in = static_cast<char>(ch);
        UBYTE pairs[4];
        // The size is given in bytes, but the result counts code and qualifier pairs. Four bytes
        // therefore hold two pairs, enough for a dead key and the key it combines with.
        LONG n = MapANSI(&in, 1, reinterpret_cast<STRPTR>(pairs), sizeof(pairs), nullptr);
        ASSERT_GE(n, 1) << "no key for " << int(ch);
        ASSERT_LE(n, 2);
        // With two pairs the first is the dead key, so it goes in as the previous press and the
        // second as the current one. For 0xE9 the pairs {0x23, LALT, 0x12, 0} become Map(0x12, 0,
        // 0x23, LALT).
        std::string got = n == 1 ? Map(pairs[0], pairs[1]) : Map(pairs[2], pairs[3], pairs[0], pairs[1]);
        EXPECT_EQ(got, std::string(1, in)) << "character " << int(ch);
    }
}

TEST(MapANSI, PrefersPlainMainKeysAndReportsFailures)
{
    // The pairs are listed flat in typing order. "a\xfc" takes three: the a, then the dead key
    // 0x27 with LALT, then 0x16 for the u.
    struct {
        const char *text;
        std::vector<UBYTE> pairs;
    } cases[] = {
        {"a", {0x20, 0}},
        {"A", {0x20, LS}},
        {"1", {0x01, 0}},  // the digit row, not the pad
        {"(", {0x09, LS}},
        {"\r", {RAWKEY_RETURN, 0}},
        {"\xe9", {0x23, LALT, 0x12, 0}},
        {"\xdf", {0x21, LALT}},
        {"\x01", {0x20, CTRL}},
        {"a\xfc", {0x20, 0, 0x27, LALT, 0x16, 0}},
    };
    for (const auto &c : cases) {
        UBYTE out[16];
        LONG n = MapANSI(c.text, static_cast<LONG>(strlen(c.text)), reinterpret_cast<STRPTR>(out), sizeof(out), nullptr);
        // Has to stop the test on a mismatch: with a result of -1 the range built below would end
        // before it starts.
        ASSERT_EQ(n * 2, static_cast<LONG>(c.pairs.size())) << c.text;
        EXPECT_EQ(std::vector<UBYTE>(out, out + 2 * n), c.pairs) << c.text;
    }

    UBYTE out[4];
    // One character without a key makes the whole call give 0, although the a before it has one.
    // So 0 means that the text can't be typed and -1 that the buffer is too short.
    EXPECT_EQ(MapANSI("a\x85" "b", 3, reinterpret_cast<STRPTR>(out), sizeof(out), nullptr), 0) << "C1 control";
    EXPECT_EQ(MapANSI("\x9b", 1, reinterpret_cast<STRPTR>(out), sizeof(out), nullptr), 0) << "CSI alone";
    EXPECT_EQ(MapANSI("ab\xe9", 3, reinterpret_cast<STRPTR>(out), sizeof(out), nullptr), -1) << "4 pairs, room for 2";
}

struct MuiKeyCase {
    UWORD code, qual;
    LONG muikey;
};

TEST(MuiKeys, TableOfRawKeysAndQualifiers)
{
    // Qualifiers have to match as a set: Shift or Control alone changes a cursor key's meaning,
    // but both together give no key. Caps Lock, repeat and mouse buttons are left out of the
    // comparison. A release is recognised before the key is looked at, so even the letter 0x20,
    // which has no MUI key when pressed, gives MUIKEY_RELEASE with the up bit set.
    const MuiKeyCase cases[] = {
        {RAWKEY_CRSRUP, 0, MUIKEY_UP},
        {RAWKEY_CRSRDOWN, 0, MUIKEY_DOWN},
        {RAWKEY_CRSRLEFT, 0, MUIKEY_LEFT},
        {RAWKEY_CRSRRIGHT, 0, MUIKEY_RIGHT},
        {RAWKEY_CRSRUP, LS, MUIKEY_PAGEUP},
        {RAWKEY_CRSRDOWN, RS, MUIKEY_PAGEDOWN},
        {RAWKEY_CRSRUP, CTRL, MUIKEY_TOP},
        {RAWKEY_CRSRDOWN, CTRL, MUIKEY_BOTTOM},
        {RAWKEY_CRSRLEFT, LS, MUIKEY_WORDLEFT},
        {RAWKEY_CRSRRIGHT, LS, MUIKEY_WORDRIGHT},
        {RAWKEY_CRSRLEFT, CTRL, MUIKEY_LINESTART},
        {RAWKEY_CRSRRIGHT, CTRL, MUIKEY_LINEEND},
        {RAWKEY_PAGEUP, 0, MUIKEY_PAGEUP},
        {RAWKEY_END, 0, MUIKEY_BOTTOM},
        {RAWKEY_RETURN, 0, MUIKEY_PRESS},
        {RAWKEY_ENTER, IEQUALIFIER_NUMERICPAD, MUIKEY_PRESS},
        {RAWKEY_TAB, 0, MUIKEY_GADGET_NEXT},
        {RAWKEY_TAB, LS, MUIKEY_GADGET_PREV},
        {RAWKEY_ESC, 0, MUIKEY_GADGET_OFF},
        {RAWKEY_HELP, 0, MUIKEY_HELP},
        {RAWKEY_DEL, 0, MUIKEY_DELETE},
        {RAWKEY_DEL, LS, MUIKEY_DELETE},
        {RAWKEY_BACKSPACE, 0, MUIKEY_BACKSPACE},
        {RAWKEY_BACKSPACE, RS, MUIKEY_BACKSPACE},
        // Qualifiers that do not tell keys apart.
        {RAWKEY_CRSRUP, CAPS | IEQUALIFIER_REPEAT | IEQUALIFIER_LEFTBUTTON, MUIKEY_UP},
        // Releases of any key.
        {RAWKEY_CRSRUP | 0x80, 0, MUIKEY_RELEASE},
        {0x20 | IECODE_UP_PREFIX, LS, MUIKEY_RELEASE},
        // No MUI key.
        {0x20, 0, MUIKEY_NONE},
        {RAWKEY_CRSRUP, LALT, MUIKEY_NONE},
        {RAWKEY_CRSRLEFT, LS | CTRL, MUIKEY_NONE},
        {RAWKEY_RETURN, LS, MUIKEY_NONE},
        {0x32, RCMD, MUIKEY_NONE},  // Right-Amiga x: commodities, not the key table
        {0x33, RCMD, MUIKEY_NONE},
        {0x34, RCMD, MUIKEY_NONE},
        {0x31, RCMD | LS, MUIKEY_NONE},
        {RAWKEY_CRSRUP, RCMD, MUIKEY_NONE},
        {RAWKEY_LSHIFT, LS, MUIKEY_NONE},
        {0x100, 0, MUIKEY_NONE},
    };
    for (const MuiKeyCase &c : cases)
        EXPECT_EQ(MUI_RawKeyToMUIKey(c.code, c.qual), c.muikey)
            << "code 0x" << std::hex << c.code << " qual 0x" << c.qual;
}

// What the sink sees, mapped back through the keymap as a window would.
struct TypedText {
    std::string text;
    int events = 0;
};

// Runs once for each event that reaches the sink and relies on the previous presses the event
// itself carries, so a dead key works here without any state kept between calls.
void CollectTyping(InputEvent *ev, APTR data)
{
    auto *typed = static_cast<TypedText *>(data);
    ++typed->events;
    char buf[16];
    WORD n = MapRawKey(ev, buf, sizeof(buf), nullptr);
    // Releases, qualifier keys and dead keys give 0 and add nothing. A negative count must not get
    // through either, as the cast would turn it into a huge length.
    if (n > 0)
        typed->text.append(buf, static_cast<size_t>(n));
}

// The sink is shared by the whole program and holds the address of typed_, so it must be removed
// before the fixture is destroyed. Otherwise an event fed by a later test would write into a dead
// object.
class FeedTyping : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Forgets the presses of earlier tests. A dead key left over from one of them would
        // combine with the first letter typed here.
        InputFeedReset();
        CxSetInputSink(CollectTyping, &typed_);
    }
    void TearDown() override { CxSetInputSink(nullptr, nullptr); }
    TypedText typed_;
};

TEST_F(FeedTyping, Latin1TextComesBackThroughMapRawKey)
{
    const char *texts[] = {
        "Hello, World!",
        "na\xefve caf\xe9 \xfc" "ber Stra\xdf" "e",
        "\xc0 la cr\xe8me br\xfbl\xe9" "e, se\xf1or \xd8resund \xa9 \xbd \xbf?",
        "tabs\tand\rreturns \xb4\xa8~^`",
    };
    for (const char *text : texts) {
        // Assigns in place, so the address held by the sink stays valid. Only the collected text
        // is cleared; the feed isn't reset between the texts.
        typed_ = TypedText();
        // The result counts characters, not key presses: 0xE9 adds one although it takes a dead
        // key and an e.
        EXPECT_EQ(InputFeedType(text), static_cast<LONG>(strlen(text)));
        EXPECT_EQ(typed_.text, std::string(text));
    }
}

TEST_F(FeedTyping, StopsAtACharacterWithoutAKey)
{
    // Typing stops at 0x85 and doesn't skip it, so c and d never arrive. Unlike MapANSI, which
    // rejects such a text as a whole, the feed has by then delivered the a and b and reports 2.
    EXPECT_EQ(InputFeedType("ab\x85" "cd"), 2);
    EXPECT_EQ(typed_.text, "ab");
}

TEST_F(FeedTyping, QualifierKeysAndRepeatsAreNoPreviousPresses)
{
    // Alt+f, then Shift goes down and up, then e: still é (É with Shift).
    InputFeedKeyPress(0x23, LALT);
    // If this press were remembered as the previous one, it would push the dead key back a place
    // and the next key would give a plain E.
    InputFeedKeyPress(RAWKEY_LSHIFT, LS);
    InputFeedKeyPress(0x12, LS);
    EXPECT_EQ(typed_.text, "\xc9");

    // A repeat of the dead key is not a new press; the next key combines.
    typed_ = TypedText();
    InputFeedKeyPress(0x27, LALT);
    InputFeedKey(0x27, LALT | IEQUALIFIER_REPEAT);
    InputFeedKeyPress(0x16, 0);
    EXPECT_EQ(typed_.text, "\xfc");

    // After a plain key the dead key is two presses back and combines no more.
    typed_ = TypedText();
    InputFeedKeyPress(0x23, LALT);
    InputFeedKeyPress(0x20, 0);
    InputFeedKeyPress(0x12, 0);
    // The a takes the accent and becomes 0xE1. When e arrives the newest previous press is that a,
    // so e stays plain even though the dead key is still remembered behind it.
    EXPECT_EQ(typed_.text, "\xe1" "e");
}

// The two previous presses as the events carry them.
struct SeenPrev {
    // One entry for each event, in the order newest code, newest qualifier, older code, older
    // qualifier.
    std::vector<std::vector<UBYTE>> prev;
};

void CollectPrev(InputEvent *ev, APTR data)
{
    const UBYTE *d = InputEventDeadKeys(ev);
    // An event without previous-key data is stored as an empty entry. It then fails the comparison
    // with four bytes instead of being read through a null pointer or dropped from the count.
    static_cast<SeenPrev *>(data)->prev.push_back(d ? std::vector<UBYTE>(d, d + 4) : std::vector<UBYTE>());
}

TEST(InputFeed, KeyEventsCarryTheTwoPreviousPresses)
{
    InputFeedReset();
    SeenPrev seen;
    CxSetInputSink(CollectPrev, &seen);
    InputFeedKey(0x20, 0);
    InputFeedKey(0x20 | IECODE_UP_PREFIX, 0);
    InputFeedKey(0x23, LALT);
    InputFeedKey(0x12, LS);
    CxSetInputSink(nullptr, nullptr);
    // An event carries the presses before it, not its own, so the first has four zeros. The
    // release of 0x20 isn't recorded as a press: the third event still shows 0x20 once. By the
    // fourth, 0x23 is newest and 0x20 has moved to the second place.
    const std::vector<std::vector<UBYTE>> expected = {
        {0, 0, 0, 0},
        {0x20, 0, 0, 0},
        {0x20, 0, 0, 0},
        {0x23, LALT, 0x20, 0},
    };
    EXPECT_EQ(seen.prev, expected);
}

struct SeenEvent {
    std::vector<InputEvent> events;
};

void CollectEvents(InputEvent *ev, APTR data)
{
    // Stores a copy of the event, so the checks can run after the feed calls have returned.
    static_cast<SeenEvent *>(data)->events.push_back(*ev);
}

TEST(InputFeed, MouseEventsCarryPositionButtonsAndAMovingClock)
{
    InputFeedReset();
    SeenEvent seen;
    CxSetInputSink(CollectEvents, &seen);
    InputFeedButton(IECODE_LBUTTON, 10, 20, 0);
    InputFeedMove(15, 25, 0);
    InputFeedButton(IECODE_LBUTTON | IECODE_UP_PREFIX, 16, 26, 0);
    // A distance of 2 arrives as two separate wheel events, which is why five calls give six
    // events. They carry no position of their own and report the last one, 16, 26.
    InputFeedWheel(IECODE_WHEEL_DOWN, 2, 0);
    InputFeedKey(0x20, LS);
    CxSetInputSink(nullptr, nullptr);

    // The qualifier shows the state after the event: the press already includes its own button,
    // the move keeps it, and the release no longer has it.
    struct Expected {
        UBYTE cls;
        UWORD code, qual;
        WORD x, y;
    } expected[] = {
        {IECLASS_RAWMOUSE, IECODE_LBUTTON, IEQUALIFIER_LEFTBUTTON, 10, 20},
        {IECLASS_RAWMOUSE, IECODE_NOBUTTON, IEQUALIFIER_LEFTBUTTON, 15, 25},
        {IECLASS_RAWMOUSE, IECODE_LBUTTON | IECODE_UP_PREFIX, 0, 16, 26},
        {IECLASS_MOUSEWHEEL, IECODE_WHEEL_DOWN, 0, 16, 26},
        {IECLASS_MOUSEWHEEL, IECODE_WHEEL_DOWN, 0, 16, 26},
    };
    // Guards the fixed indexes used below, up to events[5].
    ASSERT_EQ(seen.events.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        const InputEvent &ev = seen.events[i];
        EXPECT_EQ(ev.ie_Class, expected[i].cls) << i;
        EXPECT_EQ(ev.ie_Code, expected[i].code) << i;
        EXPECT_EQ(ev.ie_Qualifier, expected[i].qual) << i;
        EXPECT_EQ(ev.ie_X, expected[i].x) << i;
        EXPECT_EQ(ev.ie_Y, expected[i].y) << i;
    }
    // The key event is checked apart from the loop because its position fields hold previous
    // presses, not a mouse position.
    EXPECT_EQ(seen.events[5].ie_Qualifier, LS);
    for (size_t i = 1; i < seen.events.size(); ++i) {
        const InputEvent &a = seen.events[i - 1], &b = seen.events[i];
        // Time must grow strictly, also between the two wheel events of a single call.
        // Microseconds count only within the same second, because they start again when the second
        // changes.
        EXPECT_TRUE(b.ie_Seconds > a.ie_Seconds || (b.ie_Seconds == a.ie_Seconds && b.ie_Micros > a.ie_Micros));
    }
    WORD x, y;
    InputFeedMousePosition(&x, &y);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 26);
    EXPECT_EQ(InputFeedButtonsHeld(), 0);
}

}  // namespace

namespace {

TEST(KeymapLibrary, OpensByNameWithItsMainInterface)
{
    // Installed twice on purpose: a repeated call must leave a library that still opens by name.
    KeymapLibraryInstall();
    KeymapLibraryInstall();
    Library *base = OpenLibrary(KEYMAPNAME, 0);
    ASSERT_NE(base, nullptr);
    auto *km = GetInterfaceAs<IKeymap>(base, "main", 1);
    ASSERT_NE(km, nullptr);
    InputEvent ev{};
    ev.ie_Class = IECLASS_RAWKEY;
    ev.ie_Code = 0x21;
    ev.ie_Qualifier = IEQUALIFIER_LALT;
    char buf[2];
    // The default keymap is passed explicitly here, while the MapANSI call below passes null as
    // its map. Both must find the same key for 0xDF.
    ASSERT_EQ(km->MapRawKey(km, &ev, buf, sizeof(buf), km->AskKeyMapDefault(km)), 1);
    EXPECT_EQ(static_cast<UBYTE>(buf[0]), 0xDF);
    // Reuses buf, whose two bytes hold exactly one pair. The result 1 counts that pair, and buf[0]
    // is then the key code 0x21, no longer the character.
    EXPECT_EQ(km->MapANSI(km, "\xdf", 1, buf, sizeof(buf), nullptr), 1);
    EXPECT_EQ(static_cast<UBYTE>(buf[0]), 0x21);
    // The interface goes back before its library is closed, as closing may remove the base it
    // belongs to.
    DropInterface(reinterpret_cast<Interface *>(km));
    CloseLibrary(base);
}

}  // namespace
