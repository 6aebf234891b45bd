// Times `sondrel -t -z` from exec to exit on a 1 MB emulated card with the
// virtual clock, standard output to a file and no live sound.
//
// Goals: under 0.1 s a run, and under 16 MB of peak resident memory. The
// same run on a real bus at about 1 us per port access takes some 12.6 s;
// the counter bus_ratio says how many times faster the emulated run is.
//
// SONDREL_BENCH_PROGRAM names another build's sondrel to time instead, for a
// figure before and after a change on the same machine.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kRealBusSeconds = 12.6;
constexpr const char* kCard = "SONDREL_CARD=emulated:clock=virtual,audio=none,dram=1024";

struct RunResult {
    bool ok = false;
    std::string complaint;
    long maxRssKilobytes = 0;
    double cpuSeconds = 0;  // the child's, user and system
};

// One run of the program; its output goes to outputPath.
RunResult runOnce(const std::string& outputPath) {
    RunResult result;
    std::vector<std::string> envText{kCard};
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "SONDREL_CARD=", 13) != 0) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* other = std::getenv("SONDREL_BENCH_PROGRAM");
    std::string path = other && *other ? other : SONDREL_EXECUTABLE;
    char* program = path.data();
    char test[] = "-t";
    char zero[] = "-z";
    char* argv[] = {program, test, zero, nullptr};

    const pid_t pid = fork();
    if (pid < 0) {
        result.complaint = "fork failed";
        return result;
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
        execve(program, argv, envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        result.complaint = "wait4 failed";
        return result;
    }
    result.maxRssKilobytes = usage.ru_maxrss;
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.complaint = "the run failed, status " + std::to_string(status);
        return result;
    }
    result.ok = true;
    return result;
}

void BM_TestAndClearWholeCard(benchmark::State& state) {
    char directory[] = "/tmp/sondrel-bench-XXXXXX";
    if (!mkdtemp(directory)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string outputPath = std::string(directory) + "/out.txt";
    long peakRss = 0;
    double cpuSeconds = 0;
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const RunResult run = runOnce(outputPath);
        if (!run.ok) {
            state.SkipWithError(run.complaint.c_str());
            ok = false;
            break;
        }
        peakRss = std::max(peakRss, run.maxRssKilobytes);
        cpuSeconds += run.cpuSeconds;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (ok) {
        std::ifstream file(outputPath);
        std::stringstream text;
        text << file.rdbuf();
        const std::string output = text.str();
        if (output.find("1024 Kbytes of DRAM installed.") == std::string::npos ||
            output.find("Memory tests OK.\n") == std::string::npos ||
            output.find("Memory cleared OK.\n") == std::string::npos)
            state.SkipWithError("the run did not test and clear 1 MB of DRAM");
    }
    std::remove(outputPath.c_str());
    rmdir(directory);
    if (!ok || state.iterations() == 0) return;
    const double perRun = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["peak_rss_MB"] = static_cast<double>(peakRss) / 1024.0;
    state.counters["child_cpu_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
    state.counters["bus_ratio"] = kRealBusSeconds / perRun;  // how many times faster than a real bus
    state.counters["goal_met"] = (perRun < 0.1 && peakRss < 16 * 1024) ? 1 : 0;
}

BENCHMARK(BM_TestAndClearWholeCard)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
