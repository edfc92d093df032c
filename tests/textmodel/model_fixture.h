// A text model over a pool of its own, with the checks every test shares:
// the line table's invariants and the text read back through the table.
#pragma once

#include "texteditfield/textmodel.h"

#include <gtest/gtest.h>

#include "support/cvsupport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Gives each test a fresh model in a pool of its own, so that TearDown can count the blocks left
// behind. Members are public because lambdas in the tests reach them through a ModelTest
// reference, which protected access would not allow.
class ModelTest : public ::testing::Test {
public:
    void SetUp() override
    {
        pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 4096, ASOPOOL_Threshold, 4096);
        ASSERT_NE(pool, nullptr);
        base.Pool = pool;
        TextEditArea_InitModel(&data, &base);
        data.CellWidth = 8;
        data.CellHeight = 13;
        data.VisibleColumns = 80;
        data.VisibleRows = 20;
        data.HostSelStart = data.HostSelEnd = -1;
    }
    void TearDown() override
    {
        // A test may end with a failure still armed, so it is cancelled first. The model is then
        // freed before the blocks are counted, and the pool goes last.
        ExecFailAllocation(pool, 0);
        TextEditArea_FreeModel(&data);
        EXPECT_EQ(PoolLiveBlocks(pool), 0u) << "the model left blocks in its pool";
        FreeSysObject(ASOT_MEMPOOL, pool);
    }

    // SetText and Layout at the given width.
    void Load(const std::string &text, LONG columns = 80)
    {
        data.VisibleColumns = columns;
        // A failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(TextEditArea_SetText(&data, text.c_str()), 1);
        TextEditArea_Layout(&data);
        ASSERT_NE(data.Lines, nullptr);
    }
    std::string Text() const { return data.Buffer ? std::string(data.Buffer, data.Length) : std::string(); }
    ULONG Offset() const { return ULONG(data.Cursor - data.Buffer); }
    // There is no range check: the offset must lie in 0 to Length, and the buffer must exist.
    void MoveTo(ULONG offset) { data.Cursor = data.Buffer + offset; }

    // Each line with its terminator (LF, or "" for the NUL of the last one).
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (LONG i = 0; i < data.LineCount; ++i) {
            // A line's length is the distance to the next entry. "a b" at 2 columns has the starts
            // 0 and 2 and the end 4, giving "a " and "b" with the NUL, which is then taken off.
            std::string line(data.Lines[i], data.Lines[i + 1] - data.Lines[i]);
            if (!line.empty() && line.back() == '\0')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    // Entries the line table's block can hold.
    static size_t TableEntries(STRPTR *table)
    {
        ULONG total;
        // The pooled block's total size, header included, is read from the 4 bytes before the
        // table.
        std::memcpy(&total, reinterpret_cast<UBYTE *>(table) - 4, 4);
        return (total - CV_POOLED_HEADER) / sizeof(STRPTR);
    }

    void ExpectInvariants(const char *where = "") const
    {
        SCOPED_TRACE(where);
        ASSERT_NE(data.Buffer, nullptr);
        ASSERT_NE(data.Lines, nullptr);
        ASSERT_EQ(data.Buffer[data.Length], '\0');
        ASSERT_EQ(std::strlen(data.Buffer), data.Length);
        // Strictly less, because the NUL needs a byte too.
        ASSERT_LT(data.Length, data.Capacity);
        ASSERT_GE(data.LineCount, 1);
        // Besides one entry per line, the table holds the end entry and a null entry after it.
        ASSERT_LE(size_t(data.LineCount) + 2, TableEntries(data.Lines));
        EXPECT_EQ(data.Lines[0], data.Buffer);
        EXPECT_EQ(data.Lines[data.LineCount], data.End);
        EXPECT_EQ(data.End, data.Buffer + data.Length + 1);
        EXPECT_EQ(data.Lines[data.LineCount + 1], nullptr);
        LONG longest = 0;
        for (LONG i = 0; i < data.LineCount; ++i) {
            // No line is empty: even the last line of an empty text holds the NUL.
            ASSERT_LT(data.Lines[i], data.Lines[i + 1]) << "line " << i;
            // Widths include the LF or NUL, so "abcdef" on one line counts 7.
            longest = std::max(longest, LONG(data.Lines[i + 1] - data.Lines[i]));
        }
        EXPECT_EQ(data.LongestLine, longest);
        EXPECT_GE(data.Cursor, data.Buffer);
        EXPECT_LE(data.Cursor, data.Buffer + data.Length);
        EXPECT_GE(data.UndoPos, 0);
        EXPECT_LE(data.UndoPos, TEXTEDIT_UNDO_RECORDS);
    }

    APTR pool = nullptr;
    TextEditFieldBase base{};
    TextEditData data{};
};
