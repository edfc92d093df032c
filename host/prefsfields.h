// The field table of the preferences record: one row per field of CVPrefs
// and of each list entry record, with its fixed offset on the target, its
// kind, the page that edits it and the change bit an edit reports. The deep
// copy, the comparison of two records, the preferences file and the checks
// of a record all walk this one table.
#pragma once

#include "interfaces/prefs.h"

#include <string>
#include <vector>

enum class PrefsKind : UBYTE {
    Pool,      // the record's pool: never copied, saved or compared
    Keep,      // the keep word: a property of one record in memory, not saved
    Host,      // a word of the host's, carried through unchanged
    Bool,      // 0 or non-zero, kept as given
    Index,     // a cycle or radio position
    Number,    // unsigned 32 bits
    Signed,    // signed 32 bits
    Mask,      // a bit mask
    Word,      // unsigned 16 bits
    SWord,     // signed 16 bits
    Pen,       // a pen specification of PREFS_PEN_SPEC_SIZE bytes
    String,    // a pooled NUL-terminated text, or NULL
    Action,    // a pooled action string, or NULL
    Count,     // the number of items of an array row
    Array,     // items of a fixed size; their number is the row at `count`
    Menu,      // a packed menu array; its length follows from the child counts
    Compiled,  // a parsed pattern: 2 x strlen(text) + 3 bytes, kept while `flag` is 1
};

struct PrefsRecordTable;

struct PrefsField {
    const char *name;
    size_t offset;      // in this build
    ULONG target;       // the fixed offset where pointers are 32 bits
    PrefsKind kind;
    const char *page;   // the page that edits it, "host" for the host's words
    ULONG bit;          // change bits an edit reports (0 for the host's words)
    ULONG limit = 0;    // strings: most characters allowed, 0 for no limit of their own
    size_t count = 0;   // Array: offset of its count row; Compiled: offset of its text
    size_t flag = 0;    // Compiled: offset of the word that says it is there
    const PrefsRecordTable *items = nullptr;  // Array, Menu: the item record
};

struct PrefsRecordTable {
    const char *name;
    size_t size;        // in this build
    ULONG targetSize;
    const PrefsField *fields;
    size_t fieldCount;
};

// CVPrefs; the item tables hang from its array rows.
const PrefsRecordTable &PrefsTable();
// Bytes a field takes in this build.
size_t PrefsFieldSize(const PrefsField &field);

// Every field of a record as it is saved: list items by index ("Rules[0].Options"),
// the offset the fixed layout gives it (within its item for list items), and
// its value as text.
struct PrefsValue {
    std::string path;
    ULONG target;
    const PrefsField *field;
    const PrefsField *top;  // the record's row it belongs to (itself, or its list)
    std::string value;
};
// `all` also lists the pool, the keep word and the array rows (as "[n]").
std::vector<PrefsValue> HostPrefsValues(const CVPrefs *prefs, bool all = false);

// Rows that differ between two records, in table order; a side that lacks
// the path (a shorter list) shows as an empty value.
struct PrefsDifference {
    std::string path;
    ULONG target;
    const PrefsField *field;
    const PrefsField *top;  // its page and change bit are those of the edit
    std::string a, b;
};
std::vector<PrefsDifference> HostPrefsDiff(const CVPrefs *a, const CVPrefs *b);

// Deep copy of every pointer of `record` (already a byte copy of the
// source) into pool, driven by the table: texts, arrays with their items and
// parsed patterns (a pattern not marked as parsed is dropped). false when an
// allocation failed or a menu is malformed; the record is then only fit for
// freeing its pool.
bool HostPrefsCopyPointers(void *record, const PrefsRecordTable &table, APTR pool);

// Every text, array and parsed pattern of the record lies whole in blocks of
// the record's pool and every text ends within its field's limit; "" when so,
// else the path of the first field that does not.
std::string HostPrefsCheck(const CVPrefs *prefs);

// Number of items of a menu array (item 0 and its descendants), 0 when its
// counts are negative or run past the block that holds it.
ULONG HostMenuLength(const MenuItemRecord *menu);

// The preferences file: every saved field as "path = value", texts quoted
// with bytes outside printable ASCII as \xHH.
std::string HostPrefsFileText(const CVPrefs *prefs);
// Reads a file's text into prefs (the defaults); a line that cannot be read
// leaves its field as it was and adds "line N: why" to problems. false only
// when memory ran out.
bool HostPrefsReadText(CVPrefs *prefs, const std::string &text, std::vector<std::string> *problems);
