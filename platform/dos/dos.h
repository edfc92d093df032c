// dos: the task's error code, variables, assigns and files over POSIX.
#pragma once

#include "exec/exec.h"
#include "utility/utility.h"

#include <string>

using BPTR = IPTR;  // a file handle or a lock; 0 is none

enum : LONG {
    ERROR_NO_FREE_STORE = 103,
    ERROR_BAD_TEMPLATE = 114,
    ERROR_BAD_NUMBER = 115,
    ERROR_REQUIRED_ARG_MISSING = 116,
    ERROR_LINE_TOO_LONG = 120,
    ERROR_INVALID_RESIDENT_LIBRARY = 122,
    ERROR_OBJECT_IN_USE = 202,
    ERROR_OBJECT_EXISTS = 203,
    ERROR_DIR_NOT_FOUND = 204,
    ERROR_OBJECT_NOT_FOUND = 205,
    ERROR_ACTION_NOT_KNOWN = 209,
    ERROR_OBJECT_WRONG_TYPE = 212,
    ERROR_DISK_WRITE_PROTECTED = 214,  // the file system is read-only
    ERROR_DIRECTORY_NOT_EMPTY = 216,
    ERROR_DEVICE_NOT_MOUNTED = 218,
    ERROR_SEEK_ERROR = 219,
    ERROR_DISK_FULL = 221,
    ERROR_DELETE_PROTECTED = 222,  // a refused delete
    ERROR_WRITE_PROTECTED = 223,   // a refused write, create or rename
    ERROR_READ_PROTECTED = 224,    // a refused read or lock
    ERROR_IS_SOFT_LINK = 233,      // a link met where links are not followed
    ERROR_OBJECT_LINKED = 234,
    ERROR_NOT_IMPLEMENTED = 236,
    ERROR_BREAK = 304,
};

enum : LONG { MODE_READWRITE = 1004, MODE_OLDFILE = 1005, MODE_NEWFILE = 1006 };
// Creates the file only when nothing stands at the name yet (IoErr
// ERROR_OBJECT_EXISTS otherwise), so a caller picking a fresh name can never
// open someone else's file or link.
enum : LONG { MODE_NEWEXCLUSIVE = 1007 };
enum : LONG { SHARED_LOCK = -2, ACCESS_READ = -2, EXCLUSIVE_LOCK = -1, ACCESS_WRITE = -1 };
enum : LONG { OFFSET_BEGINNING = -1, OFFSET_CURRENT = 0, OFFSET_END = 1 };
enum : ULONG { GVF_GLOBAL_ONLY = 0x100, GVF_LOCAL_ONLY = 0x200 };

// Per-task error code.
LONG IoErr();
LONG SetIoErr(LONG code);  // returns the old code

// Global variables: a store that starts as a copy of the process environment.
// GetVar copies at most size - 1 characters and a NUL and returns the number
// copied, or -1 (IoErr ERROR_OBJECT_NOT_FOUND) when the variable is unset.
LONG GetVar(CONST_STRPTR name, STRPTR buffer, LONG size, ULONG flags);
BOOL SetVar(CONST_STRPTR name, CONST_STRPTR value, LONG size, ULONG flags);  // value NULL deletes
BOOL DeleteVar(CONST_STRPTR name, ULONG flags);

// Assigns: "NAME:" at the front of a path stands for a directory.
void SetAssign(CONST_STRPTR name, CONST_STRPTR directory);  // directory NULL removes it
// The host path of a platform path ("T:x" -> "/tmp/.../x"). A path without a
// device part is taken relative to the calling task's current directory
// (CurrentDir), a host path beginning with '/' as it is. False when the
// device part is not assigned.
bool DosPathToHost(CONST_STRPTR path, char *out, size_t size);
// Where AmiSSL: points unless SetAssign says otherwise: $CV_AMISSL, else
// $XDG_DATA_HOME/corvane/amissl, else ~/.local/share/corvane/amissl. The
// certificate pages rename and delete files there, so it is never the
// system's store.
std::string DefaultAmiSSLHome();

