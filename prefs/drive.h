// Which gadget of which page edits a record field, and operating it as a
// person would (clicks, choices, slides and keys through the toolkit's
// input) so that it gives a value of the record.
#pragma once

#include "prefs/prefs_private.h"

#include <string>

enum class PrefsGadgetOp : UBYTE {
    Mark,    // a checkmark: 0 or 1
    Pair,    // an exclusive pair's first member: 1 clicks it, 0 clicks the second
    Choose,  // a cycle's or radio's entry
    Slide,   // a slider's or numeric button's value
    SlideKB, // a slider shown in MB of a field in KB: only whole MB
    Text,    // a string: the text typed over the old one
    Pen,     // a pen: the pen requester's answer
    InvertedMark,  // a checkmark ticked when the field is 0
    HostPort,      // "host:port" typed into a host and the port field after it
    Action,        // an action editor: the kind chosen, then its fields typed
};

struct PrefsGadgetRow {
    const char *field;  // the record field's name in the field table
    PrefsPageId page;
    ULONG slot;         // in CVPrefsWindowData::Gadgets
    PrefsGadgetOp op;
};

// The row of the field, NULL when no page of this build edits it.
const PrefsGadgetRow *PrefsGadgetFor(const std::string &field);
// Every row.
const PrefsGadgetRow *PrefsGadgetRows(size_t *count);

// Shows the row's page through the page tree and operates its gadget to
// give value (the record's value as text). "" on success, else why not: a
// disabled or hidden gadget, or a value the gadget cannot give.
std::string PrefsOperate(CVPrefsWindowData *data, const PrefsGadgetRow &row, const std::string &value);

// The buttons a person may press by name: "locale" (the network page's
// "<- Locale") and "639" (the proxy page's button that makes the next apply
// install a new record). A page's button is shown, then clicked; "" on
// success, else why not.
bool PrefsButtonKnown(const std::string &name);
std::string PrefsPress(CVPrefsWindowData *data, const std::string &name);
