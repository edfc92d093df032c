// The ten undo records: undo and redo sequences, the ends, dropping redo
// records, whole-text records, and random edit sequences.
#include "model_fixture.h"

#include <random>

namespace {

// Wraps the edit calls for the undo tests. Type insists that the insert was accepted, while DoUndo
// and DoRedo hand back the result, 1 when a record was applied and 0 when not, because the tests
// check both outcomes.
class Undo : public ModelTest {
protected:
    void Type(const char *text)
    {
        // The insert goes in at the cursor and leaves it behind the new text, so calls in a row
        // append: "one" and " two" give "one two".
        ASSERT_EQ(TextEditArea_InsertText(nullptr, &data, text), 1);
    }
    LONG DoUndo() { return TextEditArea_Undo(nullptr, &data); }
    LONG DoRedo() { return TextEditArea_Redo(nullptr, &data); }
};

TEST_F(Undo, TenEditsUndoneAndRedoneBeepOnlyAtTheEnds)
{
    Load("start");
    // Inserts and deletes are recorded in any case; this adds the whole-text sets of case 2.
    data.UndoRecording = 1;
    // texts[i] is the text after i edits, so ten edits give eleven entries, and UndoPos is the
    // index of the current one.
    std::vector<std::string> texts{Text()};
    for (int i = 0; i < 10; ++i) {
        switch (i % 3) {
        case 0:
            MoveTo(0);
            Type("ab\r\ncd");
            break;
        case 1:
            MoveTo(data.Length / 2);
            ASSERT_EQ(TextEditArea_DeleteText(nullptr, &data, 3), 1);
            break;
        case 2:
            TextEditArea_SetContents(nullptr, &data, (Text() + " and more").c_str());
            break;
        }
        texts.push_back(Text());
    }
    // Four inserts, three deletes and three whole-text sets fill the records exactly, with none
    // pushed out.
    ASSERT_EQ(data.UndoPos, 10);

    ULONG beeps = DisplayBeepCount();
    // At position 10 there is no record left to look at, so redo must stop at the end of the array
    // and beep.
    EXPECT_EQ(DoRedo(), 0);
    EXPECT_EQ(DisplayBeepCount(), beeps + 1);
    for (int i = 9; i >= 0; --i) {
        ASSERT_EQ(DoUndo(), 1) << i;
        EXPECT_EQ(Text(), texts[i]) << "after undo to " << i;
        EXPECT_EQ(data.UndoPos, i);
        ExpectInvariants();
    }
    // The count has not moved since the redo above: the ten successful undos were silent.
    EXPECT_EQ(DisplayBeepCount(), beeps + 1);
    EXPECT_EQ(DoUndo(), 0);
    EXPECT_EQ(DisplayBeepCount(), beeps + 2);
    EXPECT_EQ(data.UndoPos, 0);

    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(DoRedo(), 1) << i;
        EXPECT_EQ(Text(), texts[i]) << "after redo to " << i;
        EXPECT_EQ(data.UndoPos, i);
        ExpectInvariants();
    }
    EXPECT_EQ(DoRedo(), 0);
    EXPECT_EQ(DisplayBeepCount(), beeps + 3);
}

TEST_F(Undo, AnEleventhEditPushesOutTheFirst)
{
    Load("");
    // The letters a to k make eleven inserts, one more than the records hold. The record for "a"
    // is lost, so ten undos stop at "a" instead of the empty text.
    for (char c = 'a'; c <= 'k'; ++c) {
        char s[2] = {c, 0};
        Type(s);
    }
    EXPECT_EQ(data.UndoPos, 10);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(DoUndo(), 1);
    EXPECT_EQ(Text(), "a");
    ULONG beeps = DisplayBeepCount();
    EXPECT_EQ(DoUndo(), 0);
    EXPECT_EQ(DisplayBeepCount(), beeps + 1);
}

