// cvhost fetch: one document through its protocol handler, as the browser
// would fetch it: proxy rules, resume, logins, redirects (a bounded number),
// progress from the status reports, and Ctrl-C that stops it at once.
#include "host/host.h"
#include "host/net.h"
#include "host/prefsfields.h"
#include "host/protoobjects.h"
#include "tools/certstore.h"
#include "tools/bodydecoder.h"
#include "tools/commands.h"
#include "tools/progress.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fetches one URL through the handler library named after its scheme and writes the body to a file
// or standard output. FetchCommand parses and checks the arguments, prepares preferences and the
// certificate store, then calls FetchOne per hop until a result other than a redirect comes back.
// FetchOne opens the URL and hands a response to ReadBody, which decodes it and keeps a handler's
// error page apart from a document. FetchTrace gathers what the handler reported on the way, and
// FailureReason turns that and the error code into one message. The limit below counts redirects
// followed, not fetches.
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

// The port a URL names, or its scheme's default.
std::string PortOf(const std::string &url, const std::string &scheme)
{
    size_t start = url.find("//");
    if (start != std::string::npos) {
        start += 2;
        size_t end = url.find_first_of("/?#", start);
        std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The last @ ends the login part, so a password containing @ does not shift the host. From
        // "//bob@host:8443/x" this leaves "host:8443", and the port is "8443".
        authority = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
        size_t colon = authority.rfind(':');
        // A colon with a ] after it belongs to an IPv6 address: "[::1]" has no port, while
        // "[::1]:8080" gives "8080". An empty port as in "host:" falls through to the default.
        if (colon != std::string::npos && authority.find(']', colon) == std::string::npos && colon + 1 < authority.size())
            return authority.substr(colon + 1);
    }
    if (scheme == "https")
        return "443";
    if (scheme == "http")
        return "80";
    if (scheme == "ftp")
        return "21";
    if (scheme == "gopher")
        return "70";
    return "";
}

