// Fuzz target for the FTP listing line converter (and the reply line parser,
// which reads the same kind of server text). Built with
//   clang++ -fsanitize=fuzzer,address -Iplatform -I. fuzz/ftp_fuzz.cpp ...
// (see fuzz/build-ftp-fuzz.sh); the corpus in fuzz/corpus/ftp is replayed
// by test_ftp_pages.
//
// The first byte picks the link base (login, port, path ending); the rest is
// cut into lines at '\n' as the handler's line reader does.
#include "fuzz/fuzz_lines.h"
#include "protocols/ftp/ftptext.h"
#include "utility/utility.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int FtpFuzzOne(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t mode = data[0];
    ++data;
    --size;
    APTR pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_SHARED, ASOPOOL_Puddle, 1024,
                                   ASOPOOL_Threshold, 1024);
    if (!pool)
        return 0;
    PageBuf page;
    Page_Init(&page, pool, 0);
    static constexpr const char *kPaths[4] = {"", "pub/", "dir", "a b/c:"};
    FtpLinkBase base{"u", "p", "host", (mode & 4) ? "2121" : "21", kPaths[mode & 3], (mode & 8) != 0};
    FtpReplyState reply{};
    reply.Size = -1;
    Ftp_ExpectReply(&reply, 150, (mode & 16) ? FTP_ANY_ERROR : 125, (mode & 32) != 0);
    reply.TakeSize = TRUE;
    // The handler's lines hold no NUL before their end and at most 1023 bytes.
    cvfuzz::ForEachLine(data, size, 1023, [&](std::vector<char> &line) {
        std::vector<char> copy = line;
        ULONG before = Page_Buffered(&page);
        if (!Ftp_ListLineToHTML(&page, &base, line.data()))
            abort();
        // Every line gives exactly one page line.
        if (Page_Buffered(&page) <= before || page.Data[page.Fill - 1] != '\n')
            abort();
        Ftp_ParseReplyLine(&reply, copy.data());
        Ftp_MessageLineToHTML(&page, copy.data(), reply.Code);
    });
    // Nothing the server sent may open markup of its own: every '<' the
    // converter wrote starts one of its own tags.
    for (ULONG i = 0; i < page.Fill; ++i) {
        if (page.Data[i] != '<')
            continue;
        const char *p = reinterpret_cast<const char *>(page.Data + i);
        size_t left = page.Fill - i;
        bool ours = (left >= 9 && std::memcmp(p, "<A HREF=\"", 9) == 0) || (left >= 4 && std::memcmp(p, "</A>", 4) == 0) ||
                    (left >= 3 && std::memcmp(p, "<I>", 3) == 0) || (left >= 4 && std::memcmp(p, "</I>", 4) == 0);
        if (!ours)
            abort();
    }
    Page_Free(&page);
    FreeSysObject(ASOT_MEMPOOL, pool);
    return 0;
}

#ifndef CV_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return FtpFuzzOne(data, size); }
#endif
