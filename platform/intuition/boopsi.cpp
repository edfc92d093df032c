// intuition: classes, objects and method dispatch.
//
// Every object is one AllocVec block: a hidden header holding the object's
// true class, then the instance data of each class in the chain, the root
// class's (empty) first. The Object pointer addresses the byte after the
// header, so a class made directly under rootclass finds its data at the
// object pointer itself.
#include "intuition/intuition.h"

#include <atomic>
#include <cstring>
#include <mutex>

struct ClassPrivate {
    DispatcherFunc dispatcher;  // NULL: every method goes to the super class
    IClass *next;               // link in the public class list
    bool isPublic;
};

namespace {

struct ObjectHeader {
    IClass *oh_Class;
    // Keeps the instance data as aligned as the block itself on both lanes.
    UBYTE oh_Pad[16 - sizeof(IClass *)];
};
static_assert(sizeof(ObjectHeader) == 16);

// Each class's data begins on this boundary, so a subclass may hold 64-bit
// fields whatever the size of its super class's data.
constexpr ULONG INST_ALIGN = 8;

ObjectHeader *HeaderOf(Object *obj) { return reinterpret_cast<ObjectHeader *>(obj) - 1; }

void CountUp(ULONG &counter) { std::atomic_ref<ULONG>(counter).fetch_add(1, std::memory_order_relaxed); }
void CountDown(ULONG &counter) { std::atomic_ref<ULONG>(counter).fetch_sub(1, std::memory_order_relaxed); }
ULONG CountOf(ULONG &counter) { return std::atomic_ref<ULONG>(counter).load(std::memory_order_relaxed); }

IPTR Dispatch(IClass *cl, Object *obj, Msg msg)
{
    if (!cl || !cl->cl_Dispatcher.h_Entry)
        return 0;
    return cl->cl_Dispatcher.h_Entry(&cl->cl_Dispatcher, obj, msg);
}

// The hook entry of every class: the hook is the first member of the class,
// so the dispatcher is called as (class, object, message).
IPTR ClassEntry(Hook *hook, APTR object, APTR message)
{
    IClass *cl = reinterpret_cast<IClass *>(hook);
    DispatcherFunc dispatcher = cl->cl_Private ? cl->cl_Private->dispatcher : nullptr;
    if (!dispatcher)
        return Dispatch(cl->cl_Super, static_cast<Object *>(object), static_cast<Msg>(message));
    return dispatcher(cl, static_cast<Object *>(object), static_cast<Msg>(message));
}

IPTR RootDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        // The object argument of OM_NEW is the class being instantiated, whose
        // offset and size cover the data of every class in its chain.
        IClass *trueClass = reinterpret_cast<IClass *>(obj);
        if (!trueClass)
            return 0;
        uint64_t size = uint64_t(sizeof(ObjectHeader)) + trueClass->cl_InstOffset + trueClass->cl_InstSize;
        if (size > EXEC_MAX_ALLOCATION)
            return 0;
        auto *header = static_cast<ObjectHeader *>(AllocVec(ULONG(size), MEMF_CLEAR));
        if (!header)
            return 0;
        header->oh_Class = trueClass;
        CountUp(trueClass->cl_ObjectCount);
        return reinterpret_cast<IPTR>(header + 1);
    }
    case OM_DISPOSE: {
        if (!obj)
            return 0;
        ObjectHeader *header = HeaderOf(obj);
        CountDown(header->oh_Class->cl_ObjectCount);
        FreeVec(header);
        return 0;
    }
    default:
        // OM_SET, OM_GET and everything else: nothing known at this level.
        return 0;
    }
}

ClassPrivate rootPrivate = {RootDispatcher, nullptr, true};
IClass rootClass = {
    {{nullptr, nullptr}, ClassEntry, nullptr, nullptr}, nullptr, ROOTCLASS, 0, 0, nullptr, 0, 0, 0, &rootPrivate,
};

// The public classes besides rootclass, and every change of the class tree.
std::mutex classLock;
IClass *publicClasses = nullptr;

IClass *FindClassLocked(CONST_STRPTR classID)
{
    if (!classID)
        return nullptr;
    if (std::strcmp(classID, ROOTCLASS) == 0)
        return &rootClass;
    for (IClass *cl = publicClasses; cl; cl = cl->cl_Private->next) {
        if (std::strcmp(cl->cl_ID, classID) == 0)
            return cl;
    }
    return nullptr;
}

void UnlinkLocked(IClass *cl)
{
    if (!cl->cl_Private->isPublic)
        return;
    for (IClass **link = &publicClasses; *link; link = &(*link)->cl_Private->next) {
        if (*link == cl) {
            *link = cl->cl_Private->next;
            break;
        }
    }
    cl->cl_Private->next = nullptr;
    cl->cl_Private->isPublic = false;
}

}  // namespace

