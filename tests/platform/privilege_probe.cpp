// Gives up the privileges the way a run on the real card does once it has
// its ports (the ports themselves are left alone), or with --emulated the
// way a run on the emulated card does, then does what such a run does with
// files, and prints what the kernel says the process now is.
//
//   privilege_probe [--emulated] TRACE [SAMPLE]
//
// Prints the CapPrm line of /proc/self/status as "before CapPrm: ...", drops,
// makes TRACE as the trace file, opens SAMPLE as a sample file and prints
// "sample opened" or "sample refused: REASON", then prints the Uid, Gid,
// Groups, Cap* and NoNewPrivs lines of /proc/self/status. A failure of the
// drop is one line on standard error and status 8.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "PrivilegeDrop.h"
#include "SampleOpen.h"
#include "Trace.h"

namespace {

void printStatus(std::initializer_list<const char*> fields, const char* before) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        for (const char* field : fields) {
            if (line.rfind(field, 0) == 0) std::printf("%s%s\n", before, line.c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool emulated = argc > 1 && std::strcmp(argv[1], "--emulated") == 0;
    if (emulated) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: privilege_probe [--emulated] TRACE [SAMPLE]\n");
        return 2;
    }
    printStatus({"CapPrm:"}, "before ");
    try {
        if (emulated) {
            platform::dropCapabilitiesForTheEmulatedCard();
        } else {
            platform::dropPrivileges();
        }
        platform::TraceFile trace(argv[1]);
        trace.record(platform::TraceOp::InByte, 0x226, 0xff);
        if (!trace.close()) throw std::runtime_error(trace.error());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "privilege_probe: %s\n", failure.what());
        return 8;
    }
    if (argc > 2) {
        if (std::FILE* sample = SampleOpen(argv[2])) {
            std::printf("sample opened\n");
            std::fclose(sample);
        } else {
            std::printf("sample refused: %s\n", std::strerror(errno));
        }
    }
    printStatus({"Uid:", "Gid:", "Groups:", "CapInh:", "CapPrm:", "CapEff:", "CapBnd:", "CapAmb:", "NoNewPrivs:"}, "");
    return 0;
}
