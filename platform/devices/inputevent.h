// Input events as the input stream carries them: keys with qualifiers, mouse
// buttons and moves, wheel events.
#pragma once

#include "exec/exec.h"

// Describes one input event and the numbers its fields hold. ie_Class says what happened and so
// how to read ie_Code and the ie_position union, while ie_Qualifier collects modifier keys and
// mouse buttons as bits ORed together. The input feed writes ie_X and ie_Y for mouse and wheel
// events, and the two previous key presses for raw keys.
struct InputEvent {
    InputEvent *ie_NextEvent;
    UBYTE ie_Class;
    UBYTE ie_SubClass;
    UWORD ie_Code;
    UWORD ie_Qualifier;
    // The members share storage, so setting ie_X on a key event would overwrite its dead key
    // history.
    union {
        struct {
            WORD ie_x;
            WORD ie_y;
        } ie_xy;
        APTR ie_addr;
        // The two previous key presses, for dead keys.
        struct {
            UBYTE ie_prev1DownCode;
            UBYTE ie_prev1DownQual;
            UBYTE ie_prev2DownCode;
            UBYTE ie_prev2DownQual;
        } ie_dead;
    } ie_position;
    ULONG ie_Seconds;
    ULONG ie_Micros;
};
#define ie_X ie_position.ie_xy.ie_x
#define ie_Y ie_position.ie_xy.ie_y
#define ie_EventAddress ie_position.ie_addr
#define ie_Prev1DownCode ie_position.ie_dead.ie_prev1DownCode
#define ie_Prev1DownQual ie_position.ie_dead.ie_prev1DownQual
#define ie_Prev2DownCode ie_position.ie_dead.ie_prev2DownCode
#define ie_Prev2DownQual ie_position.ie_dead.ie_prev2DownQual

enum : UBYTE {
    IECLASS_NULL = 0x00,
    IECLASS_RAWKEY = 0x01,
    IECLASS_RAWMOUSE = 0x02,
    IECLASS_EVENT = 0x03,
    IECLASS_POINTERPOS = 0x04,
    IECLASS_MOUSEWHEEL = 0x16,
};

enum : UWORD {
    // ORed onto the down code: space goes down as 0x40 and comes up as 0x40 | 0x80 = 0xC0.
    IECODE_UP_PREFIX = 0x80,  // key or button released
    IECODE_LBUTTON = 0x68,
    IECODE_RBUTTON = 0x69,
    IECODE_MBUTTON = 0x6A,
    // Has the 0x80 bit set too, so test for this value before reading that bit as a release.
    IECODE_NOBUTTON = 0xFF,
    // Wheel codes of IECLASS_MOUSEWHEEL (ie_Code), one step each.
    IECODE_WHEEL_UP = 0x7A,
    IECODE_WHEEL_DOWN = 0x7B,
    IECODE_WHEEL_LEFT = 0x7C,
    IECODE_WHEEL_RIGHT = 0x7D,
};

enum : UWORD {
    IEQUALIFIER_LSHIFT = 0x0001,
    IEQUALIFIER_RSHIFT = 0x0002,
    IEQUALIFIER_CAPSLOCK = 0x0004,
    IEQUALIFIER_CONTROL = 0x0008,
    IEQUALIFIER_LALT = 0x0010,
    IEQUALIFIER_RALT = 0x0020,
    IEQUALIFIER_LCOMMAND = 0x0040,
    IEQUALIFIER_RCOMMAND = 0x0080,
    IEQUALIFIER_NUMERICPAD = 0x0100,
    IEQUALIFIER_REPEAT = 0x0200,
    IEQUALIFIER_MIDBUTTON = 0x1000,
    IEQUALIFIER_RBUTTON = 0x2000,
    IEQUALIFIER_LEFTBUTTON = 0x4000,
    IEQUALIFIER_RELATIVEMOUSE = 0x8000,
};

// Raw key codes of the keyboard positions the components name.
enum : UWORD {
    RAWKEY_SPACE = 0x40,
    RAWKEY_BACKSPACE = 0x41,
    RAWKEY_TAB = 0x42,
    RAWKEY_ENTER = 0x43,   // numeric pad
    RAWKEY_RETURN = 0x44,
    RAWKEY_ESC = 0x45,
    RAWKEY_DEL = 0x46,
    RAWKEY_PAGEUP = 0x48,
    RAWKEY_PAGEDOWN = 0x49,
    RAWKEY_CRSRUP = 0x4C,
    RAWKEY_CRSRDOWN = 0x4D,
    RAWKEY_CRSRRIGHT = 0x4E,
    RAWKEY_CRSRLEFT = 0x4F,
    RAWKEY_F1 = 0x50,
    RAWKEY_HELP = 0x5F,
    // Codes 0x60 to 0x67 follow the order of the low qualifier bits: 1 << (code - 0x60) gives 0x08
    // for control (0x63). IsQualifierKey needs the eight to stay together.
    RAWKEY_LSHIFT = 0x60,
    RAWKEY_RSHIFT = 0x61,
    RAWKEY_CAPSLOCK = 0x62,
    RAWKEY_CONTROL = 0x63,
    RAWKEY_LALT = 0x64,
    RAWKEY_RALT = 0x65,
    RAWKEY_LAMIGA = 0x66,
    RAWKEY_RAMIGA = 0x67,
    RAWKEY_HOME = 0x70,
    RAWKEY_END = 0x71,
};
