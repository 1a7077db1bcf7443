// The whole voice import of a ten-minute 48 kHz stereo file, side by side in one run with sox
// doing the same conversion and with merely copying the file's bytes.
#include "voice/voiceimport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string g_dir;

std::string inputPath()
{
    return g_dir + "/input.wav";
}

std::string workPath()
{
    return g_dir + "/work.wav";
}

void putLe16(std::vector<unsigned char> &b, size_t at, unsigned v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

void putLe32(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
    putLe16(b, at, v & 0xFFFF);
    putLe16(b, at + 2, v >> 16);
}

// Ten minutes at 48 kHz stereo: a second of digital silence at each end and a tone with a slow
// loudness swing in between, so trimming and every stage of the conversion have work to do.
bool makeInput()
{
    const uint32_t rate = 48000;
    const size_t frames = size_t(rate) * 600;
    const size_t dataBytes = frames * 4;
    std::vector<unsigned char> b(44 + dataBytes);
    std::copy_n("RIFF", 4, b.begin());
    putLe32(b, 4, uint32_t(36 + dataBytes));
    std::copy_n("WAVEfmt ", 8, b.begin() + 8);
    putLe32(b, 16, 16);
    putLe16(b, 20, 1);
    putLe16(b, 22, 2);
    putLe32(b, 24, rate);
    putLe32(b, 28, rate * 4);
    putLe16(b, 32, 4);
    putLe16(b, 34, 16);
    std::copy_n("data", 4, b.begin() + 36);
    putLe32(b, 40, uint32_t(dataBytes));
    for (size_t i = 0; i < frames; ++i) {
        double v = 0;
        if (i >= rate && i < frames - rate) {
            const double t = double(i) / rate;
            v = 12000.0 * (0.6 + 0.4 * std::sin(t * 0.7)) * std::sin(2 * M_PI * 440.0 * t);
        }
        const int l = int(v);
        const int r = int(v * 0.8);
        putLe16(b, 44 + 4 * i, uint16_t(int16_t(l)));
        putLe16(b, 46 + 4 * i, uint16_t(int16_t(r)));
    }
    FILE *f = std::fopen(inputPath().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// Copies the input to the work file with the same buffered functions the import uses.
bool copyFile(const std::string &from, const std::string &to)
{
    FILE *in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE *out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    std::vector<unsigned char> bytes(size_t(size > 0 ? size : 0));
    bool ok = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && ok;
    std::fclose(in);
    return std::fclose(out) == 0 && ok;
}

void BM_ImportVoice(benchmark::State &state)
{
    size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!copyFile(inputPath(), workPath())) {
            state.SkipWithError("cannot copy the input");
            break;
        }
        state.ResumeTiming();
        VoiceImportResult outcome = VoiceImportRefused;
        importVoiceFile(workPath().c_str(), &outcome, &kept);
        if (outcome != VoiceImportDone) {
            state.SkipWithError("import failed");
            break;
        }
    }
    state.counters["kept"] = double(kept);
}

// The same conversion without the durable replace: the kept samples go out with plain buffered
// writes and no fsync, as sox writes its output. Shows what the disk flush costs.
void BM_ConvertWithoutDiskSync(benchmark::State &state)
{
    const std::string out = g_dir + "/nosync.wav";
    for (auto _ : state) {
        std::vector<int16_t> samples;
        if (loadVoiceSamples(inputPath().c_str(), &samples) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        size_t count = samples.size();
        const size_t first = trimSilence(samples.data(), &count, 100, 20, 8000);
        FILE *f = std::fopen(out.c_str(), "wb");
        unsigned char header[44] = {};
        bool ok = f && std::fwrite(header, 1, 44, f) == 44
                  && std::fwrite(samples.data() + first, 2, count, f) == count;
        if (f)
            ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            state.SkipWithError("write failed");
            break;
        }
    }
}

// Runs sox with args between the input and nothing else; the benchmark's iterations time it.
void runSox(benchmark::State &state, const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("sox"));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sox", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start sox");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sox failed");
            break;
        }
    }
}

// sox's default chain: remixing, its band-limited rate converter and dither to 16 bits.
void BM_SoxConvert(benchmark::State &state)
{
    runSox(state, {inputPath(), "-r", "8000", "-c", "1", "-b", "16", g_dir + "/sox.wav"});
}

// sox doing the import's own work: the channels averaged, every sixth frame kept without a
// filter, no dither.
void BM_SoxDecimate(benchmark::State &state)
{
    runSox(state, {"-D", inputPath(), "-r", "8000", "-c", "1", "-b", "16",
                   g_dir + "/soxdecimate.wav", "downsample", "6"});
}

void BM_ReadWriteBytes(benchmark::State &state)
{
    for (auto _ : state) {
        if (!copyFile(inputPath(), g_dir + "/copy.wav")) {
            state.SkipWithError("copy failed");
            break;
        }
    }
}

BENCHMARK(BM_ImportVoice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ConvertWithoutDiskSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SoxConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SoxDecimate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadWriteBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Prints the usual table, then the ratios the import is judged by. With repetitions they are
// worked out from the medians.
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
            m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double import = find("BM_ImportVoice");
        const double sox = find("BM_SoxConvert");
        const double decimate = find("BM_SoxDecimate");
        const double copy = find("BM_ReadWriteBytes");
        const double nosync = find("BM_ConvertWithoutDiskSync");
        if (import > 0 && sox > 0)
            std::printf("sox / import: %.2fx faster (goal >= 5x)\n", sox / import);
        if (import > 0 && decimate > 0)
            std::printf("sox decimating as the import does / import: %.2fx faster\n",
                        decimate / import);
        if (nosync > 0 && sox > 0)
            std::printf("sox / import without disk sync: %.2fx faster\n", sox / nosync);
        if (nosync > 0 && decimate > 0)
            std::printf("sox decimating / import without disk sync: %.2fx faster\n",
                        decimate / nosync);
        if (import > 0 && nosync > 0)
            std::printf("the import's durable write and sync of its output: %.1f ms of %.1f ms\n",
                        import - nosync, import);
        if (import > 0 && copy > 0)
            std::printf("import / read+write: %.2fx (goal <= 3x)\n", import / copy);
    }

private:
    double find(const std::string &name) const
    {
        auto it = m_times.find(name);
        return it != m_times.end() ? it->second : 0;
    }
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    char tmpl[] = "/tmp/bench_voice.XXXXXX";
    const char *dir = std::getenv("TALVANE_BENCH_DIR");
    g_dir = dir ? dir : (mkdtemp(tmpl) ? tmpl : ".");
    if (!makeInput()) {
        std::fprintf(stderr, "cannot write %s\n", inputPath().c_str());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *name :
         {"/input.wav", "/work.wav", "/sox.wav", "/soxdecimate.wav", "/copy.wav", "/nosync.wav"})
        std::remove((g_dir + name).c_str());
    if (!dir)
        rmdir(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
