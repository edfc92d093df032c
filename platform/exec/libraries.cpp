// Libraries: deliverables are shared objects loaded by file name through the
// dynamic loader; each exports one resident record. Instance libraries get a
// fresh base per OpenLibrary, shared ones one base for all openers.
#include "dos/dos.h"
#include "exec/exec.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace {

// Opens libraries by name, builds their bases and hands out their interfaces. OpenLibrary takes a
// built-in or loads a module, makes or reuses a base and runs the resident's rt_Open; CloseLibrary
// runs rt_Close and, on the last close, rt_Expunge before it frees the base. CreateLibrary and
// DeleteLibrary do the same for bases that belong to no module. A private block on each base leads
// back to its resident, module and interface. The tables, the search path and the count of bases
// share one recursive lock.
struct Module {
    std::string path;
    void *handle = nullptr;
    const Resident *resident = nullptr;
    int references = 0;          // bases alive from this module
    Library *sharedBase = nullptr;
};

}  // namespace

struct LibraryPrivate {
    const Resident *resident;
    Module *module;  // NULL for a library of the process
    // Made by the first GetInterface on this base, returned again by later ones, and freed by
    // FreeBase.
    Interface *iface;
};

namespace {

// Recursive because the resident's hooks run with it held: a hook that opens or closes another
// library takes it again on the same thread.
std::recursive_mutex &Lock()
{
    static std::recursive_mutex m;
    return m;
}
// Loaded modules stay loaded for the life of the process: a handler is opened
// for every fetch and a codec for every decode, and loading the code anew each
// time would cost more than the fetch. Bases still go at the last close.
std::map<std::string, std::unique_ptr<Module>> &Modules()
{
    static std::map<std::string, std::unique_ptr<Module>> m;
    return m;
}
std::string &LibPath()
{
    // The environment is read once, at the first use of the path; after that only SetLibraryPath
    // changes it.
    static std::string p = [] {
        const char *env = std::getenv("CV_LIBS");
        return std::string(env ? env : ".");
    }();
    return p;
}
size_t g_liveBases = 0;

// GetInterface puts these four functions into every interface it builds. Release only counts down,
// even to zero, because the memory belongs to the base.
ULONG StdObtain(Interface *self) { return static_cast<ULONG>(++self->Data.RefCount); }
ULONG StdRelease(Interface *self) { return static_cast<ULONG>(--self->Data.RefCount); }
void StdExpunge(Interface *) {}
Interface *StdClone(Interface *) { return nullptr; }

Library *MakeBase(const Resident *res, Module *module)
{
    // The fields set below reach over a whole Library, so a smaller base would be written past its
    // end.
    if (res->rt_BaseSize < sizeof(Library))
        return nullptr;
    // MEMF_CLEAR matters: lib_OpenCnt has to start at 0 for the callers to count from, and
    // priv->iface at NULL so that GetInterface knows to build one.
    auto *base = static_cast<Library *>(AllocVec(res->rt_BaseSize, MEMF_CLEAR));
    auto *priv = static_cast<LibraryPrivate *>(AllocVec(sizeof(LibraryPrivate), MEMF_CLEAR));
    if (!base || !priv) {
        FreeVec(base);
        FreeVec(priv);
        return nullptr;
    }
    priv->resident = res;
    priv->module = module;
    base->lib_Node.ln_Type = NT_LIBRARY;
    // The name is borrowed from the resident, not copied, so the resident has to outlive the base.
    base->lib_Node.ln_Name = const_cast<char *>(res->rt_Name);
    base->lib_Version = res->rt_Version;
    base->lib_IdString = res->rt_Name;
    base->lib_Private = priv;
    ++g_liveBases;
    return base;
}

void FreeBase(Library *base)
{
    LibraryPrivate *priv = base->lib_Private;
    FreeVec(priv->iface);
    FreeVec(priv);
    FreeVec(base);
    --g_liveBases;
}

void ReleaseModule(Module *module) { --module->references; }

// Libraries of the platform itself, opened by bare name.
std::map<std::string, std::unique_ptr<Module>> &Builtins()
{
    static std::map<std::string, std::unique_ptr<Module>> m;
    return m;
}

Module *LoadModule(const std::string &path)
{
    auto &mods = Modules();
    auto it = mods.find(path);
    if (it != mods.end())
        return it->second.get();
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call.
    // RTLD_LOCAL keeps modules apart, since each exports its resident under the same symbol name.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // A file that is there but does not load is a build fault worth seeing.
        std::fprintf(stderr, "OpenLibrary: %s\n", dlerror());
        SetIoErr(ERROR_INVALID_RESIDENT_LIBRARY);
        return nullptr;
    }
    auto *res = static_cast<const Resident *>(dlsym(handle, CV_RESIDENT_SYMBOL));
    if (!res || res->rt_MatchWord != RTC_MATCHWORD || !res->rt_IfaceTemplate ||
        res->rt_IfaceSize < sizeof(Interface)) {
        dlclose(handle);
        SetIoErr(ERROR_INVALID_RESIDENT_LIBRARY);
        return nullptr;
    }
    auto module = std::make_unique<Module>();
    module->path = path;
    module->handle = handle;
    module->resident = res;
    Module *loaded = module.get();
    // Only a module that passed the checks is remembered, so a failed load is tried afresh at the
    // next open.
    mods[path] = std::move(module);
    return loaded;
}

}  // namespace

