// Replays the fuzz corpus (committed seeds plus cases made here) through the
// fuzz target's entry, so the sanitizer lanes run every seed.
#include "common/test_env.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    if (DIR *d = opendir(CV_FUZZ_CORPUS_DIR)) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(std::string(CV_FUZZ_CORPUS_DIR) + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

TEST(XbmFuzzCorpus, EverySeedRunsCleanly)
{
    std::vector<std::string> files = CorpusFiles();
    ASSERT_GE(files.size(), 5u);
    for (const std::string &f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.data()), data.size()), 0) << f;
        // Every prefix: the data ending anywhere.
        for (size_t n = 0; n < data.size(); n += 3)
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(data.data()), n);
    }
}

TEST(XbmFuzzCorpus, MutatedSeedsRunCleanly)
{
    uint32_t seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const char *alphabet = "0123456789abcdefxX,{}; \n\t_#-*";
    for (const std::string &f : CorpusFiles()) {
        std::ifstream in(f, std::ios::binary);
        std::string base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (int round = 0; round < 40 && !base.empty(); ++round) {
            std::string m = base;
            for (int k = 0; k < 3; ++k)
                m[next() % m.size()] = alphabet[next() % 29];
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(m.data()), m.size());
        }
    }
    // Requested sizes from the first bytes, and bytes that are no text.
    const uint8_t odd[] = {3, 2, 0xFF, 0, '#', 'd', 0x80};
    EXPECT_EQ(LLVMFuzzerTestOneInput(odd, sizeof odd), 0);
}

}  // namespace
