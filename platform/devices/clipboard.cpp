// clipboard.device: each unit is one file in the clip directory.
//
// A write session writes into a private file next to the clip and CMD_UPDATE
// renames it over the clip, so a reader sees the old clip or the new one,
// never half of one, and an abandoned write leaves the clip as it was. A read
// session keeps the clip it started on open (a rename over it does not
// disturb it) and ends when a read reaches past the end.
#include "devices/clipboard.h"
#include "dos/dos.h"
#include "exec/ports_private.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr ULONG MAX_UNIT = 255;

// What io_Unit points to: the unit and the directory it was opened in.
struct ClipUnit {
    ULONG number;
    std::string directory;
};

struct Session {
    LONG id;
    bool write;
    bool failed;   // a write went wrong: CMD_UPDATE must not commit it
    int fd;
    std::string tempPath;
    std::string clipPath;
    IORequest *owner;  // NULL once its opener closed the device
};

std::mutex g_lock;
std::list<Session> g_sessions;
LONG g_lastId = 0;

LONG NextId()
{
    g_lastId = g_lastId == 0x7FFFFFFF ? 1 : g_lastId + 1;
    return g_lastId;
}

Session *FindSession(LONG id, bool write)
{
    if (id == 0)
        return nullptr;
    for (Session &s : g_sessions) {
        if (s.id == id && s.write == write)
            return &s;
    }
    return nullptr;
}

void DropSession(Session *session)
{
    if (session->fd >= 0)
        close(session->fd);
    if (session->write && !session->tempPath.empty())
        unlink(session->tempPath.c_str());
    for (auto it = g_sessions.begin(); it != g_sessions.end(); ++it) {
        if (&*it == session) {
            g_sessions.erase(it);
            return;
        }
    }
}

bool IsDirectory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// CLIPS: when assigned; else the directory CV_CLIPS names; else clips/ in
// the private T: directory. The choice is made an assign so that every later
// open uses the same place.
bool ClipDirectory(std::string &out)
{
    LONG savedError = IoErr();
    char path[PATH_MAX];
    bool found = DosPathToHost("CLIPS:", path, sizeof path);
    if (!found) {
        char env[PATH_MAX];
        if (GetVar("CV_CLIPS", env, sizeof env, 0) > 0 && IsDirectory(env)) {
            std::snprintf(path, sizeof path, "%s", env);
            found = true;
        } else if (DosPathToHost("T:clips", path, sizeof path)) {
            found = true;
        }
        if (found)
            SetAssign("CLIPS", path);
    }
    SetIoErr(savedError);
    if (!found)
        return false;
    if (mkdir(path, 0700) != 0 && errno != EEXIST)
        return false;
    if (!IsDirectory(path))
        return false;
    out = path;
    return true;
}

ClipUnit *UnitOf(IORequest *request) { return reinterpret_cast<ClipUnit *>(request->io_Unit); }

std::string ClipPath(const ClipUnit *unit) { return unit->directory + "/" + std::to_string(unit->number); }

BYTE ClipOpen(ULONG unit, IORequest *request, ULONG)
{
    if (request->io_Message.mn_Length < sizeof(IOClipReq) || unit > MAX_UNIT)
        return IOERR_OPENFAIL;
    std::string directory;
    if (!ClipDirectory(directory))
        return IOERR_OPENFAIL;
    auto *clipUnit = new (std::nothrow) ClipUnit{unit, directory};
    if (!clipUnit)
        return IOERR_OPENFAIL;
    request->io_Unit = reinterpret_cast<Unit *>(clipUnit);
    return 0;
}

void ClipClose(IORequest *request)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (auto it = g_sessions.begin(); it != g_sessions.end();) {
            Session &s = *it++;
            if (s.owner != request)
                continue;
            if (s.write) {
                DropSession(&s);  // never committed: the clip stays as it was
            } else {
                // An unfinished read stays counted, so a test sees it; its
                // file is no longer needed.
                close(s.fd);
                s.fd = -1;
                s.owner = nullptr;
            }
        }
    }
    delete UnitOf(request);
}

