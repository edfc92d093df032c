// exec: memory and pools, lists, semaphores, tasks and signals, libraries
// and interfaces, and the RawDoFmt formatter of the stand-in platform.
#pragma once

#include "exec/types.h"

#include <initializer_list>
#include <type_traits>

// ---------------------------------------------------------------- lists

struct Node {
    Node *ln_Succ;
    Node *ln_Pred;
    UBYTE ln_Type;
    BYTE ln_Pri;
    char *ln_Name;
};

struct MinNode {
    MinNode *mln_Succ;
    MinNode *mln_Pred;
};

struct List {
    Node *lh_Head;
    Node *lh_Tail;
    Node *lh_TailPred;
    UBYTE lh_Type;
    UBYTE l_pad;
};

struct MinList {
    MinNode *mlh_Head;
    MinNode *mlh_Tail;
    MinNode *mlh_TailPred;
};
CV_ASSERT_SIZE(MinList, 12);

enum : UBYTE { NT_UNKNOWN = 0, NT_TASK = 1, NT_LIBRARY = 9, NT_SEMAPHORE = 15, NT_USER = 254 };

void NewList(List *list);
void NewMinList(MinList *list);
void AddHead(List *list, Node *node);
void AddTail(List *list, Node *node);
void Enqueue(List *list, Node *node);  // by ln_Pri, highest first, FIFO among equals
void Insert(List *list, Node *node, Node *pred);  // pred NULL: at the head
void Remove(Node *node);
Node *RemHead(List *list);
Node *RemTail(List *list);
Node *FindName(List *list, CONST_STRPTR name);
void AddTailMinList(MinList *list, MinNode *node);
void RemoveMinNode(MinNode *node);
MinNode *RemHeadMinList(MinList *list);
bool IsListEmpty(const List *list);
bool IsMinListEmpty(const MinList *list);
Node *GetHead(const List *list);  // NULL when empty
Node *GetSucc(const Node *node);  // NULL at the end

// ---------------------------------------------------------------- memory

enum : ULONG {
    MEMF_ANY = 0,
    MEMF_PUBLIC = 1u << 0,
    MEMF_PRIVATE = 1u << 11,
    MEMF_SHARED = 1u << 12,
    MEMF_CLEAR = 1u << 16,
};

// A request larger than this fails, as on a 32-bit system with its address
// space: a corrupt size field must not exhaust the machine.
constexpr size_t EXEC_MAX_ALLOCATION = 512u * 1024u * 1024u;

APTR AllocVec(ULONG size, ULONG flags);
void FreeVec(APTR block);  // NULL is fine

using Tag = IPTR;
struct TagItem {
    Tag ti_Tag;
    IPTR ti_Data;
};
enum : Tag { TAG_DONE = 0, TAG_END = 0, TAG_IGNORE = 1, TAG_MORE = 2, TAG_SKIP = 3 };
constexpr Tag TAG_USER = 0x80000000u;

enum : Tag {
    AVT_Type = TAG_USER + 1,       // MEMF_SHARED / MEMF_PRIVATE
    AVT_ClearWithValue = TAG_USER + 6,
    AVT_Alignment = TAG_USER + 3,
};
APTR AllocVecTagList(ULONG size, const TagItem *tags);

// System objects
enum : ULONG { ASOT_MEMPOOL = 6 };
enum : Tag {
    ASOPOOL_MFlags = TAG_USER + 0x100,
    ASOPOOL_Puddle,
    ASOPOOL_Threshold,
    ASOPOOL_Name,
    ASOPOOL_Protected,
};
APTR AllocSysObject(ULONG type, const TagItem *tags);
void FreeSysObject(ULONG type, APTR object);  // a pool frees every block still in it

APTR AllocPooled(APTR pool, ULONG size);
// The size must be the one given to AllocPooled: a mismatch is a fault of the
// caller and aborts the process with a message.
void FreePooled(APTR pool, APTR block, ULONG size);

// Accounting and failure injection, for tests.
size_t ExecLiveBlocks();          // AllocVec blocks + pooled blocks + pools of the process
size_t ExecLivePools();
size_t PoolLiveBlocks(APTR pool);
CONST_STRPTR PoolName(APTR pool);  // the ASOPOOL_Name given, or NULL
// Bytes from address to the end of the live block of the pool that holds it;
// 0 when no block of the pool holds it.
size_t PoolBytesFrom(APTR pool, CONST_APTR address);
// The nth allocation from now (1 = the next) of the pool, or of the process
// when pool is NULL, fails; 0 switches the injection off. One-shot.
void ExecFailAllocation(APTR pool, ULONG nth);
// Process-wide allocation counter: allocations attempted so far.
size_t ExecAllocationCount();
// Shown every block (the caller's bytes and their size) of AllocVec and of
// pools just before it is freed, under exec's memory lock: the hook must not
// allocate or free. NULL switches it off.
using ExecFreeHook = void (*)(const void *block, size_t size, void *data);
void ExecSetFreeHook(ExecFreeHook hook, void *data);

