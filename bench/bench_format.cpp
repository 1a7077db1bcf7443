// Peak memory of `talvane-cli format` on a generated script of about 100 MB, side by side in one
// run with a small RapidJSON program doing the same job: read the file, parse it, release the
// input, write the indented text to standard output as it is produced. Each runs as a process of
// its own, so its peak resident size (the kernel's count, from wait4) is its own. Prints the ratio.
// The two outputs are not the same bytes (RapidJSON writes numbers its own way); the memory is
// the point here.
#include "flowgen.h"

#include "childrun.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string g_self;
std::string g_dir;
double g_talvaneRss = 0;
double g_rapidRss = 0;
size_t g_inputSize = 0;

std::string inputPath()
{
    return g_dir + "/script.json";
}

// The floor: the RapidJSON program, run as a child of this benchmark.
int rapidFormat(const char *path)
{
    std::string text;
    {
        FILE *f = std::fopen(path, "rb");
        if (!f)
            return 1;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    if (d.HasParseError())
        return 1;
    std::string().swap(text);
    char buf[65536];
    rapidjson::FileWriteStream out(stdout, buf, sizeof buf);
    rapidjson::PrettyWriter<rapidjson::FileWriteStream> writer(out);
    writer.SetIndent(' ', 4);
    d.Accept(writer);
    out.Flush();
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Runs args with standard output going to outPath; its peak resident size in bytes, or -1.
double peakRssOf(const std::vector<std::string> &args, const std::string &outPath)
{
    const ChildRun r = runChild(args, outPath);
    return r.status == 0 ? r.peakRss : -1;
}

void BM_Format_TalvaneCli(benchmark::State &state)
{
    double rss = 0;
    for (auto _ : state)
        rss = peakRssOf({TALVANE_CLI, "format", inputPath()}, g_dir + "/talvane.out");
    if (rss < 0)
        state.SkipWithError("talvane-cli format failed");
    state.counters["peak_rss"] = rss;
    state.counters["input_bytes"] = double(g_inputSize);
    g_talvaneRss = rss;
}

void BM_Format_RapidJSON(benchmark::State &state)
{
    double rss = 0;
    for (auto _ : state)
        rss = peakRssOf({g_self, "--rapidjson-format", inputPath()}, g_dir + "/rapid.out");
    if (rss < 0)
        state.SkipWithError("the RapidJSON program failed");
    state.counters["peak_rss"] = rss;
    state.counters["input_bytes"] = double(g_inputSize);
    g_rapidRss = rss;
}

} // namespace

BENCHMARK(BM_Format_TalvaneCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Format_RapidJSON)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--rapidjson-format") == 0)
        return rapidFormat(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--generate") == 0) {
        // About 100 MB: the generator gives some 680 bytes a node.
        const std::string text = generateFlowDocument(150000, 20240601u);
        return !text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) == text.size()
                       && std::fflush(stdout) == 0
                   ? 0
                   : 1;
    }
    g_self = argv[0];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    char tmpl[] = "bench_format.XXXXXX";
    const char *dir = std::getenv("TALVANE_BENCH_DIR");
    g_dir = dir ? dir : (mkdtemp(tmpl) ? tmpl : ".");
    // The script is made by a child too: a child's peak counts what its parent held when it
    // started, so this process stays small.
    if (peakRssOf({g_self, "--generate"}, inputPath()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", inputPath().c_str());
        return 1;
    }
    struct stat st;
    g_inputSize = stat(inputPath().c_str(), &st) == 0 ? size_t(st.st_size) : 0;
    benchmark::RunSpecifiedBenchmarks();
    if (g_talvaneRss > 0 && g_rapidRss > 0)
        std::printf("\nformat of a %.1f MB script: peak %.1f MiB against RapidJSON's %.1f MiB, "
                    "ratio %.2f (goal <= 1.10)\n",
                    g_inputSize / 1e6, g_talvaneRss / 1048576, g_rapidRss / 1048576,
                    g_talvaneRss / g_rapidRss);
    for (const char *name : {"/script.json", "/talvane.out", "/rapid.out"})
        std::remove((g_dir + name).c_str());
    if (!dir)
        rmdir(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
