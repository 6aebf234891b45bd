// The diagnostic's entry: banner, command line, then the fixed run sequence.
//
// The platform under it is already running when main starts: a static object
// in src/platform/Start.cpp builds it from SONDREL_CARD before main and
// ends it after main returns or exit is called, when a failure to write the
// output, capture or trace turns the status into 8.
#include <cstdio>
#include <cstdlib>

#include "GUS.h"
#include "SONDREL.h"

int main(int argc, char* argv[]) {
    std::printf("SONDREL " SONDREL_VERSION " - diagnostic for the GUS card\n");
    ParseArguments(argc, argv);

    const uint16_t base = DetectGUS();
    if (base == 0) {
        std::printf("GUS not detected!\n");
        std::exit(ExitBadArgument);
    }
    std::printf("GUS detected at base address 0x%03x.\n", static_cast<unsigned>(base));

    const uint32_t dramSize = SetUpGUS(RegisterReportFlag);
    if (TestFlag) TestGUSDRAM(dramSize);
    for (uint16_t i = 0; i < SampleFileCount; i++)
        PlaySampleFile(SampleFileNames[i], static_cast<int16_t>(SampleBits), SampleFrequency, UnsignedFlag, SwapFlag);
    if (ZeroFlag) ZeroGUSDRAM(dramSize);
    if (DumpFlag) DumpGUSDRAM(dramSize);
    return 0;
}
