// Class chains, instance data, dispatch and the class registry.
#include "intuition/intuition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr Tag ATTR_A = TAG_USER + 0x10;
constexpr Tag ATTR_B = TAG_USER + 0x11;
constexpr Tag ATTR_FAIL = TAG_USER + 0x12;  // B's OM_NEW fails after A's succeeded
constexpr IPTR METHOD_WHO = 0x7001;          // answers which class handled it
constexpr IPTR METHOD_ARGS = 0x7002;         // stores the message words after the id

// A's data is five bytes long, so B's data must start on the next boundary.
struct AData {
    UBYTE bytes[5];
};
// big fills the front of B's data with a known pattern, which an overlap with A's data would
// disturb.
struct BData {
    QUAD big;
    IPTR value;
    IPTR args[3];
};

// Both dispatchers append here as they run. It outlives a single test, so SetUp clears it.
std::vector<std::string> events;

IPTR ReadA(Object *obj, IClass *cl) { return static_cast<AData *>(INST_DATA(cl, obj))->bytes[0]; }

IPTR Get(Tag attr, Object *obj)
{
    // Starts at 0 so that an attribute nobody answers does not yield a random value.
    IPTR v = 0;
    GetAttr(attr, obj, &v);
    return v;
}

// Handles A's own attribute and passes the message up, so the root class still does its part.
// METHOD_WHO is the exception: it stops here, so its answer shows which class was reached first.
IPTR DispatchA(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *ops = reinterpret_cast<opSet *>(msg);
        // The super class must go first: until the root class has made the object there is no
        // instance data to fill, and obj is not yet the new object.
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *d = static_cast<AData *>(INST_DATA(cl, o));
        d->bytes[0] = UBYTE(GetTagData(ATTR_A, 0, ops->ops_AttrList));
        // A marker in A's last byte, the one nearest to B's data.
        d->bytes[4] = 0xA4;
        events.push_back("A new");
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE:
        // Logged before the call up, because the object is gone when that call returns. Disposal
        // is therefore recorded from the subclass towards the root.
        events.push_back("A dispose");
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        auto *ops = reinterpret_cast<opSet *>(msg);
        if (TagItem *t = FindTagItem(ATTR_A, ops->ops_AttrList))
            static_cast<AData *>(INST_DATA(cl, obj))->bytes[0] = UBYTE(t->ti_Data);
        // Passed up even when ATTR_A was found, since one tag list may carry attributes of several
        // classes.
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == ATTR_A) {
            *opg->opg_Storage = ReadA(obj, cl);
            // TRUE tells the caller that the storage was filled; the message goes no further up.
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case METHOD_WHO:
        return 'A';
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR DispatchB(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *ops = reinterpret_cast<opSet *>(msg);
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *d = static_cast<BData *>(INST_DATA(cl, o));
        d->big = -1;
        d->value = GetTagData(ATTR_B, 0, ops->ops_AttrList);
        events.push_back("B new");
        if (GetTagData(ATTR_FAIL, FALSE, ops->ops_AttrList)) {
            // Sent to B itself, not to its super class, so B's own disposal runs before A's and
            // the root's. Using cl instead of the object's true class keeps out a deeper subclass,
            // whose data would not have been set up yet.
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE:
        events.push_back("B dispose");
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET: {
        auto *ops = reinterpret_cast<opSet *>(msg);
        if (TagItem *t = FindTagItem(ATTR_B, ops->ops_AttrList))
            static_cast<BData *>(INST_DATA(cl, obj))->value = t->ti_Data;
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == ATTR_B) {
            *opg->opg_Storage = static_cast<BData *>(INST_DATA(cl, obj))->value;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case METHOD_WHO:
        return 'B';
    case METHOD_ARGS: {
        auto *d = static_cast<BData *>(INST_DATA(cl, obj));
        // Word 0 is the method id, so the arguments start at word 1. Three words are read
        // regardless, so a sender must pass three.
        for (size_t i = 0; i < 3; ++i)
            d->args[i] = MsgWord(msg, i + 1);
        return TRUE;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// Builds the chain rootclass, A, B afresh for each test. A has no public name, so B is made from
// the class pointer.
class Classes : public ::testing::Test {
protected:
    IClass *a = nullptr;
    IClass *b = nullptr;

    void SetUp() override
    {
        events.clear();
        a = MakeClass(nullptr, ROOTCLASS, nullptr, sizeof(AData), 0);
        ASSERT_NE(a, nullptr);
        SetClassDispatcher(a, DispatchA);
        b = MakeClass(nullptr, nullptr, a, sizeof(BData), 0);
        ASSERT_NE(b, nullptr);
        SetClassDispatcher(b, DispatchB);
    }
    void TearDown() override
    {
        // B goes first because a class with a subclass cannot be freed. The checks also catch a
        // test that leaves an object alive, as FreeClass would then refuse.
        EXPECT_TRUE(FreeClass(b));
        EXPECT_TRUE(FreeClass(a));
    }
};

TEST_F(Classes, InstanceDataOfEachClassHasItsOwnPlace)
{
    // Directly under rootclass the data starts at the object pointer itself.
    EXPECT_EQ(a->cl_InstOffset, 0u);
    EXPECT_EQ(a->cl_Super, FindClass(ROOTCLASS));
    EXPECT_EQ(b->cl_Super, a);
    // At least 5 and a multiple of 8 together mean an offset of 8 or more, past the end of AData.
    EXPECT_GE(b->cl_InstOffset, sizeof(AData));
    EXPECT_EQ(b->cl_InstOffset % 8, 0u);

    Object *obj = NewObject(b, nullptr, ATTR_A, 0x5A, ATTR_B, 0x1234);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(OCLASS(obj), b);
    EXPECT_EQ(INST_DATA(a, obj), static_cast<APTR>(obj));
    EXPECT_EQ(reinterpret_cast<UBYTE *>(INST_DATA(b, obj)) - reinterpret_cast<UBYTE *>(obj), ptrdiff_t(b->cl_InstOffset));

    // Filling B's data leaves A's last byte alone, and the other way round.
    auto *ad = static_cast<AData *>(INST_DATA(a, obj));
    auto *bd = static_cast<BData *>(INST_DATA(b, obj));
    EXPECT_EQ(ad->bytes[4], 0xA4);
    EXPECT_EQ(bd->big, -1);
    // One class's attribute is set and the other's is read, in both directions, so a write landing
    // in the wrong data would show.
    SetAttrs(obj, ATTR_A, 0x11);
    IPTR v = 0;
    EXPECT_TRUE(GetAttr(ATTR_B, obj, &v));
    EXPECT_EQ(v, 0x1234u);
    SetAttrs(obj, ATTR_B, 0x77);
    EXPECT_TRUE(GetAttr(ATTR_A, obj, &v));
    EXPECT_EQ(v, 0x11u);
    EXPECT_EQ(ad->bytes[4], 0xA4);

    DisposeObject(obj);
}

TEST_F(Classes, NewTagsReachEveryLevelAndDisposeRunsDownTheChain)
{
    const IPTR more[] = {ATTR_B, 42, TAG_DONE, 0};
    // TAG_MORE continues the list in the array, so ATTR_B reaches B's GetTagData only if the link
    // is followed.
    Object *obj = NewObject(b, nullptr, ATTR_A, 9, TAG_MORE, more);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(b->cl_ObjectCount, 1u);
    EXPECT_EQ(a->cl_ObjectCount, 0u);  // counted for the true class only
    EXPECT_EQ(Get(ATTR_A, obj), 9u);
    EXPECT_EQ(Get(ATTR_B, obj), 42u);
    DisposeObject(obj);
    EXPECT_EQ(b->cl_ObjectCount, 0u);
    // Creation logs after the super call and disposal before it, which gives the mirrored order.
    EXPECT_EQ(events, (std::vector<std::string>{"A new", "B new", "B dispose", "A dispose"}));
}

TEST_F(Classes, SubclassFailingAfterItsSuperLeavesNothingBehind)
{
    // Taken after SetUp, so the blocks of the two classes are in both counts.
    size_t before = ExecLiveBlocks();
    EXPECT_EQ(NewObject(b, nullptr, ATTR_A, 1, ATTR_FAIL, TRUE), nullptr);
    EXPECT_EQ(ExecLiveBlocks(), before);
    EXPECT_EQ(b->cl_ObjectCount, 0u);
    // "B new" appears although NewObject gives NULL, because B logs it before looking at
    // ATTR_FAIL.
    EXPECT_EQ(events, (std::vector<std::string>{"A new", "B new", "B dispose", "A dispose"}));
}

TEST_F(Classes, AllocationFailureInRootFailsTheWholeChain)
{
    size_t before = ExecLiveBlocks();
    // Armed just around NewObject and switched off with 0 before the checks, so later allocations
    // are not affected.
    ExecFailAllocation(nullptr, 1);
    EXPECT_EQ(NewObject(b, nullptr, ATTR_A, 1), nullptr);
    ExecFailAllocation(nullptr, 0);
    EXPECT_EQ(ExecLiveBlocks(), before);
    // A gets NULL from its super call and returns before logging, and B does the same with A's
    // result.
    EXPECT_TRUE(events.empty());
}

TEST_F(Classes, SuperAndCoerceDispatchToTheNamedClass)
{
    Object *obj = NewObject(b, nullptr);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(DoMethod(obj, METHOD_WHO), IPTR('B'));
    // DoSuperMethod starts one class above the one given, while CoerceMethod starts at that class
    // itself, whatever the object's true class is.
    EXPECT_EQ(DoSuperMethod(b, obj, METHOD_WHO), IPTR('A'));
    EXPECT_EQ(CoerceMethod(a, obj, METHOD_WHO), IPTR('A'));
    EXPECT_EQ(CoerceMethod(b, obj, METHOD_WHO), IPTR('B'));
    EXPECT_EQ(DoSuperMethod(a, obj, METHOD_WHO), 0u);  // rootclass knows no such method
    DisposeObject(obj);
}

TEST_F(Classes, MethodArgumentsArrivePointerSized)
{
    Object *obj = NewObject(b, nullptr);
    ASSERT_NE(obj, nullptr);
    int local = 0;
    int negative = -5;
    // Sign extension would turn this value into -1, so it tells the two kinds of widening apart.
    UWORD unsignedShort = 0xFFFF;
    EXPECT_EQ(DoMethod(obj, METHOD_ARGS, negative, &local, unsignedShort), IPTR(TRUE));
    auto *bd = static_cast<BData *>(INST_DATA(b, obj));
    EXPECT_EQ(SIPTR(bd->args[0]), -5);
    // All ones less 4 is -5 in two's complement, for example 0xFFFFFFFFFFFFFFFB with 64 bits.
    EXPECT_EQ(bd->args[0], ~IPTR(0) - 4);  // sign-extended to the full word
    EXPECT_EQ(reinterpret_cast<int *>(bd->args[1]), &local);
    EXPECT_EQ(bd->args[2], 0xFFFFu);  // unsigned types zero-extend
    DisposeObject(obj);
}

TEST_F(Classes, UnknownAttributeAndNullObject)
{
    Object *obj = NewObject(b, nullptr, ATTR_A, 7, ATTR_B, 3);
    ASSERT_NE(obj, nullptr);
    IPTR v = 0xDEAD;
    // Neither dispatcher knows this attribute, so the request climbs to the root class and comes
    // back as 0.
    EXPECT_EQ(GetAttr(TAG_USER + 0x999, obj, &v), 0u);
    EXPECT_EQ(GetAttr(ATTR_B, nullptr, &v), 0u);
    EXPECT_EQ(DoMethod(nullptr, METHOD_WHO), 0u);
    EXPECT_EQ(SetAttrs(nullptr, ATTR_B, 1), 0u);
    DisposeObject(nullptr);
    // The root class answers OM_SET and OM_GET with 0.
    EXPECT_EQ(SetSuperAttrs(a, obj, ATTR_A, 1), 0u);
    EXPECT_EQ(Get(ATTR_A, obj), 7u);  // A's value untouched by the super set
    DisposeObject(obj);
}

TEST_F(Classes, FreeClassRefusesWhileObjectsOrSubclassesLive)
{
    EXPECT_EQ(a->cl_SubclassCount, 1u);
    Object *obj = NewObject(b, nullptr);
    ASSERT_NE(obj, nullptr);
    EXPECT_FALSE(FreeClass(b));
    // A has no objects of its own here; the refusal comes from B below it. A refused call must
    // leave the class usable, as TearDown frees both again.
    EXPECT_FALSE(FreeClass(a));
    DisposeObject(obj);
    EXPECT_FALSE(FreeClass(a));  // B still hangs below it
    EXPECT_FALSE(FreeClass(FindClass(ROOTCLASS)));
    // TearDown frees B and then A.
}

TEST(PublicClasses, FoundByNameUntilRemoved)
{
    const char *name = "test.boopsi.public";
    IClass *pub = MakeClass(name, ROOTCLASS, nullptr, sizeof(IPTR), 0);
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(FindClass(name), nullptr);  // not public before AddClass
    AddClass(pub);
    EXPECT_EQ(FindClass(name), pub);
    EXPECT_STREQ(pub->cl_ID, name);

    // A class can be made under a public class named by its ID.
    IClass *sub = MakeClass(nullptr, name, nullptr, sizeof(IPTR), 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->cl_Super, pub);
    // The super class's data is a single IPTR at offset 0, so the next boundary of 8 is 8 whether
    // an IPTR has four or eight bytes.
    EXPECT_EQ(sub->cl_InstOffset, 8u);

    // No dispatcher was set on this class, yet objects of it can be made and disposed of.
    Object *obj = NewObject(nullptr, name);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(OCLASS(obj), pub);
    DisposeObject(obj);

    RemoveClass(pub);
    EXPECT_EQ(FindClass(name), nullptr);
    EXPECT_EQ(NewObject(nullptr, name), nullptr);
    // Removal only ends the lookup by name. The subclass still hangs below, so the class can be
    // freed only after it.
    EXPECT_FALSE(FreeClass(pub));
    EXPECT_TRUE(FreeClass(sub));

    // Freeing a class that is still public takes it off the list.
    AddClass(pub);
    EXPECT_EQ(FindClass(name), pub);
    EXPECT_TRUE(FreeClass(pub));
    EXPECT_EQ(FindClass(name), nullptr);
}

TEST(PublicClasses, UnknownSuperOrClassName)
{
    EXPECT_EQ(MakeClass(nullptr, "test.boopsi.nosuch", nullptr, 4, 0), nullptr);
    EXPECT_EQ(NewObject(nullptr, "test.boopsi.nosuch"), nullptr);
    EXPECT_EQ(FindClass(nullptr), nullptr);
    // Shows that lookup by name does work, so the NULL results above come from the names given.
    EXPECT_NE(FindClass(ROOTCLASS), nullptr);
}

}  // namespace
