// dos over POSIX: per-task error codes, a global variable store seeded from
// the environment, assigns mapping "NAME:" to directories, files and locks.
// Paths go to open(2) and friends only; nothing here hands one to a shell.
#include "dos/dos.h"
#include "dos/dos_private.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

extern char **environ;

namespace {

// Thread-local, so a failure in one thread can't overwrite the code another is about to fetch.
// Successful calls leave it alone; it means something only after a call has reported failure.
thread_local LONG t_ioErr = 0;

// Guards the tables behind Vars, Assigns, Held and Injected, whose accessors take no lock
// themselves: the caller holds this while it uses the reference. It isn't recursive, so a function
// that takes it must not be called with it held.
std::mutex g_lock;

// Copies the environment on the first call. Later SetVar calls change this copy and leave the
// process environment as it was.
std::map<std::string, std::string> &Vars()
{
    static std::map<std::string, std::string> vars = [] {
        std::map<std::string, std::string> m;
        for (char **e = environ; e && *e; ++e) {
            // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c". An entry
            // without '=' is skipped.
            const char *eq = std::strchr(*e, '=');
            if (eq)
                m[std::string(*e, eq - *e)] = eq + 1;
        }
        return m;
    }();
    return vars;
}

std::string Lowered(const std::string &s)
{
    std::string r = s;
    for (char &c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string MakePrivateTempDir()
{
    const char *base = std::getenv("TMPDIR");
    // mkdtemp overwrites the trailing Xs in this string's own storage, so afterwards tmpl holds
    // the real directory name.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/cv-t-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return "/tmp";
    chmod(tmpl.c_str(), 0700);
    return tmpl;
}

std::map<std::string, std::string> &Assigns()
{
    // Keys are lower case and carry no colon, which is the form SetAssign and DosPathToHost look
    // up. "progdir" is the one assign present from the start.
    static std::map<std::string, std::string> assigns = [] {
        std::map<std::string, std::string> m;
        char exe[PATH_MAX];
        // readlink writes no terminating NUL; asking for one byte less than the buffer leaves room
        // for the one added below.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            exe[n] = 0;
            std::string dir(exe);
            // Cuts the last component: "/opt/app/tool" gives "/opt/app".
            m["progdir"] = dir.substr(0, dir.rfind('/'));
        }
        return m;
    }();
    return assigns;
}

// What a call was doing when the system refused it: the refusal's code says.
enum class Access { Read, Write, Delete };

// The access matters to EACCES and EPERM alone, where it picks the read, write or delete form of
// "protected"; other codes map the same way for every caller.
LONG FromErrno(int e, Access access = Access::Read)
{
    switch (e) {
    case ENOENT:
        return ERROR_OBJECT_NOT_FOUND;
    case ENOTDIR:
        return ERROR_DIR_NOT_FOUND;
    case EEXIST:
        return ERROR_OBJECT_EXISTS;
    case EACCES:
    case EPERM:
        return access == Access::Read ? ERROR_READ_PROTECTED
               : access == Access::Write ? ERROR_WRITE_PROTECTED
                                         : ERROR_DELETE_PROTECTED;
    case EROFS:
        return ERROR_DISK_WRITE_PROTECTED;
    case ELOOP:
        return ERROR_IS_SOFT_LINK;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EISDIR:
        return ERROR_OBJECT_WRONG_TYPE;
    case ENOMEM:
        return ERROR_NO_FREE_STORE;
    case ENOTEMPTY:
        return ERROR_DIRECTORY_NOT_EMPTY;
    case EBUSY:
        return ERROR_OBJECT_IN_USE;
    case ESPIPE:
    case EINVAL:
        return ERROR_SEEK_ERROR;
    case EINTR:
        return ERROR_BREAK;
    default:
        return ERROR_ACTION_NOT_KNOWN;
    }
}

struct FileHandle {
    int fd;
};

// Allocated by MakeLock and freed by UnLock; a BPTR lock is a pointer to one of these.
struct FileLock {
    std::string hostPath;
    LONG mode;
    std::string key;  // the object, as the table of held locks knows it
};

// Locks held per object: any number of shared ones, or one exclusive one.
struct Holders {
    int shared = 0;
    bool exclusive = false;
};

// An object nobody holds has no entry here: UnLock erases it with the last holder.
std::map<std::string, Holders> &Held()
{
    static std::map<std::string, Holders> held;
    return held;
}

// Failures tests asked for, by host path; each is taken by the first call
// on its object.
std::map<std::string, LONG> &Injected()
{
    static std::map<std::string, LONG> injected;
    return injected;
}

// Sets the caller's error code and forgets the entry, so one injected failure makes exactly one
// call fail. The path has to match the stored host path character for character.
bool TakeInjected(const std::string &path)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Injected().find(path);
    if (it == Injected().end())
        return false;
    SetIoErr(it->second);
    Injected().erase(it);
    return true;
}

// The common entry for calls that take a name: rejects NULL, maps the name to a host path, then
// lets an injected failure strike. On false the error code is already set, so callers just return
// their failure value.
bool HostPath(CONST_STRPTR path, std::string &out)
{
    if (!path) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return false;
    }
    char buf[PATH_MAX];
    // DosPathToHost has released g_lock by the time it returns, so TakeInjected can take it again
    // below.
    if (!DosPathToHost(path, buf, sizeof buf))
        return false;
    out = buf;
    return !TakeInjected(out);
}