BPTR Open(CONST_STRPTR name, LONG mode);
BOOL Close(BPTR file);
LONG Read(BPTR file, APTR buffer, LONG length);   // -1 on error
LONG Write(BPTR file, CONST_APTR buffer, LONG length);
QUAD Seek(BPTR file, QUAD position, LONG mode);  // the old position, or -1
BPTR Lock(CONST_STRPTR name, LONG mode);
void UnLock(BPTR lock);
BOOL DeleteFile(CONST_STRPTR name);
// Never replaces another object: IoErr ERROR_OBJECT_EXISTS when the new name
// is taken by something else. Both names of one existing object succeed and
// change nothing. ERROR_OBJECT_NOT_FOUND when the old object or the new
// name's directory is missing.
BOOL Rename(CONST_STRPTR oldName, CONST_STRPTR newName);
// Makes the directory (owner only) and returns an exclusive lock on it.
BPTR CreateDir(CONST_STRPTR name);
// Makes lock the calling task's current directory and returns the one it
// replaces (0: the program's directory); the caller keeps both locks.
BPTR CurrentDir(BPTR lock);
// The file name at the end of a path (after the last '/' or ':').
STRPTR FilePart(CONST_STRPTR path);
// The host path of a lock's object (for scans and tests), or NULL.
CONST_STRPTR LockHostPath(BPTR lock);

// For tests, which run as root where file modes refuse nothing: the next
// call on the object at name (Open, Lock, DeleteFile, Rename of either name,
// CreateDir) fails with code instead; 0 withdraws it.
void DosInjectError(CONST_STRPTR name, LONG code);

// Patterns: ? one character, #x any number of x, #? and * anything, (a|b)
// either, ~x anything but x, [a-z] and [~a-z] a character in or not in a
// set, % nothing, ' the next character as itself. The text is compiled into
// buffer (2 * length + 3 bytes always suffice); 1 when it holds wildcards, 0
// when it is plain, -1 when it is malformed or the buffer too small. Case is
// folded with the Latin-1 tables.
LONG ParsePatternNoCase(CONST_STRPTR source, STRPTR buffer, LONG size);
BOOL MatchPatternNoCase(CONST_STRPTR pattern, CONST_STRPTR text);

// The current date and time: days since 1 January 1978, minutes into the
// day, ticks (1/50 s) into the minute. Fills in date and returns it.
struct DateStamp {
    LONG ds_Days;
    LONG ds_Minute;
    LONG ds_Tick;
};
struct DateStamp *DateStamp(struct DateStamp *date);

// Appends a file name to the path in dirname (a buffer of size bytes),
// with a '/' between them unless the path is empty or ends in ':' or '/'; a
// name with a device part replaces the path. FALSE, dirname unchanged, when
// the result would not fit.
BOOL AddPart(STRPTR dirname, CONST_STRPTR filename, ULONG size);

// The DOS interface each task reaches through its task context.
struct DOSIFace {
    CV_INTERFACE_HEADER(DOSIFace);
    LONG (*IoErr)(DOSIFace *self);
    LONG (*SetIoErr)(DOSIFace *self, LONG code);
    LONG (*GetVar)(DOSIFace *self, CONST_STRPTR name, STRPTR buffer, LONG size, ULONG flags);
    BOOL (*SetVar)(DOSIFace *self, CONST_STRPTR name, CONST_STRPTR value, LONG size, ULONG flags);
    BPTR (*Open)(DOSIFace *self, CONST_STRPTR name, LONG mode);
    BOOL (*Close)(DOSIFace *self, BPTR file);
    LONG (*Read)(DOSIFace *self, BPTR file, APTR buffer, LONG length);
    LONG (*Write)(DOSIFace *self, BPTR file, CONST_APTR buffer, LONG length);
    QUAD (*Seek)(DOSIFace *self, BPTR file, QUAD position, LONG mode);
    BPTR (*Lock)(DOSIFace *self, CONST_STRPTR name, LONG mode);
    void (*UnLock)(DOSIFace *self, BPTR lock);
    BOOL (*DeleteFile)(DOSIFace *self, CONST_STRPTR name);
    LONG (*ParsePatternNoCase)(DOSIFace *self, CONST_STRPTR source, STRPTR buffer, LONG size);
    BOOL (*MatchPatternNoCase)(DOSIFace *self, CONST_STRPTR pattern, CONST_STRPTR text);
    BPTR (*CurrentDir)(DOSIFace *self, BPTR lock);
    BOOL (*Rename)(DOSIFace *self, CONST_STRPTR oldName, CONST_STRPTR newName);
    BPTR (*CreateDir)(DOSIFace *self, CONST_STRPTR name);
    STRPTR (*FilePart)(DOSIFace *self, CONST_STRPTR path);
};
DOSIFace *GetDOSInterface();

