// cvhost fetch: one document through its protocol handler, as the browser
// would fetch it: proxy rules, resume, logins, redirects (a bounded number),
// progress from the status reports, and Ctrl-C that stops it at once.
#include "host/net.h"
#include "host/protoobjects.h"
#include "tools/certstore.h"
#include "tools/commands.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxRedirects = 10;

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

// Ctrl-C of the terminal becomes the fetching task's break signal. The
// signal handler only writes to a pipe; a watcher thread signals the task.
struct BreakRelay {
    int fds[2] = {-1, -1};
    std::thread watcher;
    static int &WriteEnd()
    {
        static int fd = -1;
        return fd;
    }
    explicit BreakRelay(Task *task)
    {
        if (pipe(fds) != 0)
            return;
        WriteEnd() = fds[1];
        struct sigaction sa {};
        sa.sa_handler = [](int) {
            char c = 1;
            ssize_t r = write(WriteEnd(), &c, 1);
            (void)r;
        };
        sigaction(SIGINT, &sa, nullptr);
        int readEnd = fds[0];
        watcher = std::thread([task, readEnd] {
            char c;
            while (read(readEnd, &c, 1) == 1) {
                if (c == 0)
                    return;
                Signal(task, SIGBREAKF_CTRL_C);
            }
        });
    }
    ~BreakRelay()
    {
        signal(SIGINT, SIG_DFL);
        if (fds[1] >= 0) {
            char c = 0;
            ssize_t r = write(fds[1], &c, 1);
            (void)r;
        }
        if (watcher.joinable())
            watcher.join();
        if (fds[0] >= 0)
            close(fds[0]);
        if (fds[1] >= 0)
            close(fds[1]);
        WriteEnd() = -1;
    }
};

struct Progress {
    bool tty = isatty(2);
    long long total = -1;
    long long done = 0;
    long long shownAt = -1;
    void Show(bool final = false)
    {
        if (!tty) {
            if (final)
                std::fprintf(stderr, "cvhost: %lld bytes\n", done);
            return;
        }
        if (!final && done - shownAt < 65536 && shownAt >= 0)
            return;
        shownAt = done;
        if (total > 0) {
            int width = 40;
            int filled = static_cast<int>(done * width / (total ? total : 1));
            if (filled > width)
                filled = width;
            std::fprintf(stderr, "\r[%.*s%*s] %3lld%% %lld/%lld", filled, "========================================",
                         width - filled, "", done * 100 / total, done, total);
        } else {
            std::fprintf(stderr, "\r%lld bytes", done);
        }
        if (final)
            std::fprintf(stderr, "\n");
    }
};

void PrintRecord(const ProtoResponse *r)
{
    auto s = [](CONST_STRPTR t) { return t ? t : "-"; };
    std::fprintf(stderr,
                 "type: %s\ncharset: %s\nlength: %lld\ndate: %s\nlast-modified: %s\netag: %s\nexpires: %s\n"
                 "max-age: %ld\nencoding: %s\nredirect: %s\nnew: %d\ncacheable: %d\nbroken: %d\nhost: %s\nport: %ld\n"
                 "path: %s\n",
                 s(r->ContentType), s(r->Charset), static_cast<long long>(r->ContentLength), s(r->Date),
                 s(r->LastModified), s(r->EntityTag), s(r->Expires), static_cast<long>(r->MaxAge),
                 s(r->ContentEncoding), s(r->RedirectTarget), r->New, r->Cacheable, r->Broken, s(r->Host),
                 static_cast<long>(r->Port), s(r->Path));
}

struct FetchArgs {
    const char *outPath = nullptr;
    const char *proxy = nullptr;
    long long resume = 0;
    const char *login = nullptr;
    bool info = false;
};