// ---------------------------------------------------------------- semaphores

struct Task;
struct SemaphorePrivate;

struct SignalSemaphore {
    Node ss_Link;
    WORD ss_NestCount;
    WORD ss_QueueCount;
    Task *ss_Owner;
    SemaphorePrivate *ss_Private;
    IPTR ss_Reserved[4];
};
static_assert(sizeof(SignalSemaphore) <= 12 * sizeof(IPTR));

void InitSemaphore(SignalSemaphore *sem);
// Frees what InitSemaphore set up; the semaphore must be free.
void DeleteSemaphore(SignalSemaphore *sem);
void ObtainSemaphore(SignalSemaphore *sem);        // exclusive; nests in the owning task
void ObtainSemaphoreShared(SignalSemaphore *sem);  // nests; an exclusive owner may also take it shared
ULONG AttemptSemaphore(SignalSemaphore *sem);
ULONG AttemptSemaphoreShared(SignalSemaphore *sem);
void ReleaseSemaphore(SignalSemaphore *sem);

// ---------------------------------------------------------------- tasks and signals

enum : ULONG {
    SIGBREAKB_CTRL_C = 12,
    SIGBREAKF_CTRL_C = 1u << 12,
    SIGBREAKF_CTRL_D = 1u << 13,
    SIGBREAKF_CTRL_E = 1u << 14,
    SIGBREAKF_CTRL_F = 1u << 15,
};

struct TaskPrivate;
struct Task {
    Node tc_Node;
    APTR tc_UserData;
    TaskPrivate *tc_Private;
};

// Every task is also a process: what FindTask returns may be taken as one.
// The current directory is a dos lock that the task's CurrentDir set (0: the
// program's directory); it is the setter's to unlock. The window pointer is
// kept for callers that turn requesters off (-1); none appear here anyway.
struct Process {
    Task pr_Task;
    IPTR pr_CurrentDir;
    APTR pr_WindowPtr;
};

// NULL: the calling thread's task, made on first use and freed when the thread
// ends. A name finds a live task by name.
Task *FindTask(CONST_STRPTR name);
void RenameTask(Task *task, CONST_STRPTR name);
BYTE AllocSignal(BYTE number);  // -1: any free one; returns -1 when none
void FreeSignal(BYTE number);
void Signal(Task *task, ULONG signals);
// Returns the old signal word; the bits in mask are set to those of newSignals.
ULONG SetSignal(ULONG newSignals, ULONG mask);
// Blocks until one of the signals in mask arrives; returns and clears them.
ULONG Wait(ULONG mask);
// A descriptor that becomes readable whenever a signal arrives at the task, so
// blocking calls (poll on sockets) can be woken by a break. Drain it with
// TaskDrainWakeFD before testing the signals again.
int TaskWakeFD(Task *task);
void TaskDrainWakeFD(Task *task);

// ---------------------------------------------------------------- message ports and devices

struct MsgPortPrivate;
struct MsgPort {
    Node mp_Node;
    UBYTE mp_Flags;   // PA_SIGNAL (the only kind the stand-in has)
    UBYTE mp_SigBit;  // signal bit of mp_SigTask raised on arrival
    Task *mp_SigTask;
    List mp_MsgList;
    MsgPortPrivate *mp_Private;
};
enum : UBYTE { PA_SIGNAL = 0, NT_MSGPORT = 4, NT_MESSAGE = 5, NT_REPLYMSG = 7, NT_DEVICE = 3 };

struct Message {
    Node mn_Node;
    MsgPort *mn_ReplyPort;
    UWORD mn_Length;
};

// AllocSysObject kinds besides ASOT_MEMPOOL. A port gets a fresh signal of the
// calling task; an I/O request is ASOIOR_Size bytes (at least an IORequest),
// cleared, its reply port ASOIOR_ReplyPort.
enum : ULONG { ASOT_IOREQUEST = 0, ASOT_PORT = 4 };
enum : Tag {
    ASOIOR_Size = TAG_USER + 0x200,
    ASOIOR_ReplyPort,
    ASOPORT_Name = TAG_USER + 0x300,
};

// Appends the message to the port and signals the port's task; thread-safe.
void PutMsg(MsgPort *port, Message *message);
Message *GetMsg(MsgPort *port);  // NULL when empty
// To mn_ReplyPort, or marks it NT_REPLYMSG when there is none.
void ReplyMsg(Message *message);
Message *WaitPort(MsgPort *port);  // blocks until a message is queued; leaves it there
// Messages still queued, for tests.
size_t MsgPortQueued(MsgPort *port);

