// The host's file services for the preferences pages: texts for DOS error
// codes, listing a directory, and the file requester (answered from a
// one queue of scripted answers the platform's requesters share: the tests'
// answers, cvhost's --answer).
#include "host/host.h"
#include "host/hostops.h"
#include "intuition/answers.h"
#include "support/cvsupport.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The cast relies on the library base sitting at the start of CVHostBase, so it holds only for an
// interface opened from the host's own library.
CVHostBase *BaseOf(IHost *self) { return reinterpret_cast<CVHostBase *>(self->Data.LibBase); }

struct DosErrorEntry {
    LONG code;
    const char *text;
};

// Requesters show these as their format text: none may hold a '%'.
constexpr DosErrorEntry kDosErrors[] = {
    {ERROR_NO_FREE_STORE, "Not enough memory"},
    {ERROR_BAD_TEMPLATE, "Bad template"},
    {ERROR_BAD_NUMBER, "Bad number"},
    {ERROR_REQUIRED_ARG_MISSING, "A required argument is missing"},
    {ERROR_LINE_TOO_LONG, "Line too long"},
    {ERROR_INVALID_RESIDENT_LIBRARY, "Not a valid library"},
    {ERROR_OBJECT_IN_USE, "The object is in use"},
    {ERROR_OBJECT_EXISTS, "The object already exists"},
    {ERROR_DIR_NOT_FOUND, "Directory not found"},
    {ERROR_OBJECT_NOT_FOUND, "Object not found"},
    {ERROR_ACTION_NOT_KNOWN, "Action not known"},
    {ERROR_OBJECT_WRONG_TYPE, "The object is of the wrong type"},
    {ERROR_WRITE_PROTECTED, "Write protected"},
    {ERROR_DIRECTORY_NOT_EMPTY, "The directory is not empty"},
    {ERROR_DEVICE_NOT_MOUNTED, "The device is not mounted"},
    {ERROR_SEEK_ERROR, "Seek error"},
    {ERROR_DISK_FULL, "The disk is full"},
    {ERROR_DELETE_PROTECTED, "Delete protected"},
    {ERROR_READ_PROTECTED, "Read protected"},
    {ERROR_NOT_IMPLEMENTED, "Not implemented"},
    {ERROR_BREAK, "Stopped by the user"},
};

// A listing taken whole when the scan opens, in name order.
struct DirScan {
    // NextDirEntry hands out pointers into these strings, so the vector must not change once the
    // scan has been returned.
    std::vector<std::string> names;
    size_t next = 0;
    // One entry serves the whole scan and is overwritten by each step, so a caller that wants to
    // keep a name copies it before asking for the next.
    HostDirEntry entry{};
};

}  // namespace

// A linear search of the table. A code it lacks still gets a text: 9999 reads "DOS error 9999", in
// storage that is never freed, so callers may treat both kinds of result alike.
CONST_STRPTR HostDosErrorText(LONG code)
{
    for (const DosErrorEntry &e : kDosErrors)
        if (e.code == code)
            return e.text;
    return HostNumberedText("DOS error ", code, "");
}

CONST_STRPTR hostops::DosErrorText(IHost *, LONG code) { return HostDosErrorText(code); }

// The four numbers are ignored, so every name is listed whatever the caller asked for. A null
// lock, a lock without a host path and a directory that cannot be opened all give NULL with the
// same error code.
APTR hostops::OpenDirScan(IHost *, BPTR lock, ULONG, ULONG, ULONG, ULONG)
{
    CONST_STRPTR path = lock ? LockHostPath(lock) : nullptr;
    DIR *dir = path ? ::opendir(path) : nullptr;
    if (!dir) {
        SetIoErr(ERROR_DIR_NOT_FOUND);
        return nullptr;
    }
    auto *scan = new DirScan;
    while (dirent *d = ::readdir(dir))
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            scan->names.push_back(d->d_name);
    ::closedir(dir);
    // readdir promises no order, so sorting makes listings repeatable. The comparison is by bytes:
    // "Zoo" comes before "apple".
    std::sort(scan->names.begin(), scan->names.end());
    return scan;
}

// Returns NULL both at the end and for a null handle, and leaves IoErr alone in either case.
APTR hostops::NextDirEntry(IHost *, APTR handle)
{
    auto *scan = static_cast<DirScan *>(handle);
    if (!scan || scan->next >= scan->names.size())
        return nullptr;
    scan->entry.Name = const_cast<STRPTR>(scan->names[scan->next++].c_str());
    return &scan->entry;
}

// Frees the names too, so entries obtained from this scan are invalid afterwards. A null handle is
// harmless.
void hostops::CloseDirScan(IHost *, APTR handle) { delete static_cast<DirScan *>(handle); }

// Splits at newlines and drops empty lines. "a\n\nb" gives "a" from 0 to 1, nothing at 2, then "b"
// from 3 to the end at 4; start becomes 5 and the loop stops.
std::vector<std::string> HostFileAnswerPaths(const std::string &answer)
{
    std::vector<std::string> paths;
    for (size_t start = 0; start < answer.size();) {
        size_t end = answer.find('\n', start);
        if (end == std::string::npos)
            end = answer.size();
        if (end > start)
            paths.push_back(answer.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

// The result's shape depends on bit 0x8000 of flags: clear gives one pooled string, set gives a
// NULL-terminated array of pooled strings cast to STRPTR, even when just one path was chosen. The
// caller must read and free it accordingly.
STRPTR hostops::FileRequest(IHost *self, CONST_STRPTR initialName, ULONG flags, ULONG, Object *, ULONG,
                            CONST_STRPTR pattern)
{
    CVHostBase *base = BaseOf(self);
    ScriptedRequest request{};
    request.kind = "file";
    request.pattern = pattern ? pattern : "";
    request.initial = initialName ? initialName : "";
    request.gadgets = (flags & 0x8000) ? "several" : "one";
    ScriptedAnswer answer = ScriptedAnswerFor(request);
    std::vector<std::string> paths = answer ? HostFileAnswerPaths(*answer) : std::vector<std::string>{};
    if (paths.empty())
        return nullptr;  // the person cancelled
    const bool several = (flags & 0x8000) != 0;
    if (!several)
        return CV_StrDupPooled(base->Pool, paths.front().c_str());
    // The extra slot is for the terminating NULL: three paths with 8-byte pointers need 4 * 8 = 32
    // bytes.
    auto **array = static_cast<STRPTR *>(CV_AllocVecPooled(base->Pool, static_cast<ULONG>((paths.size() + 1) * sizeof(STRPTR))));
    if (!array)
        return nullptr;
    for (size_t i = 0; i < paths.size(); ++i) {
        array[i] = CV_StrDupPooled(base->Pool, paths[i].c_str());
        // The failed slot already holds NULL, so the array is terminated right after the copies
        // made so far and can be released together with them.
        if (!array[i]) {
            CV_FreeArrayPooled(base->Pool, reinterpret_cast<APTR *>(array), CV_FreeVecPooled);
            return nullptr;
        }
    }
    array[paths.size()] = nullptr;
    return reinterpret_cast<STRPTR>(array);
}
