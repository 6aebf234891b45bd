// gus-probe: uses libgus.a from a program of its own.
//
// The library only needs the four port operations. Built the first way (make),
// they talk to a fake card (FakeCard.h) instead of real hardware and trace
// every access to standard error. Built on the installed port layer
// (make PORTS=gus-ports, which defines GUS_PROBE_PORT_LAYER), they are the
// port layer's: the card is the one SONDREL_CARD chooses, the emulated card
// by default, and its settings take the place of the options (base=, dram=,
// trace=). The program finds the card, resets it and checks which of the
// four 256 KB DRAM banks hold memory.
//
//   gus-probe [--base=PORT | --no-card] [--dram=KBYTES] [--quiet]
//   SONDREL_CARD=... gus-probe          (on the port layer)
#include <GUS.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#ifndef GUS_PROBE_PORT_LAYER
#include "FakeCard.h"
#include "Ports.h"
#endif

namespace {

constexpr uint32_t BankBytes = 256 * 1024;
constexpr int Banks = 4;

#ifndef GUS_PROBE_PORT_LAYER

struct Options {
    std::optional<uint16_t> base = 0x240;
    uint32_t dramBytes = BankBytes;
    bool trace = true;
};

std::optional<unsigned long> parseNumber(std::string_view text, unsigned long limit) {
    const std::string copy(text);
    char* end = nullptr;
    const unsigned long value = std::strtoul(copy.c_str(), &end, 0);
    if (copy.empty() || *end != '\0' || value > limit) return std::nullopt;
    return value;
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--no-card") {
            options.base.reset();
        } else if (word == "--quiet") {
            options.trace = false;
        } else if (word.starts_with("--base=")) {
            const auto base = parseNumber(word.substr(7), 0xFFFF);
            if (!base) return std::nullopt;
            options.base = static_cast<uint16_t>(*base);
        } else if (word.starts_with("--dram=")) {
            const auto kbytes = parseNumber(word.substr(7), Banks * BankBytes / 1024);
            if (!kbytes) return std::nullopt;
            options.dramBytes = static_cast<uint32_t>(*kbytes * 1024);
        } else {
            return std::nullopt;
        }
    }
    return options;
}
#endif

// A bank holds memory when both bit patterns read back from its first byte.
bool bankAnswers(int bank) {
    const uint32_t address = static_cast<uint32_t>(bank) * BankBytes;
    return GUSPokePeek(address, 0x55) == 0x55 && GUSPokePeek(address, 0xAA) == 0xAA;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef GUS_PROBE_PORT_LAYER
    // The port layer is up before main; the card is SONDREL_CARD's.
    if (argc > 1) {
        std::fprintf(stderr, "usage: gus-probe (built on the port layer: the card is SONDREL_CARD's)\n");
        return 2;
    }
    (void)argv;
#else
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: gus-probe [--base=PORT | --no-card] [--dram=KBYTES] [--quiet]\n");
        return 2;
    }

    FakeCard card(options->base, options->dramBytes);
    connectPorts(card, options->trace);
#endif

    const uint16_t base = DetectGUS();
    if (base == 0) {
        std::printf("No GUS card found.\n");
        return 1;
    }
    std::printf("GUS card found at base port 0x%03x.\n", base);

    GUSReset();
    std::printf("Reset: %u active voices, mixer 0x%02x.\n", static_cast<unsigned>(GUSVoices),
                static_cast<unsigned>(GUSReadMixer()));

    uint32_t installed = 0;
    for (int bank = 0; bank < Banks; ++bank) {
        const bool answers = bankAnswers(bank);
        std::printf("Bank %d at 0x%05x: %s.\n", bank, static_cast<unsigned>(bank * BankBytes),
                    answers ? "memory" : "no memory");
        if (answers) installed += BankBytes;
    }
    std::printf("%u Kbytes of DRAM answer.\n", static_cast<unsigned>(installed / 1024));
    return 0;
}
