// The instructions SONDREL.COM takes on a 1 MB card, counted by the DOS
// machine of the tests (src/dos/harness): the same count on every host, so
// these figures are the program's, not this machine's.
//
// For each of the DRAM test, the clear and the load of a 1 MB sample file:
// the instructions per byte (the run less a run with no options, over 1 MB),
// the port accesses, and the seconds the run would take on a 386 at 3
// million instructions a second and on a 486 at 20 million, each with 1 us
// per port access, as on the ISA bus.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DosMachine.h"

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr double kBusSeconds = 1e-6;

struct Count {
    uint64_t instructions = 0;
    uint64_t portAccesses = 0;
    int status = -1;
};

Count countRun(const std::vector<std::string>& words, const std::filesystem::path& directory) {
    dos_harness::Run run;
    run.image = SONDREL_COM_IMAGE;
    run.words = words;
    run.cardKeys = "dram=1024";
    run.directory = directory;
    run.inputFile = "";  // a key always waiting: the player stops at once
    Count count;
    run.onPortAccess = [&count](platform::TraceOp, uint16_t, uint16_t) { count.portAccesses++; };
    const dos_harness::Ending ending = dos_harness::runProgram(run);
    count.instructions = ending.instructions;
    count.status = ending.failure.empty() ? ending.status : -1;
    return count;
}

const std::filesystem::path& sampleDirectory() {
    static const std::filesystem::path directory = [] {
        char pattern[] = "/tmp/sondrel-dos-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        const std::filesystem::path path = made ? made : "/tmp";
        std::ofstream file(path / "BIG.SAM", std::ios::binary);
        for (uint32_t i = 0; i < 0x100000; i++) file.put(static_cast<char>(i * 7 + 3));
        return path;
    }();
    return directory;
}

void countWholeCard(benchmark::State& state, const std::vector<std::string>& words) {
    const std::filesystem::path& directory = sampleDirectory();
    const Count base = countRun({}, directory);
    Count run;
    for (auto _ : state) run = countRun(words, directory);
    if (base.status != 0 || run.status != 0) {
        state.SkipWithError("a run did not end with status 0");
        return;
    }
    const double instructions = static_cast<double>(run.instructions);
    const double accesses = static_cast<double>(run.portAccesses);
    state.counters["instructions_M"] = instructions / 1e6;
    state.counters["per_byte"] = static_cast<double>(run.instructions - base.instructions) / kMegabyte;
    state.counters["port_accesses_M"] = accesses / 1e6;
    state.counters["s_at_3MIPS"] = instructions / 3e6 + accesses * kBusSeconds;
    state.counters["s_at_20MIPS"] = instructions / 20e6 + accesses * kBusSeconds;
}

void BM_DramTest(benchmark::State& state) { countWholeCard(state, {"-t"}); }
void BM_DramClear(benchmark::State& state) { countWholeCard(state, {"-z"}); }
void BM_LoadOneMegabyte(benchmark::State& state) { countWholeCard(state, {"big"}); }

BENCHMARK(BM_DramTest)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DramClear)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadOneMegabyte)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
