// The memory to give SONDREL.COM for a heap of a given size, from where its
// link map says the zeroed data end. The program keeps 2 KB of stack below
// SP, which DOS sets 2 bytes below the end of the memory, and each heap
// block has a header of 4 bytes. (DOS gives whole paragraphs; the DOS
// machine takes the memory to the byte, so that the heap is exact.) The
// suite that includes it defines SONDREL_COM_MAP, the link map's path.
#pragma once

#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace test_support {

// Where an image's zeroed data end, from its link map.
inline uint32_t imageEndIn(const std::string& mapPath) {
    std::ifstream map(mapPath);
    std::stringstream text;
    text << map.rdbuf();
    const std::string all = text.str();
    std::smatch found;
    if (!std::regex_search(all, found, std::regex("0x([0-9a-f]+) +_end = \\."))) return 0;
    return static_cast<uint32_t>(std::stoul(found[1], nullptr, 16));
}

inline uint32_t imageEnd() { return imageEndIn(SONDREL_COM_MAP); }

// The memory in which the largest block the heap grants is largestBlock bytes.
inline uint32_t memoryForLargestBlock(uint32_t largestBlock) {
    const uint32_t heapStart = (imageEnd() + 1) / 2 * 2;
    return heapStart + (largestBlock == 0 ? 0 : largestBlock + 4) + 2048 + 2;
}

}  // namespace test_support
