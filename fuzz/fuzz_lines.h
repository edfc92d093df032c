// What the line-based fuzz targets share: the input cut into lines at '\n'
// as a handler's line reader does, each at most a given length, with no NUL
// before its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cvfuzz {

// Calls take(line) for every line, a writable NUL-terminated copy.
template <typename Take>
void ForEachLine(const uint8_t *data, size_t size, size_t maxLength, Take take)
{
    std::vector<char> line;
    size_t at = 0;
    while (at <= size) {
        const uint8_t *end = static_cast<const uint8_t *>(std::memchr(data + at, '\n', size - at));
        size_t n = end ? static_cast<size_t>(end - (data + at)) : size - at;
        if (n > maxLength)
            n = maxLength;
        line.assign(data + at, data + at + n);
        for (char &c : line)
            if (c == '\0')
                c = ' ';
        line.push_back('\0');
        take(line);
        if (!end)
            break;
        at += static_cast<size_t>(end - (data + at)) + 1;
    }
}

}  // namespace cvfuzz