void SetLibraryPath(CONST_STRPTR directory)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Modules are keyed by full path: after a change, the same bare name leads to a different
    // module, while bases already open stay as they are.
    LibPath() = directory ? directory : ".";
}

CONST_STRPTR GetLibraryPath()
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Points into the stored string, so it holds only until the next SetLibraryPath.
    return LibPath().c_str();
}

namespace {
std::set<std::string> &Refused()
{
    static std::set<std::string> names;
    return names;
}
}  // namespace

void RefuseLibraryOpens(CONST_STRPTR name, BOOL refuse)
{
    // Names are compared exactly as given to OpenLibrary: refusing a bare name does not refuse the
    // same file by its full path. Bases already open are not touched.
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (refuse)
        Refused().insert(name);
    else
        Refused().erase(name);
}

Library *OpenLibrary(CONST_STRPTR name, ULONG version)
{
    if (!name || !*name) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (Refused().count(name)) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return nullptr;
    }
    auto builtin = Builtins().find(name);
    // The result has a slash in it either way, so dlopen takes it as a path and does not search
    // the system's library directories.
    std::string path = name[0] == '/' ? std::string(name) : LibPath() + "/" + name;
    Module *module = builtin != Builtins().end() ? builtin->second.get() : LoadModule(path);
    if (!module)
        return nullptr;
    const Resident *res = module->resident;
    // The version is a minimum: asking for 2 accepts a resident of version 3. A module turned down
    // here stays loaded.
    if (res->rt_Version < version) {
        SetIoErr(ERROR_BAD_NUMBER);
        return nullptr;
    }

    bool fresh = res->rt_Flags & RTF_INSTANCE || !module->sharedBase;
    Library *base = fresh ? MakeBase(res, module) : module->sharedBase;
    if (!base) {
        SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    if (fresh) {
        // Counts bases, not openers: three opens of a shared library add one, three of an instance
        // library add three.
        ++module->references;
        if (!(res->rt_Flags & RTF_INSTANCE))
            module->sharedBase = base;
    }
    // Raised before the hook runs, so rt_Open already sees itself counted.
    ++base->lib_OpenCnt;
    if (res->rt_Open && !res->rt_Open(base)) {
        // The hook has released what it took; a fresh base goes again.
        --base->lib_OpenCnt;
        // With two openers on a shared base, a failed third goes from 3 back to 2 and the base
        // stays; a failed first reaches 0 and the base goes.
        if (base->lib_OpenCnt == 0) {
            if (module->sharedBase == base)
                module->sharedBase = nullptr;
            FreeBase(base);
            ReleaseModule(module);
        }
        if (IoErr() == 0)
            SetIoErr(ERROR_NO_FREE_STORE);
        return nullptr;
    }
    return base;
}