IClass *MakeClass(CONST_STRPTR classID, CONST_STRPTR superClassID, IClass *superClass, ULONG instSize, ULONG flags)
{
    size_t idLength = classID ? std::strlen(classID) + 1 : 0;
    size_t total = sizeof(IClass) + sizeof(ClassPrivate) + idLength;
    if (total > EXEC_MAX_ALLOCATION)
        return nullptr;
    auto *block = static_cast<UBYTE *>(AllocVec(ULONG(total), MEMF_CLEAR));
    if (!block)
        return nullptr;

    std::lock_guard<std::mutex> guard(classLock);
    IClass *super = superClass ? superClass : FindClassLocked(superClassID);
    uint64_t offset = super ? (uint64_t(super->cl_InstOffset) + super->cl_InstSize + INST_ALIGN - 1) & ~uint64_t(INST_ALIGN - 1) : 0;
    if (!super || offset + instSize > EXEC_MAX_ALLOCATION) {
        FreeVec(block);
        return nullptr;
    }

    auto *cl = reinterpret_cast<IClass *>(block);
    auto *priv = reinterpret_cast<ClassPrivate *>(block + sizeof(IClass));
    if (classID) {
        char *id = reinterpret_cast<char *>(block + sizeof(IClass) + sizeof(ClassPrivate));
        std::memcpy(id, classID, idLength);
        cl->cl_ID = id;
    }
    cl->cl_Dispatcher.h_Entry = ClassEntry;
    cl->cl_Super = super;
    cl->cl_InstOffset = ULONG(offset);
    cl->cl_InstSize = instSize;
    cl->cl_Flags = flags;
    cl->cl_Private = priv;
    CountUp(super->cl_SubclassCount);
    return cl;
}

void SetClassDispatcher(IClass *cl, DispatcherFunc dispatcher)
{
    if (cl && cl != &rootClass && cl->cl_Private)
        cl->cl_Private->dispatcher = dispatcher;
}

void AddClass(IClass *cl)
{
    if (!cl || !cl->cl_ID || !cl->cl_Private || cl == &rootClass)
        return;
    std::lock_guard<std::mutex> guard(classLock);
    if (cl->cl_Private->isPublic)
        return;
    // At the tail: a class already public under the same name stays the one found.
    IClass **link = &publicClasses;
    while (*link)
        link = &(*link)->cl_Private->next;
    *link = cl;
    cl->cl_Private->next = nullptr;
    cl->cl_Private->isPublic = true;
}

void RemoveClass(IClass *cl)
{
    if (!cl || !cl->cl_Private || cl == &rootClass)
        return;
    std::lock_guard<std::mutex> guard(classLock);
    UnlinkLocked(cl);
}

BOOL FreeClass(IClass *cl)
{
    if (!cl)
        return TRUE;
    if (cl == &rootClass || !cl->cl_Private)
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(classLock);
        if (CountOf(cl->cl_ObjectCount) != 0 || CountOf(cl->cl_SubclassCount) != 0)
            return FALSE;
        // A public class must never stay findable once its memory is gone.
        UnlinkLocked(cl);
        if (cl->cl_Super)
            CountDown(cl->cl_Super->cl_SubclassCount);
    }
    FreeVec(cl);
    return TRUE;
}

IClass *FindClass(CONST_STRPTR classID)
{
    std::lock_guard<std::mutex> guard(classLock);
    return FindClassLocked(classID);
}

IClass *OCLASS(Object *obj) { return obj ? HeaderOf(obj)->oh_Class : nullptr; }

Object *NewObjectA(IClass *cl, CONST_STRPTR classID, const TagItem *tags)
{
    if (!cl)
        cl = FindClass(classID);
    if (!cl)
        return nullptr;
    opSet msg = {OM_NEW, const_cast<TagItem *>(tags), nullptr};
    return reinterpret_cast<Object *>(Dispatch(cl, reinterpret_cast<Object *>(cl), reinterpret_cast<Msg>(&msg)));
}

void DisposeObject(Object *obj)
{
    if (!obj)
        return;
    IPTR method = OM_DISPOSE;
    DoMethodA(obj, reinterpret_cast<Msg>(&method));
}

IPTR DoMethodA(Object *obj, Msg msg)
{
    if (!obj || !msg)
        return 0;
    return Dispatch(OCLASS(obj), obj, msg);
}

IPTR DoSuperMethodA(IClass *cl, Object *obj, Msg msg)
{
    if (!cl || !obj || !msg)
        return 0;
    return Dispatch(cl->cl_Super, obj, msg);
}

IPTR CoerceMethodA(IClass *cl, Object *obj, Msg msg)
{
    if (!cl || !obj || !msg)
        return 0;
    return Dispatch(cl, obj, msg);
}

IPTR SetAttrsA(Object *obj, const TagItem *tags)
{
    opSet msg = {OM_SET, const_cast<TagItem *>(tags), nullptr};
    return DoMethodA(obj, reinterpret_cast<Msg>(&msg));
}

IPTR SetSuperAttrsA(IClass *cl, Object *obj, const TagItem *tags)
{
    opSet msg = {OM_SET, const_cast<TagItem *>(tags), nullptr};
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&msg));
}

ULONG GetAttr(IPTR attrID, Object *obj, IPTR *storage)
{
    IPTR scratch = 0;
    opGet msg = {OM_GET, attrID, storage ? storage : &scratch};
    IPTR result = DoMethodA(obj, reinterpret_cast<Msg>(&msg));
    // A 64-bit "known" result must not narrow to 0.
    return result == 0 ? 0 : (ULONG(result) != 0 ? ULONG(result) : 1);
}
