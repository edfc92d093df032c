// The US keymap: one table of the printing keys with their four layers, the
// CSI keys, and the dead keys of the Alt layer with what they combine to.
#include "keymap/keymap.h"

#include "exec/exec.h"
#include "locale/locale.h"

#include <array>
#include <cstring>

// Translates raw key presses into characters or CSI sequences, and characters back into the key
// presses that type them. MapKey holds the forward rules, working from constant tables; MapRawKey
// wraps it with event and buffer checks. ReverseTable runs MapKey over the printing keys once and
// keeps the preferred stroke for each character, so MapANSI follows the same rules without a
// second table to maintain. The keymap argument of the public calls is ignored.
// KeymapLibraryInstall registers the same functions as a library through the interface table at
// the end.
struct KeyMap {
    UBYTE kind;
};

namespace {

constexpr UBYTE CSI = 0x9B;
constexpr UWORD kShift = IEQUALIFIER_LSHIFT | IEQUALIFIER_RSHIFT;
constexpr UWORD kAlt = IEQUALIFIER_LALT | IEQUALIFIER_RALT;

// Only the address matters, as the handle AskKeyMapDefault returns; the mapping code does not read
// its contents.
const KeyMap kUsKeyMap = {0};

// A printing key: its character plain, shifted, with Alt and with Alt+Shift
// (0 there: the key has no Alt character and gives the one without Alt).
struct PrintingKey {
    UBYTE code;
    UBYTE plain, shifted, alt, altShifted;
    // Marks numeric pad keys. MapKey ignores it; ReverseTable uses it to prefer the main keyboard,
    // so '1' maps back to code 0x01 and not 0x1D.
    bool pad;
};

// Codes must stay below 128 because they index KeyTable directly. The order of rows does not
// matter, but of two rows with one code the later would win.
constexpr PrintingKey kPrintingKeys[] = {
    {0x00, '`', '~', 0, 0, false},
    {0x01, '1', '!', 0xB9, 0xA1, false},
    {0x02, '2', '@', 0xB2, 0xBD, false},
    {0x03, '3', '#', 0xB3, 0xBE, false},
    {0x04, '4', '$', 0xA2, 0xBC, false},
    {0x05, '5', '%', 0xA3, 0xA4, false},
    {0x06, '6', '^', 0xA5, 0xA6, false},
    {0x07, '7', '&', 0xA7, 0xB6, false},
    {0x08, '8', '*', 0xB7, 0xB0, false},
    {0x09, '9', '(', 0xAB, 0xAA, false},
    {0x0A, '0', ')', 0xBB, 0xBA, false},
    {0x0B, '-', '_', 0xAD, 0xAF, false},
    {0x0C, '=', '+', 0xB1, 0xAC, false},
    {0x0D, '\\', '|', 0xB8, 0, false},
    {0x0F, '0', '0', 0, 0, true},
    {0x10, 'q', 'Q', 0, 0, false},
    {0x11, 'w', 'W', 0, 0, false},
    {0x12, 'e', 'E', 0xE6, 0xC6, false},
    {0x13, 'r', 'R', 0xAE, 0, false},
    {0x14, 't', 'T', 0xFE, 0xDE, false},
    {0x15, 'y', 'Y', 0, 0, false},
    {0x16, 'u', 'U', 0, 0, false},
    {0x17, 'i', 'I', 0, 0, false},
    {0x18, 'o', 'O', 0xF8, 0xD8, false},
    {0x19, 'p', 'P', 0, 0, false},
    {0x1A, '[', '{', 0, 0, false},
    {0x1B, ']', '}', 0, 0, false},
    {0x1D, '1', '1', 0, 0, true},
    {0x1E, '2', '2', 0, 0, true},
    {0x1F, '3', '3', 0, 0, true},
    {0x20, 'a', 'A', 0xE5, 0xC5, false},
    {0x21, 's', 'S', 0xDF, 0, false},
    {0x22, 'd', 'D', 0xF0, 0xD0, false},
    {0x23, 'f', 'F', 0, 0, false},  // dead with Alt: acute
    {0x24, 'g', 'G', 0, 0, false},  // grave
    {0x25, 'h', 'H', 0, 0, false},  // circumflex
    {0x26, 'j', 'J', 0, 0, false},  // tilde
    {0x27, 'k', 'K', 0, 0, false},  // diaeresis
    {0x28, 'l', 'L', 0, 0, false},
    {0x29, ';', ':', 0, 0, false},
    {0x2A, '\'', '"', 0, 0, false},
    {0x2D, '4', '4', 0, 0, true},
    {0x2E, '5', '5', 0, 0, true},
    {0x2F, '6', '6', 0, 0, true},
    {0x31, 'z', 'Z', 0, 0, false},
    {0x32, 'x', 'X', 0xD7, 0xF7, false},
    {0x33, 'c', 'C', 0xE7, 0xC7, false},
    {0x34, 'v', 'V', 0xA9, 0, false},
    {0x35, 'b', 'B', 0, 0, false},
    {0x36, 'n', 'N', 0, 0, false},
    {0x37, 'm', 'M', 0xB5, 0, false},
    {0x38, ',', '<', 0, 0, false},
    {0x39, '.', '>', 0, 0, false},
    {0x3A, '/', '?', 0xBF, 0, false},
    {0x3C, '.', '.', 0, 0, true},
    {0x3D, '7', '7', 0, 0, true},
    {0x3E, '8', '8', 0, 0, true},
    {0x3F, '9', '9', 0, 0, true},
    {0x40, ' ', ' ', 0xA0, 0xA0, false},
    {0x41, 8, 8, 0, 0, false},
    {0x42, 9, 9, 0, 0, false},  // Shift+Tab is a CSI key
    {0x43, 13, 13, 0, 0, true},
    {0x44, 13, 13, 0, 0, false},
    {0x45, 27, 27, 0, 0, false},
    {0x46, 127, 127, 0, 0, false},
    {0x4A, '-', '-', 0, 0, true},
    {0x5A, '(', '(', 0, 0, true},
    {0x5B, ')', ')', 0, 0, true},
    {0x5C, '/', '/', 0, 0, true},
    {0x5D, '*', '*', 0, 0, true},
    {0x5E, '+', '+', 0, 0, true},
};

// Keys that give a CSI sequence: the text after the CSI, plain and shifted.
struct CsiKey {
    UBYTE code;
    // MapKey writes the CSI byte itself and then this text. The longest texts have three
    // characters, so a sequence takes at most 4 of the 8 output bytes.
    const char *plain;
    const char *shifted;
};

constexpr CsiKey kCsiKeys[] = {
    {0x4C, "A", "T"},     {0x4D, "B", "S"},     {0x4E, "C", " @"},    {0x4F, "D", " A"},
    {0x50, "0~", "10~"},  {0x51, "1~", "11~"},  {0x52, "2~", "12~"},  {0x53, "3~", "13~"},
    {0x54, "4~", "14~"},  {0x55, "5~", "15~"},  {0x56, "6~", "16~"},  {0x57, "7~", "17~"},
    {0x58, "8~", "18~"},  {0x59, "9~", "19~"},  {0x4B, "20~", "30~"}, {0x6F, "21~", "31~"},
    {0x5F, "?~", "?~"},   {0x47, "40~", "50~"}, {0x48, "41~", "51~"}, {0x49, "42~", "52~"},
    {0x70, "44~", "54~"}, {0x71, "45~", "55~"},
};

// The dead keys (with Alt, without Control): which characters they combine
// with and into what; space gives the accent on its own.
struct DeadKey {
    UBYTE code;
    UBYTE alone;
    // Bases and results run in parallel and must have equal length: the character at one index
    // combines into the byte at the same index of the other. For code 0x23, 'e' is at index 1 and
    // gives 0xE9.
    const char *bases;
    const char *results;
};

constexpr DeadKey kDeadKeys[] = {
    {0x23, 0xB4, "aeiouyAEIOUY", "\xE1\xE9\xED\xF3\xFA\xFD\xC1\xC9\xCD\xD3\xDA\xDD"},
    {0x24, 0x60, "aeiouAEIOU", "\xE0\xE8\xEC\xF2\xF9\xC0\xC8\xCC\xD2\xD9"},
    {0x25, 0x5E, "aeiouAEIOU", "\xE2\xEA\xEE\xF4\xFB\xC2\xCA\xCE\xD4\xDB"},
    {0x26, 0x7E, "anoANO", "\xE3\xF1\xF5\xC3\xD1\xD5"},
    {0x27, 0xA8, "aeiouyAEIOU", "\xE4\xEB\xEF\xF6\xFC\xFF\xC4\xCB\xCF\xD6\xDC"},
};

using KeyTable = std::array<const PrintingKey *, 128>;

const KeyTable &PrintingTable()
{
    // Built on first use and then shared. Entries point into kPrintingKeys, and a null entry means
    // the code has no printing key.
    static const KeyTable table = [] {
        KeyTable t{};
        for (const PrintingKey &k : kPrintingKeys)
            t[k.code] = &k;
        return t;
    }();
    return table;
}

const CsiKey *FindCsiKey(UWORD code)
{
    for (const CsiKey &k : kCsiKeys)
        if (k.code == code)
            return &k;
    return nullptr;
}

const DeadKey *DeadKeyOf(UBYTE code, UWORD qualifier)
{
    // Control cancels the dead key just as it cancels the Alt layer in MapKey, so the two tests
    // must stay in step.
    if (!(qualifier & kAlt) || (qualifier & IEQUALIFIER_CONTROL))
        return nullptr;
    for (const DeadKey &d : kDeadKeys)
        if (d.code == code)
            return &d;
    return nullptr;
}

UBYTE Combine(const DeadKey &dead, UBYTE c)
{
    if (c == ' ')
        return dead.alone;
    // strchr would match the terminator for a zero byte, so zero skips the search. A character the
    // accent does not combine with is returned unchanged, and the accent is lost: acute then 'x'
    // gives 'x'.
    const char *hit = c ? strchr(dead.bases, static_cast<char>(c)) : nullptr;
    return hit ? static_cast<UBYTE>(dead.results[hit - dead.bases]) : c;
}

// The characters of one key press; prev1 the code and qualifier of the
// press before it (or none). Returns how many were written to out (at most 8).
int MapKey(UWORD code, UWORD qualifier, const UBYTE *prev, UBYTE out[8])
{
    // Key releases type nothing, and the upper bound protects the 128-entry table indexed below.
    if (code & IECODE_UP_PREFIX || code >= 0x80)
        return 0;
    const bool shift = qualifier & kShift;
    // CSI keys are settled before the printing keys and look only at Shift. Code 0x50 with Shift
    // gives CSI followed by "10~", 4 bytes.
    if (const CsiKey *csi = FindCsiKey(code)) {
        const char *tail = shift ? csi->shifted : csi->plain;
        out[0] = CSI;
        size_t n = strlen(tail);
        memcpy(out + 1, tail, n);
        return static_cast<int>(n + 1);
    }
    // This has to precede the table lookup, whose Tab row gives a plain 9 in both shift states.
    if (code == RAWKEY_TAB && shift) {
        out[0] = CSI;
        out[1] = 'Z';
        return 2;
    }
    const PrintingKey *key = PrintingTable()[code];
    if (!key)
        return 0;
    // A dead key types nothing by itself. Its effect comes with the next press, when the caller
    // passes it in as prev.
    if (DeadKeyOf(static_cast<UBYTE>(code), qualifier))
        return 0;

    const bool control = qualifier & IEQUALIFIER_CONTROL;
    const bool alt = (qualifier & kAlt) && !control;
    UBYTE c = shift ? key->shifted : key->plain;
    // A key without an Alt character (in that shift state) types as without Alt.
    if (alt) {
        // Example: code 0x13 gives 0xAE with Alt, but its Alt+Shift entry is 0, so that press
        // types 'R'.
        UBYTE a = shift ? key->altShifted : key->alt;
        if (a)
            c = a;
    }
    // Keeps the low five bits, so 'c' (0x63) and 'C' (0x43) both become 3. Characters below 0x40,
    // such as digits, are unaffected by Control.
    if (control && c >= 0x40 && c <= 0x7E)
        c &= 0x1F;
    // Shift has already been applied, so a capital base finds its capital accented form. Alt and
    // Control presses do not combine.
    if (!alt && !control && prev) {
        if (const DeadKey *dead = DeadKeyOf(prev[0], prev[1]))
            c = Combine(*dead, c);
    }
    // Caps Lock comes after combining so that the finished character is raised, not just its base.
    // Shift takes precedence, and a lower-case character without a capital stays as it is.
    if ((qualifier & IEQUALIFIER_CAPSLOCK) && !shift && IsLower(c) && ToUpper(c) != c)
        c = static_cast<UBYTE>(ToUpper(c));
    out[0] = c;
    return 1;
}

struct KeyStroke {
    UBYTE dead;  // 0: none, else the dead key's code (pressed with Alt)
    UBYTE code;
    UBYTE qualifier;
    // A separate flag is needed because code 0 with qualifier 0 is a real stroke, the '`' key.
    bool found;
};

// The first key press that types each character: plain keys before shifted,
// Alt and Control ones, the main keyboard before the numeric pad, and dead
// key sequences last.
const std::array<KeyStroke, 256> &ReverseTable()
{
    static const std::array<KeyStroke, 256> table = [] {
        std::array<KeyStroke, 256> t{};
        // The order is the preference, since the first stroke found for a character is kept.
        // Character 8 therefore maps to key 0x41 unmodified and not to Control+H.
        constexpr UBYTE quals[] = {0,
                                   IEQUALIFIER_LSHIFT,
                                   IEQUALIFIER_LALT,
                                   IEQUALIFIER_LALT | IEQUALIFIER_LSHIFT,
                                   IEQUALIFIER_CONTROL,
                                   IEQUALIFIER_CONTROL | IEQUALIFIER_LSHIFT};
        UBYTE out[8];
        // The main keyboard goes through all its qualifiers before the pad is tried, so '*'
        // becomes Shift with code 0x08 instead of pad key 0x5D.
        for (bool pad : {false, true})
            for (UBYTE q : quals)
                for (UWORD code = 0; code < 0x80; ++code) {
                    const PrintingKey *key = PrintingTable()[code];
                    if (!key || key->pad != pad)
                        continue;
                    // Requiring exactly one byte leaves out dead keys, which return 0, and
                    // Shift+Tab, which returns 2.
                    if (MapKey(code, q, nullptr, out) == 1 && !t[out[0]].found)
                        t[out[0]] = {0, static_cast<UBYTE>(code), q, true};
                }
        // Runs last so that it fills only characters no single press types: 0xE9 becomes dead key
        // 0x23 followed by code 0x12, while '^' keeps its Shift+6 stroke.
        for (const DeadKey &d : kDeadKeys)
            for (UBYTE q : {UBYTE(0), UBYTE(IEQUALIFIER_LSHIFT)})
                for (UWORD code = 0; code < 0x80; ++code) {
                    const UBYTE prev[4] = {d.code, IEQUALIFIER_LALT, 0, 0};
                    if (MapKey(code, q, prev, out) == 1 && !t[out[0]].found)
                        t[out[0]] = {d.code, static_cast<UBYTE>(code), q, true};
                }
        return t;
    }();
    return table;
}

}  // namespace

