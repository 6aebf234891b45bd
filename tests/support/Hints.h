// The lines the diagnostic writes on standard error to help its user, each
// beside one message of its own on standard output.
#pragma once

#include <string>

namespace test_support {

// After "Invalid argument WORD" (any word but --version).
inline std::string usageHint(const std::string& program = "sondrel") {
    return "usage: " + program +
           " [-p] [-t] [-z] [-d] [-b8|-b16] [-fHZ] [-u|-s] [-w] [samplefile ...]; "
           "see man sondrel (in the source tree: man -l doc/sondrel.1)\n";
}

// After "Error opening sample file NAME.": the name tried (NAME, plus ".SAM"
// when it has no dot) and the system's reason.
inline std::string openHint(const std::string& tried, const std::string& reason = "No such file or directory",
                            const std::string& program = "sondrel") {
    return program + ": cannot open " + tried + ": " + reason + "\n";
}

// The name the player tries for a name as typed; empty when the name is too
// long to be tried at all (127 characters, ".SAM" counted).
inline std::string triedName(const std::string& typed) {
    const std::string tried = typed.find('.') == std::string::npos ? typed + ".SAM" : typed;
    return tried.size() <= 127 ? tried : "";
}

// After "Error opening sample file NAME." for a name that triedName cannot try.
inline std::string longNameHint(const std::string& program = "sondrel") {
    return program + ": the sample file name is too long: at most 127 characters with its extension\n";
}

}  // namespace test_support
