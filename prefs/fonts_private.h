// The fonts page and its sample class: the tree's entries, the page's own
// storage and the text routines the page and the sample share.
#pragma once

#include "prefs/prefs_private.h"

#include "graphics/text.h"

// ---------------------------------------------------------------- sample class

constexpr Tag MUIA_FontSample_Font = 0x80000001;  // S: a font specification text

constexpr ULONG FONTSAMPLE_NAME_BYTES = 128;

struct FontSampleData {
    char Name[FONTSAMPLE_NAME_BYTES];  // the font's name followed by ".font"
    TextAttr Attr;                     // ta_Name points at Name
    TextFont *Font;                    // open while set up, or NULL
    ULONG HasSpec;                     // a specification has been set
};

IPTR FontSample_Dispatcher(IClass *cl, Object *obj, Msg msg);

// Fills name (of size bytes, at least 6) and attr from a specification:
// the text up to the first '/' cut to fit with ".font", the size after it
// (8 when none or outside 1 to 999) and the words "bold" and "italic".
void FontSpec_Parse(CONST_STRPTR spec, STRPTR name, ULONG size, TextAttr *attr);
// The decimal number at text, saturating at FONTSPEC_SIZE_CAP.
constexpr LONG FONTSPEC_SIZE_CAP = 1000;
LONG FontSpec_Number(CONST_STRPTR text);

// ---------------------------------------------------------------- fill sizes

constexpr ULONG FONTSPEC_BYTES = 128;  // a specification with its NUL
constexpr ULONG FONTSET_NAME_BYTES = 256;

// The six texts of sizes 2 to 7 filled between size1 (NULL: no size-1 node)
// and size7. With fonts (an AvailFonts buffer, or NULL) sizes 2 to 6 snap to
// the nearest size listed for the family. out[k] receives size k+2.
void FontFill_Compute(PrefsBase *base, CONST_STRPTR size1, CONST_STRPTR size7, const AvailFontsHeader *fonts,
                      char out[6][FONTSPEC_BYTES]);

// ---------------------------------------------------------------- page

struct FontListEntry {
    ULONG Kind;    // 1 the record's first set, 2 its second, 0 any other
    ULONG Family;  // 0 Times, 1 Helvetica, 2 Courier
    ULONG IsSet;   // 1 set node, 0 size node
    char Label[64];
    char FirstFont[FONTSPEC_BYTES];
    char SecondFont[FONTSPEC_BYTES];
    char Name[FONTSET_NAME_BYTES];
};

// The fonts page's slots in the window data: what the transfer functions
// read besides the tree.
enum : ULONG {
    FONTS_GADGET_DIRECTORY = 200,
    FONTS_GADGET_CHOICE,
    FONTS_GADGET_CHOICE_TEXT,
    FONTS_GADGET_END,
};

enum : ULONG { FONTS_NEW, FONTS_COPY, FONTS_REMOVE, FONTS_FILL, FONTS_FILL_INSTALLED, FONTS_BUTTONS };
enum : ULONG { FONTS_HOOK_CONSTRUCT, FONTS_HOOK_DESTRUCT, FONTS_HOOK_DISPLAY, FONTS_HOOK_ACTIVE, FONTS_HOOK_EDIT,
               FONTS_HOOK_NEW, FONTS_HOOK_COPY, FONTS_HOOK_REMOVE, FONTS_HOOK_FILL, FONTS_HOOKS };

// The page's own storage: one fonts page exists at a time, so it hangs off
// the library base and lives as long as the classes.
struct FontsPageState {
    PrefsBase *Base;
    CVPrefsWindowData *Data;
    Hook Hooks[FONTS_HOOKS];
    Object *Tree, *SetName, *Buttons[FONTS_BUTTONS], *Family;
    Object *FirstString, *FirstPop, *FirstButton, *SecondString, *SecondPop, *SecondButton;
    Object *Sample[2], *Register;
    CONST_STRPTR FamilyEntries[4], RegisterTitles[4], ChoiceEntries[4];
    // What a queued sample update reads: it may run after the node is gone.
    char Pending[2][FONTSPEC_BYTES];
    char Display[FONTSET_NAME_BYTES];
    // The last load could not hold every set: the record's sets are kept
    // as they are until a load succeeds.
    ULONG Incomplete;
};

Object *Fonts_CreatePage(CVPrefsWindowData *data);
void Fonts_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG Fonts_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
// Frees the page's storage (class exit).
void Fonts_FreeState(PrefsBase *base);

IPTR Fonts_ConstructHook(Hook *hook, APTR pool, APTR message);
IPTR Fonts_DestructHook(Hook *hook, APTR pool, APTR message);
IPTR Fonts_DisplayHook(Hook *hook, APTR columns, APTR message);
IPTR Fonts_ActiveHook(Hook *hook, APTR object, APTR message);
IPTR Fonts_EditHook(Hook *hook, APTR object, APTR message);  // message: {which}
IPTR Fonts_NewSetHook(Hook *hook, APTR object, APTR message);
IPTR Fonts_CopySetHook(Hook *hook, APTR object, APTR message);
IPTR Fonts_RemoveSetHook(Hook *hook, APTR object, APTR message);
IPTR Fonts_FillSizesHook(Hook *hook, APTR object, APTR message);  // message: {snap}
