// cvhost fetch: one document through its protocol handler.
#include "host/protoobjects.h"
#include "tools/commands.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string SchemeOf(const std::string &url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return "";
    std::string scheme = url.substr(0, colon);
    for (char &c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}  // namespace

int FetchCommand(CVHostBase *host, int argc, char **argv)
{
    const char *url = nullptr;
    const char *outPath = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            outPath = argv[++i];
        else if (!url)
            url = argv[i];
        else
            return Usage(stderr);
    }
    if (!url)
        return Usage(stderr);
    (void)outPath;

    std::string scheme = SchemeOf(url);
    std::string library = scheme + ".protocol";
    Library *base = scheme.empty() ? nullptr : OpenLibrary(library.c_str(), 25);
    if (!base) {
        std::fprintf(stderr, "cvhost: no protocol handler for \"%s\" (built: %s)\n", scheme.c_str(),
                     Joined(AvailableProtocols()).c_str());
        return 1;
    }
    auto *proto = GetInterfaceAs<ProtoIFace>(base, "main", 1);
    Object *owner = NewProtoOwner();
    Object *request = NewProtoRequest();
    int status = 1;
    if (proto && owner && request) {
        OwnerState(owner)->OnStatus = [](const ProtoCall &call) {
            if (!call.Texts.empty())
                std::fprintf(stderr, "cvhost: status 0x%lx %s\n", static_cast<unsigned long>(call.Words[0]),
                             call.Texts.back().c_str());
        };
        SetIoErr(0);
        ProtoResponse *response = proto->Proto_OpenURL(proto, url, nullptr, nullptr, nullptr, owner, request);
        if (!response) {
            LONG code = IoErr();
            std::fprintf(stderr, "cvhost: %s: %s\n", url, HostProtoErrorText(code).c_str());
        } else {
            proto->Proto_CloseURL(proto);
            status = 0;
        }
    } else {
        std::fprintf(stderr, "cvhost: out of memory\n");
    }
    DisposeObject(request);
    DisposeObject(owner);
    DropInterface(reinterpret_cast<Interface *>(proto));
    CloseLibrary(base);
    return status;
}

