// The commodities network: brokers in priority order, each with a list of
// objects a message runs through. Nothing runs behind the caller's back: an
// event goes through the whole network inside CxFeedInputEvent.
#include "commodities/commodities.h"

#include <cstring>

struct CxObj {
    ULONG type;
    bool active;
    bool deleted;
    CxObj *parent;  // the object whose list holds this one; NULL for brokers and loose objects
    CxObj *next, *prev;
    CxObj *first, *last;  // this object's own list
    CxObj *nextDead;      // deleted while messages were routed: freed afterwards
    IPTR id;
    BYTE pri;            // brokers
    CxCustomFunc func;   // CX_CUSTOM
    MsgPort *port;       // CX_SEND
    InputEvent *event;   // CX_TRANSLATE
};

struct CxMsg {
    Message message;  // first: a copy from a sender travels as an exec Message
    ULONG type;
    IPTR id;
    InputEvent *event;
    bool sent;
    // A sent copy: its own event, and its place among the copies not yet
    // disposed of.
    InputEvent copy;
    CxMsg *nextSent, *prevSent;
    // A message being routed.
    bool removed;
    bool jumped;  // redirected by a divert: the frames that were running stop
    CxObj *divertHead, *divertReturn;
};

namespace {

struct CxState {
    CxObj *brokersFirst = nullptr, *brokersLast = nullptr;
    CxMsg *sent = nullptr;
    CxObj *dead = nullptr;
    size_t objects = 0;
    size_t messages = 0;
    int routing = 0;
    InputSinkFunc sink = nullptr;
    APTR sinkData = nullptr;
};

CxState &State()
{
    static CxState state;
    return state;
}

CxObj *NewObj(ULONG type)
{
    auto *o = static_cast<CxObj *>(AllocVec(sizeof(CxObj), MEMF_CLEAR));
    if (!o)
        return nullptr;
    o->type = type;
    o->active = true;
    ++State().objects;
    return o;
}

void Unlink(CxObj *o)
{
    CxState &s = State();
    CxObj *&first = o->parent ? o->parent->first : s.brokersFirst;
    CxObj *&last = o->parent ? o->parent->last : s.brokersLast;
    const bool linked = o->parent || o->type == CX_BROKER;
    if (!linked)
        return;
    if (o->prev)
        o->prev->next = o->next;
    else if (first == o)
        first = o->next;
    if (o->next)
        o->next->prev = o->prev;
    else if (last == o)
        last = o->prev;
    o->next = o->prev = nullptr;
    o->parent = nullptr;
}

void AppendTo(CxObj *head, CxObj *o)
{
    o->parent = head;
    o->prev = head->last;
    o->next = nullptr;
    if (head->last)
        head->last->next = o;
    else
        head->first = o;
    head->last = o;
}

void InsertBroker(CxObj *b)
{
    CxState &s = State();
    CxObj *after = s.brokersLast;
    while (after && after->pri < b->pri)
        after = after->prev;
    b->prev = after;
    b->next = after ? after->next : s.brokersFirst;
    if (b->next)
        b->next->prev = b;
    else
        s.brokersLast = b;
    if (after)
        after->next = b;
    else
        s.brokersFirst = b;
}

// Unlinks every object deleted so far (while all of them are still there to
// be unlinked from), leaves what was attached to them loose, then frees them.
void Purge()
{
    CxState &s = State();
    for (CxObj *o = s.dead; o; o = o->nextDead) {
        Unlink(o);
        while (CxObj *child = o->first)
            Unlink(child);
    }
    while (CxObj *o = s.dead) {
        s.dead = o->nextDead;
        FreeVec(o);
        --s.objects;
    }
}

void MarkDeleted(CxObj *o)
{
    if (o->deleted)
        return;
    o->deleted = true;
    o->nextDead = State().dead;
    State().dead = o;
}

void MarkDeletedAll(CxObj *o)
{
    for (CxObj *c = o->first; c; c = c->next)
        MarkDeletedAll(c);
    MarkDeleted(o);
}

void FinishDeletes()
{
    if (State().routing == 0)
        Purge();
}

// Copies that were replied to rather than disposed of.
void CollectReplied()
{
    CxState &s = State();
    for (CxMsg *m = s.sent; m;) {
        CxMsg *next = m->nextSent;
        if (m->message.mn_Node.ln_Type == NT_REPLYMSG)
            DisposeCxMsg(m);
        m = next;
    }
}

void Send(CxMsg *msg, CxObj *sender)
{
    if (!sender->port)
        return;
    auto *copy = static_cast<CxMsg *>(AllocVec(sizeof(CxMsg), MEMF_CLEAR));
    if (!copy)
        return;  // the event goes on; the port just misses this one
    copy->message.mn_Node.ln_Type = NT_MESSAGE;
    copy->message.mn_Length = sizeof(CxMsg);
    copy->type = msg->type;
    copy->id = sender->id;
    copy->sent = true;
    if (msg->event) {
        copy->copy = *msg->event;
        copy->copy.ie_NextEvent = nullptr;
        copy->event = &copy->copy;
    }
    CxState &s = State();
    copy->nextSent = s.sent;
    if (s.sent)
        s.sent->prevSent = copy;
    s.sent = copy;
    ++s.messages;
    PutMsg(sender->port, &copy->message);
}

void Translate(CxMsg *msg, CxObj *translator)
{
    if (!translator->event) {
        msg->removed = true;
        return;
    }
    InputEvent *next = msg->event->ie_NextEvent;
    *msg->event = *translator->event;
    msg->event->ie_NextEvent = next;
}

void ContinueAfter(CxMsg *msg, CxObj *ret);

// Runs the message through a list from the object from on; returns when the
// list is done, the event was removed, or a divert sent the message elsewhere.
void RunList(CxMsg *msg, CxObj *from)
{
    for (CxObj *o = from; o; o = o->next) {
        if (msg->removed || msg->jumped)
            return;
        if (o->deleted || !o->active)
            continue;
        switch (o->type) {
        case CX_CUSTOM: {
            msg->divertHead = msg->divertReturn = nullptr;
            // The custom function tells its objects apart by CxMsgID, which
            // names the custom object while it runs.
            IPTR routedID = msg->id;
            msg->id = o->id;
            if (o->func)
                o->func(msg, o);
            msg->id = routedID;
            CxObj *head = msg->divertHead;
            CxObj *ret = msg->divertReturn;
            msg->divertHead = msg->divertReturn = nullptr;
            if (!head || msg->removed)
                break;
            RunList(msg, head->first);
            if (msg->removed || msg->jumped)
                return;
            if (ret && ret != o) {
                ContinueAfter(msg, ret);
                msg->jumped = true;
                return;
            }
            break;
        }
        case CX_SEND:
            Send(msg, o);
            break;
        case CX_TRANSLATE:
            Translate(msg, o);
            break;
        default:
            break;
        }
    }
}

// Goes on after ret in its list; at the end of a list that is not a broker's,
// after the object that holds it, and so on up.
void ContinueAfter(CxMsg *msg, CxObj *ret)
{
    for (CxObj *at = ret; at && at->parent; at = at->parent) {
        RunList(msg, at->next);
        if (msg->removed || msg->jumped || at->parent->type == CX_BROKER)
            return;
    }
}

}  // namespace