// ---------------------------------------------------------------- notification

// A notification on a file by name: each change of the file (written, created,
// deleted, or replaced by a rename over it) sends a NotifyMessage to nr_Port
// (NRF_SEND_MESSAGE) or raises a signal of nr_Task (NRF_SEND_SIGNAL).
// Changes are picked up by PumpPollSources (exec.h).
struct NotifyRequest {
    CONST_STRPTR nr_Name;
    STRPTR nr_FullName;  // set by StartNotify
    IPTR nr_UserData;
    ULONG nr_Flags;
    union {
        struct {
            MsgPort *nr_Port;
        } nr_Msg;
        struct {
            Task *nr_Task;
            UBYTE nr_SignalNum;
        } nr_Signal;
    } nr_stuff;
    IPTR nr_Reserved[4];
    APTR nr_Private;
};
enum : ULONG { NRF_SEND_MESSAGE = 1, NRF_SEND_SIGNAL = 2, NRF_WAIT_REPLY = 8, NRF_NOTIFY_INITIAL = 16 };
struct NotifyMessage {
    Message nm_ExecMessage;
    ULONG nm_Class;
    UWORD nm_Code;
    NotifyRequest *nm_NReq;
    IPTR nm_DoNotTouch[2];
};
constexpr ULONG NOTIFY_CLASS = 0x40000000;
constexpr UWORD NOTIFY_CODE = 0x1234;
BOOL StartNotify(NotifyRequest *request);
// Ends it and takes its messages still queued on the port off the port.
void EndNotify(NotifyRequest *request);

// The size of an open file, or -1.
QUAD GetFileSize(BPTR file);
LONG FPuts(BPTR file, CONST_STRPTR string);  // 0 on success, -1 on error

// ---------------------------------------------------------------- running programs

// Runs a command line through the shell. SYS_Asynch TRUE returns at once
// (0 when started) and the process is reaped by the platform; otherwise the
// command's exit status. SYS_Argument passes one more argument that the
// command sees as "$1" and that never goes through the shell's parsing.
// SYS_Input (default NIL:) and SYS_Output (default ours) are files from
// Open; a started asynchronous command takes them over and they are closed
// for the caller, otherwise (synchronous, or -1) they stay the caller's.
// The command runs in a session of its own with no other descriptor of ours.
enum : Tag {
    SYS_Input = TAG_USER + 0x400,
    SYS_Output,
    SYS_Asynch,
    SYS_UserShell,
    SYS_Argument,
    NP_Name = TAG_USER + 0x500,
    NP_StackSize,
};
LONG SystemTagList(CONST_STRPTR command, const TagItem *tags);
template <typename... Args>
LONG SystemTags(CONST_STRPTR command, Args... args)
{
    auto tags = MakeTags(args...);
    return SystemTagList(command, AsTagList(tags.data()));
}

// For tests: asynchronous children not yet ended (finished ones are reaped
// first), and a wait of up to timeoutMs (-1: no limit) until there are none;
// FALSE when some still run.
size_t SystemLiveChildren();
BOOL SystemWaitChildren(LONG timeoutMs);
