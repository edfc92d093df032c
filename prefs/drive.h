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