TEST_F(Undo, ANewEditAfterUndoDropsTheRedoRecords)
{
    Load("");
    Type("one");
    Type(" two");
    ASSERT_EQ(DoUndo(), 1);
    EXPECT_EQ(Text(), "one");
    // This insert takes slot 1, which held the undone " two", and moves UndoPos to 2. Slot 2 is
    // empty, so redo has nothing to apply, yet it is inside the array and there is no beep.
    Type("!");
    ULONG beeps = DisplayBeepCount();
    EXPECT_EQ(DoRedo(), 0);
    EXPECT_EQ(DisplayBeepCount(), beeps) << "an empty redo record does not beep";
    EXPECT_EQ(Text(), "one!");
    EXPECT_EQ(data.UndoPos, 2);
    EXPECT_EQ(data.Undo[2].kind, TEXTEDIT_UNDO_EMPTY);
    ASSERT_EQ(DoUndo(), 1);
    ASSERT_EQ(DoUndo(), 1);
    EXPECT_EQ(Text(), "");
}

TEST_F(Undo, WholeTextRecordsAreReplacedInTheirOwnSlot)
{
    // The set made by the undo records the current text in the slot whose
    // text it is setting; toggling many times shows neither a freed text
    // being read nor one being lost.
    Load("first text");
    data.UndoRecording = 1;
    MoveTo(6);
    TextEditArea_SetContents(nullptr, &data, "second");
    EXPECT_EQ(Offset(), 6u);
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(DoUndo(), 1);
        EXPECT_EQ(Text(), "first text");
        // The slot holds whichever of the two texts is not in the field, so each undo or redo
        // swaps them.
        EXPECT_STREQ(data.Undo[0].text, "second");
        ASSERT_EQ(DoRedo(), 1);
        EXPECT_EQ(Text(), "second");
        EXPECT_STREQ(data.Undo[0].text, "first text");
    }
    EXPECT_EQ(data.UndoPos, 1);
}

TEST_F(Undo, WholeTextSetsGoThroughTheAreaWhenItHasAHook)
{
    struct Seen {
        int calls = 0;
        std::string text;
    };
    // A static can be used without a capture, so the hook stays a plain captureless lambda.
    static Seen seen;  // test-only record of what the hook was given
    // The static outlives the test, so a repeated run in the same process would otherwise start
    // with the old call count.
    seen = Seen{};
    base.SetContents = [](TextEditFieldBase *, Object *obj, TextEditData *d, CONST_STRPTR text) {
        ++seen.calls;
        seen.text = text;
        // The hook stands in for the set, so it has to do the work itself, or the text would stay
        // "new".
        TextEditArea_SetContents(obj, d, text);
    };
    Load("old");
    data.UndoRecording = 1;
    TextEditArea_SetContents(nullptr, &data, "new");
    ASSERT_EQ(DoUndo(), 1);
    // Only the set made by the undo came through the hook; the direct call above did not.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "old");
    EXPECT_EQ(Text(), "old");
}

TEST_F(Undo, WithoutRecordingWholeTextSetsKeepTheRecords)
{
    Load("");
    Type("abc");
    TextEditArea_SetContents(nullptr, &data, "reloaded");
    // The one record is that of the typed "abc". The unrecorded set neither adds a record nor
    // clears this one.
    EXPECT_EQ(data.UndoPos, 1);
    EXPECT_EQ(Text(), "reloaded");
}

TEST_F(Undo, ContentsSetFromOutsideShowTheCursorAtItsKeptOffset)
{
    Load("abc\ndefgh", 80);
    MoveTo(7);
    data.Flags = TEXTEDIT_SELECTION_SHOWN;
    // Nonzero values, so that the zeros expected below must come from the set and not from the
    // fixture.
    data.ScrollX = data.ScrollY = 40;
    TextEditArea_SetContents(nullptr, &data, "0123\n4567\n89");
    EXPECT_EQ(Offset(), 7u);
    EXPECT_EQ(data.PendingLine, 1);
    EXPECT_EQ(data.PendingColumn, 2);
    EXPECT_EQ(data.DrawnLine, 1);
    EXPECT_EQ(data.DrawnColumn, 2);
    EXPECT_EQ(data.CursorX, 16);
    EXPECT_EQ(data.CursorY, 13);
    EXPECT_EQ(data.Flags & TEXTEDIT_SELECTION_SHOWN, 0);
    EXPECT_EQ(data.ScrollX, 0);
    EXPECT_EQ(data.ScrollY, 0);
}

