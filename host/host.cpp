// The reference host's library base and its IHost interface.
#include "host/host.h"
#include "host/hostclasses.h"
#include "host/hostops.h"
#include "host/net.h"

#include "interfaces/prefs.h"
#include "host/prefsfields.h"
#include "support/cvsupport.h"
#include "utility/utility.h"

#include <cstdio>
#include <mutex>

// Reports and sets IoErr but does return, so the operation calling it must still hand back its own
// failure value.
void hostops::NotBuilt(const char *name)
{
    std::fprintf(stderr, "cvhost: IHost->%s is not built in the reference host yet\n", name);
    SetIoErr(ERROR_NOT_IMPLEMENTED);
}

namespace {

using hostops::NotBuilt;

// Guards the Options map, which GetOption may read on one thread while HostSetOption inserts on
// another.
std::mutex g_optionLock;

CVHostBase *BaseOf(IHost *self) { return reinterpret_cast<CVHostBase *>(self->Data.LibBase); }

// Formats exactly one argument, so the format may consume no more than that. Characters go
// straight to the buffer through the callback, which knows no size: the caller provides room for
// the whole text and its terminator.
LONG HostSPrintf(IHost *, STRPTR buffer, CONST_STRPTR format, IPTR value)
{
    struct Out {
        STRPTR at;
    } out{buffer};
    FmtArg arg(value);
    return static_cast<LONG>(RawDoFmt(
        format, &arg, 1, [](char c, APTR data) { *static_cast<Out *>(data)->at++ = c; }, &out));
}

// Option 64 holds the https handler's TLS fallback switches; all of them
// set means no fallback list. While the record narrows the ciphers, the
// handler's wider lists would undo that, so they are all set.
constexpr ULONG kTlsFallbackOption = 64;
// Bits 0 to 19 and bit 21 are set. Bit 20 is not, so OR-ing this in leaves that bit as the stored
// option has it.
constexpr IPTR kNoTlsFallback = 0x2FFFFF;

// The answer is worked out while the lock is held, since the record may be replaced afterwards.
// The unlock is unconditional because LockPrefs takes the semaphore even when it returns NULL; a
// missing record counts as not narrowed.
bool CiphersNarrowed(IHost *self)
{
    CVPrefs *prefs = self->Host_LockPrefs(self);
    bool narrowed = prefs && (prefs->UseCustomCiphers || CV_CipherFilterNarrows(prefs->CipherFilterMask));
    self->Host_UnlockPrefs(self);
    return narrowed;
}

// The stored value is never altered: with option 64 stored as 0, a narrowed record makes it read
// 0x2FFFFF, and it reads 0 again once the record stops narrowing.
IPTR GetOption(IHost *self, ULONG number)
{
    IPTR value = 0;
    {
        std::lock_guard<std::mutex> g(g_optionLock);
        auto &options = BaseOf(self)->Private->Options;
        auto it = options.find(number);
        value = it == options.end() ? 0 : it->second;
    }
    // Runs after the option lock is released, so a wait for the preferences semaphore never blocks
    // other users of the options.
    if (number == kTlsFallbackOption && CiphersNarrowed(self))
        value |= kNoTlsFallback;
    return value;
}

// Takes the semaphore shared, so several readers can hold the record at once. The pointer is good
// only until the matching UnlockPrefs, and each call needs one.
CVPrefs *LockPrefs(IHost *self)
{
    CVHostBase *base = BaseOf(self);
    ObtainSemaphoreShared(&base->PrefsLock);
    return base->Prefs;
}

void UnlockPrefs(IHost *self) { ReleaseSemaphore(&BaseOf(self)->PrefsLock); }

Library *HostOpenLibrary(IHost *, CONST_STRPTR path, ULONG version) { return OpenLibrary(path, version); }
void HostCloseLibrary(IHost *, Library *library) { CloseLibrary(library); }

void FreePrefs(IHost *, CVPrefs *prefs) { HostFreePrefs(prefs); }
CVPrefs *DupPrefs(IHost *, CVPrefs *prefs) { return HostDupPrefs(prefs); }
// True only for an exclusive holder: a shared hold leaves ss_Owner unset, so it does not count.
bool OwnsPrefsLock(CVHostBase *base) { return base->PrefsLock.ss_Owner == FindTask(nullptr); }

// Checks a new record before it is installed. Nothing of it is kept: the
// caller frees it when the commit fails, and the host reads the settings
// from the installed record once it hears that they changed.
LONG ApplyPrefs(IHost *self, CVPrefs *newPrefs, CVPrefs *oldPrefs)
{
    CVHostBase *base = BaseOf(self);
    HostPrefsDoubles &doubles = base->Private->PrefsDoubles;
    // Comes before the argument checks, so tests see null or identical records too. The record
    // pointers are stored as given, not copied, and may outlive what they point to.
    if (doubles.on) {
        doubles.applies.push_back({newPrefs, oldPrefs, 0, OwnsPrefsLock(base)});
        return doubles.applyResult;
    }
    // Passing the installed record as the new one is refused as well as NULL, because the caller
    // frees the new record on failure and needs two distinct ones.
    if (!newPrefs || newPrefs == oldPrefs) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    // The check returns the name of what is wrong, and an empty string means the record is
    // acceptable.
    std::string bad = HostPrefsCheck(newPrefs);
    if (!bad.empty()) {
        std::fprintf(stderr, "cvhost: new preferences refused: %s is not valid\n", bad.c_str());
        SetIoErr(ERROR_BAD_NUMBER);
        return 0;
    }
    return 1;
}

// Writes the record to the preferences file and returns 1, or 0 with IoErr set. It does not touch
// base->Prefs, so installing the record is left to the caller.
LONG CommitPrefs(IHost *self, CVPrefs *newPrefs, ULONG flags)
{
    CVHostBase *base = BaseOf(self);
    HostPrefsDoubles &doubles = base->Private->PrefsDoubles;
    if (doubles.on) {
        doubles.commits.push_back({newPrefs, nullptr, flags, OwnsPrefsLock(base)});
        return doubles.commitResult;
    }
    if (!newPrefs) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return 0;
    }
    std::string why;
    if (!HostSavePrefs(newPrefs, HostPrefsPath(), &why)) {
        // The precise reason goes to stderr only; the component sees one error code for every kind
        // of save failure.
        std::fprintf(stderr, "cvhost: preferences not saved: %s\n", why.c_str());
        SetIoErr(ERROR_WRITE_PROTECTED);
        return 0;
    }
    return 1;
}

