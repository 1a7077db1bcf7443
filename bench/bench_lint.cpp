// Checking a generated flow document, side by side with reading the same bytes and writing the
// indented text (the editor's save), the two whole-document passes the editor already makes.
// The findings panel checks on a worker thread; what the GUI thread does per check is the compact
// copy (BM_WriteCompact), which must stay well under 50 ms for a 10,000-node script. Prints the
// ratios to the read at the end.
#include "flowgen.h"
#include "lint/lint.h"
#include "model/json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace {

const std::string &document(int nodes)
{
    static std::map<int, std::string> cache;
    auto it = cache.find(nodes);
    if (it == cache.end())
        it = cache.emplace(nodes, generateFlowDocument(nodes, 20240601u)).first;
    return it->second;
}

void BM_Lint(benchmark::State &state)
{
    JsonValue *v = jv_parse(document(int(state.range(0))).c_str());
    if (!v)
        state.SkipWithError("parse failed");
    size_t findings = 0;
    for (auto _ : state) {
        std::vector<LintFinding> f = lintDocument(jv_object(v));
        findings = f.size();
        benchmark::DoNotOptimize(f);
    }
    state.counters["findings"] = double(findings);
    jv_free(v);
}

// As the findings panel runs it for a saved script: every voice file named is looked for in the
// script's folder and its recording path (here an empty folder, so none is found).
void BM_LintVoiceFiles(benchmark::State &state)
{
    JsonValue *v = jv_parse(document(int(state.range(0))).c_str());
    char folder[] = "/tmp/bench_lint_XXXXXX";
    if (!v || !mkdtemp(folder))
        state.SkipWithError("setup failed");
    LintOptions options;
    options.voiceFolders.push_back(folder);
    size_t findings = 0;
    for (auto _ : state) {
        std::vector<LintFinding> f = lintDocument(jv_object(v), options);
        findings = f.size();
        benchmark::DoNotOptimize(f);
    }
    state.counters["findings"] = double(findings);
    rmdir(folder);
    jv_free(v);
}

void BM_Read(benchmark::State &state)
{
    const std::string &text = document(int(state.range(0)));
    for (auto _ : state) {
        JsonValue *v = jv_parse_n(text.data(), text.size());
        benchmark::DoNotOptimize(v);
        state.PauseTiming();
        jv_free(v);
        state.ResumeTiming();
    }
}

// What the findings panel does on the GUI thread before a check: the compact copy for the worker.
void BM_WriteCompact(benchmark::State &state)
{
    JsonValue *v = jv_parse(document(int(state.range(0))).c_str());
    for (auto _ : state) {
        char *t = jv_serialize(v);
        benchmark::DoNotOptimize(t);
        jv_free_text(t);
    }
    jv_free(v);
}

void BM_WritePretty(benchmark::State &state)
{
    JsonValue *v = jv_parse(document(int(state.range(0))).c_str());
    for (auto _ : state) {
        char *t = jv_serialize_pretty(v);
        benchmark::DoNotOptimize(t);
        jv_free_text(t);
    }
    jv_free(v);
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            m_time[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratios of the check to the read of the same document (and to the save)\n");
        for (const char *n : {"1000", "10000"}) {
            const std::string suffix = std::string("/") + n;
            const double lint = m_time["BM_Lint" + suffix];
            const double files = m_time["BM_LintVoiceFiles" + suffix];
            const double copy = m_time["BM_WriteCompact" + suffix];
            const double read = m_time["BM_Read" + suffix];
            const double write = m_time["BM_WritePretty" + suffix];
            if (read > 0 && write > 0)
                std::printf("  %6s nodes: check/read %.2f  check/save %.2f  with voice files/read "
                            "%.2f  GUI-thread copy/read %.2f\n",
                            n, lint / read, lint / write, files / read, copy / read);
        }
    }

private:
    std::map<std::string, double> m_time;
};

} // namespace

BENCHMARK(BM_Lint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LintVoiceFiles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompact)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePretty)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
