// The text model of the editing area: normalising copies, soft-wrapped line
// layout, insert and delete at the cursor, and the ten-record undo ring.
#include "texteditfield/textmodel.h"

#include "support/cvsupport.h"
#include "interfaces/texteditfield.h"

#include <cstring>

const UBYTE TextEditCharMap[256] = {
      0,  32,  32,  32,  32,  32,  32,  32,  32,  32,  10,  32,  32,  13,  32,  32,
     32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,  32,
     32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,
     64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
     96,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,  32,
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143,
    144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223,
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255,
};

namespace {

constexpr uint64_t ULONG_LIMIT = 0xFFFFFFFFu;

APTR PoolOf(const TextEditData *data) { return data->Base->Pool; }

ULONG CursorOffset(const TextEditData *data)
{
    return data->Buffer && data->Cursor ? ULONG(data->Cursor - data->Buffer) : 0;
}

// Typed and pasted text keeps its control bytes except TAB; the line breaks
// are normalised as for whole texts (CR becomes LF, the LF of each CRLF pair
// is dropped). Returns the bytes the text takes; with no destination it only
// counts them.
ULONG CopyInserted(STRPTR destination, CONST_STRPTR string, size_t n)
{
    ULONG m = 0;
    bool afterCR = false;
    for (size_t i = 0; i < n; ++i) {
        UBYTE c = UBYTE(string[i]);
        if (c == '\n' && afterCR) {
            afterCR = false;
            continue;
        }
        afterCR = c == '\r';
        if (destination)
            destination[m] = char(c == '\r' ? '\n' : c == '\t' ? ' ' : c);
        ++m;
    }
    return m;
}

void EmptyRecord(TextEditData *data, TextEditUndo *record)
{
    if (record->text)
        CV_FreeVecPooled(PoolOf(data), record->text);
    *record = TextEditUndo{};
}

void MarkDirty(Object *obj, TextEditData *data)
{
    if (data->Base && data->Base->MarkDirty) {
        data->Base->MarkDirty(data->Base, obj, data);
        return;
    }
    data->DirtyLeft = 0;
    data->DirtyTop = 0;
    data->DirtyWidth = data->VisibleColumns * LONG(data->CellWidth);
    data->DirtyHeight = data->VisibleRows * LONG(data->CellHeight);
}

// The common end of an insert or delete: the pending cursor, the scroll bars
// of what changed, and the whole text area to redraw.
void FinishEdit(Object *obj, TextEditData *data, LONG oldLongest, LONG oldLines)
{
    if (data->Lines) {
        TextEditArea_LocateCursor(data);
        if (data->LongestLine != oldLongest && data->HorizBar)
            SetAttrs(data->HorizBar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries, IPTR(ULONG(LONG(data->CellWidth) * data->LongestLine)));
        if (data->LineCount != oldLines && data->VertBar)
            SetAttrs(data->VertBar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries, IPTR(ULONG(LONG(data->CellHeight) * data->LineCount)));
    }
    MarkDirty(obj, data);
}

// The position of a cell: the line limited to the text, the column to the
// line's last position (its LF, or the NUL of the last line).
STRPTR CellPosition(const TextEditData *data, LONG line, LONG column)
{
    if (line >= data->LineCount)
        line = data->LineCount - 1;
    if (line < 0)
        line = 0;
    STRPTR start = data->Lines[line];
    LONG last = LONG(data->Lines[line + 1] - start) - 1;
    if (column > last)
        column = last;
    if (column < 0)
        column = 0;
    return start + column;
}

void ReplaceContents(Object *obj, TextEditData *data, CONST_STRPTR text)
{
    if (data->Base && data->Base->SetContents)
        data->Base->SetContents(data->Base, obj, data, text);
    else
        TextEditArea_SetContents(obj, data, text);
}

}  // namespace

void TextEditArea_InitModel(TextEditData *data, TextEditFieldBase *base)
{
    data->Base = base;
    data->Buffer = nullptr;
    data->Lines = nullptr;
    data->LineCount = 1;
    data->Length = 0;
    data->LongestLine = 1;
    data->End = nullptr;
    data->Cursor = nullptr;
    data->Capacity = 0;
    data->Snapshot = nullptr;
    for (TextEditUndo &record : data->Undo)
        record = TextEditUndo{};
    data->UndoPos = 0;
    data->AfterUndo = 0;
    data->LayoutColumns = 0;
    data->LineEntries = 0;
    data->UndoRecording = 0;
}

