// A library for the loader's tests: it reports its hooks through DOS
// variables, which outlive the module itself.
#include "dos/dos.h"
#include "exec/exec.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct TestIFace {
    CV_INTERFACE_HEADER(TestIFace);
    LONG (*Opens)(TestIFace *self);
};

// The hooks receive a Library pointer and cast it to TestBase, so Lib has to stay the first
// member. The resident passes sizeof(TestBase), which makes room for the counter behind it.
struct TestBase {
    Library Lib;
    LONG OpenHooks;
};

// A variable that is missing or empty counts as 0, so the first call writes "1" and the next reads
// that back and writes "2".
void Count(const char *name)
{
    char buf[16];
    LONG n = GetVar(name, buf, sizeof buf, GVF_GLOBAL_ONLY) > 0 ? std::atoi(buf) : 0;
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(n + 1));
    SetVar(name, buf, -1, GVF_GLOBAL_ONLY);
}

LONG Opens(TestIFace *self) { return reinterpret_cast<TestBase *>(self->Data.LibBase)->OpenHooks; }

BOOL Open(Library *base)
{
    char refuse[4];
    // Setting this variable to a non-empty text makes the open fail. The test comes before both
    // counters, so a refused open leaves no trace in them.
    if (GetVar("testlib_refuse", refuse, sizeof refuse, GVF_GLOBAL_ONLY) > 0)
        return FALSE;
    ++reinterpret_cast<TestBase *>(base)->OpenHooks;
    Count("testlib_open");
    return TRUE;
}
void Close(Library *) { Count("testlib_close"); }
void Expunge(Library *) { Count("testlib_expunge"); }

constexpr TestIFace kIface = {{}, nullptr, nullptr, nullptr, nullptr, Opens};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Resident cv_resident = {
    RTC_MATCHWORD, CV_TESTLIB_SHARED ? "shared.library" : "instance.library", 7,
    CV_TESTLIB_SHARED ? RTF_SHARED_BASE : RTF_INSTANCE, sizeof(TestBase), "main", &kIface, sizeof(kIface),
    Open, Close, Expunge,
};
