// exec message ports: a list of messages under a lock, and a signal of the
// owning task raised on every arrival, so any thread may PutMsg and the owner
// sleeps in Wait until something comes.
#include "exec/exec.h"
#include "exec/ports_private.h"
#include "utility/utility.h"

#include <cstring>
#include <mutex>
#include <new>

struct MsgPortPrivate {
    std::mutex lock;
    bool ownsSignal = false;
};

namespace {

// A port made without AllocSysObject has no lock of its own; those share one.
std::mutex g_sharedPortLock;

std::mutex &PortLock(MsgPort *port)
{
    return port->mp_Private ? port->mp_Private->lock : g_sharedPortLock;
}

// The port, its private part and its name in one block.
struct PortBlock {
    MsgPort port;
    MsgPortPrivate priv;
};

MsgPort *MakePort(CONST_STRPTR name)
{
    size_t nameLen = name ? std::strlen(name) + 1 : 0;
    if (nameLen > 0xFFFF)
        return nullptr;
    void *mem = AllocVec(static_cast<ULONG>(sizeof(PortBlock) + nameLen), MEMF_CLEAR);
    if (!mem)
        return nullptr;
    auto *block = static_cast<PortBlock *>(mem);
    new (&block->priv) MsgPortPrivate;
    MsgPort *port = &block->port;
    port->mp_Private = &block->priv;
    port->mp_Node.ln_Type = NT_MSGPORT;
    port->mp_Flags = PA_SIGNAL;
    NewList(&port->mp_MsgList);
    port->mp_MsgList.lh_Type = NT_MESSAGE;
    if (name) {
        char *copy = reinterpret_cast<char *>(block + 1);
        std::memcpy(copy, name, nameLen);
        port->mp_Node.ln_Name = copy;
    }
    BYTE bit = AllocSignal(-1);
    if (bit < 0) {
        block->priv.~MsgPortPrivate();
        FreeVec(mem);
        return nullptr;
    }
    port->mp_SigBit = static_cast<UBYTE>(bit);
    port->mp_SigTask = FindTask(nullptr);
    block->priv.ownsSignal = true;
    return port;
}

void DestroyPort(MsgPort *port)
{
    auto *block = reinterpret_cast<PortBlock *>(port);
    // A signal belongs to its task; another thread freeing the port cannot
    // give it back, and taking it from the caller's own set would be wrong.
    if (block->priv.ownsSignal && port->mp_SigTask == FindTask(nullptr))
        FreeSignal(static_cast<BYTE>(port->mp_SigBit));
    block->priv.~MsgPortPrivate();
    FreeVec(block);
}

}  // namespace

namespace {

void Put(MsgPort *port, Message *message, UBYTE type)
{
    Task *task;
    ULONG mask;
    {
        std::lock_guard<std::mutex> guard(PortLock(port));
        message->mn_Node.ln_Type = type;
        AddTail(&port->mp_MsgList, &message->mn_Node);
        task = port->mp_SigTask;
        mask = 1u << port->mp_SigBit;
    }
    if (task)
        Signal(task, mask);
}

}  // namespace

void PutMsg(MsgPort *port, Message *message)
{
    if (port && message)
        Put(port, message, NT_MESSAGE);
}

Message *GetMsg(MsgPort *port)
{
    if (!port)
        return nullptr;
    std::lock_guard<std::mutex> guard(PortLock(port));
    return reinterpret_cast<Message *>(RemHead(&port->mp_MsgList));
}

void ReplyMsg(Message *message)
{
    if (!message)
        return;
    if (message->mn_ReplyPort)
        Put(message->mn_ReplyPort, message, NT_REPLYMSG);
    else
        message->mn_Node.ln_Type = NT_REPLYMSG;
}

Message *WaitPort(MsgPort *port)
{
    if (!port)
        return nullptr;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(PortLock(port));
            if (!IsListEmpty(&port->mp_MsgList))
                return reinterpret_cast<Message *>(GetHead(&port->mp_MsgList));
        }
        // Without a task to signal nothing could ever wake us.
        if (!port->mp_SigTask)
            return nullptr;
        Wait(1u << port->mp_SigBit);
    }
}

size_t MsgPortQueued(MsgPort *port)
{
    if (!port)
        return 0;
    std::lock_guard<std::mutex> guard(PortLock(port));
    size_t n = 0;
    for (Node *node = GetHead(&port->mp_MsgList); node; node = GetSucc(node))
        ++n;
    return n;
}

bool ExecWithdrawMessage(MsgPort *port, Message *message)
{
    if (!port || !message)
        return false;
    std::lock_guard<std::mutex> guard(PortLock(port));
    for (Node *node = GetHead(&port->mp_MsgList); node; node = GetSucc(node)) {
        if (node == &message->mn_Node) {
            Remove(node);
            return true;
        }
    }
    return false;
}

APTR ExecAllocPort(const TagItem *tags)
{
    auto name = reinterpret_cast<CONST_STRPTR>(GetTagData(ASOPORT_Name, 0, tags));
    return MakePort(name);
}

void ExecFreePort(MsgPort *port)
{
    if (port)
        DestroyPort(port);
}

APTR ExecAllocIORequest(const TagItem *tags)
{
    IPTR size = GetTagData(ASOIOR_Size, sizeof(IOStdReq), tags);
    if (size < sizeof(IORequest))
        size = sizeof(IORequest);
    // mn_Length must be able to hold the size a device checks.
    if (size > 0xFFFF)
        return nullptr;
    auto *request = static_cast<IORequest *>(AllocVec(static_cast<ULONG>(size), MEMF_CLEAR));
    if (!request)
        return nullptr;
    request->io_Message.mn_Node.ln_Type = NT_REPLYMSG;
    request->io_Message.mn_Length = static_cast<UWORD>(size);
    request->io_Message.mn_ReplyPort = reinterpret_cast<MsgPort *>(GetTagData(ASOIOR_ReplyPort, 0, tags));
    return request;
}

void ExecFreeIORequest(IORequest *request) { FreeVec(request); }
