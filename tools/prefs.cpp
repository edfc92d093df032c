// cvhost prefs: the preferences record the host starts with, field by field.
#include "host/prefsfields.h"
#include "tools/commands.h"

#include <cstring>

namespace {

// Applies and commits a copy of the record the host started with, as the
// preferences window does: the file then holds every field.
int Save(CVHostBase *host)
{
    IHost *ihost = HostInterface(host);
    // The lock is held from the copy to the commit, so that no one who also takes it can change
    // the record in between.
    ObtainSemaphore(&host->PrefsLock);
    CVPrefs *copy = ihost->Host_DupPrefs(ihost, host->Prefs);
    // The chain stops at the first failure: a record that was not applied is never committed.
    bool saved = copy && ihost->Host_ApplyPrefs(ihost, copy, host->Prefs) && ihost->Host_CommitPrefs(ihost, copy, 0);
    ReleaseSemaphore(&host->PrefsLock);
    ihost->Host_FreePrefs(ihost, copy);
    DropInterface(reinterpret_cast<Interface *>(ihost));
    if (!saved)
        return 1;
    std::printf("saved %s\n", HostPrefsPath().c_str());
    return 0;
}

}  // namespace

// Returns 2 for a command line it does not understand, otherwise 0 for success and 1 for failure.
int PrefsCommand(CVHostBase *host, int argc, char **argv)
{
    if (argc == 1 && std::strcmp(argv[0], "save") == 0)
        return Save(host);
    if (argc == 1 && std::strcmp(argv[0], "apply") == 0)
        return PrefsApply(host);
    // --apply must be the last word; whatever lies between it and "set" goes on as the list of
    // edits.
    if (argc >= 2 && std::strcmp(argv[0], "set") == 0 && std::strcmp(argv[argc - 1], "--apply") == 0)
        return PrefsSet(host, std::vector<std::string>(argv + 1, argv + argc - 1));
    bool diff = false;
    // diff is assigned inside the test, and only with two words: a plain "dump" leaves it false,
    // and a second word other than --diff leads to the usage text.
    if (argc < 1 || std::strcmp(argv[0], "dump") != 0 || argc > 2 ||
        (argc == 2 && !(diff = std::strcmp(argv[1], "--diff") == 0))) {
        std::fprintf(stderr, "usage: cvhost prefs dump [--diff] | cvhost prefs save | cvhost prefs apply\n"
                     "       cvhost prefs set FIELD=VALUE ... --apply\n");
        return 2;
    }
    std::printf("# %s\n", HostPrefsPath().empty() ? "(no preferences file)" : HostPrefsPath().c_str());
    if (!diff) {
        for (const PrefsValue &v : HostPrefsValues(host->Prefs, true))
            std::printf("%4lu %s %s\n", static_cast<unsigned long>(v.target), v.path.c_str(), v.value.c_str());
        return 0;
    }
    CVPrefs *defaults = HostNewDefaultPrefs();
    if (!defaults) {
        std::fprintf(stderr, "cvhost: out of memory\n");
        return 1;
    }
    // The defaults are the first operand, so d.b is the host's own value.
    for (const PrefsDifference &d : HostPrefsDiff(defaults, host->Prefs))
        std::printf("%4lu %s %s\n", static_cast<unsigned long>(d.target), d.path.c_str(),
                    d.b.empty() ? "(none)" : d.b.c_str());
    HostFreePrefs(defaults);
    return 0;
}