TEST_F(Undo, OffsetsBeyondTheTextAreTakenAsItsEnd)
{
    Load("abcdef");
    MoveTo(6);
    // Deleting zero bytes changes nothing and returns 0.
    ASSERT_EQ(TextEditArea_DeleteText(nullptr, &data, 0), 0);
    MoveTo(4);
    ASSERT_EQ(TextEditArea_DeleteText(nullptr, &data, 2), 1);  // record: "ef" at 4
    TextEditArea_SetContents(nullptr, &data, "xy");          // not recorded
    // The record puts "ef" back at offset 4, but "xy" has only 2 bytes, so the offset is cut to 2
    // and the bytes land at the end.
    ASSERT_EQ(DoUndo(), 1);
    EXPECT_EQ(Text(), "xyef");
    ExpectInvariants();
}

// Any ten edits undone give the text before them, redone the text after.
TEST_F(Undo, RandomEditSequencesUndoAndRedoExactly)
{
    // A fixed seed gives the same rounds on every run, so a failure can be repeated.
    std::mt19937 rng(77);
    // Inserted control bytes stay, but a whole text set back by an undo is
    // normalised again; so they take part only where no whole texts are.
    const char alphabet[] = "ab -\n\r\t\xe9\x07";
    auto randomText = [&](size_t max) {
        // sizeof counts the closing NUL, so minus 1 allows all nine letters, and minus 2 also
        // leaves out the last one, \x07.
        size_t letters = sizeof alphabet - (data.UndoRecording ? 2 : 1);
        std::string s;
        for (size_t n = rng() % max; n > 0; --n)
            s += alphabet[rng() % letters];
        return s;
    };
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        TextEditArea_FreeModel(&data);
        TextEditArea_InitModel(&data, &base);
        // Set after InitModel and before the first randomText, which reads it to choose its
        // letters.
        data.UndoRecording = rng() % 2;
        Load(randomText(round % 2 ? 40 : 700), LONG(2 + rng() % 30));
        std::vector<std::string> texts{Text()};
        for (int edit = 0; edit < 10; ++edit) {
            MoveTo(data.Length ? ULONG(rng() % (data.Length + 1)) : 0);
            LONG changed = 0;
            // Whole-text sets take part only when recorded. Otherwise they would change the text
            // without a record, and texts would no longer match UndoPos.
            switch (rng() % (data.UndoRecording ? 3 : 2)) {
            case 0: {
                // The "z" keeps the piece from being empty, so that there is something to insert
                // each time.
                std::string piece = randomText(30) + "z";
                changed = TextEditArea_InsertText(nullptr, &data, piece.c_str());
                break;
            }
            case 1:
                // The count may be 0 or run past the end. A delete that removes nothing returns 0
                // and adds no entry to texts.
                changed = TextEditArea_DeleteText(nullptr, &data, ULONG(rng() % 600));
                break;
            default:
                TextEditArea_SetContents(nullptr, &data, randomText(300).c_str());
                changed = 1;
                break;
            }
            if (changed)
                texts.push_back(Text());
            ExpectInvariants("edit");
        }
        LONG records = data.UndoPos;
        // One record for each change. Ten edits at most make ten records, so the first text can
        // still be reached by undo.
        ASSERT_EQ(size_t(records) + 1, texts.size());
        for (LONG i = records - 1; i >= 0; --i) {
            MoveTo(data.Length ? ULONG(rng() % (data.Length + 1)) : 0);  // undo does not depend on the cursor
            ASSERT_EQ(DoUndo(), 1);
            ASSERT_EQ(Text(), texts[size_t(i)]) << "undo to " << i;
            ExpectInvariants("undo");
        }
        for (LONG i = 1; i <= records; ++i) {
            ASSERT_EQ(DoRedo(), 1);
            ASSERT_EQ(Text(), texts[size_t(i)]) << "redo to " << i;
            ExpectInvariants("redo");
        }
    }
}

}  // namespace
