// The preferences file of the reference host: where it lives, writing a
// record as a new file renamed over the old one once complete, and reading
// it back over the defaults.
#include "host/host.h"
#include "host/prefsfields.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string HostPrefsPath()
{
    if (const char *named = std::getenv("CV_PREFS"); named && *named)
        return named;
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/corvane/prefs.txt";
    if (const char *home = std::getenv("HOME"); home && *home == '/')
        return std::string(home) + "/.config/corvane/prefs.txt";
    return "";
}

namespace {

// Makes the directories above path that are missing.
bool MakeParents(const std::string &path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// No record of the editor's comes near this; a larger file is not ours.
constexpr size_t kLargestFile = 64u << 20;

bool WriteAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool HostSavePrefs(const CVPrefs *prefs, const std::string &path, std::string *why)
{
    auto fail = [&](const std::string &what) {
        if (why)
            *why = what + ": " + std::strerror(errno);
        return false;
    };
    if (path.empty()) {
        errno = ENOENT;
        return fail("no place for the preferences file (set CV_PREFS or HOME)");
    }
    if (!MakeParents(path))
        return fail("cannot make the directory of " + path);
    // The old file stays whole until the new one is: it is written beside it
    // and renamed over it only once everything is on disk.
    std::string temporary = path + ".new";
    // A file left there by a run that died goes; anything else standing at
    // the name (a directory, a link) makes the commit fail rather than be
    // written through.
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("cannot write " + temporary);
    bool written = WriteAll(fd, HostPrefsFileText(prefs)) && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        errno = saved;
        return fail("cannot write " + temporary);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail("cannot replace " + path);
    }
    return true;
}

CVPrefs *HostLoadPrefs(const std::string &path, std::vector<std::string> *problems)
{
    CVPrefs *prefs = HostNewDefaultPrefs();
    if (!prefs || path.empty())
        return prefs;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // No file yet (or none can be there): the defaults it is.
        if (errno != ENOENT && errno != ENOTDIR && problems)
            problems->push_back(path + ": " + std::strerror(errno));
        return prefs;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    bool tooLarge = false;
    while (!tooLarge && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
        tooLarge = text.size() > kLargestFile;
    }
    bool failed = std::ferror(f) || tooLarge;
    std::fclose(f);
    if (failed) {
        if (problems)
            problems->push_back(path + (tooLarge ? ": too large to be preferences" : ": cannot be read"));
        return prefs;
    }
    std::vector<std::string> lines;
    if (!HostPrefsReadText(prefs, text, &lines)) {
        HostFreePrefs(prefs);
        return nullptr;
    }
    if (problems)
        for (const std::string &line : lines)
            problems->push_back(path + ": " + line);
    return prefs;
}
