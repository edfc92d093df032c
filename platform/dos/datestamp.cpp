// DateStamp and AddPart of dos.
#include "dos/dos.h"

#include <cstring>
#include <ctime>

// Converts the system clock into days, minutes and ticks, and joins a name to a path in place. The
// time is UTC, and a clock set before 1978 gives zeros.
struct DateStamp *DateStamp(struct DateStamp *date)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // 1 January 1978 is 2922 days after the Unix epoch.
    constexpr long long kEpochShift = 2922LL * 86400;
    long long seconds = static_cast<long long>(now.tv_sec) - kEpochShift;
    if (seconds < 0)
        seconds = 0;
    date->ds_Days = static_cast<LONG>(seconds / 86400);
    date->ds_Minute = static_cast<LONG>(seconds % 86400 / 60);
    // At 7.5 seconds into the minute this gives 7 * 50 + 25 = 375; the highest value is 2999.
    date->ds_Tick = static_cast<LONG>(seconds % 60 * 50 + now.tv_nsec / 20000000);
    return date;
}

BOOL AddPart(STRPTR dirname, CONST_STRPTR filename, ULONG size)
{
    if (!dirname || !filename || size == 0)
        return FALSE;
    size_t dirLength = std::strlen(dirname);
    size_t nameLength = std::strlen(filename);
    if (std::strchr(filename, ':')) {
        if (nameLength + 1 > size)
            return FALSE;
        // The name may lie inside dirname itself, hence memmove.
        std::memmove(dirname, filename, nameLength + 1);
        return TRUE;
    }
    bool slash = dirLength > 0 && dirname[dirLength - 1] != ':' && dirname[dirLength - 1] != '/';
    if (dirLength + (slash ? 1 : 0) + nameLength + 1 > size)
        return FALSE;
    if (slash)
        dirname[dirLength++] = '/';
    std::memcpy(dirname + dirLength, filename, nameLength + 1);
    return TRUE;
}
