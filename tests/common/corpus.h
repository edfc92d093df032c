// The seeds of a fuzz corpus directory, for the tests that replay them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cvtest {

// Every file of dir (dot files aside), read whole, in name order.
std::vector<std::string> CorpusSeeds(const std::string &dir);

// Feeds a fuzz entry every seed of dir (at least minSeeds of them), prefixes
// of each and a few byte mutations: no crash and no sanitizer report.
void ReplayCorpus(const std::string &dir, int (*entry)(const uint8_t *, size_t), size_t minSeeds);

}  // namespace cvtest
