// `talvane-cli diff` and `talvane-cli merge` of 100,000-node scripts, each side by side in one
// run with the line tools on the same formatted texts: `diff -u` for the diff, `git merge-file`
// for the merge. Every command runs as a process of its own, so its time and peak resident size
// (the kernel's count, from wait4) are its own. Prints the ratios to the line tools.
#include "flowgen.h"
#include "scriptedits.h"

#include "childrun.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

std::string g_self;
std::string g_dir;
int g_nodes = 100000;

std::string path(const char *name)
{
    return g_dir + "/" + name;
}

// Each benchmark runs one command per iteration and reports its peak resident size.
void measure(benchmark::State &state, const std::vector<std::string> &args, const char *out,
             int maxStatus)
{
    double rss = 0;
    for (auto _ : state) {
        const ChildRun r = runChild(args, path(out));
        if (r.seconds < 0 || r.status > maxStatus) {
            state.SkipWithError((args[0] + " failed").c_str());
            break;
        }
        state.SetIterationTime(r.seconds);
        rss = std::max(rss, r.peakRss);
    }
    state.counters["peak_rss"] = rss;
}

// talvane-cli diff exits 1 when the scripts differ, diff when the texts do; git merge-file gives
// the number of conflicts (both sides add nodes at the end of the flow), talvane-cli merge 1
// when there are conflicts.
void BM_Diff_TalvaneCli(benchmark::State &state)
{
    measure(state, {TALVANE_CLI, "diff", path("base.json"), path("ours.json")}, "diff.out", 1);
}

void BM_Diff_DiffU(benchmark::State &state)
{
    measure(state, {"diff", "-u", path("base.json"), path("ours.json")}, "diffu.out", 1);
}

void BM_Merge_TalvaneCli(benchmark::State &state)
{
    measure(state,
            {TALVANE_CLI, "merge", path("base.json"), path("ours.json"), path("theirs.json"), "-o",
             path("merged.json")},
            "merge.out", 1);
}

void BM_Merge_GitMergeFile(benchmark::State &state)
{
    measure(state,
            {"git", "merge-file", "-p", path("ours.json"), path("base.json"), path("theirs.json")},
            "gitmerge.out", 127);
}

// The medians (or single runs) by name.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            const std::string name = r.run_name.function_name;
            m_ms[name] = r.GetAdjustedRealTime()
                         * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond)
                         / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto rss = r.counters.find("peak_rss");
            if (rss != r.counters.end())
                m_rss[name] = rss->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        auto line = [&](const char *what, const char *ours, const char *peer, const char *goal) {
            auto ms = [&](const char *n) {
                auto it = m_ms.find(n);
                return it == m_ms.end() ? -1.0 : it->second;
            };
            auto mib = [&](const char *n) {
                auto it = m_rss.find(n);
                return it == m_rss.end() ? -1.0 : it->second / 1048576;
            };
            const double a = ms(ours), b = ms(peer), ra = mib(ours), rb = mib(peer);
            std::printf("%s: %.0f ms, %.0f MiB against %.0f ms, %.0f MiB: time %.2fx, memory "
                        "%.2fx (%s)\n",
                        what, a, ra, b, rb, b > 0 ? a / b : -1, rb > 0 ? ra / rb : -1, goal);
        };
        std::printf("\nscripts of %d nodes\n", g_nodes);
        line("talvane-cli diff / diff -u", "BM_Diff_TalvaneCli", "BM_Diff_DiffU",
             "goal: time <= 2");
        line("talvane-cli merge / git merge-file", "BM_Merge_TalvaneCli", "BM_Merge_GitMergeFile",
             "goal: time <= 2, memory <= 1.2");
    }

private:
    std::map<std::string, double> m_ms;
    std::map<std::string, double> m_rss;
};

bool writeFile(const std::string &to, const std::string &bytes)
{
    FILE *f = std::fopen(to.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The three scripts as the editor saves them, made by a child so that this process stays small.
int generate(const char *dir, int nodes)
{
    const std::string base = generateFlowDocument(nodes, 20240601u);
    const std::string d(dir);
    return !base.empty() && writeFile(d + "/base.json", base)
                   && writeFile(d + "/ours.json", editedScript(base, 100, 3, "X"))
                   && writeFile(d + "/theirs.json", editedScript(base, 100, 51, "Y"))
               ? 0
               : 1;
}

} // namespace

BENCHMARK(BM_Diff_TalvaneCli)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Diff_DiffU)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Merge_TalvaneCli)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Merge_GitMergeFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0)
        return generate(argv[2], std::atoi(argv[3]));
    g_self = argv[0];
    if (const char *n = std::getenv("TALVANE_BENCH_NODES"))
        g_nodes = std::max(2, std::atoi(n));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    char tmpl[] = "bench_diff_cli.XXXXXX";
    const char *dir = std::getenv("TALVANE_BENCH_DIR");
    g_dir = dir ? dir : (mkdtemp(tmpl) ? tmpl : ".");
    if (runChild({g_self, "--generate", g_dir, std::to_string(g_nodes)}).status != 0) {
        std::fprintf(stderr, "cannot write the scripts into %s\n", g_dir.c_str());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    for (const char *name :
         {"base.json", "ours.json", "theirs.json", "merged.json", "merged.json.conflicts",
          "diff.out", "diffu.out", "merge.out", "gitmerge.out"})
        std::remove(path(name).c_str());
    if (!dir)
        rmdir(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