CxObj *CxBroker(const NewBroker *nb, LONG *error)
{
    LONG err = CBERR_OK;
    CxObj *b = nullptr;
    if (!nb || nb->nb_Version != NB_VERSION)
        err = CBERR_VERSION;
    else if (!(b = NewObj(CX_BROKER)))
        err = CBERR_SYSERR;
    if (error)
        *error = err;
    if (!b)
        return nullptr;
    b->active = false;
    b->pri = nb->nb_Pri;
    b->port = nb->nb_Port;
    InsertBroker(b);
    return b;
}

CxObj *CxCustom(CxCustomFunc func, IPTR id)
{
    CxObj *o = NewObj(CX_CUSTOM);
    if (o) {
        o->func = func;
        o->id = id;
    }
    return o;
}

CxObj *CxSender(MsgPort *port, IPTR id)
{
    CxObj *o = NewObj(CX_SEND);
    if (o) {
        o->port = port;
        o->id = id;
    }
    return o;
}

CxObj *CxTranslate(InputEvent *event)
{
    CxObj *o = NewObj(CX_TRANSLATE);
    if (o)
        o->event = event;
    return o;
}

void AttachCxObj(CxObj *head, CxObj *object)
{
    if (!object || object->deleted || object == head)
        return;
    if (!head || head->deleted) {
        DeleteCxObjAll(object);
        return;
    }
    if (object->type == CX_BROKER)
        return;  // brokers head their own lists
    for (CxObj *up = head; up; up = up->parent)
        if (up == object)
            return;  // would make a loop
    Unlink(object);
    AppendTo(head, object);
}

void DeleteCxObj(CxObj *object)
{
    if (!object)
        return;
    MarkDeleted(object);
    FinishDeletes();
}

