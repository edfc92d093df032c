// dos: the size of an open file and writing a string to one.
#include "dos/dos.h"
#include "dos/dos_private.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

QUAD GetFileSize(BPTR file)
{
    int fd = DosFileDescriptor(file);
    if (fd < 0) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        SetIoErr(ERROR_SEEK_ERROR);
        return -1;
    }
    // Only a plain file has a size; a pipe or a device reports 0 or nonsense.
    if (!S_ISREG(st.st_mode)) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return -1;
    }
    return static_cast<QUAD>(st.st_size);
}

LONG FPuts(BPTR file, CONST_STRPTR string)
{
    if (!file || !string) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    size_t length = std::strlen(string);
    // Write takes a LONG; a longer string goes out in pieces.
    while (length > 0) {
        LONG piece = length > static_cast<size_t>(LONG_MAX) ? LONG_MAX : static_cast<LONG>(length);
        if (Write(file, string, piece) != piece)
            return -1;
        string += piece;
        length -= static_cast<size_t>(piece);
    }
    return 0;
}
