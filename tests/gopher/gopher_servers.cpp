/*
 * Starts real gopher servers for the tests and turns what comes back into values the tests can
 * compare. Both starters launch a process from a PeerProcess whose Dir, Ip and Port the caller has
 * already filled in, store its Pid there and return true only once the port accepts connections.
 * Generated pages go through an external Python checker, whose line-based, partly hex-coded output
 * is parsed into a PageReading. The remaining helpers read lines from a scripted connection, run
 * fetches and pick out results.
 */
#include "gopher/gopher_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <sstream>

namespace cvtest {

namespace {

// A peer that started but never opened its port is stopped here, so a false result needs no
// further Stop by the starters.
bool Ready(PeerProcess &p)
{
    if (p.Pid <= 0)
        return false;
    if (!WaitForPort(p.Ip, p.Port, 15000)) {
        p.Stop();
        return false;
    }
    return true;
}

// Decodes two hex digits per byte, so "3c62" gives "<b". A lone "-" stands for the empty string,
// because an empty field would vanish when the line is split at whitespace.
std::string Unhex(const std::string &hex)
{
    if (hex == "-")
        return "";
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The bytes a top-menu request to ip:port brings back.
std::string TopMenu(const std::string &ip, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    std::string reply;
    timeval tv{5, 0};
    // The timeout applies to each recv, so a silent server ends the loop below instead of hanging
    // the test. A failed connect or send also leaves the reply empty.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && send(fd, "\r\n", 2, MSG_NOSIGNAL) == 2) {
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
            reply.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

}  // namespace

bool StartGophernicus(PeerProcess &p, const std::string &root)
{
    if (!HaveProgram("/usr/sbin/gophernicus") || !HaveProgram("/usr/bin/socat"))
        return false;
    std::string port = std::to_string(p.Port);
    // It serves one connection per run and will not run as root.
    std::string exec = "EXEC:\"/usr/sbin/gophernicus -h " + p.Ip + " -p " + port + " -r " + root + " -nf\"";
    // When the tests run as root, socat switches the child to nobody, so the served tree must be
    // readable by that user.
    if (getuid() == 0)
        exec += ",su=nobody";
    p.Pid = StartProcess({"/usr/bin/socat", "TCP-LISTEN:" + port + ",bind=" + p.Ip + ",reuseaddr,fork", exec},
                         p.Dir + "/peer.log");
    return Ready(p);
}

bool StartPygopherd(PeerProcess &p, const std::string &root)
{
    if (!HaveProgram("/usr/sbin/pygopherd") || !FileExists("/etc/pygopherd/pygopherd.conf"))
        return false;
    // The packaged configuration with our address, port, root and no chroot.
    std::istringstream in(ReadFile("/etc/pygopherd/pygopherd.conf"));
    std::string conf, line;
    while (std::getline(in, line)) {
        // Matches only at the start of a line, so commented-out settings are kept. The dropped
        // keys are written again right after their section header, which must match exactly.
        auto starts = [&](const char *key) { return line.rfind(key, 0) == 0; };
        if (starts("port =") || starts("root =") || starts("usechroot =") || starts("pidfile =") ||
            starts("logmethod =") || starts("interface =") || starts("servername =") || starts("detach ="))
            continue;
        conf += line + "\n";
        if (line == "[pygopherd]")
            conf += "detach = no\nport = " + std::to_string(p.Port) + "\nroot = " + root +
                    "\nusechroot = no\npidfile = " + p.Dir + "/pygopherd.pid\ninterface = " + p.Ip +
                    "\nservername = " + p.Ip + "\n";
        if (line == "[logger]")
            conf += "logmethod = none\n";
    }
    WriteFile(p.Dir + "/pygopherd.conf", conf);
    p.Pid = StartProcess({"/usr/sbin/pygopherd", p.Dir + "/pygopherd.conf"}, p.Dir + "/peer.log");
    if (!Ready(p))
        return false;
    // Just after it starts listening pygopherd may close a connection
    // without an answer; the tests begin once it answers.
    for (int i = 0; i < 50; ++i) {
        // Up to 50 tries with a 100 ms pause after each, so an instantly refused request is
        // retried for about five seconds.
        if (!TopMenu(p.Ip, p.Port).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    p.Stop();
    return false;
}

// Bytes after the line end stay in Pending for the next call: receiving "a\r\nb" returns "a\r\n"
// and keeps "b". On a close or receive error the result is "", and an unfinished line remains in
// Pending.
std::string ReadLine(ScriptConn &conn)
{
    for (;;) {
        size_t end = conn.Pending.find('\n');
        if (end != std::string::npos) {
            std::string line = conn.Pending.substr(0, end + 1);
            conn.Pending.erase(0, end + 1);
            return line;
        }
        char buf[512];
        ssize_t n = recv(conn.Fd, buf, sizeof buf, 0);
        if (n <= 0)
            return "";
        conn.Pending.append(buf, static_cast<size_t>(n));
    }
}

PageReading ReadPage(const std::string &page)
{
    PageReading r;
    std::string dir = MakePeerDir("gopherhtml");
    WriteFile(dir + "/page.html", page);
    std::string out;
    int rc = RunCommand("/usr/bin/python3 " + std::string(CV_TEST_SOURCE_DIR) + "/tests/gopher/html_check.py " + dir +
                            "/page.html 2>&1",
                        &out);
    // Removed before the exit code is checked, so a failed run leaves no directory behind either.
    RemoveTree(dir);
    if (rc != 0) {
        r.Errors.push_back("html_check.py failed: " + out);
        return r;
    }
    r.Read = true;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "ERROR") {
            r.Errors.push_back(line.substr(6));
        } else if (kind == "LINK") {
            std::string href, text, icon;
            // Splitting at whitespace works for link texts with spaces because href and text
            // arrive hex-coded; the icon is taken as it is.
            words >> href >> text >> icon;
            r.Links.push_back({Unhex(href), Unhex(text), icon});
        } else if (kind == "TAG") {
            std::string tag;
            words >> tag;
            r.Tags.push_back(tag);
        } else if (kind == "H2") {
            std::string text;
            words >> text;
            r.Headings.push_back(Unhex(text));
        } else if (kind == "PRE") {
            std::string text;
            words >> text;
            r.Pre = Unhex(text);
            // Drops just the one line end that follows the PRE tag, so a text that itself begins
            // with a blank line keeps it.
            if (!r.Pre.empty() && r.Pre[0] == '\n')
                r.Pre.erase(0, 1);
        }
    }
    return r;
}

FetchResult Fetch(const std::string &url, LONG bufferSize, const FetchOptions &o)
{
    FetchOptions options = o;
    // The bufferSize argument replaces any BufferSize set in the caller's options.
    options.BufferSize = bufferSize;
    return RunFetch("gopher.protocol", url, options);
}

std::string Base(const std::string &ip, int port) { return "gopher://" + ip + ":" + std::to_string(port); }

bool IsErrorPage(const std::string &page) { return page.find("<H1>Gopher Error</H1>") != std::string::npos; }

// Keeps the calls in the order they were recorded, so tests can check the sequence of statuses.
std::vector<ProtoCall> RequestStatuses(const FetchResult &r)
{
    std::vector<ProtoCall> s;
    for (const ProtoCall &c : r.RequestCalls)
        if (c.Method == CVM_ProtoStatus)
            s.push_back(c);
    return s;
}

}  // namespace cvtest
