/*
 * Reads one Linux line for each DOS access until the first mismatch is kept as text, after which
 * access() merely counts and difference() reads nothing more.
 */
#include "TraceMatch.h"

namespace test_support {

void TraceMatch::access(std::string_view dosLine) {
    // Counted before the early return, so the total covers accesses after a mismatch too.
    accesses_++;
    if (!difference_.empty()) return;
    const std::string at = "access " + std::to_string(accesses_) + ": \"" + std::string(dosLine) + "\" on DOS, ";
    if (!std::getline(linux_, expected_))
        difference_ = at + "the Linux trace has ended";
    else if (dosLine != expected_)
        difference_ = at + "\"" + expected_ + "\" on Linux";
}

std::string TraceMatch::difference() {
    if (difference_.empty() && std::getline(linux_, expected_))
        difference_ = "the DOS run ended after " + std::to_string(accesses_) + " accesses; Linux goes on with \"" +
                      expected_ + "\"";
    return difference_;
}

}  // namespace test_support
