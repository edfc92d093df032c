// openurl.library: the system's URL opener, as a stand-in that keeps every
// URL it is asked to open (tests read them back) and, when told to, prints
// it (cvhost), instead of starting a program.
//
//     Library *base = OpenLibrary("openurl.library", 3);
//     auto *ou = GetInterfaceAs<OpenURLIFace>(base, "main", 1);
//     ou->URL_Open(ou, "mailto:...", nullptr);
#pragma once

#include "exec/exec.h"
#include "utility/utility.h"

#include <string>
#include <vector>

struct OpenURLIFace {
    CV_INTERFACE_HEADER(OpenURLIFace);
    // TRUE when the URL was taken.
    BOOL (*URL_Open)(OpenURLIFace *self, CONST_STRPTR url, const TagItem *tags);
};
static_assert(offsetof(OpenURLIFace, URL_Open) == InterfaceVectorOffset(4));

// ---------------------------------------------------------------- platform controls

// The URLs given to URL_Open since the last clear, oldest first.
std::vector<std::string> OpenURL_Recorded();
void OpenURL_ClearRecorded();
// Prints each URL to standard output as "openurl: URL" (cvhost).
void OpenURL_SetPrint(bool print);
// Makes the library missing (OpenLibrary fails) until made present again.
void OpenURL_SetPresent(bool present);
