/*
 * Builds two BOOPSI classes whose objects stand in for the owner and the request that protocol
 * handlers talk to. Each dispatcher logs the protocol messages it handles in a heap-allocated
 * state object and answers them from values held in that state, such as queued logins, cookies and
 * post data. Code outside reaches the same state through the accessors at the end, to set answers
 * beforehand and read the log afterwards. The state is made in OM_NEW and deleted in OM_DISPOSE,
 * so a pointer to it is good only while its object lives.
 */
#include "host/protoobjects.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// The class system allocates this block by size and runs no C++ constructors on it, so the state
// with its containers is a separate object made with new.
struct OwnerData {
    ProtoOwnerState *State;
    ProtoLogin *Current;  // the record handed out last, until released
};

// The request object's data begins with the fields handlers read directly.
struct RequestData {
    ProtoRequestView View;
    ProtoRequestState *State;
};

std::string TextAt(IPTR word) { return word ? std::string(reinterpret_cast<const char *>(word)) : std::string("(null)"); }

// Word 0 is the method ID, so arguments count from 1 in both parameters. The message must really
// hold that many words, since each one is read. Texts are copied, so the record outlasts the
// message; their pointers still appear among Words.
ProtoCall Record(Msg msg, size_t words, std::initializer_list<size_t> textWords)
{
    ProtoCall call;
    call.Method = msg->MethodID;
    for (size_t i = 1; i <= words; ++i)
        call.Words.push_back(MsgWord(msg, i));
    for (size_t i : textWords)
        call.Texts.push_back(TextAt(MsgWord(msg, i)));
    return call;
}

// How many words follow each status code, and which are texts.
ProtoCall RecordStatus(Msg msg)
{
    IPTR code = MsgWord(msg, 1);
    switch (code) {
    case PROTOSTATUS_CONNECTING:
        return Record(msg, 7, {2, 3});
    case PROTOSTATUS_RESOLVING:
    case PROTOSTATUS_SENDING:
    case PROTOSTATUS_SENT:
        return Record(msg, 2, {2});
    case PROTOSTATUS_UPLOAD:
        return Record(msg, 3, {});
    case PROTOSTATUS_REDIRECT:
        return Record(msg, 2, {2});
    default:
        return Record(msg, 1, {});
    }
}

