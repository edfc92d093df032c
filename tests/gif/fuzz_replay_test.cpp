// Replays the fuzz corpus (the committed seeds, their prefixes and mutations)
// through the fuzz target's entry, so both lanes run every seed under their
// checks.
#include "common/test_env.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    if (DIR *d = opendir(CV_FUZZ_CORPUS_DIR)) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') {
                std::ifstream in(std::string(CV_FUZZ_CORPUS_DIR) + "/" + e->d_name, std::ios::binary);
                seeds.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        closedir(d);
    }
    return seeds;
}

int Feed(const std::string &s) { return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(s.data()), s.size()); }

}  // namespace

TEST(GifFuzzCorpus, SeedsAndTheirPrefixes)
{
    std::vector<std::string> seeds = Seeds();
    ASSERT_GE(seeds.size(), 5u);
    for (const std::string &s : seeds) {
        EXPECT_EQ(Feed(s), 0);
        for (size_t n = 0; n < s.size(); n += 2)
            Feed(s.substr(0, n));
    }
}

TEST(GifFuzzCorpus, MutatedSeeds)
{
    uint32_t seed = 99;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (const std::string &base : Seeds()) {
        for (int round = 0; round < 30; ++round) {
            std::string m = base;
            for (int k = 0; k < 1 + round % 4; ++k) {
                size_t at = 6 + next() % (m.size() - 6);
                // Bit flips, and bytes that matter to the block structure.
                const char special[] = {0x00, 0x01, 0x0B, 0x21, 0x2C, 0x3B, char(0xF9), char(0xFF)};
                m[at] = round % 2 ? char(m[at] ^ (1 << (next() % 8))) : special[next() % 8];
            }
            Feed(m);
        }
    }
}