APTR ObtainTLS(IHost *self) { return BaseOf(self)->Private->NoTLS ? nullptr : HostTLSInterface(); }
CONST_STRPTR GetString(IHost *, LONG number) { return HostCatalogText(number); }
// The initialiser is positional, so its order must match the fields of IHost exactly. Two
// neighbours with the same signature, such as LockPrefs and a similar function, could be swapped
// without the compiler noticing.
constexpr IHost kHostInterface = {
    {}, nullptr, nullptr, nullptr, nullptr,
    hostops::AddImageMemory, hostops::SubImageMemory, hostops::ObtainColourTablePens, hostops::ObtainColourPen, hostops::FindColourEntry, hostops::FlushImageMemory,
    HostSPrintf, GetOption, LockPrefs, UnlockPrefs,
    hostops::BeginCodecUse, hostops::EndCodecUse, hostops::BltBitMapHost, hostops::InitTempRastPort, hostops::WritePenRow, hostops::AllocBitMapHost, hostops::FreeBitMapHost,
    hostops::GetBitMapAttrHost, HostOpenLibrary, HostCloseLibrary,
    hostops::LookupHostCache, hostops::AddHostCache,
    FreePrefs, DupPrefs, ApplyPrefs, CommitPrefs,
    hostops::CreateTLSContext, hostops::OpenDirScan, hostops::CloseDirScan, hostops::NextDirEntry, ObtainTLS, hostops::RunCommand, hostops::FileRequest, hostops::DosErrorText,
    hostops::ResolveURL, hostops::GetUserAgent, GetString, hostops::PrepareTLS, hostops::KeepConnection, hostops::TakeKeptConnection,
};

