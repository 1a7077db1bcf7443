// The semantic diff of two generated scripts (one the other with edits: changed descriptions,
// moved, removed and added nodes) and the three-way merge of such edits, side by side with
// reading the same documents. Prints the ratios to the reading at the end, and the diff's time for
// two 10,000-node scripts against its goal of one second.
#include "diff/scriptdiff.h"
#include "diff/scriptfacts.h"
#include "diff/scriptmerge.h"
#include "flowgen.h"
#include "model/json.h"
#include "scriptedits.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using Document = std::unique_ptr<JsonValue, void (*)(JsonValue *)>;

// The returned pointer owns the document and releases it with jv_free. A null from the parser
// makes an empty pointer, for which the deleter is not called, so callers can test the result
// directly.
Document parse(const std::string &text)
{
    return Document(jv_parse_n(text.data(), text.size()), &jv_free);
}

struct Texts
{
    std::string base, ours, theirs;
};

// Makes the three texts once for each node count and keeps them for the whole run, so all
// benchmarks of one size work on the same input. Callers fetch them before their timed loops,
// which keeps generation out of the figures. Both edited texts start from the same base, as the
// three-way merge needs. The returned reference stays valid when another size is added, since
// std::map does not move its elements.
const Texts &texts(int nodes)
{
    static std::map<int, Texts> cache;
    auto it = cache.find(nodes);
    if (it == cache.end()) {
        Texts t;
        t.base = generateFlowDocument(nodes, 20240601u);
        t.ours = editedScript(t.base, 100, 3, "X");
        t.theirs = editedScript(t.base, 100, 51, "Y");
        it = cache.emplace(nodes, std::move(t)).first;
    }
    return it->second;
}

// Reference: reading the two documents.
void BM_ReadBoth(benchmark::State &state)
{
    const Texts &t = texts(int(state.range(0)));
    for (auto _ : state) {
        // Both documents are released at the end of each iteration, so the reference time covers
        // freeing them as well as parsing.
        Document a = parse(t.base);
        Document b = parse(t.ours);
        benchmark::DoNotOptimize(a.get());
        benchmark::DoNotOptimize(b.get());
        if (!a || !b)
            state.SkipWithError("parse failed");
    }
}

// The diff of two read documents, text output included.
void BM_Diff(benchmark::State &state)
{
    const Texts &t = texts(int(state.range(0)));
    Document a = parse(t.base);
    Document b = parse(t.ours);
    size_t changes = 0;
    for (auto _ : state) {
        // The facts are collected anew in each iteration: this benchmark's time covers collecting,
        // comparing and writing the text, while the parsing was done before the loop.
        const scriptfacts::Facts fa = scriptfacts::collectFacts(jv_object(a.get()));
        const scriptfacts::Facts fb = scriptfacts::collectFacts(jv_object(b.get()));
        const auto list = scriptdiff::diffFacts(fa, fb, {});
        const std::string text = scriptdiff::changesText(list);
        benchmark::DoNotOptimize(text.data());
        changes = list.size();
    }
    state.counters["changes"] = double(changes);
}

// What talvane-cli diff does short of the files: read both, then diff.
void BM_DiffWithRead(benchmark::State &state)
{
    const Texts &t = texts(int(state.range(0)));
    for (auto _ : state) {
        Document a = parse(t.base);
        Document b = parse(t.ours);
        const scriptfacts::Facts fa = scriptfacts::collectFacts(jv_object(a.get()));
        const scriptfacts::Facts fb = scriptfacts::collectFacts(jv_object(b.get()));
        const std::string text = scriptdiff::changesText(scriptdiff::diffFacts(fa, fb, {}));
        benchmark::DoNotOptimize(text.data());
    }
}

// The three-way merge of two sets of edits of one base, writing included.
void BM_Merge(benchmark::State &state)
{
    const Texts &t = texts(int(state.range(0)));
    Document base = parse(t.base);
    Document ours = parse(t.ours);
    Document theirs = parse(t.theirs);
    size_t conflicts = 0;
    for (auto _ : state) {
        scriptmerge::Outcome out = scriptmerge::mergeScripts(
            jv_object(base.get()), jv_object(ours.get()), jv_object(theirs.get()));
        // Takes ownership of the merged document, so each iteration frees its own result. The
        // three inputs are parsed once and used again by every iteration.
        Document merged(out.document, &jv_free);
        if (!merged)
            state.SkipWithError("merge failed");
        const std::string text = prettyText(merged.get());
        benchmark::DoNotOptimize(text.data());
        conflicts = out.conflicts.size();
    }
    state.counters["conflicts"] = double(conflicts);
}

// Prints the usual console table and also keeps each benchmark's time by its full name, such as
// "BM_Diff/1000". The ratios can only be printed once all benchmarks have reported, so main calls
// printRatios after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // With repetitions, single runs and aggregates share a name here. Mean, deviation and
            // the like are passed over; the median is reported after the single runs and so
            // replaces their time.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            m_time[r.run_name.str()] = r.GetAdjustedRealTime();
            // One unit is kept for all times. That holds because the four benchmarks are
            // registered with the same unit; the ratios divide the stored numbers without
            // converting them.
            m_unit = r.time_unit;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        std::printf("\nratios to reading both documents\n");
        for (const char *size : {"1000", "10000"}) {
            // A benchmark that did not run, for instance because a filter left it out, has no
            // entry and gives -1.
            auto time = [&](const std::string &a) {
                auto x = m_time.find(a + "/" + size);
                return x == m_time.end() ? -1.0 : x->second;
            };
            const double read = time("BM_ReadBoth");
            // Without a positive reading time there is nothing to divide by, and the ratio is -1.
            // A diff of 30 ms beside a reading of 20 ms gives 1.50.
            auto ratio = [&](const char *a) { return read > 0 ? time(a) / read : -1.0; };
            std::printf("%6s nodes: diff %.2f  read and diff %.2f  merge %.2f\n", size,
                        ratio("BM_Diff"), ratio("BM_DiffWithRead"), ratio("BM_Merge"));
        }
        // The multiplier is the number of units in a second, so this turns the stored time into
        // milliseconds: 500,000 microseconds * 1,000 / 1,000,000 = 500 ms.
        const double ms = m_time.count("BM_DiffWithRead/10000")
                              ? m_time.at("BM_DiffWithRead/10000")
                                    * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond)
                                    / benchmark::GetTimeUnitMultiplier(m_unit)
                              : -1;
        std::printf("read and diff of two 10000-node scripts: %.1f ms (goal: under 1000 ms)\n", ms);
    }

private:
    std::map<std::string, double> m_time;
    benchmark::TimeUnit m_unit = benchmark::kMillisecond;
};

} // namespace

// The arguments become part of the names under which the reporter stores the times, so they must
// match the sizes listed in printRatios.
BENCHMARK(BM_ReadBoth)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Diff)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffWithRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merge)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows; anything left over ends the program before a
    // benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
