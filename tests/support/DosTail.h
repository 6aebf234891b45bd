// Whether a command line can reach a DOS program as the words a Linux
// program is given: DOS hands over one command tail, which the program cuts
// into words at blanks and tabs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

// A DOS command tail holds 126 characters, a blank or a tab always ends a
// word, and an empty word leaves nothing in the tail.
inline bool dosCanPass(const std::vector<std::string>& words) {
    std::size_t tail = 0;
    for (const std::string& word : words) {
        if (word.empty() || word.find_first_of(" \t") != std::string::npos) return false;
        tail += 1 + word.size();
    }
    return tail <= 126;
}

}  // namespace test_support
