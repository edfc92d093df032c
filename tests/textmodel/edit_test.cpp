// Inserting and deleting at the cursor: in place and reallocating, the
// normalising of inserted text, the scroll bars and the pending cursor, and
// the selection.
#include "model_fixture.h"

#include "utility/utility.h"

namespace {

using Edit = ModelTest;

TEST_F(Edit, InsertNormalisesLineEndsAndTabsButKeepsOtherControlBytes)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\r\nb\r\nc", "a\nb\nc"},
        {"\r\r\n", "\n\n"},
        {"\t", " "},
        {"\x07\x1b", "\x07\x1b"},
        {"\xe9", "\xe9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        Load("XY");
        MoveTo(1);
        ASSERT_EQ(TextEditArea_InsertText(nullptr, &data, c.in.c_str()), 1);
        // The old tail follows the inserted text directly: no gap from the
        // merged CRLF pairs.
        EXPECT_EQ(Text(), "X" + c.out + "Y");
        EXPECT_EQ(Offset(), 1 + c.out.size());
        EXPECT_EQ(data.Undo[data.UndoPos - 1].length, c.out.size());
        ExpectInvariants();
    }
}

TEST_F(Edit, InsertsInPlaceWhileMoreThan16BytesAreSpare)
{
    struct Case {
        size_t initial, inserted;
        bool reallocates;
    } cases[] = {
        {0, 1, false},
        {0, 239, false},  // 256 > 0 + 239 + 16
        {0, 240, true},
        {100, 239, false},  // the loaded text has 256 spare bytes whatever its length
        {100, 240, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " + " << c.inserted);
        std::string start(c.initial, 'o');
        Load(start);
        MoveTo(ULONG(c.initial / 2));
        STRPTR before = data.Buffer;
        ULONG capacity = data.Capacity;
        std::string piece(c.inserted, 'n');
        ASSERT_EQ(TextEditArea_InsertText(nullptr, &data, piece.c_str()), 1);
        EXPECT_EQ(Text(), start.substr(0, c.initial / 2) + piece + start.substr(c.initial / 2));
        EXPECT_EQ(Offset(), c.initial / 2 + c.inserted);
        if (c.reallocates) {
            EXPECT_EQ(data.Capacity, c.initial + c.inserted + 256);
        } else {
            EXPECT_EQ(data.Buffer, before);
            EXPECT_EQ(data.Capacity, capacity);
        }
        ExpectInvariants();
    }
}

TEST_F(Edit, InsertingTextTakenFromTheBufferItselfCopiesItFirst)
{
    Load("abcdef");
    MoveTo(0);
    ASSERT_EQ(TextEditArea_InsertText(nullptr, &data, data.Buffer + 2), 1);
    EXPECT_EQ(Text(), "cdefabcdef");
    ExpectInvariants();
}

TEST_F(Edit, DeleteShrinksOnlyBeyond512SpareBytes)
{
    struct Case {
        ULONG at, count;
        ULONG capacity;  // after the delete; 1256 is the loaded capacity
    } cases[] = {
        {0, 1, 1256},
        {500, 256, 1256},  // 1256 > 744 + 512 fails by one
        {500, 257, 999},   // 1256 > 743 + 512: down to 743 + 256
        {10, 990, 266},
    };
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += char('a' + i % 26);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.at);
        Load(text);
        ASSERT_EQ(data.Capacity, 1256u);
        MoveTo(c.at);
        ASSERT_EQ(TextEditArea_DeleteText(nullptr, &data, c.count), 1);
        EXPECT_EQ(Text(), text.substr(0, c.at) + text.substr(c.at + c.count));
        EXPECT_EQ(data.Capacity, c.capacity);
        EXPECT_EQ(Offset(), c.at);
        ExpectInvariants();
    }
}

TEST_F(Edit, DeletingPastTheEndTakesAndRecordsOnlyWhatFollows)
{
    Load("hello");
    MoveTo(3);
    ASSERT_EQ(TextEditArea_DeleteText(nullptr, &data, 10), 1);
    EXPECT_EQ(Text(), "hel");
    ASSERT_EQ(data.UndoPos, 1);
    EXPECT_EQ(data.Undo[0].kind, TEXTEDIT_UNDO_DELETED);
    EXPECT_EQ(data.Undo[0].length, 2u);
    EXPECT_STREQ(data.Undo[0].text, "lo");
    // At the NUL nothing is deleted, and nothing is recorded.
    EXPECT_EQ(TextEditArea_DeleteText(nullptr, &data, 1), 0);
    EXPECT_EQ(data.UndoPos, 1);
    ExpectInvariants();
}

// A stand-in scroll bar: counts the entries it is given.
struct Bar {
    IPTR entries = 0;
    int sets = 0;
};

IPTR BarDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_SET) {
        auto *bar = *static_cast<Bar **>(INST_DATA(cl, obj));
        if (const TagItem *tag = FindTagItem(MUIA_Prop_Entries, reinterpret_cast<opSet *>(msg)->ops_AttrList)) {
            bar->entries = tag->ti_Data;
            ++bar->sets;
        }
        return 1;
    }
    return DoSuperMethodA(cl, obj, msg);
}