void DeleteCxObjAll(CxObj *object)
{
    if (!object)
        return;
    MarkDeletedAll(object);
    FinishDeletes();
}

LONG ActivateCxObj(CxObj *object, LONG active)
{
    if (!object)
        return 0;
    LONG old = object->active ? 1 : 0;
    object->active = active != 0;
    return old;
}

ULONG CxObjType(CxObj *object)
{
    return object ? object->type : CX_INVALID;
}

ULONG CxMsgType(const CxMsg *msg)
{
    return msg ? msg->type : 0;
}

APTR CxMsgData(const CxMsg *msg)
{
    return msg ? msg->event : nullptr;
}

IPTR CxMsgID(const CxMsg *msg)
{
    return msg ? msg->id : 0;
}

void DivertCxMsg(CxMsg *msg, CxObj *head, CxObj *returnObj)
{
    if (!msg || msg->sent || !head || head->deleted)
        return;
    msg->divertHead = head;
    msg->divertReturn = returnObj;
}

void DisposeCxMsg(CxMsg *msg)
{
    if (!msg)
        return;
    if (!msg->sent) {
        msg->removed = true;
        return;
    }
    CxState &s = State();
    if (msg->prevSent)
        msg->prevSent->nextSent = msg->nextSent;
    else
        s.sent = msg->nextSent;
    if (msg->nextSent)
        msg->nextSent->prevSent = msg->prevSent;
    --s.messages;
    FreeVec(msg);
}

size_t CxLiveObjects()
{
    CollectReplied();
    return State().objects + State().messages;
}

bool CxFeedInputEvent(InputEvent *event)
{
    if (!event)
        return false;
    CollectReplied();
    CxState &s = State();
    CxMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.type = CXM_IEVENT;
    msg.event = event;
    ++s.routing;
    for (CxObj *b = s.brokersFirst; b && !msg.removed; b = b->next) {
        if (b->deleted || !b->active)
            continue;
        msg.jumped = false;
        RunList(&msg, b->first);
    }
    --s.routing;
    FinishDeletes();
    if (msg.removed)
        return false;
    if (s.sink)
        s.sink(event, s.sinkData);
    return true;
}

void CxSetInputSink(InputSinkFunc func, APTR data)
{
    State().sink = func;
    State().sinkData = data;
}

namespace {

CxObj *LibCxBroker(ICommodities *, const NewBroker *nb, LONG *error) { return CxBroker(nb, error); }
CxObj *LibCxCustom(ICommodities *, CxCustomFunc func, IPTR id) { return CxCustom(func, id); }
CxObj *LibCxSender(ICommodities *, MsgPort *port, IPTR id) { return CxSender(port, id); }
CxObj *LibCxTranslate(ICommodities *, InputEvent *event) { return CxTranslate(event); }
void LibAttachCxObj(ICommodities *, CxObj *head, CxObj *object) { AttachCxObj(head, object); }
void LibDeleteCxObj(ICommodities *, CxObj *object) { DeleteCxObj(object); }
void LibDeleteCxObjAll(ICommodities *, CxObj *object) { DeleteCxObjAll(object); }
LONG LibActivateCxObj(ICommodities *, CxObj *object, LONG active) { return ActivateCxObj(object, active); }
ULONG LibCxMsgType(ICommodities *, const CxMsg *msg) { return CxMsgType(msg); }
APTR LibCxMsgData(ICommodities *, const CxMsg *msg) { return CxMsgData(msg); }
IPTR LibCxMsgID(ICommodities *, const CxMsg *msg) { return CxMsgID(msg); }
void LibDivertCxMsg(ICommodities *, CxMsg *msg, CxObj *head, CxObj *ret) { DivertCxMsg(msg, head, ret); }

constexpr ICommodities kCommoditiesInterface = {
    {}, nullptr, nullptr, nullptr, nullptr,
    LibCxBroker, LibCxCustom, LibCxSender, LibCxTranslate, LibAttachCxObj, LibDeleteCxObj,
    LibDeleteCxObjAll, LibActivateCxObj, LibCxMsgType, LibCxMsgData, LibCxMsgID, LibDivertCxMsg,
};

constexpr Resident kCommoditiesResident = {
    RTC_MATCHWORD, COMMODITIESNAME, 50, RTF_SHARED_BASE, sizeof(Library), "main",
    &kCommoditiesInterface, sizeof(kCommoditiesInterface), nullptr, nullptr, nullptr,
};

}  // namespace

void CommoditiesLibraryInstall()
{
    AddResidentLibrary(&kCommoditiesResident);
}
