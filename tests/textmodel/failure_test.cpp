// Running out of pool memory: each step keeps the model sound and nothing is
// leaked; undo records whose inverse cannot be made never push the undo
// position below the record array.
#include "model_fixture.h"

#include <functional>

namespace {

using OutOfMemory = ModelTest;

// SetText has to obtain its new buffer before it gives up the old one. With the first allocation
// failing it returns 0, and the old block and the line table pointing into it are still in use.
TEST_F(OutOfMemory, SetTextKeepsTheOldText)
{
    Load("kept");
    STRPTR buffer = data.Buffer;
    ExecFailAllocation(pool, 1);
    EXPECT_EQ(TextEditArea_SetText(&data, "replacement"), 0);
    EXPECT_EQ(data.Buffer, buffer);
    // The buffer is 256 bytes larger than the text it was made for: 4 + 256 = 260 for "kept". A
    // capacity already updated for "replacement" would be 11 + 256 = 267.
    EXPECT_EQ(data.Capacity, 4u + 256);
    EXPECT_EQ(Text(), "kept");
    ExpectInvariants();
}

TEST_F(OutOfMemory, AReallocatingInsertChangesNothing)
{
    Load("abc");
    // The loaded text has a capacity of 3 + 256 = 259 bytes, so 300 more cannot fit and the insert
    // has to ask the pool for a larger buffer.
    std::string big(300, 'x');
    ExecFailAllocation(pool, 1);
    EXPECT_EQ(TextEditArea_InsertText(nullptr, &data, big.c_str()), 0);
    EXPECT_EQ(Text(), "abc");
    // A record left by the failed insert would make a later undo remove bytes that never went in.
    EXPECT_EQ(data.UndoPos, 0);
    ExpectInvariants();
}

TEST_F(OutOfMemory, AFailedLayoutStopsEditsUntilTheNextOne)
{
    Load("abc def");
    MoveTo(3);
    // More rows than the table holds: the layout after the insert needs a
    // larger one (the text itself still fits its buffer).
    const std::string inserted = "!" + std::string(40, '\n');
    // The new text has 40 lines ending in LF and a last one, 41 in all, which need 43 table
    // entries with the end and null entries.
    ExecFailAllocation(pool, 1);
    // The result tells whether the text changed, so it is 1 although the layout behind it failed.
    EXPECT_EQ(TextEditArea_InsertText(nullptr, &data, inserted.c_str()), 1);
    EXPECT_EQ(data.Lines, nullptr);
    EXPECT_EQ(Text(), "abc" + inserted + " def");
    // The cursor still moves behind the inserted bytes: 3 + 41 = 44.
    EXPECT_EQ(Offset(), 44u);

    // Without a line table, edits and selection queries are refused and leave the text alone.
    EXPECT_EQ(TextEditArea_InsertText(nullptr, &data, "?"), 0);
    EXPECT_EQ(TextEditArea_DeleteText(nullptr, &data, 1), 0);
    STRPTR start = nullptr, end = nullptr;
    EXPECT_FALSE(TextEditArea_GetSelection(&data, &start, &end));
    EXPECT_EQ(Text(), "abc" + inserted + " def");

    // The armed failure is used up by now, so this layout gets its table and edits work again.
    TextEditArea_Layout(&data);
    ExpectInvariants();
    EXPECT_EQ(TextEditArea_InsertText(nullptr, &data, "?"), 1);
    EXPECT_EQ(Text(), "abc" + inserted + "? def");
}

TEST_F(OutOfMemory, AShrinkingDeleteFallsBackToDeletingInPlace)
{
    Load(std::string(1000, 'q'));
    MoveTo(0);
    STRPTR buffer = data.Buffer;
    ExecFailAllocation(pool, 2);  // 1: the undo copy, 2: the smaller buffer
    // The smaller buffer only saves memory, so failing to get it does not fail the delete. The
    // block keeps its 1000 + 256 = 1256 bytes.
    EXPECT_EQ(TextEditArea_DeleteText(nullptr, &data, 900), 1);
    EXPECT_EQ(data.Buffer, buffer);
    EXPECT_EQ(data.Capacity, 1256u);
    EXPECT_EQ(Text(), std::string(100, 'q'));
    ExpectInvariants();
}

TEST_F(OutOfMemory, UndoOfARecordWithoutItsTextStaysInsideTheRecords)
{
    Load("hello world");
    MoveTo(5);
    ExecFailAllocation(pool, 1);  // the copy of the deleted bytes
    // Deleting " world" succeeds even though its bytes could not be saved. The record is still
    // made, with a null text.
    ASSERT_EQ(TextEditArea_DeleteText(nullptr, &data, 6), 1);
    ASSERT_EQ(data.UndoPos, 1);
    EXPECT_EQ(data.Undo[0].text, nullptr);

    ULONG beeps = DisplayBeepCount();
    EXPECT_EQ(TextEditArea_Undo(nullptr, &data), 0);
    EXPECT_EQ(data.UndoPos, 0);
    EXPECT_EQ(data.Undo[0].kind, TEXTEDIT_UNDO_EMPTY) << "the record that cannot be undone is dropped";
    // UndoPos is already 0, so this second call finds no record to undo and gives the one beep
    // counted below; dropping the broken record was silent.
    EXPECT_EQ(TextEditArea_Undo(nullptr, &data), 0);
    EXPECT_EQ(data.UndoPos, 0);
    EXPECT_EQ(DisplayBeepCount(), beeps + 1);
    // The dropped record is empty, so redo does nothing and does not beep.
    EXPECT_EQ(TextEditArea_Redo(nullptr, &data), 0);
    EXPECT_EQ(DisplayBeepCount(), beeps + 1);
    EXPECT_EQ(Text(), "hello");
    ExpectInvariants();
}

TEST_F(OutOfMemory, AWholeTextRecordWithoutItsTextDoesNotEmptyTheField)
{
    Load("before");
    // Whole-text sets make an undo record only while this is on.
    data.UndoRecording = 1;
    ExecFailAllocation(pool, 1);  // the copy of the old text
    TextEditArea_SetContents(nullptr, &data, "after");
    ASSERT_EQ(data.UndoPos, 1);
    EXPECT_EQ(data.Undo[0].kind, TEXTEDIT_UNDO_REPLACED);
    EXPECT_EQ(data.Undo[0].text, nullptr);
    // Null contents count as the empty text, so passing the missing copy on would wipe "after".
    // The undo must refuse and drop the record instead.
    EXPECT_EQ(TextEditArea_Undo(nullptr, &data), 0);
    EXPECT_EQ(Text(), "after");
    EXPECT_EQ(data.UndoPos, 0);
}

// Every allocation of each compound step failing in turn: afterwards the
// model is sound (or has no table, as after a failed layout) and freeing it
// leaves the pool empty.
TEST_F(OutOfMemory, EachAllocationOfEachStepMayFail)
{
    // prepare runs with working allocations, run with one failing. Both get the fixture as an
    // argument, so the table entries need not capture it.
    struct Step {
        const char *name;
        std::function<void(ModelTest &)> prepare, run;
    };
    // The returned lambda keeps only the pointer, so the argument must outlive the steps, as a
    // string literal does.
    auto insert = [](const char *s) {
        return [s](ModelTest &t) { TextEditArea_InsertText(nullptr, &t.data, s); };
    };
    const std::string big(400, 'b');
    Step steps[] = {
        {"in-place insert", [](ModelTest &t) { t.Load("some text"); }, insert("x\r\ny")},
        {"reallocating insert", [](ModelTest &t) { t.Load("some text"); },
         [&big](ModelTest &t) { TextEditArea_InsertText(nullptr, &t.data, big.c_str()); }},
        {"shrinking delete", [](ModelTest &t) { t.Load(std::string(900, 'd')); },
         [](ModelTest &t) { TextEditArea_DeleteText(nullptr, &t.data, 800); }},
        {"recorded contents", [](ModelTest &t) { t.Load("old"); t.data.UndoRecording = 1; },
         [](ModelTest &t) { TextEditArea_SetContents(nullptr, &t.data, "new contents"); }},
        {"undo of a delete",
         [&big](ModelTest &t) {
             t.Load(big);
             t.MoveTo(0);
             TextEditArea_DeleteText(nullptr, &t.data, 300);
         },
         [](ModelTest &t) { TextEditArea_Undo(nullptr, &t.data); }},
        {"undo and redo of contents",
         [](ModelTest &t) {
             t.Load("old");
             t.data.UndoRecording = 1;
             TextEditArea_SetContents(nullptr, &t.data, "new");
         },
         [](ModelTest &t) {
             TextEditArea_Undo(nullptr, &t.data);
             TextEditArea_Redo(nullptr, &t.data);
         }},
        {"full ring",
         [](ModelTest &t) {
             t.Load("");
             // Ten inserts fill all ten records, so the delete in run has to push out the oldest
             // one while an allocation fails.
             for (int i = 0; i < 10; ++i)
                 TextEditArea_InsertText(nullptr, &t.data, "ab");
             // The inserts leave the cursor at the end of the text, where there would be nothing
             // to delete.
             t.MoveTo(4);
         },
         [](ModelTest &t) { TextEditArea_DeleteText(nullptr, &t.data, 3); }},
    };
    for (Step &step : steps) {
        for (ULONG nth = 1; nth <= 5; ++nth) {
            SCOPED_TRACE(testing::Message() << step.name << ", allocation " << nth << " fails");
            step.prepare(*this);
            // Armed after prepare, so the count starts with the allocations of the step itself.
            ExecFailAllocation(pool, nth);
            step.run(*this);
            // A step may make fewer than nth allocations. The failure still waiting is cancelled
            // here, or it would hit the layout below or the next prepare.
            ExecFailAllocation(pool, 0);
            if (!data.Lines)
                TextEditArea_Layout(&data);
            ExpectInvariants();
            TextEditArea_FreeModel(&data);
            EXPECT_EQ(PoolLiveBlocks(pool), 0u);
            // A new empty model for the next round, and for TearDown, which frees the model once
            // more.
            TextEditArea_InitModel(&data, &base);
        }
    }
}

}  // namespace
