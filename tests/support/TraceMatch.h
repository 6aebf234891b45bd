// Two port traces of one row held against each other, access for access: the
// Linux run's, read from a stream, and the DOS run's, handed over one line at
// a time as the DOS machine makes it. Only the first difference is kept, with
// the access's number, so that a trace of millions of lines is never held in
// memory and a failure names where the two runs part.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

namespace test_support {

class TraceMatch {
public:
    // The Linux trace, one access a line; it is read as the DOS lines come.
    explicit TraceMatch(std::istream& linuxTrace) : linux_(linuxTrace) {}

    // The DOS run's next access, as the trace writes it, without its line end.
    void access(std::string_view dosLine);

    // The first difference, or empty when the two traces are the same; called
    // once the DOS run has ended (it reads the rest of the Linux trace).
    std::string difference();

    std::size_t accesses() const { return accesses_; }

private:
    std::istream& linux_;
    std::size_t accesses_ = 0;
    std::string expected_;
    std::string difference_;
};

}  // namespace test_support
