// The input feed keeps what the input device would: the two previous key
// presses, the buttons held, the mouse position and a clock that only moves
// when events are fed, so runs are repeatable.
#include "devices/inputfeed.h"

#include "commodities/commodities.h"
#include "keymap/keymap.h"

#include <cstring>

namespace {

// Turns calls for keys, buttons, moves and wheel steps into stamped InputEvents and passes each to
// CxFeedInputEvent. One FeedState, reached through State(), carries what later events depend on,
// so the order of calls matters: a button held by one call shows in the qualifier of the next.
// Nothing here locks that state, so callers on several threads must serialise their calls.
// InputFeedReset gives a known start.
constexpr ULONG kEventStepMicros = 10000;

struct FeedState {
    // Two code and qualifier pairs: [0] and [1] are the latest key press, [2] and [3] the one
    // before it.
    UBYTE prev[4] = {0, 0, 0, 0};
    UWORD buttons = 0;
    WORD x = 0, y = 0;
    ULONG seconds = 0, micros = 0;
};

FeedState &State()
{
    static FeedState state;
    return state;
}

void Tick(ULONG micros)
{
    FeedState &s = State();
    // Carries whole seconds over: 995000 + 10000 = 1005000 becomes one more second and 5000
    // micros, so micros stays below 1000000.
    ULONG total = s.micros + micros;
    s.seconds += total / 1000000;
    s.micros = total % 1000000;
}

InputEvent NewEvent(UBYTE cls, UWORD code, UWORD qualifier)
{
    // The clock moves before the stamp is taken, so the first event after a reset carries 10000
    // micros, not 0.
    Tick(kEventStepMicros);
    InputEvent ev;
    memset(&ev, 0, sizeof(ev));
    ev.ie_Class = cls;
    ev.ie_Code = code;
    ev.ie_Qualifier = qualifier;
    ev.ie_Seconds = State().seconds;
    ev.ie_Micros = State().micros;
    return ev;
}

bool IsQualifierKey(UWORD code)
{
    return code >= RAWKEY_LSHIFT && code <= RAWKEY_RAMIGA;
}

UWORD ButtonBit(UWORD code)
{
    // Drops the release bit so that press and release find the same button: 0xE8 and 0x68 both
    // give IEQUALIFIER_LEFTBUTTON. Other codes give 0, which leaves the held buttons unchanged.
    switch (code & ~IECODE_UP_PREFIX) {
    case IECODE_LBUTTON: return IEQUALIFIER_LEFTBUTTON;
    case IECODE_RBUTTON: return IEQUALIFIER_RBUTTON;
    case IECODE_MBUTTON: return IEQUALIFIER_MIDBUTTON;
    default: return 0;
    }
}

}  // namespace

void InputFeedReset()
{
    State() = FeedState();
}

bool InputFeedKey(UWORD code, UWORD qualifier)
{
    FeedState &s = State();
    InputEvent ev = NewEvent(IECLASS_RAWKEY, code, qualifier | s.buttons);
    // Copied before the history moves on, so an event reports the presses before it and not
    // itself.
    ev.ie_Prev1DownCode = s.prev[0];
    ev.ie_Prev1DownQual = s.prev[1];
    ev.ie_Prev2DownCode = s.prev[2];
    ev.ie_Prev2DownQual = s.prev[3];
    // A dead key must still be the previous press when shift goes down for the next letter, so
    // releases, qualifier keys and repeats stay out of the history.
    if (!(code & IECODE_UP_PREFIX) && !IsQualifierKey(code) && !(qualifier & IEQUALIFIER_REPEAT)) {
        s.prev[2] = s.prev[0];
        s.prev[3] = s.prev[1];
        s.prev[0] = static_cast<UBYTE>(code);
        s.prev[1] = static_cast<UBYTE>(qualifier);
    }
    return CxFeedInputEvent(&ev);
}

bool InputFeedKeyPress(UWORD code, UWORD qualifier)
{
    bool down = InputFeedKey(code, qualifier);
    // Sent whatever became of the press; its own result is dropped and the caller gets that of the
    // press.
    InputFeedKey(static_cast<UWORD>(code | IECODE_UP_PREFIX), qualifier);
    return down;
}

LONG InputFeedTypeN(CONST_STRPTR text, LONG count)
{
    if (!text)
        return 0;
    LONG typed = 0;
    for (; typed < count; ++typed) {
        char pairs[4];
        LONG n = MapANSI(text + typed, 1, pairs, sizeof(pairs), nullptr);
        if (n <= 0)
            break;
        // Each pair is a key code and its qualifier, so a character that needs a dead key first
        // gives n = 2 and two full presses.
        for (LONG i = 0; i < n; ++i)
            InputFeedKeyPress(static_cast<UBYTE>(pairs[2 * i]), static_cast<UBYTE>(pairs[2 * i + 1]));
    }
    return typed;
}

LONG InputFeedType(CONST_STRPTR text)
{
    return text ? InputFeedTypeN(text, static_cast<LONG>(strlen(text))) : 0;
}

bool InputFeedButton(UWORD code, WORD x, WORD y, UWORD qualifier)
{
    FeedState &s = State();
    // Kept even if the network swallows the event, because wheel events and InputFeedMousePosition
    // read it later.
    s.x = x;
    s.y = y;
    const UWORD bit = ButtonBit(code);
    if (code & IECODE_UP_PREFIX)
        s.buttons &= static_cast<UWORD>(~bit);
    else
        s.buttons |= bit;
    // The qualifier of a button event already tells its new state, as the
    // input device reports it.
    InputEvent ev = NewEvent(IECLASS_RAWMOUSE, code, qualifier | s.buttons);
    ev.ie_X = x;
    ev.ie_Y = y;
    return CxFeedInputEvent(&ev);
}

bool InputFeedMove(WORD x, WORD y, UWORD qualifier)
{
    FeedState &s = State();
    s.x = x;
    s.y = y;
    InputEvent ev = NewEvent(IECLASS_RAWMOUSE, IECODE_NOBUTTON, qualifier | s.buttons);
    ev.ie_X = x;
    ev.ie_Y = y;
    return CxFeedInputEvent(&ev);
}

bool InputFeedWheel(UWORD code, LONG steps, UWORD qualifier)
{
    bool result = false;
    // With steps of 0 or less nothing is sent, the clock stands still and the result is false.
    for (LONG i = 0; i < steps; ++i) {
        InputEvent ev = NewEvent(IECLASS_MOUSEWHEEL, code, qualifier | State().buttons);
        ev.ie_X = State().x;
        ev.ie_Y = State().y;
        result = CxFeedInputEvent(&ev);
    }
    return result;
}

void InputFeedMousePosition(WORD *x, WORD *y)
{
    if (x)
        *x = State().x;
    if (y)
        *y = State().y;
}

UWORD InputFeedButtonsHeld()
{
    return State().buttons;
}

void InputFeedAdvanceTime(ULONG micros)
{
    Tick(micros);
}
