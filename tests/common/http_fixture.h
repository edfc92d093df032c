// One fetch through an HTTP handler as the host drives it: open the library,
// set the proxy rules and the resume offset, Proto_OpenURL, Proto_Read with a
// chosen buffer size until 0 or -1, Proto_CloseURL, close. What the handler
// told the owner and request objects is kept for the checks.
#pragma once

#include "common/host_fixture.h"
#include "host/protoobjects.h"
#include "interfaces/proto.h"

#include <functional>
#include <string>
#include <vector>

namespace cvtest {

// Logins, cookies, post data and flags are put into the owner and request objects; the proxy and
// the resume offset go through the handler's setters, which are not called when the proxy is empty
// or the offset is not above zero.
struct FetchOptions {
    std::string Proxy;  // empty: none
    long long Resume = 0;
    // Must be above zero: it sizes the buffer and is the length passed to each Proto_Read.
    LONG BufferSize = 65536;
    const char *Referrer = nullptr;
    const char *IfModifiedSince = nullptr;
    const char *EntityTag = nullptr;
    ULONG RequestFlags = 0;
    bool Post = false;
    std::map<IPTR, std::string> PostData;
    std::vector<IPTR> Parts;
    std::vector<LoginAnswer> Logins;
    std::optional<LoginAnswer> KnownLogin;
    std::vector<std::pair<std::string, std::string>> Cookies;
    LONG Identity = -1;
    // Called for every status the handler sends the owner (e.g. to raise a
    // break at one of them).
    std::function<void(const ProtoCall &)> OnStatus;
    // Called before each Proto_Read with the bytes read so far; false stops.
    std::function<bool(size_t)> BeforeRead;
    bool SkipClose = false;
};

// Fields keep these defaults when the open fails, so New, Broken or Length at -1 can mean that
// there was no response record to copy.
struct FetchResult {
    bool Opened = false;
    LONG OpenError = 0;
    std::string Body;
    // Also -2 when a read claimed more bytes than the buffer holds, and 0 when BeforeRead stopped
    // the loop before the first read.
    LONG LastRead = 0;     // 0 at the end, -1 on failure
    LONG ReadError = 0;    // IoErr after the last read
    int Reads = 0;
    // The response record as it stood after the open.
    std::string Type, Charset, Redirect, ETag, LastModified, Date, Encoding, Expires, Host, Path, URL;
    bool HasURL = false;
    long long Length = -1;
    int New = -1, Broken = -1, Cacheable = -1, BrokenAfter = -1;
    LONG MaxAge = 0, Port = 0, EarlyCount = 0;
    std::vector<ProtoCall> OwnerCalls, RequestCalls;
    int LoginsOutstanding = 0, TextsOutstanding = 0;
    ULONG RequestFlagsAfter = 0;
    WORD CipherBits = 0;