// Registers a holder and builds the lock, or returns 0 with ERROR_OBJECT_IN_USE. Any mode other
// than EXCLUSIVE_LOCK counts as shared, and UnLock applies the same test to the stored mode, so
// the counts balance.
BPTR MakeLock(std::string path, LONG mode)
{
    // A lock outlives changes of the current directory it was taken in.
    if (!path.empty() && path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            path = std::string(cwd) + "/" + path;
    }
    // Different spellings of a path must share one table entry: "/a/./b/../c/" normalizes to
    // "/a/c/" and the loop below trims it to "/a/c". This works on the text alone; links aren't
    // followed.
    std::string key = std::filesystem::path(path).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    bool exclusive = mode == EXCLUSIVE_LOCK;
    std::lock_guard<std::mutex> g(g_lock);
    Holders &h = Held()[key];
    // A shared request fails only against an exclusive holder, an exclusive one against any
    // holder. With two shared holders a third shared lock succeeds and an exclusive one is
    // refused.
    if (h.exclusive || (exclusive && h.shared > 0)) {
        if (!h.exclusive && h.shared == 0)
            Held().erase(key);
        SetIoErr(ERROR_OBJECT_IN_USE);
        return 0;
    }
    if (exclusive)
        h.exclusive = true;
    else
        ++h.shared;
    return reinterpret_cast<BPTR>(new FileLock{path, mode, key});
}

// The calling task's current directory, or null when none is set; DosPathToHost then falls back on
// the process's working directory.
const FileLock *CurrentLock()
{
    return reinterpret_cast<const FileLock *>(reinterpret_cast<Process *>(FindTask(nullptr))->pr_CurrentDir);
}

