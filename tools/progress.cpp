/*
 * Keeps a one-line transfer status on standard error, repainting it in place. Start resets the
 * byte count and both clocks, Add accumulates bytes and now and then repaints with text from Line,
 * and Clear wipes what was painted. Start must come before the first Add, which measures elapsed
 * time from it.
 */
#include "tools/progress.h"

#include <unistd.h>

#include <cstdio>

std::string HumanBytes(double bytes)
{
    static const char *const kUnits[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    // Steps are decimal: 12345678 is divided twice and prints as 12.3 MB. The cap at 4 keeps
    // larger values in TB, the last entry of the table.
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

Progress::Progress(bool wanted) : on_(wanted && isatty(2)) {}

void Progress::Start(long long total)
{
    total_ = total;
    done_ = 0;
    start_ = drawn_ = Clock::now();
}

std::string Progress::Line(long long done, double seconds, long long total)
{
    std::string line = HumanBytes(double(done));
    double rate = seconds > 0 ? double(done) / seconds : 0;
    line += "  " + HumanBytes(rate) + "/s";
    if (total > 0) {
        char text[64];
        // The 0.5 rounds to the nearest second: 3000 of 10000 bytes at 2000 B/s leave 3.5 s, shown
        // as 0:04. A zero rate gives 0 instead of a division by zero.
        long long left = rate > 0 && total > done ? (long long)(double(total - done) / rate + 0.5) : 0;
        std::snprintf(text, sizeof text, "  %3lld%% of %s  %lld:%02lld left", done * 100 / total,
                      HumanBytes(double(total)).c_str(), left / 60, left % 60);
        line += text;
    }
    return line;
}

void Progress::Add(long long bytes)
{
    done_ += bytes;
    if (!on_)
        return;
    Clock::time_point now = Clock::now();
    // The bytes are already counted above, so a skipped repaint loses nothing.
    if (now - drawn_ < std::chrono::milliseconds(250))
        return;
    drawn_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    // The carriage return goes back to the first column and the escape erases the tail of a longer
    // earlier line.
    std::fprintf(stderr, "\r%s\033[K", Line(done_, seconds, total_).c_str());
    std::fflush(stderr);
    shown_ = true;
}

void Progress::Clear()
{
    if (!shown_)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}