void TextEditArea_FreeModel(TextEditData *data)
{
    APTR pool = PoolOf(data);
    for (TextEditUndo &record : data->Undo)
        EmptyRecord(data, &record);
    data->UndoPos = 0;
    for (STRPTR *field : {&data->Buffer, &data->Snapshot}) {
        if (*field)
            CV_FreeVecPooled(pool, *field);
        *field = nullptr;
    }
    if (data->Lines)
        CV_FreeVecPooled(pool, data->Lines);
    data->Lines = nullptr;
    data->Cursor = data->End = nullptr;
    data->Capacity = data->Length = 0;
}

LONG TextEditArea_SetText(TextEditData *data, CONST_STRPTR string)
{
    if (!string)
        string = "";
    APTR pool = PoolOf(data);
    size_t n = std::strlen(string);
    uint64_t capacity = uint64_t(n) + 256;
    if (capacity > ULONG_LIMIT)
        return 0;
    auto *buffer = static_cast<STRPTR>(CV_AllocVecPooled(pool, ULONG(capacity)));
    if (!buffer)
        return 0;

    ULONG length = 0;
    bool afterCR = false;
    for (size_t i = 0; i < n; ++i) {
        UBYTE c = TextEditCharMap[UBYTE(string[i])];
        if (c == '\n' && afterCR) {
            afterCR = false;
            continue;
        }
        afterCR = c == '\r';
        buffer[length++] = char(c == '\r' ? '\n' : c);
    }
    buffer[length] = '\0';

    ULONG offset = CursorOffset(data);
    if (offset > length)
        offset = length;
    if (data->Buffer)
        CV_FreeVecPooled(pool, data->Buffer);
    // The old line table points into the freed text; until the next layout
    // there is none.
    if (data->Lines)
        CV_FreeVecPooled(pool, data->Lines);
    data->Lines = nullptr;
    data->Buffer = buffer;
    data->Capacity = ULONG(capacity);
    data->Length = length;
    data->Cursor = buffer + offset;
    data->End = buffer + length + 1;
    return 1;
}

