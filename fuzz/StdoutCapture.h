// Standard output caught in memory for the life of the object, so that a
// fuzzed function's printf lines can be checked and do not flood the console.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

class StdoutCapture {
public:
    StdoutCapture() : saved_(stdout), capture_(open_memstream(&text_, &length_)) {
        if (!capture_) std::abort();
        stdout = capture_;
    }
    ~StdoutCapture() {
        stdout = saved_;
        std::fclose(capture_);
        std::free(text_);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything printed so far.
    std::string text() {
        std::fflush(capture_);
        return std::string(text_, length_);
    }

private:
    std::FILE* saved_;
    char* text_ = nullptr;
    std::size_t length_ = 0;
    std::FILE* capture_;
};

}  // namespace fuzz
