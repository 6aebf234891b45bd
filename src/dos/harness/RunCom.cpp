// Runs SONDREL.COM once on the DOS machine of the tests, from the shell:
//   sondrel-dos-run [-x IMAGE] [-c KEYS] [-i FILE] [-C] [-m BYTES] [-s] [-p 286|8086] [-d DIR]
//                   [-2] [-r PPM] [-W] [-q STEP] [--] [WORDS...]
// -x the image (default: the SONDREL.COM beside this program), -c the card
// keys (as after "emulated:" in SONDREL_CARD), -i standard input redirected
// from FILE (otherwise the console, with no key ever typed), -C standard
// output on the console, -m the memory given, -s SP at 0xFFFE whatever the
// memory, -p an older processor, -d the current directory, -2 the timer
// left in mode 2, -r its clock off by PPM parts per million, -W a BIOS
// without the wait, -q a BIOS that waits in steps of STEP us. The
// words are the program's command line. Prints the program's output as Linux
// text, and on standard error the instructions and the time it took; ends with its
// errorlevel, or with 125 and the reason when the machine stopped it.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include "DosMachine.h"

int main(int argc, char* argv[]) {
    dos_harness::Run run;
    run.directory = std::filesystem::current_path();
    run.image = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "SONDREL.COM";
    int option;
    while ((option = getopt(argc, argv, "+x:c:i:Cm:sp:d:2r:Wq:")) != -1) {
        switch (option) {
            case 'x': run.image = optarg; break;
            case 'c': run.cardKeys = optarg; break;
            case 'i': {
                std::ifstream file(optarg, std::ios::binary);
                run.inputFile = std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
                break;
            }
            case 'C': run.outputToConsole = true; break;
            case 'm': run.memoryBytes = static_cast<uint32_t>(std::stoul(optarg, nullptr, 0)); break;
            case 's': run.stackStart = dos_harness::StackStart::SegmentTop; break;
            case 'p':
                run.processor =
                    std::string(optarg) == "8086" ? dos_harness::Processor::I8086 : dos_harness::Processor::I286;
                break;
            case 'd': run.directory = optarg; break;
            case '2': run.timerMode = dos_harness::TimerMode::RateGenerator; break;
            case 'r': run.clockPpm = static_cast<int32_t>(std::stol(optarg)); break;
            case 'W': run.biosWait = false; break;
            case 'q': run.biosWaitStep = static_cast<uint32_t>(std::stoul(optarg)); break;
            default:
                std::cerr << "usage: sondrel-dos-run [-x IMAGE] [-c KEYS] [-i FILE] [-C] [-m BYTES] [-s] [-p 286|8086] "
                             "[-d DIR] [-2] [-r PPM] [-W] [-q STEP] [--] [WORDS...]\n";
                return 2;
        }
    }
    run.words.assign(argv + optind, argv + argc);
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    std::cout << dos_harness::unixText(ending.out) << std::flush;
    std::cerr << ending.err;
    std::cerr << "[" << ending.instructions << " instructions, stack " << ending.stackBytes << " bytes, "
              << ending.microseconds << " us]\n";
    if (!ending.failure.empty()) {
        std::cerr << "sondrel-dos-run: " << ending.failure << "\n";
        return 125;
    }
    return ending.status;
}
