// The editor's Save of a generated script at 1k, 10k and 100k nodes, side by side in one run with
// RapidJSON writing the same document indented and putting it on disk the same way: a temporary
// file beside the target given the target's mode, written, synced, renamed over the target, the
// folder synced. Also the heap each side holds at its peak during one save beyond what it held
// before, in copies of the text. Prints the ratios at the end.
//
// A save finds the digest of the text already known when no value tree changed since it was last
// worked out, as after the window title's check that follows every edit. The second Save row
// changes the count of tree changes before each save, so that save hashes the text as well, on a
// thread of its own: the CPU column counts the benchmark's thread only, not that one.
//
// The heap is counted by replacing malloc and its relatives in this executable with thin
// wrappers around glibc's own functions that add up the usable size of every live block, room
// reserved for growth included.
#include "durablewrite.h"
#include "flowgen.h"

#include "app/documentsession.h"
#include "base/prompts.h"
#include "model/json.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// --- heap accounting --------------------------------------------------------------------------

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *p);
}

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void noteAdded(long long n)
{
    const long long now = g_live.fetch_add(n, std::memory_order_relaxed) + n;
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void *counted(void *p)
{
    if (p)
        noteAdded(static_cast<long long>(malloc_usable_size(p)));
    return p;
}

// Whether glibc gave p a mapping of its own (the flag in the size word before the block): such a
// block grows by remapping its pages, without a copy.
bool ownMapping(void *p)
{
    return (static_cast<const size_t *>(p)[-1] & 2) != 0;
}

} // namespace

