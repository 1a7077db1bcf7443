// Reading and indented writing of generated flow documents, side by side with RapidJSON's DOM
// and Qt's QJsonDocument on the same bytes, plus the heap each tree occupies; and one member
// lookup in objects of a few to 100,000 members beside a hash map of the same names and
// RapidJSON's FindMember. Prints the ratios at the end.
#include "flowgen.h"
#include "model/json.h"

#include <QByteArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The text is generated once per size and shared by every benchmark of that size. The fixed seed
// gives each run the same bytes, and std::map never moves its nodes, so a returned reference stays
// valid when another size is added later.
const std::string &document(int nodes)
{
    static std::map<int, std::string> cache;
    auto it = cache.find(nodes);
    if (it == cache.end())
        it = cache.emplace(nodes, generateFlowDocument(nodes, 20240601u)).first;
    return it->second;
}

// Blocks above the mmap threshold are not in uordblks; counting them keeps large containers and
// large pool chunks on the bill of either tree.
size_t heapInUse()
{
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Called after the timing loop, when iterations() holds its final count. The write benchmarks also
// pass the input text, so the throughput of all three writers refers to the same byte count even
// if their outputs differ in length.
void setBytes(benchmark::State &state, const std::string &text)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Only the parse is timed: checking and freeing the tree happen while the timer is paused. The
// heap figure comes from one extra parse after the loop, where the timer no longer runs.
void BM_Read_Talvane(benchmark::State &state)
{
    const std::string &text = document(int(state.range(0)));
    for (auto _ : state) {
        JsonValue *v = jv_parse_n(text.data(), text.size());
        benchmark::DoNotOptimize(v);
        state.PauseTiming();
        if (!v)
            state.SkipWithError("parse failed");
        jv_free(v);
        state.ResumeTiming();
    }
    // The loop's trees are freed by now and the text is already cached, so the difference between
    // the two readings is what this one parse leaves allocated.
    size_t before = heapInUse();
    JsonValue *v = jv_parse_n(text.data(), text.size());
    state.counters["heap_bytes"] = double(heapInUse() - before);
    jv_free(v);
    setBytes(state, text);
}

// The same text given to the reader in pieces, as talvane-cli reads a file.
struct MemorySource
{
    const std::string *text;
    size_t at;
};

// Copies the next piece, at most capacity bytes, and moves the position on. A 10-byte text read
// with a capacity of 4 gives 4, 4, 2 and then 0 at the end. Since at never passes the text's size,
// the unsigned subtraction cannot wrap.
int64_t memoryPiece(void *context, char *buffer, size_t capacity)
{
    auto *s = static_cast<MemorySource *>(context);
    const size_t n = std::min(capacity, s->text->size() - s->at);
    std::memcpy(buffer, s->text->data() + s->at, n);
    s->at += n;
    return int64_t(n);
}

void BM_ReadPieces_Talvane(benchmark::State &state)
{
    const std::string &text = document(int(state.range(0)));
    for (auto _ : state) {
        // A new source for each iteration, because memoryPiece advances it; a reused one would
        // already stand at the end of the text.
        MemorySource source{&text, 0};
        JsonValue *v = jv_parse_source(&memoryPiece, &source, text.size(), nullptr);
        benchmark::DoNotOptimize(v);
        state.PauseTiming();
        if (!v)
            state.SkipWithError("parse failed");
        jv_free(v);
        state.ResumeTiming();
    }
    setBytes(state, text);
}

void BM_Read_RapidJSON(benchmark::State &state)
{
    const std::string &text = document(int(state.range(0)));
    for (auto _ : state) {
        // Held by pointer so that its destruction can fall in the paused part. A local object
        // would be destroyed at the end of the loop body, after ResumeTiming, and its release
        // would count as reading time.
        auto *d = new rapidjson::Document;
        d->Parse(text.data(), text.size());
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        if (d->HasParseError())
            state.SkipWithError("parse failed");
        delete d;
        state.ResumeTiming();
    }
    size_t before = heapInUse();
    auto *d = new rapidjson::Document;
    d->Parse(text.data(), text.size());
    state.counters["heap_bytes"] = double(heapInUse() - before);
    // Bytes handed out by the document's pool allocator. heap_bytes also includes what the pool
    // has reserved but not used, so the two together show the slack.
    state.counters["pool_used"] = double(d->GetAllocator().Size());
    delete d;
    setBytes(state, text);
}

void BM_Read_Qt(benchmark::State &state)
{
    const std::string &text = document(int(state.range(0)));
    // fromRawData wraps the cached text without copying it, so the text has to outlive bytes; the
    // static cache in document() guarantees that.
    const QByteArray bytes = QByteArray::fromRawData(text.data(), int(text.size()));
    for (auto _ : state) {
        auto *d = new QJsonDocument(QJsonDocument::fromJson(bytes));
        benchmark::DoNotOptimize(d);
        state.PauseTiming();
        // fromJson reports a parse failure by returning a null document.
        if (d->isNull())
            state.SkipWithError("parse failed");
        delete d;
        state.ResumeTiming();
    }
    size_t before = heapInUse();
    auto *d = new QJsonDocument(QJsonDocument::fromJson(bytes));
    state.counters["heap_bytes"] = double(heapInUse() - before);
    delete d;
    setBytes(state, text);
}

// The tree is built once, outside the loop. Releasing the output is timed here, as it is for the
// other two writers, whose buffers are destroyed at the end of each loop body.
void BM_WritePretty_Talvane(benchmark::State &state)
{
    const std::string &text = document(int(state.range(0)));
    JsonValue *v = jv_parse_n(text.data(), text.size());
    for (auto _ : state) {
        char *out = jv_serialize_pretty(v);
        benchmark::DoNotOptimize(out);
        jv_free_text(out);
    }
    jv_free(v);
    setBytes(state, text);
}

void BM_WritePretty_RapidJSON(benchmark::State &state)
{
    const std::string &text = document(int(state.range(0)));
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        // Four spaces per level, the same indentation that QJsonDocument::Indented writes.
        writer.SetIndent(' ', 4);
        d.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    setBytes(state, text);
}

void BM_WritePretty_Qt(benchmark::State &state)
{
    const std::string &text = document(int(state.range(0)));
    const QJsonDocument d =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), int(text.size())));
    for (auto _ : state) {
        QByteArray out = d.toJson(QJsonDocument::Indented);
        benchmark::DoNotOptimize(out.constData());
    }
    setBytes(state, text);
}

