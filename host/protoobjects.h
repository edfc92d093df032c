// The host's owner and request objects of a fetch. They answer every method
// a protocol handler sends, record what was sent, and answer from a script:
// cvhost fills the script from its command line, tests from their cases.
#pragma once

#include "protocols/proto.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One method a handler sent, with its words and the texts they pointed at.
struct ProtoCall {
    IPTR Method = 0;
    std::vector<IPTR> Words;         // after the method id
    std::vector<std::string> Texts;  // the words known to be texts, in order
};

struct LoginAnswer {
    enum Kind { Give, Nothing, Refuse } Kind = Give;
    std::string User, Password;
};

struct ProtoOwnerState {
    std::vector<ProtoCall> Calls;
    // Answers to CVM_ProtoObtainLogin, used in order; when none is left the
    // owner answers NULL (nothing known). A preemptive ask (kind 0x80) is
    // answered only from KnownLogin.
    std::vector<LoginAnswer> Logins;
    std::optional<LoginAnswer> KnownLogin;
    int LoginsOutstanding = 0;  // obtained and not yet released
    int LoginsObtained = 0;
    std::function<void(const ProtoCall &)> OnStatus;  // cvhost's progress
};

struct ProtoRequestState {
    std::vector<ProtoCall> Calls;
    LONG UserAgentIdentity = -1;  // -1: answer with the default passed along
    std::vector<std::pair<std::string, std::string>> Cookies;  // (host, cookie text)
    int TextsOutstanding = 0;
    std::map<IPTR, std::string> PostData;  // by part id
    std::vector<IPTR> Parts;               // flat (tag, data) pairs
};

IClass *HostProtoOwnerClass();
IClass *HostProtoRequestClass();

// NULL when memory runs out. Both are disposed with DisposeObject.
Object *NewProtoOwner();
Object *NewProtoRequest();
ProtoOwnerState *OwnerState(Object *owner);
ProtoRequestState *RequestState(Object *request);

// Text form of a call for traces and failure messages.
std::string DescribeProtoCall(const ProtoCall &call);
