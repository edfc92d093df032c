/*
 * Reads a directory of fuzz seeds and runs each one through a fuzz entry: whole, then cut short,
 * then with a few bytes changed. Only the whole seed must return 0; for the other runs the result
 * is ignored and surviving the call is the test. Sorting the names and starting the generator at a
 * fixed value make each replay feed the same inputs in the same order.
 */
#include "common/corpus.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace cvtest {

std::vector<std::string> CorpusSeeds(const std::string &dir)
{
    std::vector<std::string> names, seeds;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        std::ifstream in(dir + "/" + n, std::ios::binary);
        seeds.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return seeds;
}

void ReplayCorpus(const std::string &dir, int (*entry)(const uint8_t *, size_t), size_t minSeeds)
{
    std::vector<std::string> seeds = CorpusSeeds(dir);
    ASSERT_GE(seeds.size(), minSeeds) << dir;
    auto feed = [entry](const std::string &s) {
        return entry(reinterpret_cast<const uint8_t *>(s.data()), s.size());
    };
    uint32_t state = 7;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (const std::string &seed : seeds) {
        EXPECT_EQ(feed(seed), 0);
        // Gives at most six prefixes: 100 bytes make step 17 and lengths 0, 17, 34, 51, 68 and 85.
        size_t step = seed.size() / 6 + 1;
        for (size_t n = 0; n < seed.size(); n += step)
            feed(seed.substr(0, n));
        for (int round = 0; round < 6 && !seed.empty(); ++round) {
            std::string m = seed;
            for (int k = 0; k <= round % 3; ++k) {
                size_t at = next() % m.size();
                const char special[] = {0, '\r', '\n', '\t', ';', ':', '<', char(0xFF)};
                // Odd rounds flip one bit, even ones write a special byte.
                m[at] = round % 2 ? char(m[at] ^ (1 << (next() % 8))) : special[next() % 8];
            }
            feed(m);
        }
    }
}

}  // namespace cvtest