TEST_F(Edit, ScrollBarsHearOnlyOfWhatChangedAndTheCursorIsLocated)
{
    IClass *cl = MakeClass(nullptr, ROOTCLASS, nullptr, sizeof(Bar *), 0);
    ASSERT_NE(cl, nullptr);
    SetClassDispatcher(cl, BarDispatcher);
    Bar vert, horiz;
    data.VertBar = NewObject(cl, nullptr);
    data.HorizBar = NewObject(cl, nullptr);
    ASSERT_TRUE(data.VertBar && data.HorizBar);
    *static_cast<Bar **>(INST_DATA(cl, data.VertBar)) = &vert;
    *static_cast<Bar **>(INST_DATA(cl, data.HorizBar)) = &horiz;

    Load("abc\ndef", 10);
    MoveTo(5);
    data.DirtyTop = TEXTEDIT_NO_DIRTY;
    ASSERT_EQ(TextEditArea_InsertText(nullptr, &data, "x"), 1);  // "abc\ndxef"
    EXPECT_EQ(vert.sets, 0);
    EXPECT_EQ(horiz.sets, 1);
    EXPECT_EQ(horiz.entries, 8u * 5);
    EXPECT_EQ(data.PendingLine, 1);
    EXPECT_EQ(data.PendingColumn, 2);
    EXPECT_NE(data.DirtyTop, TEXTEDIT_NO_DIRTY);

    ASSERT_EQ(TextEditArea_InsertText(nullptr, &data, "\n"), 1);  // "abc\ndx\nef"
    EXPECT_EQ(vert.sets, 1);
    EXPECT_EQ(vert.entries, 13u * 3);
    EXPECT_EQ(horiz.sets, 2);  // the longest line is back to 4 cells
    EXPECT_EQ(horiz.entries, 8u * 4);
    EXPECT_EQ(data.PendingLine, 2);
    EXPECT_EQ(data.PendingColumn, 0);

    // Deleting the break point joins the two rows.
    Load("aaaa bbb", 6);
    MoveTo(4);
    ASSERT_EQ(TextEditArea_DeleteText(nullptr, &data, 1), 1);  // "aaaabbb": one word
    EXPECT_EQ(data.LineCount, 1);
    EXPECT_EQ(vert.entries, 13u * 1);
    EXPECT_EQ(data.PendingLine, 0);
    EXPECT_EQ(data.PendingColumn, 4);

    DisposeObject(data.VertBar);
    DisposeObject(data.HorizBar);
    data.VertBar = data.HorizBar = nullptr;
    EXPECT_TRUE(FreeClass(cl));
}

TEST_F(Edit, SelectionFromHostOffsetsOrFromAnchorToCursor)
{
    struct Case {
        LONG selStart, selEnd;
        LONG anchorLine, anchorColumn, line, column;
        ULONG from, to;
    } cases[] = {
        // text "0123\n5678\nabc" (lines "0123\n", "5678\n", "abc")
        {5, 1000, 0, 0, 0, 0, 5, 13},   // the end is the NUL, never past it
        {2, 7, 0, 0, 0, 0, 2, 7},
        {9, 3, 0, 0, 0, 0, 3, 9},       // given the wrong way round
        {2000, 3000, 0, 0, 0, 0, 13, 13},
        {-1, 7, 0, 1, 1, 2, 1, 7},      // no host offsets: the anchor
        {-1, -1, 1, 2, 0, 1, 1, 7},     // dragged backwards: swapped
        {-1, -1, 0, 99, 1, 99, 4, 9},   // columns beyond a line stop at its LF
        {-1, -1, 2, 99, 9, 0, 10, 13},  // the last line stops at the NUL
        {-1, -1, -3, 0, 1, 0, 0, 5},
    };
    Load("0123\n5678\nabc");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selStart << ".." << c.selEnd << " anchor " << c.anchorLine << ","
                                        << c.anchorColumn << " cursor " << c.line << "," << c.column);
        data.HostSelStart = c.selStart;
        data.HostSelEnd = c.selEnd;
        data.AnchorLine = c.anchorLine;
        data.AnchorColumn = c.anchorColumn;
        data.PendingLine = c.line;
        data.PendingColumn = c.column;
        STRPTR start = nullptr, end = nullptr;
        ASSERT_TRUE(TextEditArea_GetSelection(&data, &start, &end));
        EXPECT_EQ(ULONG(start - data.Buffer), c.from);
        EXPECT_EQ(ULONG(end - data.Buffer), c.to);
    }
}

TEST_F(Edit, SelectionWithoutALineTableLeavesTheOutputs)
{
    data.VisibleColumns = 0;
    ASSERT_EQ(TextEditArea_SetText(&data, "abc"), 1);
    char marker = 0;
    STRPTR start = &marker, end = &marker;
    EXPECT_FALSE(TextEditArea_GetSelection(&data, &start, &end));
    EXPECT_EQ(start, &marker);
    EXPECT_EQ(end, &marker);
}

TEST_F(Edit, LengthsNearTheTopOfTheRangeDoNotWrapIntoSmallBlocks)
{
    Load("abc");
    // A text this long cannot be built here; the length alone must refuse
    // an insert whose new capacity would wrap past 32 bits.
    ULONG realLength = data.Length;
    data.Length = 0xFFFFFF00u;
    data.Cursor = data.Buffer;
    size_t before = PoolLiveBlocks(pool);
    EXPECT_EQ(TextEditArea_InsertText(nullptr, &data, "x"), 0);
    EXPECT_EQ(PoolLiveBlocks(pool), before);
    data.Length = realLength;
    EXPECT_EQ(Text(), "abc");
    EXPECT_EQ(data.UndoPos, 0);
}

}  // namespace
