// Typing speed of the text edit field: a field of 80x30 cells of fixed.font
// (with its frame and scroll bars) in a window of its own, holding the shared
// benchmark text, the cursor in its middle; each key goes as a raw press and
// release through the commodities network to the window, and the event loop
// is pumped so that its redraw happens before the next key.
//
//   textfield_bench SIZE_BYTES KEYS   -> prints the microseconds per key
#include "typing_text.h"

#include "host/host.h"

#include "commodities/commodities.h"
#include "devices/inputevent.h"
#include "exec/exec.h"
#include "keymap/keymap.h"
#include "mui/muitest.h"
#include "support/cvmui.h"
#include "interfaces/texteditfield.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct FieldIFace {
    CV_INTERFACE_HEADER(FieldIFace);
    MUI_CustomClass *(*MCC_Query)(FieldIFace *self, LONG which);
};

struct RawKey {
    UWORD code;
    UWORD qualifier;
};

// The raw key the keymap gives for a typed character; a line feed is the
// Return key.
bool KeyFor(char c, RawKey *key)
{
    if (c == '\n') {
        *key = {RAWKEY_RETURN, 0};
        return true;
    }
    char pairs[4];
    if (MapANSI(&c, 1, pairs, sizeof pairs, nullptr) != 1)
        return false;
    *key = {UWORD(UBYTE(pairs[0])), UWORD(UBYTE(pairs[1]))};
    return true;
}

size_t ContentsLength(Object *field)
{
    auto *text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(field, MUIA_CVTextEditField_Contents));
    return text ? std::strlen(text) : 0;
}

int Run(size_t bytes, size_t keys)
{
    std::vector<RawKey> sequence(keys);
    for (size_t i = 0; i < keys; ++i) {
        if (!KeyFor(TypingBenchKey(i), &sequence[i])) {
            std::fprintf(stderr, "textfield_bench: no key for character %d\n", int(TypingBenchKey(i)));
            return 1;
        }
    }

    Library *lib = OpenLibrary("CVTextEditField.cvcc", 0);
    auto *iface = lib ? GetInterfaceAs<FieldIFace>(lib, "main", 1) : nullptr;
    MUI_CustomClass *mcc = iface ? iface->MCC_Query(iface, 0) : nullptr;
    if (!mcc) {
        std::fprintf(stderr, "textfield_bench: cannot open CVTextEditField.cvcc (IoErr %ld)\n", long(IoErr()));
        return 1;
    }

    std::string text = TypingBenchText(bytes);
    const IPTR middle = bytes / 2;
    // An empty host selection in the middle: activation puts the cursor there.
    Object *field = NewObject(mcc->mcc_Class, nullptr, MUIA_CVTextEditField_Contents, text.c_str(),
                              MUIA_CVTextEditField_Columns, 80, MUIA_CVTextEditField_Rows, 30,
                              MUIA_CVTextEditField_SelStart, middle, MUIA_CVTextEditField_SelEnd, middle);
    Object *area = field ? reinterpret_cast<Object *>(CV_GetAttr(field, MUIA_CVTextEditField_EditObject)) : nullptr;
    MuiTestWindow tw = {};
    if (!area || !MuiTestCreate(&tw, field) || !MuiTestOpen(&tw)) {
        std::fprintf(stderr, "textfield_bench: cannot open the field's window\n");
        return 1;
    }
    SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
    MuiTestPump(tw.app);
    if (_mwidth(area) / 80 != 8 || _mheight(area) / 30 != 13) {
        std::fprintf(stderr, "textfield_bench: the text area is %dx%d pixels, not 80x30 cells\n", int(_mwidth(area)),
                     int(_mheight(area)));
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    for (const RawKey &k : sequence) {
        MuiTestRawKey(k.code, k.qualifier);
        MuiTestRawKey(k.code, k.qualifier, true);
        MuiTestPump(tw.app);
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                double(keys);

    size_t length = ContentsLength(field);
    int rc = 0;
    if (length != text.size() + keys) {
        std::fprintf(stderr, "textfield_bench: the text has %zu bytes, not %zu: the keys did not all arrive\n",
                     length, text.size() + keys);
        rc = 1;
    } else {
        std::printf("%.2f\n", us);
    }
    MuiTestDispose(&tw);
    DropInterface(reinterpret_cast<Interface *>(iface));
    CloseLibrary(lib);
    return rc;
}

}  // namespace

int main(int argc, char **argv)
{
    size_t bytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
    size_t keys = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
    SetLibraryPath(CV_BENCH_LIB_DIR);
    CVHostBase *host = HostCreate();
    if (!host) {
        std::fprintf(stderr, "textfield_bench: no host\n");
        return 1;
    }
    HostAttachTask(host);
    MUIMasterLibraryInstall();
    KeymapLibraryInstall();
    CommoditiesLibraryInstall();
    int rc = Run(bytes, keys);
    HostDetachTask();
    HostDestroy(host);
    return rc;
}
