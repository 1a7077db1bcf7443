// `talvane-cli export` of a generated 10,000-node script to SVG, side by side in one run with
// Graphviz drawing the same graph from given positions (`neato -n2 -Tsvg`): every node at its
// place with its caption as its label, every link as an edge. Each command runs as a process of
// its own. Prints the ratios of time and of file size.
#include "flowgen.h"
#include "model/json.h"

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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Set in main before the inputs are written; path() builds every file name from it.
std::string g_dir;
int g_nodes = 10000;

std::string path(const char *name)
{
    return g_dir + "/" + name;
}

// Size in bytes, or -1 when the file cannot be examined, which the printed ratio checks for before
// dividing.
double fileSize(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? double(st.st_size) : -1;
}

// Times one command by the child's own measured seconds, handed over with SetIterationTime, so the
// benchmarks using it must be registered with UseManualTime. The command writes its output file
// itself; out only names the file whose size is read after the loop. A nonzero exit status counts
// as a failure and returns before the size is recorded.
void measure(benchmark::State &state, const std::vector<std::string> &args, const char *out)
{
    for (auto _ : state) {
        const ChildRun r = runChild(args);
        const double s = r.status == 0 ? r.seconds : -1;
        if (s < 0) {
            state.SkipWithError((args[0] + " failed").c_str());
            return;
        }
        state.SetIterationTime(s);
    }
    state.counters["file_bytes"] = fileSize(path(out));
}

void BM_ExportSvg_TalvaneCli(benchmark::State &state)
{
    measure(state, {TALVANE_CLI, "export", path("script.json"), path("talvane.svg")},
            "talvane.svg");
}

void BM_Svg_Neato(benchmark::State &state)
{
    measure(state, {"neato", "-n2", "-Tsvg", path("graph.dot"), "-o", path("neato.svg")},
            "neato.svg");
}

// Writes s as a quoted DOT string, with a backslash before each quote and backslash: a"b becomes
// "a\"b". A null pointer gives the empty string "".
std::string quoted(const char *s)
{
    std::string out = "\"";
    for (; s && *s; ++s) {
        if (*s == '"' || *s == '\\')
            out += '\\';
        out += *s;
    }
    return out + "\"";
}

// The script, and the same graph for Graphviz: positions in points (y grows upwards there), the
// canvas's node size, the caption (or the action) as the label.
bool writeInputs()
{
    const std::string text = generateFlowDocument(g_nodes, 20240601u);
    FILE *f = std::fopen(path("script.json").c_str(), "wb");
    // The close is checked too, because buffered bytes may fail to reach the disk only then.
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        return false;
    JsonValue *doc = jv_parse_n(text.data(), text.size());
    const JsonObject *flow = jo_get_object(jv_object(doc), "flow");
    // Graphviz takes node sizes in inches of 72 points: 1.39 by 0.83 is about 100 by 60 points.
    std::string dot = "digraph flow {\nnode [shape=box,width=1.39,height=0.83,fontsize=12];\n";
    const uint32_t n = jo_count(flow);
    for (uint32_t i = 0; i < n; ++i) {
        const JsonObject *node = jv_object(jo_value_at(flow, i));
        const char *label = jo_get_string(node, "description");
        // A node at (100, 250) gets pos="100.000000,-250.000000". Only a missing description falls
        // back to the action; an empty one stays an empty label.
        dot += quoted(jo_name_at(flow, i)) + " [pos=\""
               + std::to_string(jo_path_get_number(node, "position.x")) + ","
               + std::to_string(-jo_path_get_number(node, "position.y"))
               + "\",label=" + quoted(label ? label : jo_get_string(node, "action")) + "];\n";
    }
    for (uint32_t i = 0; i < n; ++i) {
        const JsonObject *links = jo_get_object(jv_object(jo_value_at(flow, i)), "subflow");
        for (uint32_t k = 0; k < jo_count(links); ++k)
            dot += quoted(jo_name_at(flow, i)) + " -> " + quoted(jo_name_at(links, k)) + ";\n";
    }
    dot += "}\n";
    // The names and labels have been copied into the DOT text by now, so the document can go
    // before the file is written.
    jv_free(doc);
    f = std::fopen(path("graph.dot").c_str(), "wb");
    return f && std::fwrite(dot.data(), 1, dot.size(), f) == dot.size() && std::fclose(f) == 0;
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            // Keyed by the bare function name, because the full name also carries suffixes for the
            // fixed iterations and manual time. Times are converted to milliseconds on arrival, so
            // the lookups need no unit.
            m_ms[r.run_name.function_name] =
                r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond)
                / benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        auto ms = [&](const char *n) {
            auto it = m_ms.find(n);
            return it == m_ms.end() ? -1.0 : it->second;
        };
        const double a = ms("BM_ExportSvg_TalvaneCli"), b = ms("BM_Svg_Neato");
        // The sizes are read from the files on disk, so this must run before main removes them.
        const double sa = fileSize(path("talvane.svg")), sb = fileSize(path("neato.svg"));
        // MB here means a million bytes. A ratio is -1 when neato's figure is missing or zero; 300
        // ms against 200 ms prints as 1.50x.
        std::printf("\nSVG of %d nodes: %.0f ms, %.1f MB against neato's %.0f ms, %.1f MB: time "
                    "%.2fx (goal <= 2), size %.2fx (goal <= 3)\n",
                    g_nodes, a, sa / 1e6, b, sb / 1e6, b > 0 ? a / b : -1, sb > 0 ? sa / sb : -1);
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

BENCHMARK(BM_ExportSvg_TalvaneCli)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Svg_Neato)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char **argv)
{
    // Text that is not a number reads as 0 and is raised to the minimum of 2 nodes.
    if (const char *n = std::getenv("TALVANE_BENCH_NODES"))
        g_nodes = std::max(2, std::atoi(n));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // A writable array, since mkdtemp replaces the X's in place and the result becomes the
    // directory's name. Without a given or a new directory, the current one is used.
    char tmpl[] = "bench_export.XXXXXX";
    const char *dir = std::getenv("TALVANE_BENCH_DIR");
    g_dir = dir ? dir : (mkdtemp(tmpl) ? tmpl : ".");
    // Both commands read these files, so they must be complete before the benchmarks start.
    if (!writeInputs()) {
        std::fprintf(stderr, "cannot write the inputs into %s\n", g_dir.c_str());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    for (const char *name : {"script.json", "graph.dot", "talvane.svg", "neato.svg"})
        std::remove(path(name).c_str());
    // A directory given through the environment is kept. rmdir takes only an empty directory, so
    // the files are removed first.
    if (!dir)
        rmdir(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