// Ctrl-C of the terminal becomes the fetching task's break signal. The
// signal handler only writes to a pipe; a watcher thread signals the task.
struct BreakRelay {
    // The -1 values mark a pipe that was not made. The destructor tests for them, so a relay whose
    // pipe failed is still destroyed properly.
    int fds[2] = {-1, -1};
    std::thread watcher;
    // A signal handler is a plain function without an object, so the descriptor has to be
    // reachable statically. This allows one relay at a time.
    static int &WriteEnd()
    {
        static int fd = -1;
        return fd;
    }
    explicit BreakRelay(Task *task)
    {
        if (pipe(fds) != 0)
            return;
        // Set before the handler is installed, so the first Ctrl-C already finds the pipe. A byte
        // written before the watcher starts waits in the pipe.
        WriteEnd() = fds[1];
        struct sigaction sa {};
        sa.sa_handler = [](int) {
            char c = 1;
            // write may be called from a signal handler, while locks and most library calls may
            // not. That is why signalling the task is left to the watcher thread.
            ssize_t r = write(WriteEnd(), &c, 1);
            (void)r;
        };
        sigaction(SIGINT, &sa, nullptr);
        int readEnd = fds[0];
        watcher = std::thread([task, readEnd] {
            char c;
            while (read(readEnd, &c, 1) == 1) {
                // A zero byte is the destructor's request to stop, while Ctrl-C writes a 1.
                if (c == 0)
                    return;
                Signal(task, SIGBREAKF_CTRL_C);
            }
        });
    }
    ~BreakRelay()
    {
        // Comes first so that the handler no longer writes to a pipe that is about to be closed.
        // Then the watcher is told to stop and joined, and after that the descriptors are closed,
        // since the thread may be reading until the join returns.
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

// Prints to standard error, so -i can be used while the document goes to standard output. Texts
// that are null appear as "-".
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

// The pointers refer to argv, which must stay valid for the whole fetch. FetchCommand changes two
// members after parsing: loginOrigin is filled in, and resume goes back to 0 after a redirect.
struct FetchArgs {
    const char *url = nullptr;
    const char *outPath = nullptr;
    const char *proxy = nullptr;
    const char *cacert = nullptr;
    // Zero means a normal fetch. A larger value also makes Output append instead of truncate.
    long long resume = 0;
    const char *login = nullptr;
    bool info = false;
    bool silent = false;
    bool raw = false;
    bool mailPassword = false;
    UrlOrigin loginOrigin;  // where --login was given for: the first URL's origin
    std::vector<std::string> prefs;  // --pref FIELD=VALUE, in order
};

int FetchUsage(FILE *out)
{
    std::fprintf(out,
                 "usage: cvhost fetch [OPTIONS] URL\n"
                 "\n"
                 "Fetches the document at URL (https, http, ftp, gopher) through its protocol handler\n"
                 "and writes it to standard output or FILE. The exit status is 0 when the document came\n"
                 "whole, 1 when the fetch failed (the reason goes to standard error), 2 for a usage error.\n"
                 "\n"
                 "  -o FILE              write the document to FILE\n"
                 "  -i                   print the response record (type, length, encoding, ...) on standard error\n"
                 "  -s                   silent: no progress line and no connection notes\n"
                 "  --raw                keep a gzip or deflate body as it came (default: save it decoded)\n"
                 "  --resume OFFSET      fetch from byte OFFSET on and append to FILE (http, https, ftp)\n"
                 "  --cacert FILE        also trust the CA certificates in the PEM file FILE\n"
                 "  --login USER:PASSWORD  the login to give when the server asks for one\n"
                 "  --mail-password      anonymous FTP logins send the e-mail address as password\n"
                 "  --pref FIELD=VALUE   set a preferences field (its name as cvhost prefs dump shows it)\n"
                 "                       for this fetch only; repeatable. Example: --pref TLSVersion_840=4\n"
                 "                       --pref TLSVersion_844=4 (TLS 1.3 only), --pref UseCustomCiphers=1\n"
                 "                       --pref CustomCiphers=CAMELLIA128-SHA\n"
                 "  --proxy RULES        proxy rules, tried in order and separated by \";\": \"PROXY host:port\"\n"
                 "                       (or just \"host:port\"; port 80 when none), \"DIRECT\" (connect\n"
                 "                       directly), \"SOCKS ...\" (skipped). After the last failing proxy the\n"
                 "                       fetch connects directly. Example:\n"
                 "                         --proxy \"PROXY 127.0.0.1:3128; PROXY 127.0.0.2:8080; DIRECT\"\n"
                 "                       Without it, the proxies switched on in the saved preferences.\n"
                 "  -h, --help           this text\n"
                 "\n"
                 "The proxy login comes from the variables http_proxy_username and http_proxy_password.\n"
                 "AmiSSL:certs holds the trusted store (CV_AMISSL names the AmiSSL: folder; by default\n"
                 "$XDG_DATA_HOME/corvane/amissl, made from the system's CA certificates when missing).\n");
    return out == stdout ? 0 : 2;
}

int UsageError(const std::string &what) { return CommandUsageError("fetch", what); }

// Accepts a complete, non-negative decimal number: "1000" passes, while "", "10k" and "-5" fail
// and leave *value as it was.
bool ParseOffset(const char *text, long long *value)
{
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for one of this call.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (errno || end == text || *end || v < 0)
        return false;
    *value = v;
    return true;
}

// 0 to go on, else the exit status (usage printed or a usage error named).
int ParseFetchArgs(int argc, char **argv, FetchArgs &a, bool *help)
{
    static const char *const kValued[] = {"-o", "--proxy", "--resume", "--cacert", "--login", "--pref"};
    for (int i = 0; i < argc; ++i) {
        std::string opt = argv[i];
        bool valued = false;
        for (const char *v : kValued)
            valued = valued || opt == v;
        // This one check covers the options in kValued, so the argv[++i] reads below stay within
        // the arguments. A new option with a value must be added to that table too.
        if (valued && i + 1 >= argc)
            return UsageError(opt + " needs a value");
        if (opt == "-h" || opt == "--help") {
            *help = true;
            // FetchUsage returns 0 here, the same as for a successful parse, so *help is what
            // tells the caller to stop.
            return FetchUsage(stdout);
        } else if (opt == "-o")
            a.outPath = argv[++i];
        else if (opt == "-i")
            a.info = true;
        else if (opt == "-s")
            a.silent = true;
        else if (opt == "--raw")
            a.raw = true;
        else if (opt == "--proxy")
            a.proxy = argv[++i];
        else if (opt == "--resume") {
            if (!ParseOffset(argv[++i], &a.resume))
                return UsageError(std::string("--resume wants a byte offset, not \"") + argv[i] + "\"");
        } else if (opt == "--cacert")
            a.cacert = argv[++i];
        else if (opt == "--login")
            a.login = argv[++i];  // USER:PASSWORD, what the owner answers when asked
        else if (opt == "--mail-password")
            a.mailPassword = true;
        else if (opt == "--pref") {
            std::string spec = argv[++i];
            // A leading = would mean an empty field name. Further = signs are allowed and belong
            // to the value, since OverridePrefs splits at the first.
            if (spec.find('=') == std::string::npos || spec.find('=') == 0)
                return UsageError("--pref wants FIELD=VALUE, not \"" + spec + "\"");
            a.prefs.push_back(spec);
        }
        else if (opt.size() > 1 && opt[0] == '-')
            return UsageError("unknown option " + opt);
        else if (!a.url)
            a.url = argv[i];
        else
            return UsageError(std::string("one URL at a time (\"") + argv[i] + "\" is a second)");
    }
    if (!a.url)
        return UsageError("no URL given");
    // Resuming needs a file to append to, and the later messages about a file left as it was print
    // outPath without a test.
    if (a.resume > 0 && !a.outPath)
        return UsageError("--resume appends to a file: give it with -o");
    return 0;
}

// What the handlers told the owner and request objects, for the messages.
struct FetchTrace {
    // Filled from the latest connection report, so after a failed proxy these name the host tried
    // last.
    std::string connectHost, connectAddress;
    std::string statusLine;  // the last reply's first line (http, https)
    std::string tlsError;
    // Set by a reply's start and cleared by its first line, so the header lines that follow do not
    // replace the status line.
    bool expectStatus = false;

    bool loginGiven = false;
    bool loginRefused = false;  // the server turned a login of this fetch down
    bool viaProxy = false;  // proxy rules were given: a status may be the proxy's

    // Goes through the recorded calls in order, and a later reply overwrites an earlier one. When
    // a 401 is followed by a 200, the status kept is the 200.
    void Take(const std::vector<ProtoCall> &calls)
    {
        for (const ProtoCall &c : calls) {
            // The gopher handler reports its progress to the request object.
            if (c.Method == CVM_ProtoStatus && c.Words.size() >= 7 && c.Words[0] == PROTOSTATUS_CONNECTING)
                Connecting(c);
            if (c.Method != CVM_ProtoRequest_Notice || c.Words.empty())
                continue;
            IPTR sub = c.Words[0];
            if (sub == NOTICE_REPLYSTART)
                expectStatus = true;
            else if (sub == NOTICE_REPLYLINE && expectStatus && !c.Texts.empty()) {
                statusLine = c.Texts[0];
                while (!statusLine.empty() && (statusLine.back() == '\r' || statusLine.back() == '\n'))
                    statusLine.pop_back();
                expectStatus = false;
            } else if (sub == NOTICE_TLSERROR && !c.Texts.empty())
                tlsError = c.Texts[0];
        }
    }
    // The owner is asked again once a login was refused: by http with the
    // refused-before bit, by ftp with a kind that is no first ask.
    void TakeLogins(const std::vector<ProtoCall> &calls, bool ftp)
    {
        // The login kind is the fourth word of the call, so shorter records are passed over.
        for (const ProtoCall &c : calls) {
            if (c.Method != CVM_ProtoObtainLogin || c.Words.size() < 4)
                continue;
            IPTR kind = c.Words[3];
            if ((kind & LOGINKIND_REFUSED_BEFORE) || (ftp && !(kind & LOGINKIND_PREEMPTIVE)))
                loginRefused = true;
        }
    }
    void Connecting(const ProtoCall &call)
    {
        connectHost = call.Texts.size() > 1 ? call.Texts[1] : "";
        char address[32];
        std::snprintf(address, sizeof address, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(call.Words[3]),
                      static_cast<unsigned long>(call.Words[4]), static_cast<unsigned long>(call.Words[5]),
                      static_cast<unsigned long>(call.Words[6]));
        connectAddress = address;
    }
    // "403 Forbidden" from "HTTP/1.1 403 Forbidden".
    std::string Status() const
    {
        size_t sp = statusLine.find(' ');
        return sp == std::string::npos ? statusLine : statusLine.substr(sp + 1);
    }
    // atoi stops at the first character that is no digit, so "403 Forbidden" gives 403. Without a
    // status line the result is 0, which FailureReason reads as no status known.
    int StatusCode() const { return std::atoi(Status().c_str()); }
};

// Why a fetch that ended with a ProtoError failed, in words.
std::string FailureReason(CVHostBase *host, LONG code, const std::string &scheme, const std::string &url,
                          const FetchTrace &t)
{
    std::string where = t.connectHost.empty() ? "the server" : t.connectHost;
    std::string port = PortOf(url, scheme);
    bool web = scheme == "http" || scheme == "https";
    // Just http and https have a status line. Zero for the other schemes keeps the status cases
    // below from applying to them.
    int status = web ? t.StatusCode() : 0;
    if (code >= PROTOERR_SOCKET_HIGH) {
        // A proxy's socket error carries an extra bit. Its message leaves out the port, because
        // PortOf knows the port of the URL and not that of the proxy.
        bool proxy = code > PROTOERR_SOCKET && ((code - PROTOERR_SOCKET) & PROTOERR_PROXY_SOCKET);
        std::string text = HostProtoErrorText(code);
        if (proxy)
            return text + " (" + where + ")";
        return text + " (" + where + " port " + port + ")";
    }
    // A case returns its own words when the trace backs them. Otherwise it breaks out and the
    // general text for the code is used.
    switch (code) {
    case PROTOERR_NOMEM:
        // The code alone does not tell a login problem, so the HTTP status is consulted: 401 is
        // the server's request and 407 the proxy's. Whether a login was given decides between a
        // refusal and a hint to use --login.
        if (status == 401 && t.loginGiven)
            return "the server refused the login (" + t.Status() + ")";
        if (status == 401)
            return "the server asks for a login (" + t.Status() + "): give one with --login USER:PASSWORD";
        if (status == 407)
            return "the proxy asks for a login (" + t.Status() +
                   "): set the variables http_proxy_username and http_proxy_password";
        break;
    case PROTOERR_AUTH:
        if (status > 0)
            return "the server refused the login (" + t.Status() + ")";
        break;
    case PROTOERR_PROXYAUTH:
        if (status > 0)
            return "the proxy refused the login (" + t.Status() + ")";
        break;
    case PROTOERR_STATUS:
    case PROTOERR_NOTFOUND:
        if (status > 0)
            return std::string(t.viaProxy ? "the server (or the proxy) answered " : "the server answered ") + t.Status();
        break;
    case PROTOERR_CONNECT:
        if (!t.connectHost.empty())
            return "could not connect to " + where + " port " + port + " (refused or unreachable)";
        break;
    case PROTOERR_NOCONTENT:
        if (scheme == "https") {
            // The reason for refusing the certificate is kept by the host and not carried in the
            // error code. An empty reason leaves the general text.
            std::string why = HostLastPeerRefusal(host);
            if (!why.empty())
                return "the server's certificate was refused: " + why +
                       " (trusted: AmiSSL:certs and any --cacert file)";
        }
        break;
    case PROTOERR_TLSHANDSHAKE:
        if (!t.tlsError.empty())
            return HostProtoErrorText(code) + ": " + t.tlsError;
        break;
    default:
        break;
    }
    return HostProtoErrorText(code);
}

// The ftp and gopher handlers answer a failure with a page of their own
// rather than an error: its head is fixed, and a file of the server never
// comes without early bytes (ftp) or under the error page's head (gopher).
// The reason the page gives, or empty for a document.
std::string HandlerErrorPage(const std::string &scheme, const ProtoResponse *r, const std::string &head,
                             bool *complete)
{
    static const char kFtp[] = "<H1>FTP Error</H1>\n";
    static const char kGopher[] = "<H1>Gopher Error</H1>\n<p>Requested document could not be accessed.</p>\n";
    // No mark for http and https, whose bodies are therefore accepted as documents at once.
    const char *mark = scheme == "ftp" ? kFtp : scheme == "gopher" ? kGopher : nullptr;
    *complete = true;
    // Early bytes rule out the ftp error page, so the answer is final without looking at the head.
    if (!mark || (scheme == "ftp" && r->EarlyCount > 0))
        return "";
    // A title line may come first.
    static const char kTitle[] = "<TITLE>", kTitleEnd[] = "</TITLE>\n";
    size_t at = 0;
    // Compares as many bytes as have come, up to the length of the tag, so a head of "<TI" still
    // counts as a possible title. sizeof includes the closing zero byte, hence the - 1.
    if (head.compare(0, std::min(head.size(), sizeof kTitle - 1), kTitle, std::min(head.size(), sizeof kTitle - 1)) == 0) {
        size_t end = head.find(kTitleEnd);
        // The title has no end yet. *complete stays false to ask for more bytes, but from 1024
        // bytes on the text is taken to be a document.
        if (end == std::string::npos) {
            *complete = head.size() >= 1024;
            return "";
        }
        at = end + sizeof kTitleEnd - 1;
    }
    size_t n = std::strlen(mark);
    // Too short to hold the whole mark. If what is there matches its beginning, as "<H1>FTP" does,
    // *complete becomes false and the caller must ask again with more bytes. A mismatch settles it
    // as a document.
    if (head.size() < at + n) {
        *complete = head.compare(at, std::string::npos, mark, head.size() - at) != 0;
        return "";
    }
    if (head.compare(at, n, mark) != 0)
        return "";
    // The reason is the page's text without its markup and version line.
    std::string text;
    bool tag = false;
    std::string body = head.substr(at + n);
    // What follows one of these tags is the version line. When neither is found, version is npos
    // and substr keeps the whole body.
    size_t version = body.find("<H6>");
    if (version == std::string::npos)
        version = body.find("<RIGHT>");
    body = body.substr(0, version);
    for (char c : body) {
        // Drops what stands between < and > and turns line ends into spaces, so "<p>No such
        // file</p>\n" becomes "No such file" once the ends are trimmed.
        if (c == '<')
            tag = true;
        else if (c == '>')
            tag = false;
        else if (!tag)
            text += c == '\n' || c == '\r' ? ' ' : c;
    }
    size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    text = a == std::string::npos ? "" : text.substr(a, b - a + 1);
    // The result must not be empty for an error page, because an empty string tells the caller
    // that this is a document.
    return text.empty() ? "the server refused the document" : text;
}

// Where the body goes: opened only once it is known to be the document, so
// a failure never truncates or appends to the file.
struct Output {
    // A reference, so the arguments must outlive this object. FetchOne's caller owns them.
    const FetchArgs &args;
    FILE *file = nullptr;
    // Stays true once set, so a later Close still reports the failure even if closing itself
    // works.
    bool failed = false;
    explicit Output(const FetchArgs &a) : args(a) {}
    // Closes the file on ReadBody's early returns. After an explicit Close, file is null and this
    // does nothing.
    ~Output() { Close(); }
    // May be called repeatedly; an open file is kept. With a resume offset the file is opened for
    // appending, so the new bytes land at its end, whatever the offset was.
    bool Open()
    {
        if (file)
            return true;
        if (!args.outPath) {
            file = stdout;
            return true;
        }
        file = std::fopen(args.outPath, args.resume > 0 ? "ab" : "wb");
        if (!file) {
            std::fprintf(stderr, "cvhost: cannot write %s: %s\n", args.outPath, std::strerror(errno));
            failed = true;
        }
        return file != nullptr;
    }
    bool Write(const char *data, size_t n)
    {
        // Writing nothing does not open the file, so an empty piece cannot truncate it.
        if (!n)
            return !failed;
        if (!Open())
            return false;
        if (std::fwrite(data, 1, n, file) != n) {
            std::fprintf(stderr, "cvhost: writing %s failed: %s\n", args.outPath ? args.outPath : "the output",
                         std::strerror(errno));
            failed = true;
        }
        return !failed;
    }
    bool Close()
    {
        if (!file)
            return !failed;
        // Buffered bytes may reach the disk as late as here, so a full disk can show up in fclose
        // and its result counts. Standard output is flushed and left open for the rest of the
        // process.
        bool ok = file == stdout ? std::fflush(file) == 0 : std::fclose(file) == 0;
        if (!ok && !failed)
            std::fprintf(stderr, "cvhost: writing %s failed: %s\n", args.outPath ? args.outPath : "the output",
                         std::strerror(errno));
        failed = failed || !ok;
        file = nullptr;
        return !failed;
    }
};

// Reads the body to the end. 0 when it came whole and was written.
int ReadBody(ProtoIFace *proto, const std::string &scheme, const std::string &url, const ProtoResponse *response,
             const FetchArgs &a, Progress &progress, const std::string &openFailure)
{
    Output out(a);
    // A null encoding for --raw means that the body is not to be decoded.
    BodyDecoder decoder(a.raw ? nullptr : response->ContentEncoding);
    if (decoder.KeptCompressed() && !a.silent)
        std::fprintf(stderr, "cvhost: this build has no zlib: the %s body is saved as it came\n",
                     decoder.Encoding().c_str());
    progress.Start(response->ContentLength);
    std::vector<char> storage(65536);
    std::string head;  // held until it is known not to be a handler's error page
    // Just these two schemes answer failures with a page of their own. For the others the first
    // block goes straight to the output.
    bool deciding = scheme == "ftp" || scheme == "gopher";
    std::string pageReason;
    LONG n = 0;
    bool writeOk = true;
    // Sends bytes through the decoder to the file. Either step can clear writeOk, which ends the
    // read loop.
    auto emit = [&](const char *data, size_t len) {
        std::string decoded;
        if (!decoder.Feed(data, len, &decoded)) {
            writeOk = false;
            return;
        }
        writeOk = writeOk && out.Write(decoded.data(), decoded.size());
    };
    while (writeOk && (n = proto->Proto_Read(proto, storage.data(), static_cast<LONG>(storage.size()))) > 0) {
        progress.Add(n);
        if (deciding) {
            head.append(storage.data(), static_cast<size_t>(n));
            bool complete;
            pageReason = HandlerErrorPage(scheme, response, head, &complete);
            // Keeps collecting while the head may still turn into an error page, up to 4096 bytes.
            // After that it is treated as a document.
            if (!complete && head.size() < 4096)
                continue;
            deciding = false;
            if (!pageReason.empty())
                continue;  // an error page: read on, keep it apart from the file
            // The bytes held back go out in one piece before the next block is read, which keeps
            // the order of the document.
            emit(head.data(), head.size());
            head.clear();
            continue;
        }
        // The rest of an error page is gathered in head, so that the reason can be worked out
        // again from the full page.
        if (!pageReason.empty()) {
            head.append(storage.data(), static_cast<size_t>(n));
            continue;
        }
        emit(storage.data(), static_cast<size_t>(n));
    }
    // Read right after the loop, before the calls below can set another error. It is used when the
    // last read returned a negative count.
    LONG code = IoErr();
    progress.Finish();
    if (!writeOk) {
        // An empty decoder error means that the output failed, and Output has already said so.
        if (!decoder.Error().empty())
            std::fprintf(stderr, "cvhost: %s: the %s body does not decode (%s); --raw keeps it as it came\n",
                         url.c_str(), decoder.Encoding().c_str(), decoder.Error().c_str());
        return 1;
    }
    // The body ended before the head could be judged, as with an ftp file of a few bytes such as
    // "<H1>". Without this step such a short document would be lost.
    if (deciding && !head.empty()) {
        bool complete;
        pageReason = HandlerErrorPage(scheme, response, head, &complete);
        if (pageReason.empty())
            emit(head.data(), head.size());
    }
    // Judged again on the whole page, since the first verdict may have seen a part of the reason.
    // The result is 1 even though the page was read without trouble.
    if (!pageReason.empty()) {
        bool complete;
        pageReason = HandlerErrorPage(scheme, response, head, &complete);
        // The page still goes where the document would have, unless it
        // would be appended to a partial file.
        if (a.resume == 0)
            out.Write(head.data(), head.size());
        if (openFailure.empty())
            std::fprintf(stderr, "cvhost: %s: %s\n", url.c_str(), pageReason.c_str());
        else
            std::fprintf(stderr, "cvhost: %s: %s; the error page says: %s\n", url.c_str(), openFailure.c_str(),
                         pageReason.c_str());
        if (a.resume > 0)
            std::fprintf(stderr, "cvhost: %s is left as it was\n", a.outPath);
        return 1;
    }
    // What arrived before the failure stays in the file, and closing it first brings out a write
    // error ahead of this message.
    if (n < 0) {
        out.Close();
        std::fprintf(stderr, "cvhost: %s: reading failed: %s\n", url.c_str(), HostProtoErrorText(code).c_str());
        return 1;
    }
    std::string rest;
    // Lets the decoder hand over its last bytes and report a stream that does not end properly,
    // which the Feed calls could not know.
    if (!decoder.Finish(&rest)) {
        std::fprintf(stderr, "cvhost: %s: the %s body does not decode (%s); --raw keeps it as it came\n", url.c_str(),
                     decoder.Encoding().c_str(), decoder.Error().c_str());
        return 1;
    }
    out.Write(rest.data(), rest.size());
    out.Open();  // an empty document still makes its file
    if (!out.Close())
        return 1;
    // Checked after the file is closed, so a shortened body is kept on disk while the status still
    // reports the failure.
    if (response->Broken) {
        std::fprintf(stderr, "cvhost: %s: the body was cut short\n", url.c_str());
        return 1;
    }
    return 0;
}

// A proxy that failed is named before the fetch goes on without it.
void PrintProxyFailed(const ProtoCall &call)
{
    // The host is the first text, the port the third word and the error code the fourth. A shorter
    // record is left out instead of read past its end.
    if (call.Words.size() < 4 || call.Texts.empty())
        return;
    std::fprintf(stderr, "cvhost: the proxy %s:%lu failed (%s); going on without it\n", call.Texts[0].c_str(),
                 static_cast<unsigned long>(call.Words[2]), HostProtoErrorText(static_cast<LONG>(call.Words[3])).c_str());
}

void ReportStatus(const ProtoCall &call, FetchTrace &trace, const FetchArgs &a, Progress &progress)
{
    IPTR code = call.Words.empty() ? 0 : call.Words[0];
    if (code == PROTOSTATUS_PROXYFAILED) {
        // Takes the progress line off the terminal first, so the message does not run into it.
        // This message appears even with -s.
        progress.Clear();
        PrintProxyFailed(call);
        return;
    }
    if (code == PROTOSTATUS_CONNECTING && call.Words.size() >= 7) {
        trace.Connecting(call);
        if (!a.silent) {
            progress.Clear();
            std::fprintf(stderr, "cvhost: connecting to %s (%s)\n", trace.connectHost.c_str(),
                         trace.connectAddress.c_str());
        }
    }
}

// The --login pair answers the owner only on the origin it was given for, so
// a redirect elsewhere never hands it on.
bool GiveLogin(Object *owner, const std::string &url, const FetchArgs &a)
{
    UrlOrigin here;
    // Without a login, with a URL that has no readable origin, or on another origin than the first
    // URL's, the owner gets no answer prepared.
    if (!a.login || !HostUrlOrigin(url, &here) || !(here == a.loginOrigin))
        return false;
    std::string text = a.login;
    // The first colon splits the pair, so "bob:a:b" is user bob with password "a:b". Without a
    // colon the whole text is the user and the password is empty.
    size_t colon = text.find(':');
    LoginAnswer answer{LoginAnswer::Give, text.substr(0, colon),
                       colon == std::string::npos ? "" : text.substr(colon + 1), here.Host, here.Port};
    OwnerState(owner)->KnownLogin = answer;
    OwnerState(owner)->Logins.push_back(answer);
    return true;
}

// Redirects go from the web only to the web: a target in another protocol
// (gopher, ftp, mailto) would send what the server chose to a port it chose.
bool FollowRedirect(const std::string &from, const std::string &to)
{
    if (HostRedirectAllowed(from, to))
        return true;
    std::fprintf(stderr, "cvhost: not following the redirect to %s: only http and https are followed\n", to.c_str());
    return false;
}

// One fetch. 0 done, 1 failed, 3 redirected (target in *next).
constexpr int kRedirected = 3;

// Opens the handler afresh for each hop, so proxy rules and resume offset are set again each time.
// The handler is closed at the end on success, failure and redirect alike, and *next is set just
// for kRedirected.
int FetchOne(CVHostBase *host, const std::string &url, const FetchArgs &a, std::string *next)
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
    Progress progress(!a.silent);
    FetchTrace trace;
    if (proto && owner && request) {
        // The callback refers to trace and progress, which are locals here. That works because the
        // owner is disposed of before they go out of scope.
        OwnerState(owner)->OnStatus = [&](const ProtoCall &call) { ReportStatus(call, trace, a, progress); };
        bool loginGiven = GiveLogin(owner, url, a);
        // Without --proxy the rules come from the preferences' proxy page.
        std::string rules;
        if (a.proxy) {
            rules = a.proxy;
        } else {
            // The rules are built into a string of our own under the shared lock, so the lock is
            // not held during the fetch.
            ObtainSemaphoreShared(&host->PrefsLock);
            rules = HostProxyRules(host->Prefs);
            ReleaseSemaphore(&host->PrefsLock);
        }
        if (!rules.empty())
            proto->Proto_SetProxy(proto, rules.c_str());
        // Must precede Proto_OpenURL. An answer other than 1 means the handler cannot resume, and
        // then the URL is not opened at all.
        bool resumable = a.resume == 0 || proto->Proto_SetResumeOffset(proto, a.resume) == 1;
        // Clears an older error, so that an openCode of 0 really says the open left none.
        SetIoErr(0);
        ProtoResponse *response =
            resumable ? proto->Proto_OpenURL(proto, url.c_str(), nullptr, nullptr, nullptr, owner, request) : nullptr;
        // Saved at once, since later calls may set another error.
        LONG openCode = IoErr();
        trace.loginGiven = loginGiven;
        trace.viaProxy = !rules.empty();
        // The calls are recorded during the open and read here, before a message is worded from
        // them. Both objects must still exist.
        trace.Take(RequestState(request)->Calls);
        trace.TakeLogins(OwnerState(owner)->Calls, scheme == "ftp");
        if (!resumable) {
            std::fprintf(stderr, "cvhost: %s: %s fetches cannot resume; %s is left as it was\n", url.c_str(),
                         scheme.c_str(), a.outPath);
        } else if (!response) {
            LONG code = openCode;
            // No response and no error code on a resumed fetch means that the server did not
            // continue from the offset. The output file was not opened.
            if (code == 0 && a.resume > 0)
                std::fprintf(stderr, "cvhost: %s: the server did not resume at %lld; %s is left as it was\n",
                             url.c_str(), a.resume, a.outPath);
            else
                std::fprintf(stderr, "cvhost: %s: %s\n", url.c_str(),
                             FailureReason(host, code, scheme, url, trace).c_str());
        } else {
            if (a.info)
                PrintRecord(response);
            // The target is copied into the caller's string before Proto_CloseURL, and the body of
            // a redirect is not read.
            if (response->RedirectTarget) {
                *next = response->RedirectTarget;
                status = kRedirected;
            } else {
                // ftp and gopher leave an error with their error page only
                // for some failures; the page says the rest.
                std::string openFailure = openCode ? FailureReason(host, openCode, scheme, url, trace)
                                          : trace.loginRefused ? "the server refused the login"
                                                               : "";
                status = ReadBody(proto, scheme, url, response, a, progress, openFailure);
            }
            proto->Proto_CloseURL(proto);
        }
    } else {
        std::fprintf(stderr, "cvhost: out of memory\n");
    }
    // Both objects go before the interface and the library, and after Proto_CloseURL, so the
    // handler is done with them.
    DisposeObject(request);
    DisposeObject(owner);
    DropInterface(reinterpret_cast<Interface *>(proto));
    CloseLibrary(base);
    return status;
}

// The folder of a file to be written must exist; say so before fetching.
bool OutputFolderExists(const char *path)
{
    // "out/a.txt" checks "out", "/a.txt" checks "/", and a plain name needs no check because it
    // lands in the current folder. Existence is tested, not the right to write.
    std::string p = path;
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return true;
    std::string dir = slash == 0 ? "/" : p.substr(0, slash);
    if (access(dir.c_str(), F_OK) == 0)
        return true;
    std::fprintf(stderr, "cvhost: cannot write %s: the folder %s does not exist\n", path, dir.c_str());
    return false;
}

// Opens the file once as a trial, so a wrong --cacert path is reported before the network is
// touched.
bool Readable(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "cvhost: cannot read the --cacert file %s: %s\n", path, std::strerror(errno));
        return false;
    }
    std::fclose(f);
    return true;
}

