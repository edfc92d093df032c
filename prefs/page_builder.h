// The layout vocabulary the pages share (framed groups, checkmarks, labels,
// directory and file fields), groups built from a list of children, the
// text and digits fields' transfer rules, and showing one page as a click
// on its row of the page tree would.
#pragma once

#include "prefs/prefs_private.h"

#include "mui/mui_lists.h"

#include <initializer_list>

namespace prefspage {

CONST_STRPTR Text(CVPrefsWindowData *data, LONG number);

// A group of the children; extra tags (pairs) before the children. NULL
// when any child is NULL (the others are then disposed).
Object *Group(std::initializer_list<IPTR> tags, std::initializer_list<Object *> children);
Object *Columns(ULONG columns, std::initializer_list<Object *> children);
Object *Row(std::initializer_list<Object *> children);  // horizontal
// A group framed and titled with catalog text title.
Object *Framed(CVPrefsWindowData *data, LONG title, std::initializer_list<IPTR> tags,
               std::initializer_list<Object *> children);
// The page: empty space above and below its framed groups.
Object *Page(std::initializer_list<Object *> children);

Object *Rect();
Object *HSpace();
Object *Checkmark(BOOL selected);
// Label flags: MUIO_Label_* (0: right-aligned, no frame spacing).
Object *Label(CVPrefsWindowData *data, LONG text, ULONG flags = MUIO_Label_DoubleFrame);
// A checkmark's own label: single-frame and left-aligned.
Object *MarkLabel(CVPrefsWindowData *data, LONG text);
Object *Cycle(CONST_STRPTR *entries);
Object *Radio(CONST_STRPTR *entries);
// A Popasl around string, with a drawer or a file button and the
// requester's title (catalog text); drawersOnly for directories.
Object *PopAsl(CVPrefsWindowData *data, Object *string, Object *button, LONG title, BOOL drawersOnly,
               CONST_STRPTR help = nullptr);
// A Newstring of MaxLen maxLen in the cycle chain with a string frame.
Object *NewString(ULONG maxLen);

// Stores obj in slot (when it exists) and passes it on.
Object *Keep(CVPrefsWindowData *data, ULONG slot, Object *obj);

// A text field: as PrefsField_String (NULL reads as "", a pooled copy,
// PREFS_CHANGE_FAILED when it fails), but a text that is still what
// loading old's value put there keeps old's value, cut or NULL as it was.
ULONG FieldText(Object *string, CVPrefs *newPrefs, const CVPrefs *oldPrefs, STRPTR CVPrefs::*field, ULONG bit);
void LoadText(Object *string, CONST_STRPTR text);
// FieldText over count gadgets in the slots from first, each with its
// field: the bits together, or PREFS_CHANGE_FAILED at the first failed copy.
ULONG FieldTexts(CVPrefsWindowData *data, ULONG first, STRPTR CVPrefs::*const *fields, ULONG count,
                 CVPrefs *newPrefs, const CVPrefs *oldPrefs, ULONG bit);
void LoadTexts(CVPrefsWindowData *data, ULONG first, STRPTR CVPrefs::*const *fields, ULONG count,
               const CVPrefs *record);
// A digits field read through MUIA_String_Integer; a text still as loading
// old's number left it keeps old's number.
ULONG FieldDigits(Object *string, CVPrefs *newPrefs, const CVPrefs *oldPrefs, ULONG CVPrefs::*field, ULONG bit);

// An exclusive pair is stored through its first member; loading sets both,
// so that a load never leaves both clear whatever the earlier state.
void LoadPair(Object *first, Object *second, BOOL value);

}  // namespace prefspage

// Shows page id as a click on its row of the page tree does (its group
// opened first); FALSE when no row shows it.
BOOL PrefsWindow_ShowPage(CVPrefsWindowData *data, PrefsPageId id);