// The size given is that of CVHostBase, which is why HostCreate may cast the new library base to
// it. The name "main" must agree with the one HostInterface asks for.
constexpr Resident kHostResident = {
    RTC_MATCHWORD, "corvane.host", 1, RTF_SHARED_BASE, sizeof(CVHostBase), "main",
    &kHostInterface, sizeof(kHostInterface), nullptr, nullptr, nullptr,
};

// One context per thread, matching the one task FindTask reports for it.
thread_local CVTaskContext *t_context = nullptr;

}  // namespace

// Builds the base in dependency order and returns either a complete host or NULL. Problems in the
// preferences file are only printed; a missing pool, record or class set is what makes it fail.
CVHostBase *HostCreate()
{
    auto *host = reinterpret_cast<CVHostBase *>(CreateLibrary(&kHostResident));
    if (!host)
        return nullptr;
    // Comes first because loading the preferences records its problems in here.
    host->Private = new HostPrivate;
    host->Private->Self = &host->Lib;
    InitSemaphore(&host->PrefsLock);
    NewMinList(&host->Plugins);
    host->Pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_SHARED, ASOPOOL_Puddle, 4096,
                                    ASOPOOL_Threshold, 1024, ASOPOOL_Name, "Corvane host");
    host->Prefs = HostLoadPrefs(HostPrefsPath(), &host->Private->PrefsProblems);
    for (const std::string &problem : host->Private->PrefsProblems)
        std::fprintf(stderr, "cvhost: %s\n", problem.c_str());
    // The tests stop at the first failure, so HostDestroy can meet a host whose classes were never
    // created and must cope with missing parts.
    if (!host->Pool || !host->Prefs || !HostCreateClasses(host)) {
        HostDestroy(host);
        return nullptr;
    }
    return host;
}

// Undoes HostCreate, with the library base last because the pool, semaphore and private data are
// all reached through it. Nothing may still be using the host or its interface.
void HostDestroy(CVHostBase *host)
{
    if (!host)
        return;
    HostDeleteClasses(host);
    if (host->Prefs)
        HostFreePrefs(host->Prefs);
    if (host->Pool)
        FreeSysObject(ASOT_MEMPOOL, host->Pool);
    DeleteSemaphore(&host->PrefsLock);
    delete host->Private;
    DeleteLibrary(&host->Lib);
}

CVTaskContext *HostAttachTask(CVHostBase *host)
{
    Task *task = FindTask(nullptr);
    // Attaching again on the same thread reuses the context and points it at the given host, so
    // one detach is enough however often it was attached.
    if (!t_context)
        t_context = new CVTaskContext{};
    t_context->IDOS = GetDOSInterface();
    t_context->HostBase = host;
    task->tc_UserData = t_context;
    return t_context;
}

// Clears the task's pointer before deleting, so the task never refers to a freed context. Without
// an earlier attach the delete does nothing.
void HostDetachTask()
{
    FindTask(nullptr)->tc_UserData = nullptr;
    delete t_context;
    t_context = nullptr;
}

// Adds the option or replaces its value; GetOption sees it from the next call on.
void HostSetOption(CVHostBase *host, ULONG number, IPTR value)
{
    std::lock_guard<std::mutex> g(g_optionLock);
    host->Private->Options[number] = value;
}

IHost *HostInterface(CVHostBase *host) { return GetInterfaceAs<IHost>(&host->Lib, "main", 1); }

// Affects later Host_ObtainTLS calls only; an interface already handed out is not taken back.
void HostSetTLSMissing(CVHostBase *host, bool missing) { host->Private->NoTLS = missing; }