// A text field's value as the preferences file writes it, so that a plain
// --pref CustomCiphers=X needs no quotes of the shell's.
std::string FileValue(const PrefsField *field, const std::string &value)
{
    // Applies to text kinds alone. A value already in quotes is passed on unchanged; the length
    // test keeps a lone quote from counting as both ends. Otherwise a\"b style escapes are added:
    // a quote or backslash in the value gets a backslash before it.
    bool text = field && (field->kind == PrefsKind::String || field->kind == PrefsKind::Action);
    if (!text || (value.size() >= 2 && value.front() == '"' && value.back() == '"'))
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The --pref settings into the record fetches read; false (the reason
// named) when a name is unknown or a value is refused.
bool OverridePrefs(CVHostBase *host, const std::vector<std::string> &specs)
{
    // Held exclusively, because the record is changed. Errors leave the loops with break instead
    // of return, so that the release at the end is reached.
    ObtainSemaphore(&host->PrefsLock);
    bool ok = true;
    for (const std::string &spec : specs) {
        // ParseFetchArgs has made sure that there is an = after at least one character, so eq is
        // valid here.
        size_t eq = spec.find('=');
        std::string name = spec.substr(0, eq), value = spec.substr(eq + 1);
        const PrefsField *field = nullptr;
        const PrefsRecordTable &table = PrefsTable();
        for (size_t i = 0; i < table.fieldCount; ++i)
            if (name == table.fields[i].name)
                field = &table.fields[i];
        if (!field) {
            std::fprintf(stderr, "cvhost fetch: --pref %s: no preferences field of that name (cvhost prefs dump lists them)\n",
                         spec.c_str());
            ok = false;
            break;
        }
        std::vector<std::string> problems;
        // The setting is parsed as a one-line preferences file. Both the result and the list of
        // problems count, since a refused value may show up in either.
        if (!HostPrefsReadText(host->Prefs, name + " = " + FileValue(field, value) + "\n", &problems) ||
            !problems.empty()) {
            std::string why = problems.empty() ? "out of memory" : problems.front();
            // The user typed an option and no file, so the line number is cut off. The prefix is 8
            // characters long.
            if (why.rfind("line 1: ", 0) == 0)
                why = why.substr(8);
            std::fprintf(stderr, "cvhost fetch: --pref %s: %s\n", spec.c_str(), why.c_str());
            ok = false;
            break;
        }
    }
    if (ok) {
        // Runs once after the last setting, so fields that must agree with one another can be
        // given in any order.
        std::string bad = HostPrefsCheck(host->Prefs);
        if (!bad.empty()) {
            std::fprintf(stderr, "cvhost fetch: --pref: %s is not valid\n", bad.c_str());
            ok = false;
        }
    }
    ReleaseSemaphore(&host->PrefsLock);
    return ok;
}

void SetBrowserDefaults(CVHostBase *host, const FetchArgs &a)
{
    // The browser's defaults: cache text and images, keep connections
    // alive, send the referrer, no DNT, the full TLS fallback.
    HostSetOption(host, 62, 1);
    HostSetOption(host, 63, 1);
    HostSetOption(host, 64, 0);
    HostSetOption(host, 79, 1);
    HostSetOption(host, 92, 1);
    if (a.mailPassword)
        HostSetOption(host, 24, 1);  // anonymous logins send the preferences' e-mail address
    // The reply lines reach the owner, so that a refused status can be named.
    host->NetLogFlags |= 1;
}

}  // namespace

int FetchCommand(CVHostBase *host, int argc, char **argv)
{
    FetchArgs a;
    bool help = false;
    // A help request returns 0 as well, so help is tested alongside the status.
    if (int r = ParseFetchArgs(argc, argv, a, &help); r != 0 || help)
        return r;
    if (a.outPath && !OutputFolderExists(a.outPath))
        return 1;
    if (a.cacert && !Readable(a.cacert))
        return 1;

    SetBrowserDefaults(host, a);
    if (!a.prefs.empty() && !OverridePrefs(host, a.prefs))
        return 2;
    // The certificate store: our own (made from the system's CA certificates
    // the first time) or the one CV_AMISSL names; never the system's.
    std::string store = DefaultAmiSSLHome(), why;
    // A store that cannot be made is reported, but the fetch goes on, since http, ftp and gopher
    // may not need it.
    if (!EnsureCertificateStore(store, "/etc/ssl/certs", &why))
        std::fprintf(stderr, "cvhost: %s\n", why.c_str());
    SetAssign("AmiSSL", store.c_str());
    if (a.cacert)
        HostSetExtraCAFile(host, a.cacert);

    // Fixed from the URL the user typed, before a redirect can change the address. GiveLogin
    // compares later hops with it.
    if (a.login)
        HostUrlOrigin(a.url, &a.loginOrigin);
    // Made in the task that runs the fetch, as FindTask(nullptr) gives the calling task. It covers
    // the whole chain of redirects and restores the default Ctrl-C when the function returns.
    BreakRelay relay(FindTask(nullptr));
    std::string current = a.url;
    int status = 1;
    // Counts from 0 to 10, so up to 11 fetches run. The redirect that the eleventh answers with is
    // not followed and ends in the message below.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        std::string next;
        status = FetchOne(host, current, a, &next);
        if (status != kRedirected)
            break;
        if (!a.silent)
            std::fprintf(stderr, "cvhost: redirected to %s\n", next.c_str());
        // The check compares this hop's URL with its target, so the chain is judged step by step.
        if (!FollowRedirect(current, next)) {
            status = 1;
            break;
        }
        current = next;
        // The new address is fetched from its beginning, and with a resume offset of 0 the output
        // file is rewritten instead of appended to.
        a.resume = 0;
        // Replaces kRedirected, an internal value, so that running out of hops ends with exit
        // status 1.
        status = 1;
        if (hop == kMaxRedirects)
            std::fprintf(stderr, "cvhost: too many redirects\n");
    }
    HostFlushNetState(host);
    // Clears a break that is still pending, so it does not carry over into what the task does
    // next.
    SetSignal(0, SIGBREAKF_CTRL_C);
    return status;
}
