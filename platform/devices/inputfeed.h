// The input feed: builds input events as the input device would (previous
// key presses for dead keys, held mouse buttons, a steady clock, the mouse
// position) and sends each through the commodities network with
// CxFeedInputEvent. Every function returns what CxFeedInputEvent returned
// for its (last) event: whether it survived the network to the input sink.
#pragma once

#include "devices/inputevent.h"

// Forgets the previous key presses, the held buttons, the mouse position
// (back to 0,0) and the clock.
void InputFeedReset();

// A key going down (code without IECODE_UP_PREFIX) or up (with it). Key
// presses other than the qualifier keys (0x60-0x67) and repeats become the
// previous key presses of the next key events; every key event carries the
// two before it in ie_dead (see keymap.h).
bool InputFeedKey(UWORD code, UWORD qualifier);
// Down, then up.
bool InputFeedKeyPress(UWORD code, UWORD qualifier);

// Types a Latin-1 text: the key presses MapANSI finds for each character,
// dead keys included, each down and up. Returns the number of characters
// typed; a character without a key ends the typing there.
LONG InputFeedType(CONST_STRPTR text);
LONG InputFeedTypeN(CONST_STRPTR text, LONG count);

// Mouse buttons (IECODE_LBUTTON, IECODE_RBUTTON, IECODE_MBUTTON, with
// IECODE_UP_PREFIX for a release) and moves at absolute screen positions, as
// IECLASS_RAWMOUSE events with the position in ie_X/ie_Y; the qualifier
// gains the buttons held.
bool InputFeedButton(UWORD code, WORD x, WORD y, UWORD qualifier);
bool InputFeedMove(WORD x, WORD y, UWORD qualifier);
// Wheel steps (IECODE_WHEEL_UP ...) at the mouse position, one
// IECLASS_MOUSEWHEEL event per step.
bool InputFeedWheel(UWORD code, LONG steps, UWORD qualifier);

// Where the feed believes the mouse is, and the buttons it holds as
// qualifier bits.
void InputFeedMousePosition(WORD *x, WORD *y);
UWORD InputFeedButtonsHeld();
// Moves the feed's clock on (events are 10 ms apart otherwise).
void InputFeedAdvanceTime(ULONG micros);
