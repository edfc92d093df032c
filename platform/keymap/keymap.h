// keymap: raw keys to characters over a US keymap with dead keys and the
// Latin-1 characters of the Alt layer, and the table from raw keys and
// qualifiers to the toolkit's MUI keys.
#pragma once

#include "devices/inputevent.h"
#include "intuition/intuition.h"

#include <cstring>

struct KeyMap;  // opaque; NULL is the default (US) keymap

// Dead keys: a raw key event carries its two previous key presses in place,
// in ie_dead (ie_Prev1DownCode, ie_Prev1DownQual, ie_Prev2DownCode,
// ie_Prev2DownQual: the first four bytes of ie_position on both lanes). The
// input feed fills them in; the windowing layer copies those four bytes for
// an IDCMP_RAWKEY message and points IntuiMessage.IAddress at the copy; who
// maps such a message copies the four bytes IAddress points to back into
// ie_dead (memcpy of 4 bytes). Never ie_EventAddress = IAddress, nor a read
// of a pointer's worth through IAddress: that is 8 bytes on 64-bit.
inline const UBYTE *InputEventDeadKeys(const InputEvent *event)
{
    return event && event->ie_Class == IECLASS_RAWKEY ? &event->ie_position.ie_dead.ie_prev1DownCode : nullptr;
}

// The raw key event of an IDCMP_RAWKEY message, ready for MapRawKey.
inline InputEvent RawKeyEventOf(const IntuiMessage *imsg)
{
    InputEvent event;
    std::memset(&event, 0, sizeof event);
    event.ie_Class = IECLASS_RAWKEY;
    event.ie_Code = imsg->Code;
    event.ie_Qualifier = imsg->Qualifier;
    if (imsg->IAddress)
        std::memcpy(&event.ie_position.ie_dead, imsg->IAddress, 4);
    return event;
}

// Maps a raw key event (ie_Class IECLASS_RAWKEY; ie_dead as above)
// into at most length characters of ISO-8859-1. Returns the count, 0 for a
// key release, a qualifier key, a dead key or a key without a meaning, -1
// when the buffer is too small (the buffer is then left alone).
//
// The US layer: Shift, CapsLock (letters only), Control (characters 0x40 to
// 0x7E become 0..31, so letters give 1..26), and Alt giving Latin-1: the
// dead keys Alt+f acute, Alt+g grave, Alt+h circumflex, Alt+j tilde, Alt+k
// diaeresis, which combine with the next key's character (a key they do not
// combine with gives its own character; space gives the accent itself), and
// direct characters (Alt+a å, Alt+s ß, Alt+o ø, Alt+e æ, Alt+c ç, Alt+d ð,
// Alt+t þ, Alt+x ×, Alt+m µ, Alt+1 ¹ ... see keymap.cpp). Cursor, function
// and Help keys give their CSI (155) sequences.
WORD MapRawKey(const InputEvent *event, STRPTR buffer, WORD length, const KeyMap *keymap);
KeyMap *AskKeyMapDefault();

// The reverse: the key presses that type each character of string (count
// characters), as pairs of bytes {raw code, qualifier} in buffer (length
// bytes). A character behind a dead key takes two pairs, the dead key's
// first. Returns the number of pairs, 0 when a character has no key (nothing
// is then returned for any of them), -1 when the buffer is too small.
LONG MapANSI(CONST_STRPTR string, LONG count, STRPTR buffer, LONG length, const KeyMap *keymap);

struct IKeymap {
    CV_INTERFACE_HEADER(IKeymap);
    WORD (*MapRawKey)(IKeymap *self, const InputEvent *event, STRPTR buffer, WORD length, const KeyMap *keymap);
    KeyMap *(*AskKeyMapDefault)(IKeymap *self);
    LONG (*MapANSI)(IKeymap *self, CONST_STRPTR string, LONG count, STRPTR buffer, LONG length,
                    const KeyMap *keymap);
};
#define KEYMAPNAME "keymap.library"
// Makes keymap.library openable by name (idempotent).
void KeymapLibraryInstall();
