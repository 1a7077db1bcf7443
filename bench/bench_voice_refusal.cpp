// `talvane-cli import-voice` refusing large files that are no WAV file it takes, side by side in
// one run with a header read (`head -c 65536`) of the same files. The files are sparse: 1 GB and
// 4.5 GB of zeros, an RF64 header, and a WAV header whose chunk before the samples is one the
// importer does not know. Each command runs as a process of its own, so its peak resident size
// (the kernel's count, from wait4) is its own. Prints each refusal's peak against the goal.
#include "childrun.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string g_dir;

struct Case
{
    const char *name;
    uint64_t size;
};
const Case kCases[] = {
    {"zeros_1GB", 1000000000ull},        {"zeros_4.5GB", 4500000000ull},
    {"rf64_1GB", 1000000000ull},         {"junk_chunk_1GB", 1000000000ull},
    {"junk_chunk_4.5GB", 4500000000ull},
};

std::string filePath(const Case &c)
{
    return g_dir + "/" + c.name + ".wav";
}

void putLe32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A sparse file of the case's size starting with its header.
bool makeFile(const Case &c)
{
    unsigned char head[64] = {};
    size_t n = 0;
    const std::string name = c.name;
    if (name.compare(0, 4, "rf64") == 0 || name.compare(0, 4, "junk") == 0) {
        std::memcpy(head, name.compare(0, 4, "rf64") == 0 ? "RF64" : "RIFF", 4);
        putLe32(head + 4, 0xFFFFFFFFu);
        std::memcpy(head + 8, "WAVEfmt ", 8);
        putLe32(head + 16, 16);
        head[20] = 1; // PCM
        head[22] = 2; // stereo
        putLe32(head + 24, 48000);
        putLe32(head + 28, 48000 * 4);
        head[32] = 4;
        head[34] = 16;
        std::memcpy(head + 36, "JUNK", 4);
        putLe32(head + 40, 8);
        n = 52;
    }
    const int fd = open(filePath(c).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, head, n) == ssize_t(n) && ftruncate(fd, off_t(c.size)) == 0;
    return close(fd) == 0 && ok;
}

std::map<std::string, double> g_rss;

void measure(benchmark::State &state, const std::string &key, const std::vector<std::string> &args,
             int wantStatus)
{
    double rss = 0;
    for (auto _ : state) {
        const ChildRun r = runChild(args);
        if (r.seconds < 0 || r.status != wantStatus) {
            state.SkipWithError((args[0] + " did not give the expected status").c_str());
            break;
        }
        state.SetIterationTime(r.seconds);
        rss = std::max(rss, r.peakRss);
    }
    state.counters["peak_rss"] = rss;
    g_rss[key] = rss;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    char tmpl[] = "bench_voice_refusal.XXXXXX";
    const char *dir = std::getenv("TALVANE_BENCH_DIR");
    g_dir = dir ? dir : (mkdtemp(tmpl) ? tmpl : ".");
    for (const Case &c : kCases) {
        if (!makeFile(c)) {
            std::fprintf(stderr, "cannot write %s\n", filePath(c).c_str());
            return 1;
        }
        const std::string file = filePath(c);
        // A refusal exits with 1; the file is left as it was.
        benchmark::RegisterBenchmark(
            (std::string("BM_Refuse_TalvaneCli/") + c.name).c_str(),
            [file, c](benchmark::State &s) {
                measure(s, std::string("cli/") + c.name, {TALVANE_CLI, "import-voice", file}, 1);
            })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(
            (std::string("BM_HeaderRead/") + c.name).c_str(),
            [file, c](benchmark::State &s) {
                measure(s, std::string("head/") + c.name, {"head", "-c", "65536", file}, 0);
            })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\npeak resident size of a refusal (goal: under 64 MiB whatever the size)\n");
    for (const Case &c : kCases) {
        const double cli = g_rss[std::string("cli/") + c.name];
        const double head = g_rss[std::string("head/") + c.name];
        std::printf("%18s: %8.1f MiB (header read %.1f MiB)\n", c.name, cli / 1048576,
                    head / 1048576);
        std::remove(filePath(c).c_str());
    }
    if (!dir)
        rmdir(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
