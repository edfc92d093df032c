// The host's owner and request objects of a fetch. They answer every method
// a protocol handler sends, record what was sent, and answer from a script:
// cvhost fills the script from its command line, tests from their cases.
#pragma once

#include "interfaces/proto.h"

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
    // When a host is set, the answer is given only to a request for that
    // host and port (a server's, never a proxy's); any other request is
    // answered with nothing.
    std::string OriginHost;
    LONG OriginPort = 0;
};

// The origin of a URL: its scheme and host lowered, the port written in it
// or the scheme's default (0 when the scheme has none). FALSE when the URL
// has no scheme or no host.
struct UrlOrigin {
    std::string Scheme, Host;
    LONG Port = 0;
    bool operator==(const UrlOrigin &o) const { return Scheme == o.Scheme && Host == o.Host && Port == o.Port; }
};
bool HostUrlOrigin(const std::string &url, UrlOrigin *origin);
// Whether a redirect from one URL may be followed to another: from http and
// https only to http and https, never into another protocol's handler.
bool HostRedirectAllowed(const std::string &from, const std::string &to);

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
