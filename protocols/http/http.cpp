// The HTTPS and HTTP handlers: one source, built twice. CV_HTTPS selects TLS
// and the proxy tunnel.
#include "protocols/http/text.h"
#include "protocols/protolib.h"
#include "support/cvsupport.h"

#include <cstring>

#ifndef CV_HTTPS
#error "CV_HTTPS must be 0 or 1"
#endif

namespace {

#if CV_HTTPS
constexpr char kLibraryName[] = "https.protocol";
constexpr char kPoolName[] = "Corvane HTTPS Protocol";
#else
constexpr char kLibraryName[] = "http.protocol";
constexpr char kPoolName[] = "Corvane HTTP Protocol";
#endif

struct HttpInstance {
    ProtoInstance Base;
    ProtoResponse Response;
    STRPTR ProxyRules;        // as given to Proto_SetProxy
    STRPTR ProxyCredentials;  // Base64 of user:password from the DOS variables
    QUAD ResumeOffset;
    BOOL ErrorFlag;           // every later Proto_Read fails at once
};

HttpInstance *Self(ProtoIFace *self) { return InstanceOf<HttpInstance>(self); }

void ForgetProxyCredentials(HttpInstance *in)
{
    if (in->ProxyCredentials) {
        std::memset(in->ProxyCredentials, 0, std::strlen(in->ProxyCredentials));
        CV_FreeVecPooled(in->Base.Pool, in->ProxyCredentials);
    }
    in->ProxyCredentials = nullptr;
}

ProtoResponse *Proto_OpenURL(ProtoIFace *self, CONST_STRPTR url, CONST_STRPTR referrer, CONST_STRPTR ifModifiedSince,
                             CONST_STRPTR entityTag, Object *owner, Object *request)
{
    HttpInstance *in = Self(self);
#if CV_HTTPS
    CurrentTaskContext()->HttpsInstance = in;
#endif
    // Fetching needs the socket layer, which this build does not have yet.
    ProtoSetError(&in->Base, PROTOERR_NOSOCKETLIB);
    return nullptr;
}

LONG Proto_Reserved(ProtoIFace *) { return 0; }

LONG Proto_Read(ProtoIFace *self, APTR buffer, LONG length)
{
    HttpInstance *in = Self(self);
    if (in->ErrorFlag)
        return -1;
    // No fetch is open: nothing can be delivered.
    in->ErrorFlag = TRUE;
    return -1;
}

void Proto_CloseURL(ProtoIFace *self) {}

LONG Proto_SetProxy(ProtoIFace *self, CONST_STRPTR rules)
{
    HttpInstance *in = Self(self);
    APTR pool = in->Base.Pool;
    DOSIFace *dos = in->Base.IDOS;
    ForgetProxyCredentials(in);
    if (!rules) {
        if (in->ProxyRules)
            CV_FreeVecPooled(pool, in->ProxyRules);
        in->ProxyRules = nullptr;
        return 0;
    }
    if (!CV_StrReplacePooled(pool, &in->ProxyRules, rules))
        return 0;

    char login[256];
    LONG userLength = dos->GetVar(dos, "http_proxy_username", login, sizeof login, GVF_GLOBAL_ONLY);
    if (userLength >= 0 && userLength < 128) {
        login[userLength] = ':';
        LONG passLength = dos->GetVar(dos, "http_proxy_password", login + userLength + 1,
                                      static_cast<LONG>(sizeof login) - userLength - 1, GVF_GLOBAL_ONLY);
        // A password cut short by the buffer makes the text 255 long: refused.
        LONG total = userLength + 1 + passLength;
        if (passLength >= 0 && total <= 254) {
            auto *encoded = static_cast<STRPTR>(CV_AllocVecPooled(pool, Base64_EncodedSize(total)));
            if (encoded) {
                Base64_Encode(reinterpret_cast<const UBYTE *>(login), total, encoded);
                in->ProxyCredentials = encoded;
            }
        }
    }
    std::memset(login, 0, sizeof login);
    return 1;
}

LONG Proto_SetResumeOffset(ProtoIFace *self, QUAD offset)
{
    if (offset <= 0)
        return 0;
    Self(self)->ResumeOffset = offset;
    return 1;
}

LONG Proto_HasFeature(ProtoIFace *, ULONG feature) { return feature == PROTOFEATURE_HTTP ? 1 : 0; }

BOOL LibOpen(Library *base)
{
    return ProtoLib_Setup(reinterpret_cast<ProtoInstance *>(base), kPoolName);
}

void LibClose(Library *base)
{
    auto *in = reinterpret_cast<HttpInstance *>(base);
    ProtoLib_Teardown(&in->Base);
}

constexpr ProtoIFace kInterface = {
    {}, nullptr, nullptr, nullptr, nullptr,
    Proto_OpenURL, Proto_Reserved, Proto_Read, Proto_CloseURL,
    Proto_SetProxy, Proto_SetResumeOffset, Proto_HasFeature,
};

}  // namespace

CV_EXPORT const Resident cv_resident = {
    RTC_MATCHWORD, kLibraryName, PROTO_LIBRARY_VERSION, RTF_INSTANCE, sizeof(HttpInstance), "main",
    &kInterface,   sizeof(kInterface), LibOpen, LibClose, nullptr,
};