// One fetch. 0 done, 1 failed, 2 redirected (target in *next).
int FetchOne(const std::string &url, const FetchArgs &a, std::string *next)
{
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
    Progress progress;
    if (proto && owner && request) {
        OwnerState(owner)->OnStatus = [&progress](const ProtoCall &call) {
            IPTR code = call.Words.empty() ? 0 : call.Words[0];
            if (code == PROTOSTATUS_UPLOAD)
                return;
            if (!call.Texts.empty() && !progress.tty)
                std::fprintf(stderr, "cvhost: status 0x%lx %s\n", static_cast<unsigned long>(code),
                             call.Texts.back().c_str());
            else if (code == PROTOSTATUS_CONNECTING && call.Words.size() >= 7)
                std::fprintf(stderr, "cvhost: connecting to %s (%lu.%lu.%lu.%lu)\n", call.Texts.size() > 1 ? call.Texts[1].c_str() : "",
                             static_cast<unsigned long>(call.Words[3]), static_cast<unsigned long>(call.Words[4]),
                             static_cast<unsigned long>(call.Words[5]), static_cast<unsigned long>(call.Words[6]));
        };
        if (a.login) {
            std::string text = a.login;
            size_t colon = text.find(':');
            LoginAnswer answer{LoginAnswer::Give, text.substr(0, colon),
                               colon == std::string::npos ? "" : text.substr(colon + 1)};
            OwnerState(owner)->KnownLogin = answer;
            OwnerState(owner)->Logins.push_back(answer);
        }
        if (a.proxy)
            proto->Proto_SetProxy(proto, a.proxy);
        if (a.resume > 0)
            proto->Proto_SetResumeOffset(proto, a.resume);
        SetIoErr(0);
        ProtoResponse *response = proto->Proto_OpenURL(proto, url.c_str(), nullptr, nullptr, nullptr, owner, request);
        if (!response) {
            LONG code = IoErr();
            if (code == 0 && a.resume > 0)
                std::fprintf(stderr, "cvhost: %s: the server did not resume at %lld\n", url.c_str(), a.resume);
            else
                std::fprintf(stderr, "cvhost: %s: %s\n", url.c_str(), HostProtoErrorText(code).c_str());
            if (code == PROTOERR_NOCONTENT && scheme == "https")
                std::fprintf(stderr, "cvhost: (trusted certificates: AmiSSL:certs and any --cacert file)\n");
        } else {
            if (a.info)
                PrintRecord(response);
            if (response->RedirectTarget) {
                *next = response->RedirectTarget;
                status = 2;
            } else {
                FILE *out = a.outPath ? std::fopen(a.outPath, a.resume > 0 ? "ab" : "wb") : stdout;
                if (!out) {
                    std::fprintf(stderr, "cvhost: cannot write %s\n", a.outPath);
                } else {
                    progress.total = response->ContentLength;
                    std::vector<char> storage(65536);
                    LONG n;
                    while ((n = proto->Proto_Read(proto, storage.data(), static_cast<LONG>(storage.size()))) > 0) {
                        std::fwrite(storage.data(), 1, static_cast<size_t>(n), out);
                        progress.done += n;
                        progress.Show();
                    }
                    LONG code = IoErr();
                    if (out != stdout)
                        std::fclose(out);
                    else
                        std::fflush(out);
                    progress.Show(true);
                    if (n < 0)
                        std::fprintf(stderr, "cvhost: reading failed: %s\n", HostProtoErrorText(code).c_str());
                    else if (response->Broken)
                        std::fprintf(stderr, "cvhost: the body was cut short\n");
                    else
                        status = 0;
                }
            }
            proto->Proto_CloseURL(proto);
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

}  // namespace

int FetchCommand(CVHostBase *host, int argc, char **argv)
{
    const char *url = nullptr;
    FetchArgs a;
    const char *cacert = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            a.outPath = argv[++i];
        else if (std::strcmp(argv[i], "-i") == 0)
            a.info = true;
        else if (std::strcmp(argv[i], "--proxy") == 0 && i + 1 < argc)
            a.proxy = argv[++i];
        else if (std::strcmp(argv[i], "--resume") == 0 && i + 1 < argc)
            a.resume = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--cacert") == 0 && i + 1 < argc)
            cacert = argv[++i];
        else if (std::strcmp(argv[i], "--login") == 0 && i + 1 < argc)
            a.login = argv[++i];  // USER:PASSWORD, what the owner answers when asked
        else if (std::strcmp(argv[i], "--mail-password") == 0)
            HostSetOption(host, 24, 1);  // anonymous logins send the preferences' e-mail address
        else if (!url)
            url = argv[i];
        else
            return Usage(stderr);
    }
    if (!url)
        return Usage(stderr);

    // The browser's defaults: cache text and images, keep connections
    // alive, send the referrer, no DNT, the full TLS fallback.
    HostSetOption(host, 62, 1);
    HostSetOption(host, 63, 1);
    HostSetOption(host, 64, 0);
    HostSetOption(host, 79, 1);
    HostSetOption(host, 92, 1);
    // The certificate store: our own (made from the system's CA certificates
    // the first time) or the one CV_AMISSL names; never the system's.
    std::string store = DefaultAmiSSLHome(), why;
    if (!EnsureCertificateStore(store, "/etc/ssl/certs", &why))
        std::fprintf(stderr, "cvhost: %s\n", why.c_str());
    SetAssign("AmiSSL", store.c_str());
    if (cacert)
        HostSetExtraCAFile(host, cacert);

    BreakRelay relay(FindTask(nullptr));
    std::string current = url;
    int status = 1;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        std::string next;
        status = FetchOne(current, a, &next);
        if (status != 2)
            break;
        std::fprintf(stderr, "cvhost: redirected to %s\n", next.c_str());
        current = next;
        a.resume = 0;
        status = 1;
        if (hop == kMaxRedirects)
            std::fprintf(stderr, "cvhost: too many redirects\n");
    }
    HostFlushNetState(host);
    SetSignal(0, SIGBREAKF_CTRL_C);
    return status;
}