// The interface's vectors only forward to the functions above.
LONG IfIoErr(DOSIFace *) { return IoErr(); }
LONG IfSetIoErr(DOSIFace *, LONG c) { return SetIoErr(c); }
LONG IfGetVar(DOSIFace *, CONST_STRPTR n, STRPTR b, LONG s, ULONG f) { return GetVar(n, b, s, f); }
BOOL IfSetVar(DOSIFace *, CONST_STRPTR n, CONST_STRPTR v, LONG s, ULONG f) { return SetVar(n, v, s, f); }
BPTR IfOpen(DOSIFace *, CONST_STRPTR n, LONG m) { return Open(n, m); }
BOOL IfClose(DOSIFace *, BPTR f) { return Close(f); }
LONG IfRead(DOSIFace *, BPTR f, APTR b, LONG l) { return Read(f, b, l); }
LONG IfWrite(DOSIFace *, BPTR f, CONST_APTR b, LONG l) { return Write(f, b, l); }
QUAD IfSeek(DOSIFace *, BPTR f, QUAD p, LONG m) { return Seek(f, p, m); }
BPTR IfLock(DOSIFace *, CONST_STRPTR n, LONG m) { return Lock(n, m); }
void IfUnLock(DOSIFace *, BPTR l) { UnLock(l); }
BOOL IfDeleteFile(DOSIFace *, CONST_STRPTR n) { return DeleteFile(n); }
LONG IfParsePatternNoCase(DOSIFace *, CONST_STRPTR s, STRPTR b, LONG l) { return ParsePatternNoCase(s, b, l); }
BOOL IfMatchPatternNoCase(DOSIFace *, CONST_STRPTR p, CONST_STRPTR t) { return MatchPatternNoCase(p, t); }
BPTR IfCurrentDir(DOSIFace *, BPTR l) { return CurrentDir(l); }
BOOL IfRename(DOSIFace *, CONST_STRPTR o, CONST_STRPTR n) { return Rename(o, n); }
BPTR IfCreateDir(DOSIFace *, CONST_STRPTR n) { return CreateDir(n); }
STRPTR IfFilePart(DOSIFace *, CONST_STRPTR p) { return FilePart(p); }

}  // namespace

LONG IoErr() { return t_ioErr; }

// Returns the previous code, so a caller can save and restore it around other calls.
LONG SetIoErr(LONG code)
{
    LONG old = t_ioErr;
    t_ioErr = code;
    return old;
}

// Returns the length copied without the NUL, or -1. A long value is cut to fit and still counts as
// success: "hello" into a size of 4 gives "hel" and returns 3.
LONG GetVar(CONST_STRPTR name, STRPTR buffer, LONG size, ULONG flags)
{
    if (!name || !buffer || size < 1) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Vars().find(name);
    if (it == Vars().end()) {
        // Leaves an empty string for callers that use the buffer without looking at the result.
        buffer[0] = 0;
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return -1;
    }
    size_t n = it->second.size();
    if (n > static_cast<size_t>(size - 1))
        n = static_cast<size_t>(size - 1);
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = 0;
    return static_cast<LONG>(n);
}

// A NULL value deletes the variable, which is how DeleteVar works; deleting an unknown name
// succeeds too.
BOOL SetVar(CONST_STRPTR name, CONST_STRPTR value, LONG size, ULONG flags)
{
    if (!name)
        return FALSE;
    std::lock_guard<std::mutex> g(g_lock);
    if (!value) {
        Vars().erase(name);
        return TRUE;
    }
    // A negative size means value is NUL-terminated; otherwise exactly size bytes are taken, so
    // the value must have that many.
    Vars()[name] = size < 0 ? std::string(value) : std::string(value, static_cast<size_t>(size));
    return TRUE;
}

BOOL DeleteVar(CONST_STRPTR name, ULONG flags) { return SetVar(name, nullptr, -1, flags); }

// "Work:", "work" and "WORK" name the same assign. A NULL directory removes it; after removing
// "t", the next use of "T:" makes a new temporary directory.
void SetAssign(CONST_STRPTR name, CONST_STRPTR directory)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    std::string key = Lowered(name);
    if (!key.empty() && key.back() == ':')
        key.pop_back();
    if (directory)
        Assigns()[key] = directory;
    else
        Assigns().erase(key);
}

