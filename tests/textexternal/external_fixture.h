// An editing area stand-in for the external editor round trip: a small
// class on Area.mui whose instance data is a TextEditData over the real text
// model and which routes the notification methods and OM_DISPOSE to the
// round trip's functions. Two of them sit in one window with their scroll
// bars inside an outer group, the T: and C: directories are the test's own,
// and the editor is always a command of the test.
#pragma once

#include "common/peers.h"
#include "texteditfield/textexternal.h"
#include "interfaces/texteditfield.h"
#include "texteditfield/textmodel.h"

#include "dos/dos.h"
#include "mui/muitest.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace exttest {

// Also a dangling link: lstat, not access.
inline bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// cl has to be the class that SetUp registers with sizeof(TextEditData). INST_DATA adds that
// class's own offset to the object, so any other class of the object would give a pointer into
// foreign instance data.
inline TextEditData *AreaData(IClass *cl, Object *obj) { return static_cast<TextEditData *>(INST_DATA(cl, obj)); }

// Draws of any stand-in area, so that a test can see a redraw asked for.
inline ULONG areaDraws = 0;

// The base arrives through cl_UserData, which SetUp fills in right after the class is created; no
// area may be made before that. Methods without a case of their own, and most of those with one,
// end in the superclass.
inline IPTR AreaDispatcher(IClass *cl, Object *obj, Msg msg)
{
    auto *base = static_cast<TextEditFieldBase *>(cl->cl_UserData);
    switch (msg->MethodID) {
    case OM_NEW: {
        // For OM_NEW obj is not yet an object, so the superclass has to make it first, and
        // everything after this line works on o instead.
        auto *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        TextEditData *data = AreaData(cl, o);
        TextEditArea_InitModel(data, base);
        data->Self = o;
        data->DrawEnabled = TRUE;
        // A negative start means that there is no host selection; SelectionShown in the text field
        // fixture tests the same member for this.
        data->HostSelStart = data->HostSelEnd = -1;
        // The numbers belong together: 20 columns of 8 pixels are 160 and 8 rows of 13 pixels are
        // 104, the amounts MUIM_AskMinMax adds below. Change one side and the visible cells no
        // longer match the area's size.
        data->CellWidth = 8;
        data->CellHeight = 13;
        data->VisibleColumns = 20;
        data->VisibleRows = 8;
        const TagItem *tags = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        TextEditArea_SetText(data, reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_CVTextEditField_Contents, 0, tags)));
        TextEditArea_Layout(data);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        TextEditData *data = AreaData(cl, obj);
        // The order matters. Ending the round trip still needs the instance data, the pool and the
        // port; the model is freed next; the superclass comes last because the instance data goes
        // away with the object.
        TextEditArea_EndExternal(obj, data);
        TextEditArea_FreeModel(data);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_SET: {
        TextEditData *data = AreaData(cl, obj);
        const TagItem *state = reinterpret_cast<opSet *>(msg)->ops_AttrList;
        // NextTagItem moves the local pointer only, so the superclass still gets the whole list
        // below. With the tag given twice, each one is handled in turn and the last one stays.
        while (TagItem *t = NextTagItem(&state)) {
            if (t->ti_Tag != MUIA_CVTextEditField_FileExtension)
                continue;
            // The area owns its copy of the extension, taken from the base's pool. The old copy
            // goes back before it is replaced, since TearDown expects no live block in that pool.
            // A zero ti_Data takes the extension away.
            if (data->Extension)
                CV_FreeVecPooled(base->Pool, data->Extension);
            data->Extension = t->ti_Data ? CV_StrDupPooled(base->Pool, reinterpret_cast<CONST_STRPTR>(t->ti_Data))
                                         : nullptr;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax: {
        // Area fills in its own sizes first and the additions go on top. Minimum, default and
        // maximum grow by the same amount.
        DoSuperMethodA(cl, obj, msg);
        MUI_MinMax *mm = reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo;
        mm->MinWidth += 160;
        mm->DefWidth += 160;
        mm->MaxWidth += 160;
        mm->MinHeight += 104;
        mm->DefHeight += 104;
        mm->MaxHeight += 104;
        return 0;
    }
    case MUIM_Draw:
        // Never set back to zero, so a test has to note the value beforehand and compare with
        // that.
        ++areaDraws;
        return DoSuperMethodA(cl, obj, msg);
    // The two methods end here and do not go on to Area; their result is that of the round trip's
    // function.
    case MUIM_CVTextEditField_HandleNotify: return TextEditArea_HandleNotify(obj, AreaData(cl, obj));
    case MUIM_CVTextEditField_Reload: return TextEditArea_Reload(obj, AreaData(cl, obj));
    default: return DoSuperMethodA(cl, obj, msg);
    }
}

// One area with its two scroll bars in a group of its own (the "field").
struct Field {
    // The pointers own nothing: the window's object tree disposes of the objects. Once the area is
    // gone data points to freed memory, so a test that disposes of an area itself puts an empty
    // Field in its place.
    Object *group = nullptr;
    Object *area = nullptr;
    Object *vbar = nullptr;
    Object *hbar = nullptr;
    TextEditData *data = nullptr;
    // A flag rather than a count: the notification set up in Open writes 1 here each time, so two
    // changes in a row still leave 1. Tests set it back to 0 before they wait for the next change.
    LONG externalChanges = 0;

    std::string Text() const { return data->Buffer ? std::string(data->Buffer, data->Length) : std::string(); }
    std::string Name() const { return data->TempName ? std::string(data->TempName) : std::string(); }
};

class ExternalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MUIMasterLibraryInstall();
        // Counted before the first object or class of the test exists; TearDown expects exactly
        // this number again.
        live = MUI_LiveObjects();
        char tmpl[] = "/tmp/cv-external-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        tdir = dir + "/t";
        ASSERT_EQ(mkdir(tdir.c_str(), 0700), 0);
        // T: leads into an otherwise empty directory, so that TempFiles lists nothing but what the
        // round trip or the test put there. Without C: no default editor can be found.
        SetAssign("T", tdir.c_str());
        SetAssign("C", nullptr);
        pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 4096, ASOPOOL_Threshold, 4096);
        ASSERT_NE(pool, nullptr);
        // base plays the library base that all areas of a test share: one pool for their memory
        // and one port for the notifications of their files.
        base.Pool = pool;
        base.NotifyPort = static_cast<MsgPort *>(AllocSysObjectTags(ASOT_PORT));
        ASSERT_NE(base.NotifyPort, nullptr);
        mcc = MUI_CreateCustomClass(nullptr, MUIC_Area, nullptr, sizeof(TextEditData), AreaDispatcher);
        ASSERT_NE(mcc, nullptr);
        mcc->mcc_Class->cl_UserData = &base;
        // A command that succeeds and leaves the file alone, so a press changes no text unless the
        // test sets another editor.
        Editor("true");
    }

    void TearDown() override
    {
        // The areas must go first, because their OM_DISPOSE still uses the pool, the port and the
        // class, all of which are taken down below.
        if (tw.app)
            MuiTestDispose(&tw);
        EXPECT_TRUE(SystemWaitChildren(20000)) << "an editor command still runs";
        EXPECT_EQ(SystemLiveChildren(), 0u);
        if (mcc)
            MUI_DeleteCustomClass(mcc);
        EXPECT_EQ(MUI_LiveObjects(), live);
        if (base.NotifyPort) {
            // The areas are gone by now, so a message still at the port would belong to a
            // notification that was not ended.
            EXPECT_EQ(GetMsg(base.NotifyPort), nullptr) << "a notification outlived its area";
            FreeSysObject(ASOT_PORT, base.NotifyPort);
        }
        if (pool) {
            // Ends a failure a test may have left armed, as NoMemoryForTheNameDoesNothing does,
            // before the pool is counted and freed.
            ExecFailAllocation(pool, 0);
            EXPECT_EQ(PoolLiveBlocks(pool), 0u) << "the round trip left blocks in the pool";
            FreeSysObject(ASOT_MEMPOOL, pool);
        }
        SetVar("editor", nullptr, -1, 0);
        SetAssign("T", nullptr);
        SetAssign("C", nullptr);
        // The chmod lets rm enter directories whose permissions a test has taken away.
        std::string rm = "chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
        if (std::system(rm.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << dir;
    }

    // A failing ASSERT_TRUE leaves only this helper; the calling test runs on with the failure
    // recorded.
    void Editor(const std::string &command) { ASSERT_TRUE(SetVar("editor", command.c_str(), -1, 0)); }

    Field MakeField(const std::string &text)
    {
        Field f;
        f.area = static_cast<Object *>(NewObject(mcc->mcc_Class, nullptr, MUIA_CVTextEditField_Contents, text.c_str()));
        f.vbar = MUI_NewObject(MUIC_Scrollbar);
        f.hbar = MUI_NewObject(MUIC_Scrollbar, MUIA_Group_Horiz, TRUE);
        // With two columns the area and the vertical bar form the first row and the horizontal bar
        // stands below the area. The group also fails when one of its children is null, so callers
        // need to check group alone.
        f.group = MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 2, MUIA_Group_Child, f.area, MUIA_Group_Child, f.vbar,
                                MUIA_Group_Child, f.hbar);
        if (f.group) {
            f.data = AreaData(mcc->mcc_Class, f.area);
            // The area is told of its surroundings by hand. The round trip sets the bars after a
            // reload and announces the change on the outer group, which is where Open listens.
            f.data->OuterGroup = f.group;
            f.data->VertBar = f.vbar;
            f.data->HorizBar = f.hbar;
        }
        return f;
    }

    // One field, or two side by side, in an open window.
    void Open(const std::string &text, const std::string &second = std::string(), bool two = false)
    {
        one = MakeField(text);
        ASSERT_NE(one.group, nullptr);
        Object *root = one.group;
        if (two) {
            other = MakeField(second);
            ASSERT_NE(other.group, nullptr);
            root = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, one.group, MUIA_Group_Child,
                                 other.group);
            ASSERT_NE(root, nullptr);
        }
        ASSERT_TRUE(MuiTestCreate(&tw, root));
        ASSERT_TRUE(MuiTestOpen(&tw));
        for (Field *f : {&one, &other}) {
            // Three arguments follow the count: the method, the value 1 and the address to write
            // to. That address lies inside the fixture's own member, so the notification must not
            // be set up on a local copy of a Field.
            if (f->group)
                DoMethod(f->group, MUIM_Notify, MUIA_CVTextEditField_ExternalChange, TRUE, MUIV_Notify_Self, 3,
                         MUIM_WriteLong, IPTR(1), &f->externalChanges);
        }
    }

    // Calls the round trip directly, as no button is part of the window.
    IPTR Press(Field &f) { return TextEditArea_EditExternal(f.area, f.data); }

    // Pumps the application (poll sources and input handlers) until the
    // condition holds or 20 seconds have gone by.
    bool PumpUntil(const std::function<bool()> &done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            // Pumping comes before the test of the condition, and the clock is read last, so a
            // condition that holds after the final pump still counts as met.
            MuiTestPump(tw.app);
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Lets every started command end and every change of files arrive.
    void Settle()
    {
        // Meant for tests that expect nothing to happen: the commands end first, then a few more
        // rounds give a late change the time to show itself.
        EXPECT_TRUE(SystemWaitChildren(20000));
        for (int i = 0; i < 5; ++i) {
            MuiTestPump(tw.app);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string Host(const std::string &name) const
    {
        char path[1024];
        return DosPathToHost(name.c_str(), path, sizeof path) ? std::string(path) : std::string();
    }

    // The temporary file's name in the T: directory, or "" when there is none.
    std::string TempFiles() const
    {
        // Lists hidden names too and ends each name with a newline, so a comparison with
        // "TextEditFieldTemp_0.txt\n" also proves that no second file is there.
        std::string cmd = "ls -A '" + tdir + "'";
        std::string out;
        if (FILE *p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        return out;
    }

    size_t live = 0;
    std::string dir, tdir;
    APTR pool = nullptr;
    TextEditFieldBase base{};
    MUI_CustomClass *mcc = nullptr;
    MuiTestWindow tw{};
    Field one, other;
};

}  // namespace exttest