    std::vector<IPTR> Statuses() const
    {
        std::vector<IPTR> s;
        for (auto &c : OwnerCalls)
            if (c.Method == CVM_ProtoStatus)
                s.push_back(c.Words[0]);
        return s;
    }
    // A notice without text still adds an empty string, so the result has one entry per matching
    // call.
    std::vector<std::string> Notices(IPTR code) const
    {
        std::vector<std::string> s;
        for (auto &c : RequestCalls)
            if (c.Method == CVM_ProtoRequest_Notice && c.Words[0] == code)
                s.push_back(c.Texts.empty() ? "" : c.Texts[0]);
        return s;
    }
    std::vector<ProtoCall> Logins() const
    {
        std::vector<ProtoCall> s;
        for (auto &c : OwnerCalls)
            if (c.Method == CVM_ProtoObtainLogin)
                s.push_back(c);
        return s;
    }
};

// Maps null to an empty string, so a null field and an empty one look alike in FetchResult; HasURL
// keeps the difference for the URL.
inline std::string Str(CONST_STRPTR s) { return s ? s : ""; }

inline FetchResult RunFetch(const std::string &library, const std::string &url, const FetchOptions &o = {})
{
    FetchResult r;
    // A library that cannot be opened returns here with OpenError -1, while a failed Proto_OpenURL
    // leaves its IoErr code in OpenError and still runs the cleanup below.
    Library *base = OpenLibrary(library.c_str(), 25);
    if (!base) {
        r.OpenError = -1;
        return r;
    }
    auto *proto = GetInterfaceAs<ProtoIFace>(base, "main", 1);
    Object *owner = NewProtoOwner();
    Object *request = NewProtoRequest();
    ProtoOwnerState *os = OwnerState(owner);
    ProtoRequestState *rs = RequestState(request);
    os->Logins = o.Logins;
    os->KnownLogin = o.KnownLogin;
    if (o.OnStatus)
        os->OnStatus = o.OnStatus;
    rs->Cookies = o.Cookies;
    rs->PostData = o.PostData;
    rs->Parts = o.Parts;
    rs->UserAgentIdentity = o.Identity;
    ProtoRequestView *view = RequestView(request);
    view->Flags = o.RequestFlags;
    view->Method = o.Post ? PROTOMETHOD_POST : 0;
    if (!o.Proxy.empty())
        proto->Proto_SetProxy(proto, o.Proxy.c_str());
    if (o.Resume > 0)
        proto->Proto_SetResumeOffset(proto, o.Resume);
    // Clears the old error, so that a value left by the setup calls is not taken for the result of
    // this open.
    SetIoErr(0);
    ProtoResponse *resp =
        proto->Proto_OpenURL(proto, url.c_str(), o.Referrer, o.IfModifiedSince, o.EntityTag, owner, request);
    r.OpenError = IoErr();
    if (resp) {
        r.Opened = true;
        r.Type = Str(resp->ContentType);
        r.Charset = Str(resp->Charset);
        r.Redirect = Str(resp->RedirectTarget);
        r.ETag = Str(resp->EntityTag);
        r.LastModified = Str(resp->LastModified);
        r.Date = Str(resp->Date);
        r.Encoding = Str(resp->ContentEncoding);
        r.Expires = Str(resp->Expires);
        r.Host = Str(resp->Host);
        r.Path = Str(resp->Path);
        r.HasURL = resp->URL != nullptr;
        r.URL = Str(resp->URL);
        r.Length = resp->ContentLength;
        r.New = resp->New;
        r.Broken = resp->Broken;
        r.Cacheable = resp->Cacheable;
        r.MaxAge = resp->MaxAge;
        r.Port = resp->Port;
        r.EarlyCount = resp->EarlyCount;
        std::vector<char> buffer(static_cast<size_t>(o.BufferSize));
        for (;;) {
            // Stopping here leaves LastRead at the previous read's count and still goes on to the
            // close below.
            if (o.BeforeRead && !o.BeforeRead(r.Body.size()))
                break;
            LONG n = proto->Proto_Read(proto, buffer.data(), o.BufferSize);
            ++r.Reads;
            r.LastRead = n;
            if (n <= 0) {
                r.ReadError = IoErr();
                break;
            }
            // Checked before the append, which would otherwise copy past the end of the buffer:
            // with BufferSize 16, a returned 20 is recorded as -2 and none of it reaches Body.
            if (n > o.BufferSize) {
                r.LastRead = -2;
                break;
            }
            r.Body.append(buffer.data(), static_cast<size_t>(n));
        }
        // Taken before the close, while the URL is still open; a value other than Broken shows
        // that the record changed during the reads.
        r.BrokenAfter = resp->Broken;
        if (!o.SkipClose)
            proto->Proto_CloseURL(proto);
    }
    // The view and both state pointers were obtained from the request and owner objects, so
    // everything is copied out before DisposeObject. Copying after the close also catches what the
    // handler did during Proto_CloseURL.
    r.RequestFlagsAfter = view->Flags;
    r.CipherBits = view->CipherBits;
    r.OwnerCalls = os->Calls;
    r.RequestCalls = rs->Calls;
    r.LoginsOutstanding = os->LoginsOutstanding;
    r.TextsOutstanding = rs->TextsOutstanding;
    DisposeObject(request);
    DisposeObject(owner);
    DropInterface(reinterpret_cast<Interface *>(proto));
    CloseLibrary(base);
    return r;
}

}  // namespace cvtest
