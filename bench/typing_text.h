// The text both typing benchmarks edit: seeded words and line feeds, so our
// field and the reference widget lay out the same paragraphs.
#pragma once

#include <cstdint>
#include <string>

inline std::string TypingBenchText(size_t bytes)
{
    static const char *const words[] = {"the",   "quick",   "brown", "fox",    "jumps", "over",   "lazy",
                                        "dog",   "form",    "field", "text",   "wraps", "softly", "at",
                                        "every", "visible", "width", "cursor", "line",  "a-b"};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    std::string s;
    s.reserve(bytes + 16);
    size_t paragraph = 0;
    while (s.size() < bytes) {
        s += words[next() % (sizeof words / sizeof *words)];
        paragraph += 1;
        if (paragraph > 20 + next() % 60) {
            s += '\n';
            paragraph = 0;
        } else {
            s += ' ';
        }
    }
    s.resize(bytes);
    return s;
}

// The keys typed: letters and spaces, with a line feed now and then.
inline char TypingBenchKey(size_t i) { return i % 61 == 60 ? '\n' : (i % 7 == 6 ? ' ' : char('a' + i % 26)); }
