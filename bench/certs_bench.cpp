// CACerts_Scan of a store against `openssl rehash` of a directory holding the
// same certificates as .crt files, in one run: the mean of several runs of
// each and their ratio (bench/run-prefs-certs.sh).
#include "dos/dos.h"
#include "host/host.h"
#include "host/hostclasses.h"
#include "interfaces/prefs.h"
#include "mui/muitest.h"
#include "prefs/cacerts_private.h"
#include "support/cvmui.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: certs_bench AMISSL-DIR CRT-DIR\n");
        return 2;
    }
    const std::string amissl = argv[1], crts = argv[2];
    SetLibraryPath(CV_BENCH_LIB_DIR);
    // The library path and the AmiSSL assign are in place before HostCreate and the OpenLibrary
    // call below.
    SetAssign("AmiSSL", amissl.c_str());
    CVHostBase *host = HostCreate();
    if (!host)
        return 1;
    HostAttachTask(host);
    MUIMasterLibraryInstall();
    // Each step runs only if the one before gave a result, so the single test of app below catches
    // a failure at any link: library, interface, class, window or application.
    Library *lib = OpenLibrary("CVPreferences.cvcc", 0);
    auto *iface = lib ? GetInterfaceAs<CVPreferencesIFace>(lib, "main", 1) : nullptr;
    MUI_CustomClass *mcc = iface ? iface->MCC_Query(iface, 0) : nullptr;
    Object *window = mcc ? NewObject(mcc->mcc_Class, nullptr, MUIA_Window_Width, 560, MUIA_Window_Height, 420) : nullptr;
    Object *app = window ? HostNewApplication(host, window) : nullptr;
    if (!app) {
        std::fprintf(stderr, "certs_bench: no preferences window\n");
        return 1;
    }
    DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
    // The library pointer itself is read as the private PrefsBase, which gives direct access to
    // the page state and to CACerts_Scan.
    auto *base = reinterpret_cast<PrefsBase *>(lib);
    PrefsTls_ShowPage(base, TLS_PAGE_CA_CERTS);
    CACertsPageState *st = base->CACertsPage;
    // The page is shown and checked before the clock starts, so loading it is not part of the scan
    // time.
    if (!st || !st->Loaded || !PrefsTls_Interface(base)) {
        std::fprintf(stderr, "certs_bench: the CA page did not load\n");
        return 1;
    }
    constexpr int kRuns = 5;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i)
        CACerts_Scan(base);
    double scan = Seconds(std::chrono::steady_clock::now() - t0) / kRuns;
    long rows = long(CV_GetAttr(st->List, MUIA_List_Entries));

    const std::string rehash = "openssl rehash '" + crts + "' >/dev/null 2>&1";
    // The exit status is ignored here, since the timed loop runs the same command and reports a
    // failure.
    std::system(rehash.c_str());  // the links exist from now on, as for every timed run
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i)
        if (std::system(rehash.c_str()) != 0) {
            std::fprintf(stderr, "certs_bench: openssl rehash failed\n");
            return 1;
        }
    // The time includes the shell that std::system starts for every run.
    double tool = Seconds(std::chrono::steady_clock::now() - t0) / kRuns;
    // A scan of 0.030 s against a tool time of 0.020 s prints 30.0 ms, 20.0 ms and ratio 1.50. The
    // target is only printed: a higher ratio still exits with 0.
    std::printf("CACerts_Scan: %ld rows in %.1f ms; openssl rehash: %.1f ms; ratio %.2f (target at most 2)\n", rows,
                scan * 1000, tool * 1000, scan / tool);
    // The objects go before the interface and the library, because the window's class came from
    // that library.
    MUI_DisposeObject(app);
    DropInterface(reinterpret_cast<Interface *>(iface));
    CloseLibrary(lib);
    HostDetachTask();
    HostDestroy(host);
    return 0;
}
