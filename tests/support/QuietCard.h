// The SONDREL_CARD setting every test runs a program with.
#pragma once

#include <string>

namespace test_support {

// The emulated card on its virtual clock, so that a run waits for no real
// time and its trace is the same on every machine, and with no sound, so
// that no test needs a sound device. A test that needs more keys appends
// them: kQuietCard + ",trace=" + path.
inline const std::string kQuietCard = "emulated:clock=virtual,audio=none";

}  // namespace test_support