STRPTR DupText(const std::string &s)
{
    auto *t = static_cast<STRPTR>(AllocVec(static_cast<ULONG>(s.size() + 1), 0));
    if (t)
        std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

// Also takes a record with either text missing, as ObtainLogin leaves it when a copy fails;
// FreeVec accepts NULL.
void FreeLogin(ProtoLogin *login)
{
    if (!login)
        return;
    if (login->Password)
        std::memset(login->Password, 0, std::strlen(login->Password));
    FreeVec(login->User);
    FreeVec(login->Password);
    FreeVec(login);
}

// Returns 0 for no login, -1 for a refusal, else a record that this object keeps owning: it is
// freed by the next successful obtain, by a release or by disposal, so the caller must not free
// it.
IPTR ObtainLogin(OwnerData *d, Msg msg)
{
    ProtoOwnerState *st = d->State;
    // The password is never recorded: only host, port, realm, kind, user.
    st->Calls.push_back(Record(msg, 6, {1, 3}));
    IPTR kind = MsgWord(msg, 4);
    std::optional<LoginAnswer> answer;
    // A preemptive request reads KnownLogin and leaves it in place; any other uses up the front of
    // the queue, even when that answer is Nothing or a later allocation fails.
    if (kind & LOGINKIND_PREEMPTIVE) {
        answer = st->KnownLogin;
    } else if (!st->Logins.empty()) {
        answer = st->Logins.front();
        st->Logins.erase(st->Logins.begin());
    }
    if (!answer || answer->Kind == LoginAnswer::Nothing)
        return 0;
    if (answer->Kind == LoginAnswer::Refuse)
        return static_cast<IPTR>(-1);
    auto *login = static_cast<ProtoLogin *>(AllocVec(sizeof(ProtoLogin), MEMF_CLEAR));
    if (!login)
        return 0;
    login->User = DupText(answer->User);
    login->Password = DupText(answer->Password);
    if (!login->User || !login->Password) {
        FreeLogin(login);
        return 0;
    }
    // The former record goes only once the new one is complete, so a failed obtain leaves it
    // valid. LoginsOutstanding is not lowered here: two obtains and one release leave it at 1.
    FreeLogin(d->Current);
    d->Current = login;
    ++st->LoginsOutstanding;
    ++st->LoginsObtained;
    return reinterpret_cast<IPTR>(login);
}

IPTR OwnerDispatch(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *d = static_cast<OwnerData *>(INST_DATA(cl, o));
        d->State = new ProtoOwnerState;
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *d = static_cast<OwnerData *>(INST_DATA(cl, obj));
        FreeLogin(d->Current);
        delete d->State;
        return DoSuperMethodA(cl, obj, msg);
    }
    case CVM_ProtoStatus: {
        auto *d = static_cast<OwnerData *>(INST_DATA(cl, obj));
        // Logged before the callback runs, so the callback already finds this call in the state.
        d->State->Calls.push_back(RecordStatus(msg));
        if (d->State->OnStatus)
            d->State->OnStatus(d->State->Calls.back());
        return 0;
    }
    case CVM_ProtoObtainLogin:
        return ObtainLogin(static_cast<OwnerData *>(INST_DATA(cl, obj)), msg);
    case CVM_ProtoReleaseLogin: {
        auto *d = static_cast<OwnerData *>(INST_DATA(cl, obj));
        d->State->Calls.push_back(Record(msg, 0, {}));
        // A release with nothing outstanding is still logged, but the count stops at 0.
        if (d->State->LoginsOutstanding > 0)
            --d->State->LoginsOutstanding;
        FreeLogin(d->Current);
        d->Current = nullptr;
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// Joins cookies in the order they were set, for an exact host match: "a=1" and "b=2" give "a=1;
// b=2".
std::string CookiesFor(ProtoRequestState *st, const std::string &host)
{
    std::string text;
    for (auto &[h, c] : st->Cookies) {
        if (h != host)
            continue;
        if (!text.empty())
            text += "; ";
        text += c;
    }
    return text;
}

// Works in two stages: creation, disposal and attribute reads are settled first, and the rest
// share the state lookup below. OM_NEW has to stay in the first switch, because obj is not yet an
// instance then.
IPTR RequestDispatch(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *d = static_cast<RequestData *>(INST_DATA(cl, o));
        d->State = new ProtoRequestState;
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *d = static_cast<RequestData *>(INST_DATA(cl, obj));
        delete d->State;
        // The superclass frees the instance memory, so the state has to be deleted before this
        // call.
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *d = static_cast<RequestData *>(INST_DATA(cl, obj));
        auto *get = reinterpret_cast<opGet *>(msg);
        // Parts holds two entries per part, so 6 entries report 3 parts.
        if (get->opg_AttrID == CVA_ProtoRequest_PartCount) {
            *get->opg_Storage = d->State->Parts.size() / 2;
            return 1;
        }
        if (get->opg_AttrID == CVA_ProtoRequest_Parts) {
            *get->opg_Storage = d->State->Parts.empty() ? 0 : reinterpret_cast<IPTR>(d->State->Parts.data());
            return 1;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        break;
    }
    auto *d = static_cast<RequestData *>(INST_DATA(cl, obj));
    ProtoRequestState *st = d->State;
    switch (msg->MethodID) {
    case CVM_ProtoStatus:
        // The gopher handler reports its progress to the request object.
        st->Calls.push_back(RecordStatus(msg));
        return 0;
    case CVM_ProtoRequest_GetValue:
        st->Calls.push_back(Record(msg, 2, {}));
        // Only 0x26 can return the default passed as word 2, when the identity is negative; other
        // values get 0.
        if (MsgWord(msg, 1) == 0x26)
            return st->UserAgentIdentity >= 0 ? static_cast<IPTR>(st->UserAgentIdentity) : MsgWord(msg, 2);
        return 0;
    case CVM_ProtoRequest_GetCookies: {
        st->Calls.push_back(Record(msg, 3, {1, 2}));
        std::string text = CookiesFor(st, TextAt(MsgWord(msg, 1)));
        if (text.empty())
            return 0;
        // The caller gets its own copy and hands it back with CVM_ProtoReleaseText, which lowers
        // the count again. An empty result returned 0 above and needs no release.
        STRPTR t = DupText(text);
        if (t)
            ++st->TextsOutstanding;
        return reinterpret_cast<IPTR>(t);
    }
    case CVM_ProtoReleaseText:
        st->Calls.push_back(Record(msg, 1, {}));
        if (MsgWord(msg, 1)) {
            FreeVec(reinterpret_cast<APTR>(MsgWord(msg, 1)));
            --st->TextsOutstanding;
        }
        return 0;
    case CVM_ProtoRequest_SetCookie: {
        st->Calls.push_back(Record(msg, 4, {1, 2, 3}));
        std::string value = TextAt(MsgWord(msg, 1));
        // Keeps only what precedes the first semicolon: "id=7; path=/" is stored as "id=7".
        // Without a semicolon, find gives npos and the whole text is kept. Setting the same name
        // again adds a second entry.
        std::string pair = value.substr(0, value.find(';'));
        st->Cookies.emplace_back(TextAt(MsgWord(msg, 2)), pair);
        return 0;
    }
    case CVM_ProtoRequest_Notice: {
        IPTR sub = MsgWord(msg, 1);
        bool text = sub >= NOTICE_FILENAME && sub <= NOTICE_MAILFAILURE;
        st->Calls.push_back(text ? Record(msg, 2, {2}) : Record(msg, 2, {}));
        return 0;
    }
    case CVM_ProtoRequest_GetPostData: {
        st->Calls.push_back(Record(msg, 1, {}));
        auto it = st->PostData.find(MsgWord(msg, 1));
        // This points into the stored data, not a copy, so it is not released and lasts only while
        // that entry is unchanged.
        return it == st->PostData.end() ? 0 : reinterpret_cast<IPTR>(it->second.c_str());
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

struct HostClasses {
    IClass *Owner = nullptr;
    IClass *Request = nullptr;
};

// Both classes are made once, on first use; a class that could not be made stays null for later
// calls too.
HostClasses &Classes()
{
    static HostClasses classes = [] {
        HostClasses c;
        c.Owner = MakeClass(nullptr, ROOTCLASS, nullptr, sizeof(OwnerData), 0);
        c.Request = MakeClass(nullptr, ROOTCLASS, nullptr, sizeof(RequestData), 0);
        if (c.Owner)
            SetClassDispatcher(c.Owner, OwnerDispatch);
        if (c.Request)
            SetClassDispatcher(c.Request, RequestDispatch);
        return c;
    }();
    return classes;
}

}  // namespace

IClass *HostProtoOwnerClass() { return Classes().Owner; }
IClass *HostProtoRequestClass() { return Classes().Request; }

Object *NewProtoOwner() { return NewObject(HostProtoOwnerClass(), nullptr); }
Object *NewProtoRequest() { return NewObject(HostProtoRequestClass(), nullptr); }

// The object must come from NewProtoOwner or its class, as the data is found by that class's
// instance offset.
ProtoOwnerState *OwnerState(Object *owner)
{
    return static_cast<OwnerData *>(INST_DATA(HostProtoOwnerClass(), owner))->State;
}

ProtoRequestState *RequestState(Object *request)
{
    return static_cast<RequestData *>(INST_DATA(HostProtoRequestClass(), request))->State;
}

// Method 0x10 with words 1 and 255 and the text a gives: 0x10 0x1 0xff "a". Quotes inside texts
// are not escaped.
std::string DescribeProtoCall(const ProtoCall &call)
{
    char head[32];
    std::snprintf(head, sizeof head, "0x%lx", static_cast<unsigned long>(call.Method));
    std::string s = head;
    for (IPTR w : call.Words) {
        std::snprintf(head, sizeof head, " 0x%lx", static_cast<unsigned long>(w));
        s += head;
    }
    for (const std::string &t : call.Texts)
        s += " \"" + t + "\"";
    return s;
}