struct Device;
struct Unit;
struct IORequest {
    Message io_Message;
    Device *io_Device;
    Unit *io_Unit;
    UWORD io_Command;
    UBYTE io_Flags;
    BYTE io_Error;
};
struct IOStdReq {
    Message io_Message;
    Device *io_Device;
    Unit *io_Unit;
    UWORD io_Command;
    UBYTE io_Flags;
    BYTE io_Error;
    ULONG io_Actual;
    ULONG io_Length;
    APTR io_Data;
    ULONG io_Offset;
};
enum : UWORD { CMD_INVALID = 0, CMD_RESET = 1, CMD_READ = 2, CMD_WRITE = 3, CMD_UPDATE = 4, CMD_CLEAR = 5 };
enum : BYTE { IOERR_OPENFAIL = -1, IOERR_ABORTED = -2, IOERR_NOCMD = -3, IOERR_BADLENGTH = -4 };

// 0 on success, else the error (also left in io_Error).
BYTE OpenDevice(CONST_STRPTR name, ULONG unit, IORequest *request, ULONG flags);
void CloseDevice(IORequest *request);
BYTE DoIO(IORequest *request);  // synchronous; returns io_Error

// Descriptors the platform's own services (file notification, child
// processes) watch. An event loop waits on them with its signals and calls
// PumpPollSources, which runs the callbacks of the ready ones; nothing runs
// behind the caller's back, so the user interface stays single-threaded.
using PollSourceFunc = void (*)(int fd, APTR data);
void AddPollSource(int fd, PollSourceFunc func, APTR data);
void RemPollSource(int fd);
// Waits up to timeoutMs (0: just looks, -1: until something is ready or a
// signal of the calling task arrives) and runs the ready callbacks; returns
// how many ran. It empties the calling task's wake descriptor when that was
// ready; the signals themselves stay set for the caller to take.
int PumpPollSources(int timeoutMs);

// ---------------------------------------------------------------- libraries and interfaces

struct LibraryPrivate;
struct Library {
    Node lib_Node;
    UBYTE lib_Flags;
    UBYTE lib_ABIVersion;
    UWORD lib_OpenCnt;
    UWORD lib_Version;
    UWORD lib_Revision;
    CONST_STRPTR lib_IdString;
    LibraryPrivate *lib_Private;
    ULONG lib_Sum;
};
CV_ASSERT_SIZE(Library, 0x24);

// The standard header of every interface: 15 words, so vector n of the
// interface lies at 0x3C + 4n on the target.
struct Interface;
struct InterfaceData {
    IPTR Link[2];
    Library *LibBase;
    IPTR RefCount;
    IPTR Version;
    IPTR Flags;
    CONST_STRPTR Name;
    IPTR Reserved[8];
};
CV_ASSERT_SIZE(InterfaceData, 0x3C);

// The four standard vectors every interface begins with.
#define CV_INTERFACE_HEADER(Self)        \
    InterfaceData Data;                  \
    ULONG (*Obtain)(Self * self);        \
    ULONG (*Release)(Self * self);       \
    void (*Expunge)(Self * self);        \
    Self *(*Clone)(Self * self)

struct Interface {
    CV_INTERFACE_HEADER(Interface);
};
// Slot of vector n (0 = Obtain) in any interface.
constexpr size_t InterfaceVectorOffset(size_t n) { return sizeof(InterfaceData) + n * sizeof(void (*)()); }

// What a deliverable exports under the name CV_RESIDENT_SYMBOL.
enum : ULONG {
    RTF_SHARED_BASE = 0,  // one base for all openers (class libraries)
    RTF_INSTANCE = 1,     // every OpenLibrary gets a fresh base (handlers, codecs, image module)
};
constexpr ULONG RTC_MATCHWORD = 0x4AFC;

struct Resident {
    ULONG rt_MatchWord;  // RTC_MATCHWORD
    CONST_STRPTR rt_Name;
    UWORD rt_Version;
    ULONG rt_Flags;
    ULONG rt_BaseSize;  // bytes of the base record, which begins with a Library
    CONST_STRPTR rt_IfaceName;  // "main"
    // The whole typed interface as a constant (its standard header left empty):
    // the loader copies it for each base and fills in the header and the four
    // standard vectors, so the table itself is never written.
    const void *rt_IfaceTemplate;
    ULONG rt_IfaceSize;
    // Each opener; false fails that OpenLibrary (and, for an instance, frees it).
    // lib_OpenCnt already counts this opener.
    BOOL (*rt_Open)(Library *base);
    void (*rt_Close)(Library *base);    // each closer; lib_OpenCnt already lowered
    void (*rt_Expunge)(Library *base);  // when the base goes away
};
#define CV_RESIDENT_SYMBOL "cv_resident"