// Turns a name into a host path in out. A device prefix goes through the assigns, a leading '/' is
// taken as a host path already, and the rest is relative to the task's current directory. The path
// must not be NULL. False means the error code is set and out is untouched.
bool DosPathToHost(CONST_STRPTR path, char *out, size_t size)
{
    std::string result;
    const char *colon = std::strchr(path, ':');
    const char *slash = std::strchr(path, '/');
    // A colon marks a device only before the first slash: "T:a/b" has the device "t", while
    // "a/b:c" is an ordinary relative path.
    if (colon && (!slash || colon < slash)) {
        std::string device = Lowered(std::string(path, colon - path));
        std::lock_guard<std::mutex> g(g_lock);
        auto it = Assigns().find(device);
        // The temporary directory is made at the first use of "T:" and stored as an assign, so
        // later names resolve into the same one.
        if (it == Assigns().end() && device == "t")
            it = Assigns().emplace("t", MakePrivateTempDir()).first;
        if (it != Assigns().end())
            result = it->second;
        else if (device == "amissl")
            result = DefaultAmiSSLHome();
        if (result.empty()) {
            SetIoErr(ERROR_DEVICE_NOT_MOUNTED);
            return false;
        }
        const char *rest = colon + 1;
        // With nothing after the colon the result is the assigned directory itself. Otherwise one
        // '/' joins the parts unless the directory already ends in one, as "/" does.
        if (*rest) {
            if (result.empty() || result.back() != '/')
                result += '/';
            result += rest;
        }
    } else if (path[0] == '/') {
        result = path;
    } else if (const FileLock *dir = CurrentLock()) {
        result = dir->hostPath;
        if (*path) {
            if (result.back() != '/')
                result += '/';
            result += path;
        }
    } else {
        result = *path ? path : ".";
    }
    // The NUL counts: a path of 9 characters needs a size of at least 10.
    if (result.size() + 1 > size) {
        SetIoErr(ERROR_LINE_TOO_LONG);
        return false;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return true;
}

// Returns a handle that Close must free, or 0 with the error code set. "NIL:" in any case bypasses
// HostPath, so neither assigns nor injected failures apply to it.
BPTR Open(CONST_STRPTR name, LONG mode)
{
    std::string path;
    // NIL: swallows what is written and reads as empty.
    if (name && Lowered(name) == "nil:")
        path = "/dev/null";
    else if (!HostPath(name, path))
        return 0;
    int flags;
    Access access = mode == MODE_OLDFILE ? Access::Read : Access::Write;
    switch (mode) {
    case MODE_OLDFILE:
        flags = O_RDWR;
        break;
    case MODE_NEWFILE:
        flags = O_RDWR | O_CREAT | O_TRUNC;
        break;
    case MODE_READWRITE:
        flags = O_RDWR | O_CREAT;
        break;
    case MODE_NEWEXCLUSIVE:
        // O_EXCL makes the check and the creation one step; an existing name fails as
        // ERROR_OBJECT_EXISTS.
        flags = O_RDWR | O_CREAT | O_EXCL;
        break;
    default:
        SetIoErr(ERROR_ACTION_NOT_KNOWN);
        return 0;
    }
    // Files we create may hold private texts (mails, edits): owner only.
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
    // An existing file is wanted read-write, but one that may only be read still opens, and later
    // writes to it fail. EISDIR is retried as well, so a directory gets past this point and is
    // turned away by the fstat check below.
    if (fd < 0 && mode == MODE_OLDFILE && (errno == EACCES || errno == EROFS || errno == EISDIR))
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetIoErr(FromErrno(errno, access));
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    return reinterpret_cast<BPTR>(new FileHandle{fd});
}

// The handle keeps ownership of the descriptor: closing it directly would leave Close with a stale
// number.
int DosFileDescriptor(BPTR file) { return file ? reinterpret_cast<FileHandle *>(file)->fd : -1; }

BOOL Close(BPTR file)
{
    if (!file)
        return TRUE;
    auto *fh = reinterpret_cast<FileHandle *>(file);
    int rc = close(fh->fd);
    // The handle is gone even when close fails, so the caller must not use or close it again.
    delete fh;
    if (rc != 0) {
        SetIoErr(FromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// Returns the bytes read, which may be fewer than asked, 0 at the end of the file, or -1. A read
// interrupted by a signal is repeated.
LONG Read(BPTR file, APTR buffer, LONG length)
{
    if (!file || length < 0) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    auto *fh = reinterpret_cast<FileHandle *>(file);
    ssize_t n;
    do
        n = read(fh->fd, buffer, static_cast<size_t>(length));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetIoErr(FromErrno(errno));
        return -1;
    }
    return static_cast<LONG>(n);
}

// Unlike Read, continues after partial writes until everything is out, so the result is length or
// -1. On -1 some of the data may already have been written.
LONG Write(BPTR file, CONST_APTR buffer, LONG length)
{
    if (!file || length < 0) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    auto *fh = reinterpret_cast<FileHandle *>(file);
    const char *p = static_cast<const char *>(buffer);
    LONG done = 0;
    while (done < length) {
        ssize_t n = write(fh->fd, p + done, static_cast<size_t>(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            SetIoErr(n < 0 ? FromErrno(errno, Access::Write) : ERROR_DISK_FULL);
            return -1;
        }
        done += static_cast<LONG>(n);
    }
    return done;
}

// Returns the position before the move, not the new one: at 10, moving 5 forward returns 10 and
// leaves the file at 15. Modes other than beginning and end count from the current position.
QUAD Seek(BPTR file, QUAD position, LONG mode)
{
    if (!file)
        return -1;
    auto *fh = reinterpret_cast<FileHandle *>(file);
    off_t old = lseek(fh->fd, 0, SEEK_CUR);
    int whence = mode == OFFSET_BEGINNING ? SEEK_SET : mode == OFFSET_END ? SEEK_END : SEEK_CUR;
    if (old < 0 || lseek(fh->fd, static_cast<off_t>(position), whence) < 0) {
        SetIoErr(FromErrno(errno));
        return -1;
    }
    return static_cast<QUAD>(old);
}

BPTR Lock(CONST_STRPTR name, LONG mode)
{
    std::string path;
    if (!HostPath(name, path))
        return 0;
    struct stat st;
    // The object must exist to be locked. stat follows links, so a link to a missing target fails
    // as not found.
    if (stat(path.c_str(), &st) != 0) {
        SetIoErr(FromErrno(errno));
        return 0;
    }
    return MakeLock(path, mode);
}

void UnLock(BPTR lock)
{
    auto *l = reinterpret_cast<FileLock *>(lock);
    if (!l)
        return;
    {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = Held().find(l->key);
        if (it != Held().end()) {
            if (l->mode == EXCLUSIVE_LOCK)
                it->second.exclusive = false;
            else if (it->second.shared > 0)
                --it->second.shared;
            if (!it->second.exclusive && it->second.shared == 0)
                Held().erase(it);
        }
    }
    delete l;
}

// Points into the lock's own string, so it is valid only until UnLock.
CONST_STRPTR LockHostPath(BPTR lock)
{
    return lock ? reinterpret_cast<FileLock *>(lock)->hostPath.c_str() : nullptr;
}

BOOL DeleteFile(CONST_STRPTR name)
{
    std::string path;
    if (!HostPath(name, path))
        return FALSE;
    // unlink reports EISDIR for a directory, and only then is rmdir tried. errno comes from
    // whichever call failed last, so a directory with entries gives ERROR_DIRECTORY_NOT_EMPTY.
    if (unlink(path.c_str()) != 0 && (errno != EISDIR || rmdir(path.c_str()) != 0)) {
        SetIoErr(FromErrno(errno, Access::Delete));
        return FALSE;
    }
    return TRUE;
}

BOOL Rename(CONST_STRPTR oldName, CONST_STRPTR newName)
{
    std::string from, to;
    if (!HostPath(oldName, from) || !HostPath(newName, to))
        return FALSE;
    struct stat a, b;
    // lstat looks at a link itself, since the link and not its target is what gets renamed.
    if (lstat(from.c_str(), &a) != 0) {
        SetIoErr(FromErrno(errno));
        return FALSE;
    }
    if (lstat(to.c_str(), &b) == 0) {
        // The same device and inode mean both names reach one object, as with "a" and "./a"; that
        // counts as done instead of as a clash.
        if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
            return TRUE;
        SetIoErr(ERROR_OBJECT_EXISTS);
        return FALSE;
    }
    // No replacing: a name taken between the look and the rename stays
    // with whoever took it.
    int rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the flag: a file moves by a link, which never
        // replaces; a directory cannot, so it is renamed after the look.
        if (S_ISDIR(a.st_mode))
            rc = rename(from.c_str(), to.c_str());
        else if ((rc = link(from.c_str(), to.c_str())) == 0)
            unlink(from.c_str());
    }
    if (rc != 0) {
        SetIoErr(FromErrno(errno, Access::Write));
        return FALSE;
    }
    return TRUE;
}

// Returns an exclusive lock on the new directory, which the caller must UnLock before others can
// lock it. Mode 0700 keeps the directory to its owner.
BPTR CreateDir(CONST_STRPTR name)
{
    std::string path;
    if (!HostPath(name, path))
        return 0;
    if (mkdir(path.c_str(), 0700) != 0) {
        SetIoErr(FromErrno(errno, Access::Write));
        return 0;
    }
    return MakeLock(path, EXCLUSIVE_LOCK);
}

// Swaps the lock and frees neither. The lock must outlive its time as current directory, because
// DosPathToHost reads its host path for relative names; callers put the old one back before
// unlocking theirs.
BPTR CurrentDir(BPTR lock)
{
    auto *self = reinterpret_cast<Process *>(FindTask(nullptr));
    BPTR old = self->pr_CurrentDir;
    self->pr_CurrentDir = lock;
    return old;
}

// Points into the caller's string, just past the last '/' or ':': "Work:dir/file" gives "file",
// "Work:" and "dir/" an empty string.
STRPTR FilePart(CONST_STRPTR path)
{
    if (!path)
        return nullptr;
    const char *part = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == ':')
            part = p + 1;
    return const_cast<STRPTR>(part);
}

void DosInjectError(CONST_STRPTR name, LONG code)
{
    char buf[PATH_MAX];
    // Resolved before g_lock is taken, since DosPathToHost may take it too. A code of 0 cancels a
    // pending failure, and a second code for the same path replaces the first.
    if (!name || !DosPathToHost(name, buf, sizeof buf))
        return;
    std::lock_guard<std::mutex> g(g_lock);
    if (code)
        Injected()[buf] = code;
    else
        Injected().erase(buf);
}

// access follows the order of Access: 0 read, 1 write, 2 delete.
LONG DosErrorOf(int hostError, int access) { return FromErrno(hostError, static_cast<Access>(access)); }

// Tries CV_AMISSL as given, then XDG_DATA_HOME and HOME if absolute, then the password entry's
// home. HOME=/h alone gives "/h/.local/share/corvane/amissl". An empty result makes DosPathToHost
// report the device as not mounted.
std::string DefaultAmiSSLHome()
{
    const char *chosen = std::getenv("CV_AMISSL");
    if (chosen && *chosen)
        return chosen;
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/corvane/amissl";
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        struct passwd *pw = getpwuid(getuid());
        home = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : nullptr;
    }
    return home ? std::string(home) + "/.local/share/corvane/amissl" : std::string();
}

DOSIFace *GetDOSInterface()
{
    // Built once, on the first call; all callers share this one table, so it must not be freed.
    // Members not assigned here stay zero.
    static DOSIFace iface = [] {
        DOSIFace d{};
        d.Data.Name = "main";
        d.Data.Version = 1;
        d.IoErr = IfIoErr;
        d.SetIoErr = IfSetIoErr;
        d.GetVar = IfGetVar;
        d.SetVar = IfSetVar;
        d.Open = IfOpen;
        d.Close = IfClose;
        d.Read = IfRead;
        d.Write = IfWrite;
        d.Seek = IfSeek;
        d.Lock = IfLock;
        d.UnLock = IfUnLock;
        d.DeleteFile = IfDeleteFile;
        d.ParsePatternNoCase = IfParsePatternNoCase;
        d.MatchPatternNoCase = IfMatchPatternNoCase;
        d.CurrentDir = IfCurrentDir;
        d.Rename = IfRename;
        d.CreateDir = IfCreateDir;
        d.FilePart = IfFilePart;
        return d;
    }();
    return &iface;
}
