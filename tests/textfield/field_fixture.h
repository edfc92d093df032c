// A text field of this build's class library in a window of its own, with
// the host attached, a clipboard directory of the test's own, and helpers
// that describe the field's state as text with marks: '|' the cursor, '['
// the fixed end of a shown selection.
#pragma once

#include "common/host_fixture.h"
#include "common/screen_reader.h"
#include "texteditfield/texteditdata.h"
#include "interfaces/texteditfield.h"

#include "commodities/commodities.h"
#include "dos/dos.h"
#include "graphics/text.h"
#include "keymap/keymap.h"
#include "mui/muitest.h"
#include "support/cvmui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace fieldtest {

struct FieldIFace {
    CV_INTERFACE_HEADER(FieldIFace);
    // The call goes through the entry's position in the structure, so it has to stay directly
    // behind the header, as the library lays out its "main" interface.
    MUI_CustomClass *(*MCC_Query)(FieldIFace *self, LONG which);
};

inline void InstallToolkit()
{
    // SetUp calls this before it opens the class library, so the toolkit is in place when the
    // library starts up.
    MUIMasterLibraryInstall();
    KeymapLibraryInstall();
    CommoditiesLibraryInstall();
}

class FieldTest : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        // The host comes up first and goes down last, so everything the field does in between
        // finds it attached.
        cvtest::HostTest::SetUp();
        InstallToolkit();
        char tmpl[] = "/tmp/cv-field-clips-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        clipDir = tmpl;
        SetAssign("CLIPS", clipDir.c_str());
        // Taken before the library is opened; TearDown compares after closing it, so objects the
        // library keeps for itself would show up too.
        objects = MUI_LiveObjects();
        lib = OpenLibrary("CVTextEditField.cvcc", 0);
        ASSERT_NE(lib, nullptr) << "IoErr " << IoErr();
        base = reinterpret_cast<TextEditFieldBase *>(lib);
        iface = GetInterfaceAs<FieldIFace>(lib, "main", 1);
        ASSERT_NE(iface, nullptr);
        mcc = iface->MCC_Query(iface, 0);
        ASSERT_NE(mcc, nullptr);
        MuiClearMenuShortcuts();
    }
    void TearDown() override
    {
        if (tw.app)
            MuiTestDispose(&tw);
        // The order is fixed: the window's objects run code of the library, and the interface
        // belongs to it, so both go before the library is closed.
        DropInterface(reinterpret_cast<Interface *>(iface));
        if (lib)
            CloseLibrary(lib);
        EXPECT_EQ(MUI_LiveObjects(), objects);
        std::string rm = "rm -rf '" + clipDir + "'";
        if (std::system(rm.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << clipDir;
        SetAssign("CLIPS", nullptr);
        cvtest::HostTest::TearDown();
    }

    // A field of columns x rows cells in an open window, active unless told.
    template <typename... Args>
    void Open(const std::string &text, LONG columns, LONG rows, bool activate, Args... tags)
    {
        field = NewObject(mcc->mcc_Class, nullptr, MUIA_CVTextEditField_Contents, text.c_str(),
                          MUIA_CVTextEditField_Columns, columns, MUIA_CVTextEditField_Rows, rows, tags...);
        ASSERT_NE(field, nullptr);
        // The object made from the public class is the outer one. Text, cursor and drawing belong
        // to an area inside it, which it hands out through this attribute.
        area = reinterpret_cast<Object *>(CV_GetAttr(field, MUIA_CVTextEditField_EditObject));
        ASSERT_NE(area, nullptr);
        // The instance data has to be taken with the area's class, not with mcc, whose data
        // belongs to the outer object.
        data = static_cast<TextEditData *>(INST_DATA(base->AreaClass->mcc_Class, area));
        ASSERT_TRUE(MuiTestCreate(&tw, field));
        ASSERT_TRUE(MuiTestOpen(&tw));
        if (activate)
            SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
    }

    std::string Text() const { return data->Buffer ? std::string(data->Buffer, data->Length) : std::string(); }
    // p must point into the current buffer; a pointer kept from before a change of contents may no
    // longer do so.
    ULONG Offset(CONST_STRPTR p) const { return ULONG(p - data->Buffer); }

    bool SelectionShown() const
    {
        STRPTR s, e;
        // The flag alone is not enough: a host selection takes its place, and an anchor at the
        // cursor selects nothing. s and e are read only once GetSelection has set them.
        return (data->Flags & TEXTEDIT_SELECTION_SHOWN) && data->HostSelStart < 0 &&
               GetSelection(&s, &e) && s != e;
    }
    // The first pointer is the anchor and the second the cursor, not the lower and the higher one:
    // with a selection made backwards s lies after e. Without lines both stay unset and the result
    // is false.
    bool GetSelection(STRPTR *s, STRPTR *e) const
    {
        if (!data->Lines)
            return false;
        *s = CellPosition(data->AnchorLine, data->AnchorColumn);
        *e = data->Cursor;
        return true;
    }
    STRPTR CellPosition(LONG line, LONG column) const
    {
        if (line >= data->LineCount)
            line = data->LineCount - 1;
        if (line < 0)
            line = 0;
        LONG last = LONG(data->Lines[line + 1] - data->Lines[line]) - 1;
        return data->Lines[line] + (column < last ? column : last);
    }

    // The text with its marks.
    std::string Marked() const
    {
        std::string t = Text();
        ULONG cursor = Offset(data->Cursor);
        std::string out;
        LONG anchor = -1;
        if (SelectionShown())
            anchor = LONG(Offset(CellPosition(data->AnchorLine, data->AnchorColumn)));
        // Runs one step past the last character, so that a mark at the end of the text is written
        // too. With the anchor at 1 and the cursor at 3, "abcd" becomes "a[bc|d".
        for (ULONG i = 0; i <= t.size(); ++i) {
            if (LONG(i) == anchor)
                out += '[';
            if (i == cursor)
                out += '|';
            if (i < t.size())
                out += t[i];
        }
        return out;
    }

    // Sets the contents and places cursor and selection from the marks.
    void SetMarked(const std::string &marked)
    {
        std::string text;
        LONG cursor = -1, anchor = -1;
        for (char c : marked) {
            // Offsets count the text without its marks: "a[bc|d" gives "abcd", anchor 1 and cursor
            // 3. The text itself can therefore contain neither '|' nor '['. Without a '|' the
            // cursor goes to the start.
            if (c == '|')
                cursor = LONG(text.size());
            else if (c == '[')
                anchor = LONG(text.size());
            else
                text += c;
        }
        // The contents come first, because the pointers and line numbers set below refer to the
        // buffer and lines of the new text.
        SetAttrs(field, MUIA_CVTextEditField_Contents, text.c_str());
        ASSERT_NE(data->Lines, nullptr);
        data->Cursor = data->Buffer + (cursor < 0 ? 0 : cursor);
        Locate(data->Cursor, &data->PendingLine, &data->PendingColumn);
        // Drawn and pending place are made equal, so no cursor movement appears to be outstanding.
        data->DrawnLine = data->PendingLine;
        data->DrawnColumn = data->PendingColumn;
        if (anchor >= 0) {
            Locate(data->Buffer + anchor, &data->AnchorLine, &data->AnchorColumn);
            data->Flags |= TEXTEDIT_SELECTION_SHOWN;
        }
        // The members were written directly, without any method that would draw, so the area is
        // redrawn here.
        MUI_Redraw(area, MADF_DRAWOBJECT);
    }
    void Locate(CONST_STRPTR p, LONG *line, LONG *column) const
    {
        LONG i = data->LineCount - 1;
        while (i > 0 && data->Lines[i] > p)
            --i;
        *line = i;
        *column = LONG(p - data->Lines[i]);
    }

    // Window coordinates of the middle of a text cell (scrolling counted).
    WORD CellX(LONG column) const
    {
        // With cells 8 wide and a scroll of 16, column 3 lies 24 - 16 + 4 = 12 pixels from the
        // left edge. A column scrolled out of view gives a point outside the area.
        return WORD(_mleft(area) + column * data->CellWidth - data->ScrollX + data->CellWidth / 2);
    }
    WORD CellY(LONG line) const
    {
        return WORD(_mtop(area) + line * data->CellHeight - data->ScrollY + data->CellHeight / 2);
    }

    // The text area as the screen reader sees it.
    cvtest::ScreenDump Screen() const
    {
        const ULONG *pens = _pens(area);
        // The background is read from the pixel in the bottom right corner, so that corner must
        // show neither text nor selection when the screen is read.
        ULONG back = MuiTestWindowPen(tw.window, WORD(_mright(area)), WORD(_mbottom(area)));
        std::vector<cvtest::ScreenLook> looks = {
            {LONG(pens[MPEN_TEXT]), LONG(back), ' '},
            {LONG(pens[MPEN_TEXT]), LONG(pens[MPEN_MARK]), 's'},
            {LONG(MUIPEN(LONG(data->Pens[2]))), LONG(MUIPEN(LONG(data->Pens[4]))), 'A'},
            {LONG(MUIPEN(LONG(data->Pens[0]))), LONG(pens[MPEN_HALFSHADOW]), 'I'},
        };
        cvtest::ScreenBox box = {_mleft(area), _mtop(area), _mwidth(area), _mheight(area)};
        return cvtest::ReadScreen(_rp(area), box, data->CellWidth, data->CellHeight, _font(area), looks);
    }

    std::string clipDir;
    size_t objects = 0;
    Library *lib = nullptr;
    TextEditFieldBase *base = nullptr;
    FieldIFace *iface = nullptr;
    MUI_CustomClass *mcc = nullptr;
    MuiTestWindow tw = {};
    Object *field = nullptr;
    Object *area = nullptr;
    // Points into the area's instance data and is valid only as long as the window's objects live.
    TextEditData *data = nullptr;
};

}  // namespace fieldtest
