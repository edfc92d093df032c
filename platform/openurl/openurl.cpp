// The openurl.library stand-in.
#include "openurl/openurl.h"

#include <cstdio>
#include <mutex>

namespace {

// Serves URL_Open by recording each URL rather than starting a program. The openers and the
// platform controls at the bottom meet in one State, and every access takes its Lock, so controls
// and openers may run on different threads. The Resident at the end makes the library available
// under its name.
struct State {
    std::mutex Lock;
    std::vector<std::string> Urls;
    bool Print = false;
    bool Present = true;
};

State &Shared()
{
    // Built on the first call, so a caller running during static initialisation still finds it
    // constructed.
    static State state;
    return state;
}

BOOL UrlOpen(OpenURLIFace *, CONST_STRPTR url, const TagItem *)
{
    if (!url)
        return FALSE;
    State &s = Shared();
    std::lock_guard<std::mutex> g(s.Lock);
    s.Urls.emplace_back(url);
    if (s.Print) {
        std::printf("openurl: %s\n", url);
        std::fflush(stdout);
    }
    return TRUE;
}

BOOL LibOpen(Library *)
{
    State &s = Shared();
    std::lock_guard<std::mutex> g(s.Lock);
    return s.Present ? TRUE : FALSE;
}

constexpr OpenURLIFace kInterface = {
    {}, nullptr, nullptr, nullptr, nullptr, UrlOpen,
};

constexpr Resident kResident = {
    RTC_MATCHWORD, "openurl.library", 7, RTF_INSTANCE, sizeof(Library), "main",
    &kInterface,   sizeof(kInterface), LibOpen, nullptr, nullptr,
};

const bool g_registered = (AddResidentLibrary(&kResident), true);

}  // namespace

std::vector<std::string> OpenURL_Recorded()
{
    State &s = Shared();
    std::lock_guard<std::mutex> g(s.Lock);
    // The copy is made before the guard releases the lock, so the caller owns a separate list.
    return s.Urls;
}

void OpenURL_ClearRecorded()
{
    State &s = Shared();
    std::lock_guard<std::mutex> g(s.Lock);
    s.Urls.clear();
}

void OpenURL_SetPrint(bool print)
{
    State &s = Shared();
    std::lock_guard<std::mutex> g(s.Lock);
    s.Print = print;
}

void OpenURL_SetPresent(bool present)
{
    State &s = Shared();
    std::lock_guard<std::mutex> g(s.Lock);
    s.Present = present;
}