extern "C" {
void *malloc(size_t size)
{
    return counted(__libc_malloc(size));
}

void *calloc(size_t n, size_t size)
{
    return counted(__libc_calloc(n, size));
}

void free(void *p)
{
    if (p)
        g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    __libc_free(p);
}

void *realloc(void *p, size_t size)
{
    const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
    const bool remappable = p && ownMapping(p);
    void *q = __libc_realloc(p, size);
    if (!q)
        return q;
    const long long after = static_cast<long long>(malloc_usable_size(q));
    if (p && q != p && !(remappable && ownMapping(q))) {
        // A moved block existed twice while its bytes were copied.
        noteAdded(after);
        g_live.fetch_sub(before, std::memory_order_relaxed);
    } else {
        noteAdded(after - before);
    }
    return q;
}

void *memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = counted(__libc_memalign(alignment, size));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

// Runs f and returns the most heap it held at once beyond what was live before it.
template <typename F> long long peakHeapOf(F &&f)
{
    const long long base = g_live.load();
    g_peak.store(base);
    f();
    return g_peak.load() - base;
}

// --- the two sides ----------------------------------------------------------------------------

std::string g_dir;

const std::string &document(int nodes)
{
    static std::map<int, std::string> cache;
    auto it = cache.find(nodes);
    if (it == cache.end())
        it = cache.emplace(nodes, generateFlowDocument(nodes, 20240601u)).first;
    return it->second;
}

// Answers nothing and counts what was asked: a save in this benchmark must ask nothing.
class SilentPrompts : public Prompts
{
public:
    int asked = 0;
    QString openFile(QWidget *, const QString &, const QString &, const QString &) override
    {
        ++asked;
        return QString();
    }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override
    {
        ++asked;
        return QString();
    }
    QString directory(QWidget *, const QString &, const QString &) override
    {
        ++asked;
        return QString();
    }
    void warning(QWidget *, const QString &, const QString &) override { ++asked; }
    void information(QWidget *, const QString &, const QString &) override { ++asked; }
    bool question(QWidget *, const QString &, const QString &) override
    {
        ++asked;
        return false;
    }
    int exec(QDialog *) override
    {
        ++asked;
        return 0;
    }
    QAction *menu(QMenu *, const QPoint &) override
    {
        ++asked;
        return nullptr;
    }
};

bool writeWhole(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void setBytes(benchmark::State &state, size_t size)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// When changed is true, each save follows a change to the count of tree changes (a value made and
// freed), so the digest of the text is not known.
void saveTalvane(benchmark::State &state, bool changed)
{
    const std::string &text = document(int(state.range(0)));
    const std::string file = g_dir + "/talvane-" + std::to_string(state.range(0)) + ".json";
    if (!writeWhole(file, text)) {
        state.SkipWithError("cannot write the script");
        return;
    }
    SilentPrompts prompts;
    Prompts::install(&prompts);
    {
        DocumentSession session;
        if (session.load(QFile::decodeName(file.c_str())) != DocumentSession::LoadResult::Loaded) {
            state.SkipWithError("load failed");
        } else {
            const auto save = [&] {
                if (changed)
                    jv_free(jv_init_object());
                session.save();
            };
            for (auto _ : state)
                save();
            const long long peak = peakHeapOf(save);
            state.counters["peak_heap"] = double(peak);
            state.counters["copies"] = double(peak) / double(text.size());
            if (prompts.asked)
                state.SkipWithError("the save asked something");
        }
    }
    Prompts::install(nullptr);
    std::remove(file.c_str());
    setBytes(state, text.size());
}

void BM_Save_Talvane(benchmark::State &state)
{
    saveTalvane(state, false);
}

void BM_Save_Talvane_Changed(benchmark::State &state)
{
    saveTalvane(state, true);
}

void saveRapid(const rapidjson::Document &d, const std::string &file)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    d.Accept(writer);
    replaceDurably(g_dir, file, buffer.GetString(), buffer.GetSize());
}

void BM_Save_RapidJSON(benchmark::State &state)
{
    const std::string &text = document(int(state.range(0)));
    const std::string file = g_dir + "/rapid-" + std::to_string(state.range(0)) + ".json";
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    if (d.HasParseError()) {
        state.SkipWithError("parse failed");
        return;
    }
    for (auto _ : state)
        saveRapid(d, file);
    const long long peak = peakHeapOf([&] { saveRapid(d, file); });
    state.counters["peak_heap"] = double(peak);
    state.counters["copies"] = double(peak) / double(text.size());
    std::remove(file.c_str());
    setBytes(state, text.size());
}

// Keeps every result (the medians when there are repetitions) for the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            const std::string name = r.run_name.function_name + "/" + r.run_name.args;
            m_time[name] = r.GetAdjustedRealTime();
            auto copies = r.counters.find("copies");
            if (copies != r.counters.end())
                m_copies[name] = copies->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        std::printf("\nSave against RapidJSON's write, sync and rename (goal: time <= 1.30, "
                    "at most one copy of the text)\n");
        for (const char *size : {"1000", "10000", "100000"}) {
            const double t = find(m_time, "BM_Save_Talvane/", size);
            const double r = find(m_time, "BM_Save_RapidJSON/", size);
            std::printf("%7s nodes: %.2f ms against %.2f ms, ratio %.2f; peak heap %.2f copies "
                        "(RapidJSON %.2f)\n",
                        size, t, r, r > 0 ? t / r : -1, find(m_copies, "BM_Save_Talvane/", size),
                        find(m_copies, "BM_Save_RapidJSON/", size));
        }
        std::printf("\nSave after a tree changed, the text hashed as well\n");
        for (const char *size : {"1000", "10000", "100000"}) {
            const double t = find(m_time, "BM_Save_Talvane_Changed/", size);
            const double r = find(m_time, "BM_Save_RapidJSON/", size);
            std::printf("%7s nodes: %.2f ms against %.2f ms, ratio %.2f; peak heap %.2f copies\n",
                        size, t, r, r > 0 ? t / r : -1,
                        find(m_copies, "BM_Save_Talvane_Changed/", size));
        }
    }

private:
    static double find(const std::map<std::string, double> &m, const std::string &name,
                       const char *size)
    {
        auto it = m.find(name + size);
        return it != m.end() ? it->second : -1;
    }
    std::map<std::string, double> m_time;
    std::map<std::string, double> m_copies;
};

} // namespace

BENCHMARK(BM_Save_Talvane)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Save_Talvane_Changed)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Save_RapidJSON)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The files go to a folder on the disk the scripts live on (TALVANE_BENCH_DIR, else a new
    // folder in the working directory): a sync on a memory file system costs nothing.
    char tmpl[] = "bench_save.XXXXXX";
    const char *dir = std::getenv("TALVANE_BENCH_DIR");
    g_dir = dir ? dir : (mkdtemp(tmpl) ? tmpl : ".");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    if (!dir)
        rmdir(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
