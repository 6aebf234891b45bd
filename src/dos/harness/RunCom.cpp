// Runs SONDREL.COM once on the DOS machine of the tests, from the shell:
//   sondrel-dos-run [-c KEYS] [-i FILE] [-C] [-m BYTES] [-d DIR] IMAGE [WORDS...]
// -c the card keys (as after "emulated:" in SONDREL_CARD), -i standard input
// redirected from FILE (otherwise the console, with no key ever typed), -C
// standard output on the console, -m the memory given, -d the current
// directory. Prints the program's output as Linux text and ends with its
// errorlevel; a run stopped by the machine ends with 125 and says why.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "DosMachine.h"

int main(int argc, char* argv[]) {
    dos_harness::Run run;
    run.directory = std::filesystem::current_path();
    int option;
    while ((option = getopt(argc, argv, "+c:i:Cm:d:")) != -1) {
        switch (option) {
            case 'c': run.cardKeys = optarg; break;
            case 'i': {
                std::ifstream file(optarg, std::ios::binary);
                run.inputFile = std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
                break;
            }
            case 'C': run.outputToConsole = true; break;
            case 'm': run.memoryBytes = static_cast<uint32_t>(std::stoul(optarg, nullptr, 0)); break;
            case 'd': run.directory = optarg; break;
            default: return 2;
        }
    }
    if (optind >= argc) {
        std::cerr << "usage: sondrel-dos-run [-c KEYS] [-i FILE] [-C] [-m BYTES] [-d DIR] IMAGE [WORDS...]\n";
        return 2;
    }
    run.image = argv[optind];
    run.words.assign(argv + optind + 1, argv + argc);
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    std::cout << dos_harness::unixText(ending.out) << std::flush;
    std::cerr << ending.err;
    std::cerr << "[" << ending.instructions << " instructions, stack " << ending.stackBytes << " bytes]\n";
    if (!ending.failure.empty()) {
        std::cerr << "sondrel-dos-run: " << ending.failure << "\n";
        return 125;
    }
    return ending.status;
}