WORD MapRawKey(const InputEvent *event, STRPTR buffer, WORD length, const KeyMap *)
{
    if (!event || event->ie_Class != IECLASS_RAWKEY)
        return 0;
    UBYTE out[8];
    int n = MapKey(event->ie_Code, event->ie_Qualifier, InputEventDeadKeys(event), out);
    if (n == 0)
        return 0;
    // -1 means the key types something that does not fit, and nothing is written; 0 means it types
    // nothing. The bytes copied below get no terminator.
    if (!buffer || n > length)
        return -1;
    memcpy(buffer, out, static_cast<size_t>(n));
    return static_cast<WORD>(n);
}

KeyMap *AskKeyMapDefault()
{
    // The cast only fits the return type: the object is const, so callers must not write through
    // the pointer.
    return const_cast<KeyMap *>(&kUsKeyMap);
}

LONG MapANSI(CONST_STRPTR string, LONG count, STRPTR buffer, LONG length, const KeyMap *)
{
    if (!string || count < 0)
        return 0;
    const auto &table = ReverseTable();
    LONG pairs = 0;
    for (LONG i = 0; i < count; ++i) {
        const KeyStroke &k = table[static_cast<unsigned char>(string[i])];
        // One character that cannot be typed rejects the whole string before the buffer is
        // touched.
        if (!k.found)
            return 0;
        pairs += k.dead ? 2 : 1;
    }
    // The length is in bytes but the result counts code and qualifier pairs. 'a' followed by 0xE9
    // needs 1 + 2 = 3 pairs, so 6 bytes.
    if (!buffer || pairs * 2 > length)
        return -1;
    UBYTE *out = reinterpret_cast<UBYTE *>(buffer);
    for (LONG i = 0; i < count; ++i) {
        const KeyStroke &k = table[static_cast<unsigned char>(string[i])];
        // The dead key's pair goes first with Left Alt, the form DeadKeyOf recognises in a
        // previous press.
        if (k.dead) {
            *out++ = k.dead;
            *out++ = IEQUALIFIER_LALT;
        }
        *out++ = k.code;
        *out++ = k.qualifier;
    }
    return pairs;
}

