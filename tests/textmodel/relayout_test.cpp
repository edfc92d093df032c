// Edits lay out again only the rows around them; the table they leave must
// be the one a whole layout of the new text gives.
#include "model_fixture.h"

#include <cstdint>

namespace {

using Relayout = ModelTest;

struct Rows {
    std::vector<ptrdiff_t> starts;  // offsets, the end entry included
    LONG longest;
};

Rows RowsOf(const TextEditData &d)
{
    Rows r{{}, d.LongestLine};
    for (LONG i = 0; i <= d.LineCount; ++i)
        r.starts.push_back(d.Lines[i] - d.Buffer);
    return r;
}

// The same text laid out from scratch in a model of its own.
Rows FreshRows(APTR pool, const std::string &text, LONG columns)
{
    TextEditFieldBase base{};
    base.Pool = pool;
    TextEditData d{};
    TextEditArea_InitModel(&d, &base);
    d.VisibleColumns = columns;
    Rows r{{}, 0};
    if (TextEditArea_SetText(&d, text.c_str())) {
        TextEditArea_Layout(&d);
        if (d.Lines)
            r = RowsOf(d);
    }
    TextEditArea_FreeModel(&d);
    return r;
}

TEST_F(Relayout, SeededEditsLeaveTheTableOfAWholeLayout)
{
    uint32_t seed = 4242;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xFFFFFF) % n;
    };
    // Short words, long words, break characters at row starts, paragraphs of
    // all lengths and runs of line feeds.
    const char *const pieces[] = {"a", "bb ", " ", "-", "\n", "\n\n", "word ", "x-y", "longlonglonglongword",
                                  "  ", "c-", "-d "};
    const LONG widths[] = {2, 3, 5, 8, 13, 80};
    for (LONG columns : widths) {
        SCOPED_TRACE(testing::Message() << columns << " columns");
        std::string start;
        for (int i = 0; i < 60; ++i)
            start += pieces[next(sizeof pieces / sizeof *pieces)];
        Load(start, columns);
        for (int step = 0; step < 400; ++step) {
            MoveTo(next(data.Length + 1));
            if (next(3) == 0) {
                // Now and then a large piece, so that both the buffer and the
                // table move to new blocks.
                ULONG count = next(5) == 0 ? 300 : 1 + next(6);
                TextEditArea_DeleteText(nullptr, &data, count);
            } else {
                std::string piece = pieces[next(sizeof pieces / sizeof *pieces)];
                if (next(20) == 0)
                    for (int i = 0; i < 40; ++i)
                        piece += pieces[next(sizeof pieces / sizeof *pieces)];
                TextEditArea_InsertText(nullptr, &data, piece.c_str());
            }
            ASSERT_NO_FATAL_FAILURE(ExpectInvariants());
            Rows now = RowsOf(data), fresh = FreshRows(pool, Text(), columns);
            ASSERT_EQ(now.starts, fresh.starts) << "step " << step << ", text \"" << Text() << "\"";
            ASSERT_EQ(now.longest, fresh.longest) << "step " << step;
            for (size_t i = size_t(data.LineCount) + 1; i < TableEntries(data.Lines); ++i)
                ASSERT_EQ(data.Lines[i], nullptr) << "entry " << i << " behind the end, step " << step;
        }
    }
}

}  // namespace