// An object of n members named as node ids ("F1".."Fn"), as the reader makes it, and the names
// in a scattered order, so that a run of lookups is not a walk through the members.
struct Members
{
    std::string text;
    std::vector<std::string> names;
};

// For n = 3 the text is {"F1":1,"F2":2,"F3":3}. It is complete before the names are shuffled, so
// the members stay in ascending order and only the order of lookups is scattered. As in
// document(), references into the cache stay valid when other sizes are added.
const Members &members(int n)
{
    static std::map<int, Members> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    Members m;
    m.text = "{";
    for (int i = 1; i <= n; ++i) {
        m.names.push_back("F" + std::to_string(i));
        m.text += (i > 1 ? ",\"" : "\"") + m.names.back() + "\":" + std::to_string(i);
    }
    m.text += "}";
    // A Fisher-Yates shuffle driven by a small linear congruential generator, so every run looks
    // the names up in the same order. The 32-bit seed wraps by design, and the shift drops its
    // lowest bits, which repeat with short periods.
    uint32_t seed = 20240601u;
    for (size_t i = m.names.size(); i > 1; --i) {
        seed = seed * 1103515245u + 12345u;
        // The index is in 0..i-1, so an entry may be swapped with itself; the entries from i on
        // are already final.
        std::swap(m.names[i - 1], m.names[(seed >> 8) % i]);
    }
    return cache.emplace(n, std::move(m)).first->second;
}

void BM_Lookup_Talvane(benchmark::State &state)
{
    const Members &m = members(int(state.range(0)));
    JsonValue *v = jv_parse_n(m.text.data(), m.text.size());
    const JsonObject *o = jv_object(v);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(jo_get_value(o, m.names[i].c_str()));
        // Wrapping by comparison keeps a division out of the timed loop, where it would weigh on a
        // lookup of a few nanoseconds.
        if (++i == m.names.size())
            i = 0;
    }
    // Checks one name after the loop, so that a document that failed to yield its members is not
    // reported as a fast lookup.
    if (!jo_has(o, m.names[0].c_str()))
        state.SkipWithError("member missing");
    jv_free(v);
}

// std::unordered_map with std::string keys has to build a temporary string from the C string for
// each find, and that cost is part of the measured time.
void BM_Lookup_HashMap(benchmark::State &state)
{
    const Members &m = members(int(state.range(0)));
    std::unordered_map<std::string, int> map;
    for (size_t k = 0; k < m.names.size(); ++k)
        map.emplace(m.names[k], int(k));
    size_t i = 0;
    for (auto _ : state) {
        // The name arrives as a C string, as it does to jo_get_value.
        auto it = map.find(m.names[i].c_str());
        benchmark::DoNotOptimize(it);
        if (++i == m.names.size())
            i = 0;
    }
}

void BM_Lookup_RapidJSON(benchmark::State &state)
{
    const Members &m = members(int(state.range(0)));
    rapidjson::Document d;
    d.Parse(m.text.data(), m.text.size());
    size_t i = 0;
    for (auto _ : state) {
        // By default FindMember compares the members one after another, so its time grows with n:
        // about half the members are visited on average, some 50,000 at the largest size.
        auto it = d.FindMember(m.names[i].c_str());
        benchmark::DoNotOptimize(it);
        if (++i == m.names.size())
            i = 0;
    }
}