namespace {

// One row of the layout from p (nul: the text's NUL): the start of the next
// row, or NULL when this row is the last (it ends at the NUL). A row ends at
// its LF; otherwise once it is `columns` cells wide it ends after its last
// ' ' or '-' (one at the row's very start does not count), and a word longer
// than the row runs on to its next break point. Most rows are plain runs, so
// the terminators are looked for with memchr rather than byte by byte.
STRPTR BreakLine(STRPTR p, STRPTR nul, LONG columns)
{
    size_t avail = size_t(nul - p);
    size_t span = avail < size_t(columns) ? avail : size_t(columns);
    if (auto *lf = static_cast<STRPTR>(std::memchr(p, '\n', span)))
        return lf + 1;
    if (avail < size_t(columns))
        return nullptr;
    // The row is full: it ends after its last break point.
    for (STRPTR q = p + columns - 1; q > p; --q)
        if (*q == ' ' || *q == '-')
            return q + 1;
    for (STRPTR q = p + columns;; ++q) {
        UBYTE c = UBYTE(*q);
        if (c == '\0')
            return nullptr;
        if (c == '\n' || c == ' ' || c == '-')
            return q + 1;
    }
}

// The widest row of the table, its terminator counted.
LONG WidestLine(STRPTR const *table, LONG count)
{
    LONG longest = 0;
    for (LONG i = 0; i < count; ++i) {
        LONG width = LONG(table[i + 1] - table[i]);
        if (width > longest)
            longest = width;
    }
    return longest;
}

// The index of the first of the table's entries 0..count (the end entry
// included) whose offset from base is above `offset`; count + 1 when none.
LONG FirstStartAfter(STRPTR const *table, LONG count, uintptr_t base, uintptr_t offset)
{
    LONG lo = 0, hi = count + 1;
    while (lo < hi) {
        LONG mid = lo + (hi - lo) / 2;
        if (uintptr_t(table[mid]) - base <= offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

void TextEditArea_Layout(TextEditData *data)
{
    // A text area narrower than two cells keeps the width of the last
    // layout, but the table must follow the text it points into.
    LONG columns = data->VisibleColumns >= 2 ? data->VisibleColumns : data->LayoutColumns;
    if (columns < 2 || !data->Buffer)
        return;
    APTR pool = PoolOf(data);

    STRPTR nul = data->Buffer + std::strlen(data->Buffer);
    uint64_t characters = uint64_t(nul - data->Buffer), lines = 1;
    for (CONST_STRPTR p = data->Buffer; (p = static_cast<CONST_STRPTR>(std::memchr(p, '\n', size_t(nul - p)))); ++p)
        ++lines;
    // Two soft lines in a row hold more than a row's width, so this bounds
    // the lines plus the end entry and the 0 word.
    uint64_t entries = 2 * characters / uint64_t(columns) + lines + 26;
    uint64_t bytes = entries * sizeof(STRPTR);
    auto *table = bytes <= ULONG_LIMIT ? static_cast<STRPTR *>(CV_AllocVecPooled(pool, ULONG(bytes))) : nullptr;
    if (data->Lines)
        CV_FreeVecPooled(pool, data->Lines);
    data->Lines = table;
    data->LineEntries = 0;
    if (!table)
        return;
    std::memset(table, 0, size_t(bytes));

    uint64_t count = 0;
    LONG longest = 0;
    STRPTR p = data->Buffer;
    for (;;) {
        if (count + 2 >= entries) {  // cannot happen by the bound above
            CV_FreeVecPooled(pool, table);
            data->Lines = nullptr;
            return;
        }
        table[count++] = p;
        STRPTR next = BreakLine(p, nul, columns);
        LONG width = LONG((next ? next : nul + 1) - p);
        if (width > longest)
            longest = width;
        if (!next)
            break;
        p = next;
    }
    table[count] = nul + 1;
    table[count + 1] = nullptr;
    data->LineCount = LONG(count);
    data->LongestLine = longest;
    data->End = nul + 1;
    data->LayoutColumns = columns;
    data->LineEntries = ULONG(entries);
}

namespace {

// After an edit (at offset `at`, `removed` bytes gave way to `inserted`; the
// text is now `length` bytes, oldBase the buffer the table still points
// into) only the rows around it are laid out again: typing in a long text
// must not cost a pass over all of it. The result is the whole layout's.
void Relayout(TextEditData *data, uintptr_t oldBase, ULONG at, ULONG removed, ULONG inserted, ULONG length)
{
    LONG columns = data->VisibleColumns >= 2 ? data->VisibleColumns : data->LayoutColumns;
    STRPTR *table = data->Lines;
    if (!table || !data->Buffer || columns != data->LayoutColumns || data->LineEntries == 0) {
        TextEditArea_Layout(data);
        return;
    }
    const LONG count = data->LineCount;
    STRPTR buffer = data->Buffer;
    const uintptr_t newBase = uintptr_t(buffer);
    // The edit's row and the one before it are laid out again: every row
    // further up ended, and made its decision, before the edit.
    LONG first = FirstStartAfter(table, count, oldBase, at) - 1;
    if (first > 0)
        --first;
    if (first < 0)
        first = 0;
    const uintptr_t firstOffset = uintptr_t(table[first]) - oldBase;
    STRPTR nul = buffer + length;

    // New rows until one starts, in the unchanged tail, where an old one
    // started: from there on the old rows hold, moved by the edit.
    constexpr LONG kMaxRows = 256;
    STRPTR rows[kMaxRows];
    LONG made = 0, resume = count;  // resume: the first old row kept
    bool reachedEnd = false;
    STRPTR p = buffer + firstOffset;
    const uintptr_t tailStart = uintptr_t(at) + inserted;
    for (;;) {
        if (made == kMaxRows) {
            TextEditArea_Layout(data);
            return;
        }
        rows[made++] = p;
        STRPTR next = BreakLine(p, nul, columns);
        if (!next) {
            reachedEnd = true;
            break;
        }
        p = next;
        uintptr_t offset = uintptr_t(p) - newBase;
        if (offset >= tailStart) {
            uintptr_t old = offset - inserted + removed;
            LONG k = FirstStartAfter(table, count, oldBase, old) - 1;
            if (k >= first && k < count && uintptr_t(table[k]) - oldBase == old) {
                resume = k;
                break;
            }
        }
    }

    // The old rows [first, resume) give way to the new ones.
    LONG kept = reachedEnd ? 0 : count - resume;
    LONG newCount = first + made + kept;
    if (uint64_t(newCount) + 2 > data->LineEntries) {
        uint64_t entries = uint64_t(newCount) + uint64_t(newCount) / 4 + 26;
        uint64_t bytes = entries * sizeof(STRPTR);
        auto *grown =
            bytes <= ULONG_LIMIT ? static_cast<STRPTR *>(CV_AllocVecPooled(PoolOf(data), ULONG(bytes))) : nullptr;
        if (!grown) {
            CV_FreeVecPooled(PoolOf(data), table);
            data->Lines = nullptr;
            data->LineEntries = 0;
            return;
        }
        std::memset(grown, 0, size_t(bytes));
        std::memcpy(grown, table, sizeof(STRPTR) * size_t(count + 1));
        CV_FreeVecPooled(PoolOf(data), table);
        table = data->Lines = grown;
        data->LineEntries = ULONG(entries);
    }
    bool removedLongest = false;
    for (LONG i = first; i < (reachedEnd ? count : resume); ++i)
        if (LONG(table[i + 1] - table[i]) >= data->LongestLine)
            removedLongest = true;
    // The kept tail and its end entry move by the edit (and to the new
    // buffer when the text was reallocated).
    const intptr_t shift = intptr_t(inserted) - intptr_t(removed);
    if (kept > 0) {
        std::memmove(table + first + made, table + resume, sizeof(STRPTR) * size_t(kept + 1));
        for (LONG i = first + made; i <= newCount; ++i)
            table[i] = buffer + (intptr_t(uintptr_t(table[i]) - oldBase) + shift);
    }
    table[newCount] = nul + 1;
    if (newBase != oldBase)
        for (LONG i = 0; i < first; ++i)
            table[i] = buffer + (uintptr_t(table[i]) - oldBase);
    LONG widest = 0;
    for (LONG i = 0; i < made; ++i) {
        table[first + i] = rows[i];
        LONG width = LONG((i + 1 < made ? rows[i + 1] : table[first + made]) - rows[i]);
        if (width > widest)
            widest = width;
    }
    // Whatever lies behind the end stays zero, as after a whole layout.
    for (LONG i = newCount + 1; i <= count + 1 && i < LONG(data->LineEntries); ++i)
        table[i] = nullptr;
    data->LineCount = newCount;
    if (widest >= data->LongestLine || !removedLongest)
        data->LongestLine = widest > data->LongestLine ? widest : data->LongestLine;
    else
        data->LongestLine = WidestLine(table, newCount);
    data->End = nul + 1;
}

}  // namespace

void TextEditArea_LocatePosition(const TextEditData *data, CONST_STRPTR position, LONG *line, LONG *column)
{
    // The last line whose start is not after the position (the first when
    // all are): the starts only grow.
    LONG lo = 1, hi = data->LineCount;
    while (lo < hi) {
        LONG mid = lo + (hi - lo) / 2;
        if (data->Lines[mid] > position)
            hi = mid;
        else
            lo = mid + 1;
    }
    *line = lo - 1;
    *column = LONG(position - data->Lines[lo - 1]);
}

void TextEditArea_LocateCursor(TextEditData *data)
{
    if (!data->Lines || !data->Cursor)
        return;
    TextEditArea_LocatePosition(data, data->Cursor, &data->PendingLine, &data->PendingColumn);
}

LONG TextEditArea_InsertText(Object *obj, TextEditData *data, CONST_STRPTR string)
{
    if (!string || !data->Buffer || !data->Lines)
        return 0;
    size_t n = std::strlen(string);
    if (n == 0)
        return 0;
    uint64_t newCapacity = uint64_t(data->Length) + n + 256;
    if (newCapacity > ULONG_LIMIT)
        return 0;
    APTR pool = PoolOf(data);
    ULONG m = CopyInserted(nullptr, string, n);
    ULONG offset = CursorOffset(data);
    ULONG tail = data->Length - offset + 1;  // from the cursor through the NUL

    // Text taken from this buffer would be overwritten by the move.
    auto from = uintptr_t(string), base = uintptr_t(data->Buffer);
    bool ownText = from >= base && from < base + data->Capacity;
    STRPTR oldBuffer = nullptr;  // freed once the line table has left it
    if (!ownText && uint64_t(data->Capacity) > uint64_t(data->Length) + n + 16) {
        std::memmove(data->Cursor + m, data->Cursor, tail);
        CopyInserted(data->Cursor, string, n);
    } else {
        auto *buffer = static_cast<STRPTR>(CV_AllocVecPooled(pool, ULONG(newCapacity)));
        if (!buffer)
            return 0;
        std::memcpy(buffer, data->Buffer, offset);
        CopyInserted(buffer + offset, string, n);
        std::memcpy(buffer + offset + m, data->Buffer + offset, tail);
        oldBuffer = data->Buffer;
        data->Buffer = buffer;
        data->Capacity = ULONG(newCapacity);
        data->Cursor = buffer + offset;
    }

    LONG oldLongest = data->LongestLine, oldLines = data->LineCount;
    Relayout(data, base, offset, 0, m, data->Length + m);
    if (oldBuffer)
        CV_FreeVecPooled(pool, oldBuffer);
    TextEditArea_PushUndo(data, TEXTEDIT_UNDO_INSERTED, nullptr, m);
    data->Cursor += m;
    data->Length += m;
    data->End = data->Buffer + data->Length + 1;
    FinishEdit(obj, data, oldLongest, oldLines);
    return 1;
}

LONG TextEditArea_DeleteText(Object *obj, TextEditData *data, ULONG count)
{
    if (!data->Buffer || !data->Lines)
        return 0;
    ULONG offset = CursorOffset(data);
    ULONG following = data->Length - offset;
    if (count > following)
        count = following;
    // An empty deletion would only push the oldest real edit out of the ring.
    if (count == 0)
        return 0;
    APTR pool = PoolOf(data);
    TextEditArea_PushUndo(data, TEXTEDIT_UNDO_DELETED, data->Cursor, count);

    ULONG length = data->Length - count;
    ULONG rest = following - count + 1;  // behind the deleted range through the NUL
    const uintptr_t base = uintptr_t(data->Buffer);
    STRPTR oldBuffer = nullptr;  // freed once the line table has left it
    if (uint64_t(data->Capacity) > uint64_t(length) + 512) {
        ULONG capacity = length + 256;
        auto *buffer = static_cast<STRPTR>(CV_AllocVecPooled(pool, capacity));
        if (buffer) {
            std::memcpy(buffer, data->Buffer, offset);
            std::memcpy(buffer + offset, data->Buffer + offset + count, rest);
            oldBuffer = data->Buffer;
            data->Buffer = buffer;
            data->Capacity = capacity;
            data->Cursor = buffer + offset;
        }
    }
    if (!oldBuffer)
        std::memmove(data->Cursor, data->Cursor + count, rest);

    LONG oldLongest = data->LongestLine, oldLines = data->LineCount;
    data->Length = length;
    data->End = data->Buffer + length + 1;
    Relayout(data, base, offset, count, 0, length);
    if (oldBuffer)
        CV_FreeVecPooled(pool, oldBuffer);
    FinishEdit(obj, data, oldLongest, oldLines);
    return 1;
}

void TextEditArea_PushUndo(TextEditData *data, ULONG kind, CONST_STRPTR text, ULONG length)
{
    APTR pool = PoolOf(data);
    if (data->UndoPos >= TEXTEDIT_UNDO_RECORDS) {
        EmptyRecord(data, &data->Undo[0]);
        std::memmove(&data->Undo[0], &data->Undo[1], sizeof(TextEditUndo) * (TEXTEDIT_UNDO_RECORDS - 1));
        data->Undo[TEXTEDIT_UNDO_RECORDS - 1] = TextEditUndo{};
        data->UndoPos = TEXTEDIT_UNDO_RECORDS - 1;
    } else if (data->AfterUndo) {
        // A new edit after an undo: what could be redone no longer fits.
        for (LONG i = data->UndoPos; i < TEXTEDIT_UNDO_RECORDS; ++i)
            EmptyRecord(data, &data->Undo[i]);
    }
    if (data->UndoPos < 0)
        data->UndoPos = 0;

    TextEditUndo *record = &data->Undo[data->UndoPos];
    EmptyRecord(data, record);
    record->kind = kind;
    record->offset = CursorOffset(data);
    record->length = length;
    if ((kind == TEXTEDIT_UNDO_DELETED || kind == TEXTEDIT_UNDO_REPLACED) && text && length < ULONG_LIMIT) {
        auto *copy = static_cast<STRPTR>(CV_AllocVecPooled(pool, length + 1));
        if (copy) {
            std::memcpy(copy, text, length);
            copy[length] = '\0';
        }
        record->text = copy;
    }
    ++data->UndoPos;
}

LONG TextEditArea_ApplyUndo(Object *obj, TextEditData *data, TextEditUndo *record)
{
    LONG before = data->UndoPos;
    // The inverse recorded below must not empty the redo records.
    data->AfterUndo = 0;
    if (data->Buffer) {
        ULONG offset = record->offset < data->Length ? record->offset : data->Length;
        switch (record->kind) {
        case TEXTEDIT_UNDO_DELETED:
            if (record->text) {
                STRPTR text = record->text;
                record->text = nullptr;
                data->Cursor = data->Buffer + offset;
                if (TextEditArea_InsertText(obj, data, text))
                    CV_FreeVecPooled(PoolOf(data), text);
                else
                    record->text = text;
            }
            break;
        case TEXTEDIT_UNDO_INSERTED:
            data->Cursor = data->Buffer + offset;
            if (data->Lines)
                TextEditArea_DeleteText(obj, data, record->length);
            break;
        case TEXTEDIT_UNDO_REPLACED:
            // A record whose copy failed holds no text; it must not empty
            // the field. The text is detached first: the set records its
            // inverse in this very slot.
            if (record->text) {
                STRPTR text = record->text;
                record->text = nullptr;
                data->Cursor = data->Buffer + offset;
                ReplaceContents(obj, data, text);
                if (data->UndoPos > before)
                    CV_FreeVecPooled(PoolOf(data), text);
                else
                    record->text = text;
            }
            break;
        default:
            break;
        }
    }
    data->AfterUndo = 1;
    return data->UndoPos > before ? 1 : 0;
}

LONG TextEditArea_Undo(Object *obj, TextEditData *data)
{
    if (data->UndoPos <= 0) {
        DisplayBeep(nullptr);
        return 0;
    }
    --data->UndoPos;
    TextEditUndo *record = &data->Undo[data->UndoPos];
    if (TextEditArea_ApplyUndo(obj, data, record)) {
        // The inverse took the slot and raised the position: it is the redo.
        --data->UndoPos;
        return 1;
    }
    // Nothing could be reverted (its text was never copied, or memory ran
    // out): the record is dropped so that it neither stops the older ones
    // nor comes back as a redo.
    EmptyRecord(data, record);
    return 0;
}

LONG TextEditArea_Redo(Object *obj, TextEditData *data)
{
    if (data->UndoPos >= TEXTEDIT_UNDO_RECORDS) {
        DisplayBeep(nullptr);
        return 0;
    }
    TextEditUndo *record = &data->Undo[data->UndoPos];
    if (record->kind == TEXTEDIT_UNDO_EMPTY)
        return 0;
    return TextEditArea_ApplyUndo(obj, data, record);
}

BOOL TextEditArea_GetSelection(TextEditData *data, STRPTR *start, STRPTR *end)
{
    if (!data->Lines || !data->Buffer)
        return FALSE;
    STRPTR from, to;
    if (data->HostSelStart >= 0 && data->HostSelEnd >= 0) {
        // Host offsets end at the NUL: the terminator is never part of a
        // selection that is copied or deleted.
        STRPTR nul = data->Buffer + data->Length;
        from = ULONG(data->HostSelStart) < data->Length ? data->Buffer + data->HostSelStart : nul;
        to = ULONG(data->HostSelEnd) < data->Length ? data->Buffer + data->HostSelEnd : nul;
    } else {
        from = CellPosition(data, data->AnchorLine, data->AnchorColumn);
        to = CellPosition(data, data->PendingLine, data->PendingColumn);
    }
    if (to < from) {
        STRPTR swap = from;
        from = to;
        to = swap;
    }
    *start = from;
    *end = to;
    return TRUE;
}

void TextEditArea_SetContents(Object *obj, TextEditData *data, CONST_STRPTR text)
{
    if (data->Buffer && data->UndoRecording)
        TextEditArea_PushUndo(data, TEXTEDIT_UNDO_REPLACED, data->Buffer, data->Length);
    TextEditArea_SetText(data, text);
    TextEditArea_Layout(data);
    TextEditArea_ShowNewText(data);
}

void TextEditArea_ShowNewText(TextEditData *data)
{
    // Typing goes on at the kept offset, so that is where the cursor shows;
    // the drawn cursor and the selection belonged to the old line table.
    data->PendingLine = data->PendingColumn = 0;
    TextEditArea_LocateCursor(data);
    data->DrawnLine = data->PendingLine;
    data->DrawnColumn = data->PendingColumn;
    data->ScrollX = data->ScrollY = 0;
    data->CursorX = data->DrawnColumn * LONG(data->CellWidth);
    data->CursorY = data->DrawnLine * LONG(data->CellHeight);
    data->Flags &= UBYTE(~TEXTEDIT_SELECTION_SHOWN);
}
