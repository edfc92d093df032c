// The MUI attribute helpers against stand-ins for a window and a gadget that
// record every OM_SET they receive.
#include "support/cvmui.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The four test tags sit above TAG_USER, outside the control tags below it such as TAG_DONE and
// TAG_MORE, so the tag list walkers treat them as plain data. They must differ from one another
// and from the MUIA_ tags used here.
constexpr Tag TEST_Window = TAG_USER + 0x100;  // gadget's window, given at creation
constexpr Tag TEST_Fail = TAG_USER + 0x101;    // gadget's OM_NEW fails
constexpr Tag TEST_Extra = TAG_USER + 0x102;
constexpr Tag TEST_Unknown = TAG_USER + 0x1FF;

using Tags = std::vector<std::pair<Tag, IPTR>>;
// One received OM_SET with its complete tag list. The defaulted comparison covers target, tags and
// tag order, so a single EXPECT_EQ can check a whole log.
struct SetCall {
    Object *target;
    Tags tags;
    bool operator==(const SetCall &) const = default;
};

// Both dispatchers append to this one log, which is how a test can check the order of messages
// across window and gadget. SetUp empties it after building the objects.
std::vector<SetCall> setLog;
// Tags of the latest OM_NEW that reached GadgetDispatcher; each creation overwrites them, even one
// that then fails.
Tags gadgetNewTags;

// Flattens a tag list into a vector. NextTagItem follows TAG_MORE and drops control tags, so a
// chained list yields the same result as one contiguous list, and a null list yields an empty
// vector.
Tags Collect(const TagItem *list)
{
    Tags out;
    const TagItem *state = list;
    while (TagItem *t = NextTagItem(&state))
        out.emplace_back(t->ti_Tag, t->ti_Data);
    return out;
}

struct WindowData {
    IPTR activeObject;
};
struct GadgetData {
    IPTR window;
    IPTR disabled;
};