// The directory OpenLibrary searches for a name without a leading '/';
// a name like "codecs/gif.codec" is taken relative to it.
void SetLibraryPath(CONST_STRPTR directory);
CONST_STRPTR GetLibraryPath();

// Opens a deliverable by file name; NULL with IoErr set on failure
// (ERROR_OBJECT_NOT_FOUND, ERROR_INVALID_RESIDENT_LIBRARY, a version too low:
// ERROR_BAD_NUMBER, an open hook that refused: ERROR_NO_FREE_STORE).
Library *OpenLibrary(CONST_STRPTR name, ULONG version);
void CloseLibrary(Library *library);  // NULL is fine

// Makes a library of the platform openable by its bare name (rt_Name), with
// the same base model as a loaded one; such a library is never unloaded.
void AddResidentLibrary(const Resident *resident);
// For tests: while refused, OpenLibrary of that name fails as if the library
// did not exist (IoErr ERROR_OBJECT_NOT_FOUND).
void RefuseLibraryOpens(CONST_STRPTR name, BOOL refuse);

// A library of the process itself (the host's): a base of rt_BaseSize bytes,
// reachable by GetInterface like any other, freed by DeleteLibrary.
Library *CreateLibrary(const Resident *resident);
void DeleteLibrary(Library *library);

Interface *GetInterface(Library *library, CONST_STRPTR name, ULONG version, const TagItem *tags);
void DropInterface(Interface *iface);  // NULL is fine
size_t LiveLibraryBases();  // bases opened or created and not yet gone, for tests

template <typename IFace>
IFace *GetInterfaceAs(Library *library, CONST_STRPTR name, ULONG version)
{
    return reinterpret_cast<IFace *>(GetInterface(library, name, version, nullptr));
}

// ---------------------------------------------------------------- RawDoFmt

// One argument of the formatter. Each carries its kind, so a 32-bit value and
// a pointer (or a 64-bit value) can never be taken for one another.
struct FmtArg {
    enum Kind : UBYTE { Int, UInt, Int64, UInt64, Str, Ptr } kind;
    union {
        QUAD i;
        UQUAD u;
        CONST_STRPTR s;
        CONST_APTR p;
    };

    constexpr FmtArg() : kind(Int), i(0) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    constexpr FmtArg(T v) : kind(Int), i(0)
    {
        using U = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>;
        using V = typename U::type;
        if constexpr (std::is_signed_v<V>) {
            kind = sizeof(V) > 4 ? Int64 : Int;
            i = static_cast<QUAD>(v);
        } else {
            kind = sizeof(V) > 4 ? UInt64 : UInt;
            u = static_cast<UQUAD>(v);
        }
    }
    constexpr FmtArg(const char *v) : kind(Str), s(v) {}
    constexpr FmtArg(char *v) : kind(Str), s(v) {}
    FmtArg(const unsigned char *v) : kind(Str), s(reinterpret_cast<const char *>(v)) {}
    FmtArg(unsigned char *v) : kind(Str), s(reinterpret_cast<const char *>(v)) {}
    FmtArg(const void *v) : kind(Ptr), p(v) {}
    FmtArg(std::nullptr_t) : kind(Ptr), p(nullptr) {}
};

using PutChProc = void (*)(char c, APTR data);

// Formats like the system's RawDoFmt: %s %c %d %u %x %X (16-bit without 'l'),
// %ld %lu %lx %lX %lc (32-bit), %lld %llu %llx (64-bit), %p, %%; flags '-'
// and '0', a width, and .n on strings. Each character, and a final NUL, goes
// to putch. Returns the characters produced, the NUL not counted. A format
// asking for more arguments than given, or a text where a number is due (or
// the other way round), formats as "<?>" instead of reading the wrong thing.
size_t RawDoFmt(CONST_STRPTR format, const FmtArg *args, size_t count, PutChProc putch, APTR data);

// ---------------------------------------------------------------- debug output

// The system's debug output: standard error, unless a test has taken it.
// Each call's text goes out whole, so lines of tasks never interleave.
void VDebugPrintF(CONST_STRPTR format, const FmtArg *args, size_t count);
template <typename... Args>
void DebugPrintF(CONST_STRPTR format, Args... values)
{
    const FmtArg args[sizeof...(Args) + 1] = {FmtArg(values)...};
    VDebugPrintF(format, args, sizeof...(Args));
}
// For tests: each text goes to sink instead (NULL: back to standard error).
using DebugSinkFunc = void (*)(CONST_STRPTR text, APTR data);
void SetDebugOutput(DebugSinkFunc sink, APTR data);
