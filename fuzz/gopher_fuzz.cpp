// Fuzz target for the gopher text units: the URL, and menu, text and CSO
// lines turned into page text. The first byte picks the line handler and
// the document's port; the rest is cut into lines at '\n' as the handler's
// line reader does (at most 255 bytes each). test_gopher_units replays the
// corpus in fuzz/corpus/gopher.
#include "fuzz/fuzz_lines.h"
#include "protocols/gopher/gophertext.h"
#include "utility/utility.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int GopherFuzzOne(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t mode = data[0];
    ++data;
    --size;
    // The whole input is also a URL.
    std::string url(reinterpret_cast<const char *>(data), size);
    url = url.substr(0, url.find('\0'));
    GopherUrl parts;
    Gopher_ParseURL(url.data(), &parts);

    APTR pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_SHARED, ASOPOOL_Puddle, 1024,
                                   ASOPOOL_Threshold, 1024);
    if (!pool)
        return 0;
    PageBuf page;
    Page_Init(&page, pool, 0);
    static constexpr UBYTE kTypes[4] = {'1', '0', '2', '7'};
    UBYTE type = kTypes[mode & 3];
    GopherDoc doc;
    Gopher_InitDoc(&doc, &page, "gopher.test", (mode & 4) ? "7070" : "70", type);
    cvfuzz::ForEachLine(data, size, 255, [&](std::vector<char> &line) {
        if (type == '0')
            Gopher_TextLine(&doc, line.data());
        else if (type == '2')
            Gopher_CsoLine(&doc, line.data());
        else
            Gopher_MenuLineToHTML(&doc, line.data());
    });
    Gopher_EndOfData(&doc);
    // Every '"' of the page closes or opens one of the converter's own
    // attributes: an odd count would mean server text left one open.
    size_t quotes = 0;
    for (ULONG i = 0; i < page.Fill; ++i)
        quotes += page.Data[i] == '"';
    if (quotes % 2)
        abort();
    Page_Free(&page);
    FreeSysObject(ASOT_MEMPOOL, pool);
    return 0;
}

#ifndef CV_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return GopherFuzzOne(data, size); }
#endif