void CloseLibrary(Library *library)
{
    if (!library)
        return;
    std::lock_guard<std::recursive_mutex> g(Lock());
    LibraryPrivate *priv = library->lib_Private;
    const Resident *res = priv->resident;
    if (library->lib_OpenCnt == 0) {
        std::fprintf(stderr, "CloseLibrary: %s closed more often than opened\n", res->rt_Name);
        std::abort();
    }
    --library->lib_OpenCnt;
    if (res->rt_Close)
        res->rt_Close(library);
    // rt_Close has run for this opener; the rest is for the last one. A base from CreateLibrary
    // has no module and is left for DeleteLibrary even at 0.
    if (library->lib_OpenCnt > 0 || !priv->module)
        return;
    if (res->rt_Expunge)
        res->rt_Expunge(library);
    // Fetched before FreeBase, which frees priv as well.
    Module *module = priv->module;
    if (module->sharedBase == library)
        module->sharedBase = nullptr;
    FreeBase(library);
    ReleaseModule(module);
}

void AddResidentLibrary(const Resident *resident)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    auto &builtins = Builtins();
    // The first resident registered under a name stays; a second one is ignored.
    if (builtins.count(resident->rt_Name))
        return;
    auto module = std::make_unique<Module>();
    module->path = resident->rt_Name;
    module->resident = resident;
    builtins[resident->rt_Name] = std::move(module);
}

Library *CreateLibrary(const Resident *resident)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    Library *base = MakeBase(resident, nullptr);
    if (!base)
        return nullptr;
    // Counted as open from the start, as in OpenLibrary, so rt_Open sees 1. If the hook fails, the
    // base is freed without rt_Close or rt_Expunge.
    base->lib_OpenCnt = 1;
    if (resident->rt_Open && !resident->rt_Open(base)) {
        FreeBase(base);
        return nullptr;
    }
    return base;
}

void DeleteLibrary(Library *library)
{
    if (!library)
        return;
    std::lock_guard<std::recursive_mutex> g(Lock());
    // The open count is not consulted: the owner ends the library whoever still holds it.
    const Resident *res = library->lib_Private->resident;
    if (res->rt_Close)
        res->rt_Close(library);
    if (res->rt_Expunge)
        res->rt_Expunge(library);
    FreeBase(library);
}

Interface *GetInterface(Library *library, CONST_STRPTR name, ULONG version, const TagItem *)
{
    if (!library || !name)
        return nullptr;
    std::lock_guard<std::recursive_mutex> g(Lock());
    LibraryPrivate *priv = library->lib_Private;
    const Resident *res = priv->resident;
    if (!res->rt_IfaceName || std::strcmp(res->rt_IfaceName, name) != 0 || version > 1)
        return nullptr;
    if (!priv->iface) {
        auto *iface = static_cast<Interface *>(AllocVec(res->rt_IfaceSize, 0));
        if (!iface)
            return nullptr;
        std::memcpy(iface, res->rt_IfaceTemplate, res->rt_IfaceSize);
        // The template supplies the methods only. Its Data part is wiped so that the count starts
        // at 0 and the base and name are this library's own.
        std::memset(&iface->Data, 0, sizeof(iface->Data));
        iface->Data.LibBase = library;
        iface->Data.Version = 1;
        iface->Data.Name = res->rt_IfaceName;
        iface->Obtain = StdObtain;
        iface->Release = StdRelease;
        iface->Expunge = StdExpunge;
        iface->Clone = StdClone;
        priv->iface = iface;
    }
    // Each call counts, the first included: two calls return the same pointer with RefCount 2.
    ++priv->iface->Data.RefCount;
    return priv->iface;
}

void DropInterface(Interface *iface)
{
    if (!iface)
        return;
    std::lock_guard<std::recursive_mutex> g(Lock());
    // The interface lives as long as its base; dropping only counts down.
    if (iface->Data.RefCount > 0)
        --iface->Data.RefCount;
}

size_t LiveLibraryBases()
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    return g_liveBases;
}