void ClipRead(IOClipReq *req)
{
    req->io_Actual = 0;
    if (req->io_Length > 0 && !req->io_Data) {
        req->io_Error = IOERR_BADLENGTH;
        return;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    Session *session = nullptr;
    if (req->io_ClipID == 0) {
        req->io_ClipID = NextId();
        std::string clipPath = ClipPath(UnitOf(reinterpret_cast<IORequest *>(req)));
        int fd = open(clipPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;  // no clip: the read is over before it began
        g_sessions.push_back(Session{req->io_ClipID, false, false, fd, {}, clipPath,
                                     reinterpret_cast<IORequest *>(req)});
        session = &g_sessions.back();
    } else {
        session = FindSession(req->io_ClipID, false);
        if (!session || session->fd < 0)
            return;  // that read has ended
    }
    auto *data = reinterpret_cast<UBYTE *>(req->io_Data);
    ULONG done = 0;
    while (done < req->io_Length) {
        ssize_t n = pread(session->fd, data + done, req->io_Length - done,
                          static_cast<off_t>(req->io_Offset) + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<ULONG>(n);
    }
    struct stat st;
    bool pastEnd = done < req->io_Length ||
                   (fstat(session->fd, &st) == 0 && static_cast<off_t>(req->io_Offset) >= st.st_size);
    req->io_Actual = done;
    req->io_Offset += done;
    if (pastEnd)
        DropSession(session);
}

void ClipWrite(IOClipReq *req)
{
    req->io_Actual = 0;
    if (req->io_Length > 0 && !req->io_Data) {
        req->io_Error = IOERR_BADLENGTH;
        return;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    Session *session = nullptr;
    if (req->io_ClipID == 0) {
        const ClipUnit *unit = UnitOf(reinterpret_cast<IORequest *>(req));
        std::string temp = unit->directory + "/." + std::to_string(unit->number) + ".new-XXXXXX";
        int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            req->io_Error = IOERR_ABORTED;
            return;
        }
        req->io_ClipID = NextId();
        g_sessions.push_back(Session{req->io_ClipID, true, false, fd, temp, ClipPath(unit),
                                     reinterpret_cast<IORequest *>(req)});
        session = &g_sessions.back();
    } else {
        session = FindSession(req->io_ClipID, true);
    }
    if (!session || session->failed) {
        req->io_Error = IOERR_ABORTED;
        return;
    }
    const auto *data = reinterpret_cast<const UBYTE *>(req->io_Data);
    ULONG done = 0;
    while (done < req->io_Length) {
        ssize_t n = pwrite(session->fd, data + done, req->io_Length - done,
                           static_cast<off_t>(req->io_Offset) + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A clip missing its end is worse than the old clip: never commit it.
            session->failed = true;
            req->io_Error = IOERR_ABORTED;
            break;
        }
        done += static_cast<ULONG>(n);
    }
    req->io_Actual = done;
    req->io_Offset += done;
}

void ClipUpdate(IOClipReq *req)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Session *session = FindSession(req->io_ClipID, true);
    if (!session) {
        req->io_Error = IOERR_ABORTED;
        return;
    }
    bool ok = !session->failed && fsync(session->fd) == 0 &&
              rename(session->tempPath.c_str(), session->clipPath.c_str()) == 0;
    if (ok)
        session->tempPath.clear();  // it is the clip now
    else
        req->io_Error = IOERR_ABORTED;
    DropSession(session);
}

void ClipPerform(IORequest *request)
{
    auto *req = reinterpret_cast<IOClipReq *>(request);
    switch (request->io_Command) {
    case CMD_READ:
        ClipRead(req);
        break;
    case CMD_WRITE:
        ClipWrite(req);
        break;
    case CMD_UPDATE:
        ClipUpdate(req);
        break;
    default:
        request->io_Error = IOERR_NOCMD;
        break;
    }
}

const ExecDeviceOps g_clipboardOps = {CLIPBOARDNAME, ClipOpen, ClipClose, ClipPerform};

}  // namespace

const ExecDeviceOps *ClipboardDeviceOps() { return &g_clipboardOps; }

size_t ClipboardOpenReads()
{
    std::lock_guard<std::mutex> guard(g_lock);
    size_t n = 0;
    for (const Session &s : g_sessions)
        n += s.write ? 0 : 1;
    return n;
}
