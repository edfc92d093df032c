// Fuzz target for the text field's clipboard reader: each input is the clip
// on unit 0 (as another program may have left it), pasted through the same
// reader Paste uses. test_textclip replays the corpus in fuzz/corpus/textclip.
#include "texteditfield/textedit_private.h"

#include "devices/clipboard.h"
#include "dos/dos.h"
#include "support/cvsupport.h"
#include "utility/utility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

extern "C" int TextClipFuzzOne(const uint8_t *data, size_t size)
{
    // One clip directory of this process, made at the first input and
    // removed at its exit.
    static char dir[] = "/tmp/cv-textclip-fuzz-XXXXXX";
    static const bool made = [] {
        if (!mkdtemp(dir))
            return false;
        std::atexit([] {
            std::remove((std::string(dir) + "/0").c_str());
            rmdir(dir);
        });
        return true;
    }();
    if (!made)
        return 0;
    SetAssign("CLIPS", dir);
    if (FILE *f = std::fopen((std::string(dir) + "/0").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    APTR pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 4096, ASOPOOL_Threshold, 4096);
    if (!pool)
        return 0;
    TextEditFieldBase base{};
    base.Pool = pool;
    STRPTR text = TextEdit_ReadClipboard(&base);
    // The text comes from the clip's bytes: never more of it than there is.
    if (text && std::strlen(text) > size)
        abort();
    if (text)
        CV_FreeVecPooled(pool, text);
    // Every read of the clip is finished.
    if (ClipboardOpenReads() != 0)
        abort();
    if (PoolLiveBlocks(pool) != 0)
        abort();
    FreeSysObject(ASOT_MEMPOOL, pool);
    SetAssign("CLIPS", nullptr);
    return 0;
}

#ifndef CV_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return TextClipFuzzOne(data, size); }
#endif