// The small sizes show where an index starts to pay; the large ones that a lookup stays flat.
void lookupSizes(benchmark::internal::Benchmark *b)
{
    // Each n becomes state.range(0) and the "/n" ending of the run's name, from which printRatios
    // reads the size back.
    for (int n : {4, 8, 12, 16, 24, 32, 64, 1000, 10000, 100000})
        b->Arg(n);
}

// Keeps every result so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // The library calls this with finished runs as the benchmarks proceed. It records time and
    // heap under the run's name, then lets the base class print the table.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // With repetitions the ratios use the medians, which come after the single runs.
            std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            // GetAdjustedRealTime is per iteration in the run's own unit; this brings it to
            // nanoseconds. A read of 250 us becomes 250 * 1e9 / 1e6 = 250,000 ns. A median has the
            // same run name as its single runs and overwrites their value.
            m_time[name] = r.GetAdjustedRealTime()
                           * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond)
                           / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto heap = r.counters.find("heap_bytes");
            if (heap != r.counters.end())
                m_heap[name] = heap->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Meaningful only after RunSpecifiedBenchmarks has filled both maps. Benchmarks left out, by a
    // filter for example, show up as -1 instead of stopping the report.
    void printRatios() const
    {
        std::printf("\nratios to RapidJSON (goal: read <= 1.20, write <= 1.00, heap <= 1.50)\n");
        // These sizes must match the Arg values of the read and write registrations below, as they
        // are used to rebuild the run names.
        for (const char *size : {"1000", "10000"}) {
            auto ratio = [&](const std::map<std::string, double> &m, const std::string &a,
                             const std::string &b) {
                auto x = m.find(a + "/" + size);
                auto y = m.find(b + "/" + size);
                // With 300 us against 250 us the ratio is 1.20. A missing run or a zero divisor
                // gives -1.
                return x != m.end() && y != m.end() && y->second > 0 ? x->second / y->second : -1;
            };
            std::printf(
                "%6s nodes: read %.2f (in pieces %.2f, Qt %.2f)  write %.2f (Qt %.2f)  heap "
                "%.2f (Qt %.2f)\n",
                size, ratio(m_time, "BM_Read_Talvane", "BM_Read_RapidJSON"),
                ratio(m_time, "BM_ReadPieces_Talvane", "BM_Read_RapidJSON"),
                ratio(m_time, "BM_Read_Qt", "BM_Read_RapidJSON"),
                ratio(m_time, "BM_WritePretty_Talvane", "BM_WritePretty_RapidJSON"),
                ratio(m_time, "BM_WritePretty_Qt", "BM_WritePretty_RapidJSON"),
                ratio(m_heap, "BM_Read_Talvane", "BM_Read_RapidJSON"),
                ratio(m_heap, "BM_Read_Qt", "BM_Read_RapidJSON"));
        }
        std::printf("\none lookup (goal: at most 0.2 us at 100000 members)\n");
        // Keyed by number so the rows come out by size; in m_time the names sort as text, which
        // puts "/100000" before "/12".
        std::map<long, double> talvane;
        const std::string prefix = "BM_Lookup_Talvane/";
        for (const auto &kv : m_time) {
            if (kv.first.compare(0, prefix.size(), prefix) == 0)
                talvane[std::stol(kv.first.substr(prefix.size()))] = kv.second;
        }
        for (const auto &kv : talvane) {
            auto at = [&](const char *name) {
                auto x = m_time.find(std::string(name) + "/" + std::to_string(kv.first));
                return x == m_time.end() ? -1.0 : x->second;
            };
            const double map = at("BM_Lookup_HashMap");
            std::printf("%7ld members: %.1f ns (hash map %.1f ns, ratio %.2f; RapidJSON %.1f ns)\n",
                        kv.first, kv.second, map, map > 0 ? kv.second / map : -1,
                        at("BM_Lookup_RapidJSON"));
        }
    }

private:
    // Nanoseconds per iteration by run name, such as "BM_Read_Qt/1000".
    std::map<std::string, double> m_time;
    // Filled only for runs that set the heap_bytes counter, which are the three BM_Read
    // benchmarks.
    std::map<std::string, double> m_heap;
};

} // namespace

BENCHMARK(BM_Read_Talvane)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPieces_Talvane)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read_RapidJSON)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read_Qt)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WritePretty_Talvane)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WritePretty_RapidJSON)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WritePretty_Qt)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookup_Talvane)->Apply(lookupSizes);
BENCHMARK(BM_Lookup_HashMap)->Apply(lookupSizes);
BENCHMARK(BM_Lookup_RapidJSON)->Apply(lookupSizes);

int main(int argc, char **argv)
{
    // Initialize removes the benchmark flags it knows from argv, so whatever remains is reported
    // as unrecognized and ends the program before anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Must outlive the run, since its maps supply printRatios afterwards.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
