// The progress line of a long fetch on a terminal: bytes so far, the rate,
// and with a known length the share done and the time left. Redrawn a few
// times a second at most, cleared at the end; nothing when standard error
// is not a terminal or the user asked for silence.
#pragma once

#include <chrono>
#include <string>

class Progress {
public:
    explicit Progress(bool wanted);
    ~Progress() { Clear(); }
    void Start(long long total);
    void Add(long long bytes);
    // Removes the line (before other text goes to standard error).
    void Clear();
    void Finish() { Clear(); }

    // The line's text for the bytes so far, the seconds since the start and
    // the total (-1 unknown).
    static std::string Line(long long done, double seconds, long long total);

private:
    using Clock = std::chrono::steady_clock;
    bool on_;
    bool shown_ = false;
    long long total_ = -1, done_ = 0;
    Clock::time_point start_, drawn_;
};

// "12.3 MB", "512 B".
std::string HumanBytes(double bytes);