namespace {

// The Lib functions adapt the plain calls to the interface's signature, which passes the interface
// pointer first; they do not use it.
WORD LibMapRawKey(IKeymap *, const InputEvent *event, STRPTR buffer, WORD length, const KeyMap *keymap)
{
    return MapRawKey(event, buffer, length, keymap);
}
KeyMap *LibAskKeyMapDefault(IKeymap *) { return AskKeyMapDefault(); }
LONG LibMapANSI(IKeymap *, CONST_STRPTR string, LONG count, STRPTR buffer, LONG length, const KeyMap *keymap)
{
    return MapANSI(string, count, buffer, length, keymap);
}

// Initialised by position, so the functions must stay in the order in which IKeymap declares its
// members.
constexpr IKeymap kKeymapInterface = {
    {}, nullptr, nullptr, nullptr, nullptr, LibMapRawKey, LibAskKeyMapDefault, LibMapANSI,
};

constexpr Resident kKeymapResident = {
    RTC_MATCHWORD, KEYMAPNAME, 50, RTF_SHARED_BASE, sizeof(Library), "main",
    &kKeymapInterface, sizeof(kKeymapInterface), nullptr, nullptr, nullptr,
};

}  // namespace

void KeymapLibraryInstall()
{
    // The resident and the interface it points to have static storage, so their addresses stay
    // valid after this call.
    AddResidentLibrary(&kKeymapResident);
}