// Stores only the active object. OM_SET is answered here without asking the superclass, and its
// TRUE result is what the set helpers are expected to hand back.
IPTR WindowDispatcher(IClass *cl, Object *obj, Msg msg)
{
    auto *d = static_cast<WindowData *>(INST_DATA(cl, obj));
    switch (msg->MethodID) {
    case OM_SET: {
        auto *ops = reinterpret_cast<opSet *>(msg);
        // One message makes one entry, however many tags it carries, so two tags sent together can
        // be told apart from two separate calls.
        setLog.push_back({obj, Collect(ops->ops_AttrList)});
        if (TagItem *t = FindTagItem(MUIA_Window_ActiveObject, ops->ops_AttrList))
            d->activeObject = t->ti_Data;
        return TRUE;
    }
    case OM_GET: {
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == MUIA_Window_ActiveObject) {
            *opg->opg_Storage = d->activeObject;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR GadgetDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *ops = reinterpret_cast<opSet *>(msg);
        // Recorded before the failure check and before the superclass runs, so the copy shows
        // exactly what the subclass passed up.
        gadgetNewTags = Collect(ops->ops_AttrList);
        // Failing before the superclass call means no instance has been allocated yet, and nothing
        // needs to be disposed of here.
        if (GetTagData(TEST_Fail, FALSE, ops->ops_AttrList))
            return 0;
        // During OM_NEW, obj is the class being instantiated and not an instance. Instance data
        // exists only in the object returned by the superclass, hence INST_DATA on o below.
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (o) {
            auto *d = static_cast<GadgetData *>(INST_DATA(cl, o));
            // Without TEST_Window the field becomes 0, which is how the loose gadget reports that
            // it has no window.
            d->window = GetTagData(TEST_Window, 0, ops->ops_AttrList);
            d->disabled = GetTagData(MUIA_Disabled, FALSE, ops->ops_AttrList);
        }
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET: {
        auto *ops = reinterpret_cast<opSet *>(msg);
        setLog.push_back({obj, Collect(ops->ops_AttrList)});
        if (TagItem *t = FindTagItem(MUIA_Disabled, ops->ops_AttrList))
            static_cast<GadgetData *>(INST_DATA(cl, obj))->disabled = t->ti_Data;
        return TRUE;
    }
    case OM_GET: {
        auto *opg = reinterpret_cast<opGet *>(msg);
        auto *d = static_cast<GadgetData *>(INST_DATA(cl, obj));
        if (opg->opg_AttrID == MUIA_WindowObject) {
            *opg->opg_Storage = d->window;
            return TRUE;
        }
        if (opg->opg_AttrID == MUIA_Disabled) {
            *opg->opg_Storage = d->disabled;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// A gadget subclass that builds itself with CV_DoSuperNew.
IPTR DerivedDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID != OM_NEW)
        return DoSuperMethodA(cl, obj, msg);
    auto *ops = reinterpret_cast<opSet *>(msg);
    // The fixed tags come before the caller's, and a tag search returns the first match, so a
    // derived object starts disabled even if the caller passes MUIA_Disabled FALSE. TAG_MORE
    // chains to the caller's list, whose own end terminates the whole.
    return reinterpret_cast<IPTR>(CV_DoSuperNew(cl, obj, MUIA_Disabled, TRUE, TEST_Extra, -1, TAG_MORE, ops->ops_AttrList));
}

class MuiHelpers : public ::testing::Test {
protected:
    IClass *windowClass = nullptr;
    IClass *gadgetClass = nullptr;
    IClass *derivedClass = nullptr;
    Object *window = nullptr;
    Object *gadget = nullptr;  // in the window, and its active object
    Object *other = nullptr;   // in the window, not active
    Object *loose = nullptr;   // in no window

    void SetUp() override
    {
        windowClass = MakeClass(nullptr, ROOTCLASS, nullptr, sizeof(WindowData), 0);
        gadgetClass = MakeClass(nullptr, ROOTCLASS, nullptr, sizeof(GadgetData), 0);
        ASSERT_TRUE(windowClass && gadgetClass);
        // The superclass is passed by pointer because the gadget class has no public name, so
        // gadgetClass must already exist. Instance size 0 means the derived class adds no data of
        // its own.
        derivedClass = MakeClass(nullptr, nullptr, gadgetClass, 0, 0);
        ASSERT_TRUE(derivedClass);
        // Dispatchers must be in place before the first NewObject, since creation itself is a
        // message to them.
        SetClassDispatcher(windowClass, WindowDispatcher);
        SetClassDispatcher(gadgetClass, GadgetDispatcher);
        SetClassDispatcher(derivedClass, DerivedDispatcher);
        window = NewObject(windowClass, nullptr);
        ASSERT_TRUE(window);
        gadget = NewObject(gadgetClass, nullptr, TEST_Window, window);
        other = NewObject(gadgetClass, nullptr, TEST_Window, window);
        loose = NewObject(gadgetClass, nullptr);
        ASSERT_TRUE(gadget && other && loose);
        // Written straight into the instance data, so the starting state does not depend on the
        // OM_SET path under test.
        static_cast<WindowData *>(INST_DATA(windowClass, window))->activeObject = reinterpret_cast<IPTR>(gadget);
        setLog.clear();
        gadgetNewTags.clear();
    }
    void TearDown() override
    {
        // Objects go before their classes, and the derived class before its superclass: FreeClass
        // returns FALSE while a class still has instances or subclasses. The checks below
        // therefore also catch an object that a test forgot to dispose of.
        DisposeObject(loose);
        DisposeObject(other);
        DisposeObject(gadget);
        DisposeObject(window);
        EXPECT_TRUE(FreeClass(derivedClass));
        EXPECT_TRUE(FreeClass(gadgetClass));
        EXPECT_TRUE(FreeClass(windowClass));
    }
    IPTR Active() const { return static_cast<WindowData *>(INST_DATA(windowClass, window))->activeObject; }
};

TEST_F(MuiHelpers, SetDisabledOfNothingDoesNothing)
{
    CV_SetDisabled(nullptr, TRUE);
    CV_SetDisabled(nullptr, FALSE);
    EXPECT_TRUE(setLog.empty());
}

TEST_F(MuiHelpers, DisablingTheActiveObjectClearsItFirst)
{
    CV_SetDisabled(gadget, TRUE);
    // The window entry must come first: the gadget stops being active while it is still enabled,
    // and only then is disabled.
    EXPECT_EQ(setLog, (std::vector<SetCall>{
                          {window, {{MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_None}}},
                          {gadget, {{MUIA_Disabled, TRUE}}},
                      }));
    EXPECT_EQ(Active(), MUIV_Window_ActiveObject_None);
    EXPECT_EQ(CV_GetAttr(gadget, MUIA_Disabled), IPTR(TRUE));
}

TEST_F(MuiHelpers, OnlyTheObjectIsTouchedOtherwise)
{
    struct Case {
        const char *what;
        Object *object;
        IPTR flag;
    };
    const Case cases[] = {
        {"disable an object that is not active", other, TRUE},
        {"disable an object in no window", loose, TRUE},
        {"enable the active object", gadget, FALSE},
        {"a flag other than 1 is passed on as it is", other, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The objects are shared by all the cases, so only the log starts afresh; other is already
        // disabled when the last case sends it 2.
        setLog.clear();
        Object *obj = c.object;
        CV_SetDisabled(obj, c.flag);
        EXPECT_EQ(setLog, (std::vector<SetCall>{{obj, {{MUIA_Disabled, c.flag}}}}));
        EXPECT_EQ(Active(), reinterpret_cast<IPTR>(gadget));
    }
}

TEST_F(MuiHelpers, SetAttrFormsSendTheirTagsInOrder)
{
    // MUIA_NoNotify has to precede the attribute in the same message. The TRUE compared here is
    // the dispatcher's own OM_SET result.
    EXPECT_EQ(CV_SetAttrNoNotify(gadget, TEST_Extra, 5), IPTR(TRUE));
    EXPECT_EQ(CV_SetAttr(other, TEST_Extra, reinterpret_cast<IPTR>(window)), IPTR(TRUE));
    EXPECT_EQ(setLog, (std::vector<SetCall>{
                          {gadget, {{MUIA_NoNotify, TRUE}, {TEST_Extra, 5}}},
                          {other, {{TEST_Extra, reinterpret_cast<IPTR>(window)}}},
                      }));
}

TEST_F(MuiHelpers, GetAttrGivesTheValueOrZero)
{
    EXPECT_EQ(CV_GetAttr(gadget, MUIA_WindowObject), reinterpret_cast<IPTR>(window));
    // Neither dispatcher knows the attribute asked for here and on the next line, so OM_GET falls
    // through to the root class and the helper yields 0. A null object gives 0 as well.
    EXPECT_EQ(CV_GetAttr(gadget, TEST_Unknown), 0u);
    EXPECT_EQ(CV_GetAttr(window, MUIA_WindowObject), 0u);
    EXPECT_EQ(CV_GetAttr(nullptr, MUIA_Disabled), 0u);
}

TEST_F(MuiHelpers, DoSuperNewHandsTheTagsToTheSuperClass)
{
    Object *obj = NewObject(derivedClass, nullptr, TEST_Window, window);
    ASSERT_NE(obj, nullptr);
    // The object belongs to the derived class although the gadget dispatcher handled its creation,
    // because the root class allocates for the class originally asked for.
    EXPECT_EQ(OCLASS(obj), derivedClass);
    // The derived class's two tags come first, then the caller's TEST_Window reached through
    // TAG_MORE. The -1 arrives widened to all bits set in an IPTR.
    EXPECT_EQ(gadgetNewTags, (Tags{{MUIA_Disabled, TRUE}, {TEST_Extra, ~IPTR(0)}, {TEST_Window, reinterpret_cast<IPTR>(window)}}));
    EXPECT_EQ(CV_GetAttr(obj, MUIA_Disabled), IPTR(TRUE));
    EXPECT_EQ(CV_GetAttr(obj, MUIA_WindowObject), reinterpret_cast<IPTR>(window));
    // The fixture does not know this object, and leaving it alive would make FreeClass fail in
    // TearDown.
    DisposeObject(obj);

    // The gadget's 0 travels back through CV_DoSuperNew to NewObject as null, and the equal block
    // count shows that the failed creation kept no memory.
    size_t before = ExecLiveBlocks();
    EXPECT_EQ(NewObject(derivedClass, nullptr, TEST_Fail, TRUE), nullptr);
    EXPECT_EQ(ExecLiveBlocks(), before);
}

}  // namespace
