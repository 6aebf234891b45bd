// The player's C library seam for the fault build: SONDREL_FAULTS chooses
// which calls fail, as a comma-separated list of
//   calloc=N    only blocks of at most N bytes are granted (0: none at all)
//   fread=K:N   the K-th read returns at most N bytes, every later one nothing
//   fclose      the stream is closed, but the close reports failure
// Without the variable every call behaves as the C library's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SampleIO.h"

namespace {

struct Faults {
    std::size_t largestBlock = SIZE_MAX;
    unsigned failingRead = 0;  // 0: no read fails
    std::size_t failingReadBytes = 0;
    bool closeFails = false;
    unsigned readsSoFar = 0;
};

Faults readFaults() {
    Faults faults;
    const char* setting = std::getenv("SONDREL_FAULTS");
    std::string text = setting != nullptr ? setting : "";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        if (item.rfind("calloc=", 0) == 0) {
            faults.largestBlock = std::strtoul(item.c_str() + 7, nullptr, 0);
        } else if (item.rfind("fread=", 0) == 0) {
            char* rest = nullptr;
            faults.failingRead = static_cast<unsigned>(std::strtoul(item.c_str() + 6, &rest, 0));
            if (*rest == ':') faults.failingReadBytes = std::strtoul(rest + 1, nullptr, 0);
        } else if (item == "fclose") {
            faults.closeFails = true;
        }
        start = end + 1;
    }
    return faults;
}

Faults& faults() {
    static Faults chosen = readFaults();
    return chosen;
}

}  // namespace

void* SampleCalloc(std::size_t count, std::size_t size) {
    if (count * size > faults().largestBlock) return nullptr;
    return std::calloc(count, size);
}

std::size_t SampleRead(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    Faults& chosen = faults();
    const unsigned read = ++chosen.readsSoFar;
    if (chosen.failingRead == 0 || read < chosen.failingRead) return std::fread(buffer, size, count, stream);
    if (read > chosen.failingRead) return 0;
    const std::size_t allowed = chosen.failingReadBytes < count ? chosen.failingReadBytes : count;
    return std::fread(buffer, size, allowed, stream);
}

int SampleClose(std::FILE* stream) {
    const int result = std::fclose(stream);
    return faults().closeFails ? EOF : result;
}
