#include "voice/voiceimport.h"

#include "model/replacefile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr unsigned TagPcm = 1;
constexpr unsigned TagAlaw = 6;
constexpr unsigned TagUlaw = 7;
constexpr unsigned TagExtensible = 0xFFFE;

constexpr uint32_t TargetRate = 8000;
constexpr int TrimThreshold = 100;
constexpr int TrimWindowMs = 20;
constexpr size_t WaveHeaderSize = 44;

// The largest sample count whose data size, plus the 36 header bytes the RIFF size counts,
// still fits the 32-bit size fields.
constexpr size_t MaxWrittenSamples = (0xFFFFFFFFu - 36u) / 2u;

} // namespace

static uint32_t readLe32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static unsigned readLe16(const unsigned char *p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

static void writeLe32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

static void writeLe16(unsigned char *p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

static bool idIs(const unsigned char *p, const char *id)
{
    return std::memcmp(p, id, 4) == 0;
}

// The header rules over a file of size bytes whose bytes read(pos, n, to) gives (pos + n is
// never past size); the same for a buffer in memory and for a file on disk, which is read only
// where a rule looks: at most 52 bytes, whatever the sizes of the chunks passed over.
template <typename Read> static int parseHeaderWith(size_t size, VoiceWaveInfo *info, Read read)
{
    // Every step checks what is left before reading or skipping, so no size field can move the
    // cursor past the end or wrap it around.
    unsigned char b[16];
    if (size < 12 || !read(0, 12, b) || !idIs(b, "RIFF") || !idIs(b + 8, "WAVE"))
        return -1;
    size_t pos = 12;
    if (size - pos < 8 || !read(pos, 8, b) || !idIs(b, "fmt "))
        return -1;
    const uint32_t fmtSize = readLe32(b + 4);
    pos += 8;
    // A format chunk shorter than its 16 fixed bytes would have the fields below read from the
    // next chunk.
    if (fmtSize < 16 || size - pos < 16 || !read(pos, 16, b))
        return -1;
    info->formatTag = readLe16(b);
    info->channels = readLe16(b + 2);
    info->sampleRate = readLe32(b + 4);
    info->bitsPerSample = readLe16(b + 14);
    pos += 16;
    if (fmtSize - 16u > size - pos)
        return -1;
    pos += fmtSize - 16u;

    if (size - pos < 8 || !read(pos, 8, b))
        return -1;
    uint32_t chunkSize = readLe32(b + 4);
    pos += 8;
    if (idIs(b, "fact") || idIs(b, "LIST")) {
        if (chunkSize > size - pos)
            return -1;
        pos += chunkSize;
        if (size - pos < 8 || !read(pos, 8, b))
            return -1;
        chunkSize = readLe32(b + 4);
        pos += 8;
    }
    if (!idIs(b, "data"))
        return -1;
    info->dataOffset = pos;
    info->dataSize = chunkSize;
    const size_t rest = size - pos;
    info->dataBytes = (chunkSize != 0 && chunkSize < rest) ? chunkSize : rest;
    return 0;
}

int voiceParseHeader(const unsigned char *bytes, size_t size, VoiceWaveInfo *info)
{
    if (!bytes || !info)
        return -1;
    return parseHeaderWith(size, info, [bytes](size_t pos, size_t n, unsigned char *to) {
        std::memcpy(to, bytes + pos, n);
        return true;
    });
}

int16_t voiceAlawToLinear(unsigned char code)
{
    const unsigned v = code ^ 0x55u;
    const unsigned exponent = (v >> 4) & 7u;
    const unsigned mantissa = v & 0x0Fu;
    int magnitude =
        exponent == 0 ? int(mantissa << 4) + 8 : (int(mantissa << 4) + 0x108) << (exponent - 1);
    return static_cast<int16_t>((v & 0x80u) ? magnitude : -magnitude);
}

int16_t voiceUlawToLinear(unsigned char code)
{
    // The one code whose expansion is a negative zero is reported as -1 so the sign survives.
    if (code == 0x7F)
        return -1;
    const unsigned v = ~unsigned(code) & 0xFFu;
    const unsigned exponent = (v >> 4) & 7u;
    const unsigned mantissa = v & 0x0Fu;
    const int magnitude = ((int(mantissa << 3) + 0x84) << exponent) - 0x84;
    return static_cast<int16_t>((v & 0x80u) ? -magnitude : magnitude);
}

namespace {

struct G711Tables
{
    int16_t alaw[256] = {};
    int16_t ulaw[256] = {};
    G711Tables()
    {
        for (unsigned i = 0; i < 256; ++i) {
            alaw[i] = voiceAlawToLinear(static_cast<unsigned char>(i));
            ulaw[i] = voiceUlawToLinear(static_cast<unsigned char>(i));
        }
    }
};

} // namespace

static const G711Tables &g711Tables()
{
    static const G711Tables tables;
    return tables;
}

namespace {

// How the sample bytes of one file turn into 8 kHz mono samples.
struct DecodePlan
{
    unsigned bytesPerSample = 0;
    const int16_t *table = nullptr; // G.711 expansion; null for 16-bit PCM
    unsigned channels = 0;
    size_t frameBytes = 0;
    size_t frames = 0;     // whole frames in the data
    size_t keepEvery = 0;  // mixed frames kept: every keepEvery-th; 0: mix all, then resample
    uint32_t fromRate = 0; // resampling input rate in kHz, used when keepEvery is 0
    size_t outCount = 0;
};

} // namespace

// Applies the format and rate rules to the header; returns 0 with *plan filled, or -1 when the
// file is refused. Decided from the counts alone, before anything is allocated.
static int planDecode(const VoiceWaveInfo &info, DecodePlan *plan)
{
    if ((info.formatTag == TagPcm || info.formatTag == TagExtensible) && info.bitsPerSample == 16) {
        plan->bytesPerSample = 2;
    } else if (info.formatTag == TagAlaw && info.bitsPerSample == 8) {
        plan->bytesPerSample = 1;
        plan->table = g711Tables().alaw;
    } else if (info.formatTag == TagUlaw && info.bitsPerSample == 8) {
        plan->bytesPerSample = 1;
        plan->table = g711Tables().ulaw;
    } else {
        return -1;
    }
    if (info.channels == 0 || info.sampleRate < TargetRate)
        return -1;
    plan->channels = info.channels;
    plan->frameBytes = size_t(plan->bytesPerSample) * info.channels;
    plan->frames = info.dataBytes / plan->frameBytes;
    if (info.sampleRate == TargetRate) {
        plan->keepEvery = 1;
        plan->outCount = plan->frames;
        return 0;
    }
    const uint32_t whole = info.sampleRate / TargetRate;
    plan->fromRate = info.sampleRate / 1000;
    plan->outCount = plan->frames / whole;
    if (resampleOutputFrames(plan->fromRate, 8, plan->frames, 1) != plan->outCount)
        return -1;
    // When the fixed-point step has no fraction, resampling keeps every whole-th frame as it is,
    // so only those frames need mixing. This is the case for every rate that converts in
    // practice; the general path stays for the rest.
    const uint64_t step = static_cast<uint64_t>(double(plan->fromRate) / 8.0 * 4294967296.0 + 0.5);
    plan->keepEvery = (step & 0xFFFFFFFFu) == 0 ? size_t(step >> 32) : 0;
    return 0;
}

template <unsigned BytesPerSample>
static inline int sampleAt(const unsigned char *data, size_t s, const int16_t *table)
{
    if (BytesPerSample == 2) {
        const unsigned char *p = data + 2 * s;
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    }
    return table[data[s]];
}

// Mixes the frames f of data (frames whole frames, the first being frame number firstFrame of
// the file) with f a multiple of keep into out, at most capacity of them; returns how many.
// A mixed frame is the mean of its channels, truncated towards zero as C++ division does.
template <unsigned BytesPerSample>
static size_t mixFramesAs(const DecodePlan &plan, const unsigned char *data, size_t firstFrame,
                          size_t frames, size_t keep, int16_t *out, size_t capacity)
{
    const size_t skip = (keep - firstFrame % keep) % keep;
    if (skip >= frames)
        return 0;
    const size_t n = std::min(capacity, (frames - skip + keep - 1) / keep);
    const unsigned c = plan.channels;
    const int16_t *table = plan.table;
    const size_t stride = keep * c;
    size_t s = skip * c;
    if (c == 1) {
        for (size_t i = 0; i < n; ++i, s += stride)
            out[i] = static_cast<int16_t>(sampleAt<BytesPerSample>(data, s, table));
    } else if (c == 2) {
        for (size_t i = 0; i < n; ++i, s += stride) {
            const int sum = sampleAt<BytesPerSample>(data, s, table)
                            + sampleAt<BytesPerSample>(data, s + 1, table);
            out[i] = static_cast<int16_t>(sum / 2);
        }
    } else {
        // 65535 channels of -32768 still sum within 32 bits; 64 bits keep that obvious.
        for (size_t i = 0; i < n; ++i, s += stride) {
            int64_t sum = 0;
            for (unsigned j = 0; j < c; ++j)
                sum += sampleAt<BytesPerSample>(data, s + j, table);
            out[i] = static_cast<int16_t>(sum / int64_t(c));
        }
    }
    return n;
}

static size_t mixFrames(const DecodePlan &plan, const unsigned char *data, size_t firstFrame,
                        size_t frames, size_t keep, int16_t *out, size_t capacity)
{
    return plan.bytesPerSample == 2
               ? mixFramesAs<2>(plan, data, firstFrame, frames, keep, out, capacity)
               : mixFramesAs<1>(plan, data, firstFrame, frames, keep, out, capacity);
}

// Runs a plan over sample bytes held in memory into *out; returns 0 or -1 (out of memory).
static int decodePlanned(const DecodePlan &plan, const unsigned char *data,
                         std::vector<int16_t> *out)
{
    try {
        out->resize(plan.outCount);
        if (plan.keepEvery != 0) {
            mixFrames(plan, data, 0, plan.frames, plan.keepEvery, out->data(), out->size());
            return 0;
        }
        // The rate rule already matched the counts; with none to produce an empty output vector
        // has no storage to hand to resampleLinear, which would take that as a bad argument.
        if (plan.outCount == 0)
            return 0;
        std::unique_ptr<int16_t[]> mono(new int16_t[plan.frames ? plan.frames : 1]);
        mixFrames(plan, data, 0, plan.frames, 1, mono.get(), plan.frames);
        const long long produced =
            resampleLinear(mono.get(), plan.fromRate, 8, plan.frames, 1, out->data(), out->size());
        if (produced < 0 || static_cast<size_t>(produced) != plan.outCount) {
            out->clear();
            return -1;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        out->clear();
        out->shrink_to_fit();
        return -1;
    }
}

int voiceDecodeBuffer(const unsigned char *bytes, size_t size, size_t maxSamples,
                      std::vector<int16_t> *out)
{
    if (!out)
        return -1;
    out->clear();
    VoiceWaveInfo info;
    DecodePlan plan;
    if (voiceParseHeader(bytes, size, &info) != 0 || planDecode(info, &plan) != 0
        || plan.outCount > maxSamples)
        return -1;
    return decodePlanned(plan, bytes + info.dataOffset, out);
}

size_t resampleOutputFrames(uint32_t inRate, uint32_t outRate, size_t frames, unsigned channels)
{
    if (inRate == 0 || outRate == 0 || channels == 0)
        return 0;
    const double exact = std::trunc(double(frames) * double(outRate) / double(inRate));
    // Upsampling a huge buffer can exceed what a size_t holds; such a request cannot be met.
    const size_t produced = exact >= 18446744073709551615.0 ? SIZE_MAX : size_t(exact);
    return produced - produced % channels;
}

long long resampleLinear(const int16_t *src, uint32_t inRate, uint32_t outRate, size_t frames,
                         unsigned channels, int16_t *dst, size_t dstCapacity)
{
    if (!src || !dst || inRate == 0 || outRate == 0 || channels == 0)
        return -1;
    size_t outFrames = resampleOutputFrames(inRate, outRate, frames, channels);
    outFrames = std::min(outFrames, dstCapacity / channels);
    const uint64_t step =
        static_cast<uint64_t>(double(inRate) / double(outRate) * 4294967296.0 + 0.5);
    const uint64_t stepWhole = step >> 32;
    const uint64_t stepFrac = step & 0xFFFFFFFFu;

    size_t index = 0;
    uint64_t frac = 0;
    size_t p = 0;
    for (; p < outFrames; ++p) {
        // The rounded step can drift past the last frame; never read beyond the source.
        if (index >= frames)
            break;
        const int16_t *s0 = src + index * channels;
        int16_t *o = dst + p * channels;
        if (frac == 0) {
            std::copy(s0, s0 + channels, o);
        } else {
            // The last frame has no successor when upsampling; hold its value.
            const int16_t *s1 = index + 1 < frames ? s0 + channels : s0;
            const double w = double(frac) / 4294967296.0;
            for (unsigned j = 0; j < channels; ++j)
                o[j] = static_cast<int16_t>(static_cast<int>((s1[j] - s0[j]) * w + s0[j]));
        }
        frac += stepFrac;
        const uint64_t advance = stepWhole + (frac >> 32);
        frac &= 0xFFFFFFFFu;
        if (advance > frames - index)
            index = frames;
        else
            index += static_cast<size_t>(advance);
    }
    return static_cast<long long>(p);
}

size_t leadingFlatLength(const int16_t *x, size_t count, uint32_t sampleRate)
{
    if (!x || count == 0)
        return 0;
    const uint64_t flatLimit = uint64_t(sampleRate) * 16 / 8000;
    const uint64_t changeLimit = uint64_t(sampleRate) * 8 / 8000;
    uint64_t equal = 0;
    uint64_t changes = 0;
    size_t start = 0;
    for (size_t k = 1; k < count; ++k) {
        if (x[k] == x[k - 1]) {
            ++equal;
            if (changes > 0 && equal >= flatLimit)
                changes = 0;
        } else {
            equal = 0;
            if (changes == 0)
                start = k == 1 ? 0 : k;
            ++changes;
            if (changes >= changeLimit)
                return start;
        }
    }
    return equal >= flatLimit ? count : start;
}

size_t voiceStart(const int16_t *x, size_t count, uint32_t sampleRate, int threshold, int windowMs)
{
    if (!x)
        return count;
    const int64_t runLimit = int64_t(sampleRate) * windowMs / 1000;
    const int64_t quietLimit = int64_t(sampleRate) * 40 / 8000;
    const int64_t halfPeriodLimit = int64_t(sampleRate) * 80 / 8000;
    int64_t run = 0;
    int64_t sinceCross = 0;
    int64_t quiet = 0;
    for (size_t i = 0; i < count; ++i) {
        const int a = std::abs(int(x[i]));
        if (run > 0) {
            ++run;
            if (i > 0 && ((x[i] < 0) != (x[i - 1] < 0))) {
                if (sinceCross > halfPeriodLimit)
                    run = 0;
                sinceCross = 0;
            } else {
                ++sinceCross;
            }
        }
        if (a >= threshold) {
            quiet = 0;
            if (run == 0) {
                sinceCross = 0;
                run = 1;
            }
        } else if (run > 0) {
            ++quiet;
            if (quiet >= quietLimit)
                run = 0;
        }
        if (run >= runLimit && sinceCross < halfPeriodLimit && quiet == 0)
            return i + 1 - static_cast<size_t>(run);
    }
    return count;
}

size_t trimSilence(int16_t *x, size_t *count, int threshold, int windowMs, uint32_t sampleRate)
{
    if (!count)
        return 0;
    if (!x) {
        *count = 0;
        return 0;
    }
    const size_t n = *count;
    const size_t a = leadingFlatLength(x, n, sampleRate);
    const size_t b = voiceStart(x + a, n - a, sampleRate, threshold, windowMs);
    const size_t head = a + b;
    std::reverse(x + head, x + n);
    const size_t c = leadingFlatLength(x + head, n - head, sampleRate);
    const size_t d = voiceStart(x + head + c, n - head - c, sampleRate, threshold, windowMs);
    const size_t t = head + c + d;
    *count = n - t;
    std::reverse(x + t, x + n);
    return t;
}

namespace {

constexpr size_t ReadChunk = size_t(1) << 20;

struct FileCloser
{
    void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

} // namespace

// Reads up to want bytes at the current position; returns how many were read, or -1 on an error.
static long long readSome(FILE *f, unsigned char *to, size_t want)
{
    size_t got = 0;
    while (got < want) {
        const size_t n = std::fread(to + got, 1, want - got, f);
        if (n == 0)
            break;
        got += n;
    }
    return std::ferror(f) ? -1 : static_cast<long long>(got);
}

// Moves to byte at of the file, which may lie past what a long reaches.
static bool seekTo(FILE *f, uint64_t at)
{
#if defined(_WIN32)
    return at <= uint64_t(INT64_MAX) && _fseeki64(f, static_cast<long long>(at), SEEK_SET) == 0;
#else
    return at <= uint64_t(std::numeric_limits<off_t>::max())
           && fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
}

// Exactly n bytes at byte at of the file; false when they cannot be read (the file is shorter
// than when it was measured, or reading fails).
static bool readAt(FILE *f, uint64_t at, size_t n, unsigned char *to)
{
    return seekTo(f, at) && readSome(f, to, n) == static_cast<long long>(n);
}

// Decodes the open regular file f, of size bytes; 0 or -1 like loadVoiceSamples. The decision
// is the header's: a file is refused having read at most the few header bytes the rules look at,
// and a converted one is read from its first sample on, only as far as its samples go.
static int decodeOpenFile(FILE *f, uint64_t size, std::vector<int16_t> *samples)
{
    if (size > SIZE_MAX)
        return -1;
    const size_t fileSize = static_cast<size_t>(size);
    VoiceWaveInfo info;
    DecodePlan plan;
    if (parseHeaderWith(
            fileSize, &info,
            [f](size_t pos, size_t n, unsigned char *to) { return readAt(f, pos, n, to); })
            != 0
        || planDecode(info, &plan) != 0)
        return -1;

    try {
        if (plan.keepEvery == 0) {
            // Only counts that the rate rule matches come here, which only a handful of frames
            // do: they are read whole and resampled in memory.
            std::vector<unsigned char> data(plan.frames * plan.frameBytes);
            if (!readAt(f, info.dataOffset, data.size(), data.data()))
                return -1;
            return decodePlanned(plan, data.data(), samples);
        }
        // Stream the samples through a bounded buffer: only the output is held in memory.
        samples->resize(plan.outCount);
        const size_t chunkFrames = std::max<size_t>(1, ReadChunk / plan.frameBytes);
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunkFrames * plan.frameBytes]);
        if (!seekTo(f, info.dataOffset)) {
            samples->clear();
            return -1;
        }
        size_t frame = 0;
        size_t produced = 0;
        while (frame < plan.frames && produced < plan.outCount) {
            const size_t n = std::min(chunkFrames, plan.frames - frame);
            const size_t want = n * plan.frameBytes;
            if (readSome(f, buffer.get(), want) != static_cast<long long>(want)) {
                // Shorter than when it was measured: changed under us, so nothing is trusted.
                samples->clear();
                return -1;
            }
            produced += mixFrames(plan, buffer.get(), frame, n, plan.keepEvery,
                                  samples->data() + produced, plan.outCount - produced);
            frame += n;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        samples->clear();
        samples->shrink_to_fit();
        return -1;
    }
}

// loadVoiceSamples, telling a file that cannot be opened from one that is refused.
static VoiceImportResult loadSamples(const char *path, std::vector<int16_t> *samples)
{
    if (!path || !samples)
        return VoiceImportRefused;
    samples->clear();
    // A folder cannot be opened (errno is EISDIR); a device, a FIFO or a socket is refused.
    const OpenedFile opened = openRegularFile(path);
    if (!opened.file)
        return opened.error == ReadFileError::NotRegular && !opened.folder ? VoiceImportNotRegular
                                                                           : VoiceImportOpenFailed;
    FilePtr f(opened.file);
    const int rc = decodeOpenFile(f.get(), opened.size, samples);
    return rc == 0 ? VoiceImportDone : VoiceImportRefused;
}

int loadVoiceSamples(const char *path, std::vector<int16_t> *samples)
{
    return loadSamples(path, samples) == VoiceImportDone ? 0 : -1;
}

// Writes the 44-byte header and the samples as little-endian 16-bit values to f; returns 0 or -1.
static int writeWaveTo(FILE *f, const int16_t *samples, size_t count)
{
    const uint32_t dataSize = static_cast<uint32_t>(count * 2);
    unsigned char header[WaveHeaderSize];
    std::memcpy(header, "RIFF", 4);
    writeLe32(header + 4, 36 + dataSize);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    writeLe32(header + 16, 16);
    writeLe16(header + 20, 1);
    writeLe16(header + 22, 1);
    writeLe32(header + 24, TargetRate);
    writeLe32(header + 28, TargetRate * 2);
    writeLe16(header + 32, 2);
    writeLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    writeLe32(header + 40, dataSize);
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header)
        return -1;

    unsigned char chunk[65536];
    size_t done = 0;
    while (done < count) {
        const size_t n = std::min(count - done, sizeof chunk / 2);
        for (size_t i = 0; i < n; ++i)
            writeLe16(chunk + 2 * i, static_cast<uint16_t>(samples[done + i]));
        if (std::fwrite(chunk, 1, 2 * n, f) != 2 * n)
            return -1;
        done += n;
    }
    return 0;
}

int writeWaveFile(const char *path, const int16_t *samples, size_t count)
{
    if (!path || !*path || (!samples && count) || count > MaxWrittenSamples) {
        errno = EINVAL;
        return -1;
    }
    return replaceFileContents(path,
                               [&](std::FILE *f) { return writeWaveTo(f, samples, count) == 0; });
}

static VoiceImportResult importFile(const char *source, const char *target, size_t *keptSamples)
{
    if (!target)
        return VoiceImportRefused;
    std::vector<int16_t> samples;
    const VoiceImportResult loaded = loadSamples(source, &samples);
    if (loaded != VoiceImportDone)
        return loaded;
    size_t count = samples.size();
    const size_t first =
        trimSilence(samples.data(), &count, TrimThreshold, TrimWindowMs, TargetRate);
    const int16_t *kept = count ? samples.data() + first : nullptr;
    if (writeWaveFile(target, kept, count) != 0)
        return VoiceImportWriteFailed;
    *keptSamples = count;
    return VoiceImportDone;
}

bool importVoiceFileTo(const char *source, const char *target, VoiceImportResult *outcome,
                       size_t *keptSamples)
{
    size_t kept = 0;
    const VoiceImportResult result = importFile(source, target, &kept);
    if (outcome)
        *outcome = result;
    if (keptSamples)
        *keptSamples = kept;
    return result == VoiceImportDone;
}

bool importVoiceFile(const char *path, VoiceImportResult *outcome, size_t *keptSamples)
{
    return importVoiceFileTo(path, path, outcome, keptSamples);
}

int voiceProbeFile(const char *path, VoiceWaveInfo *info)
{
    if (voiceReadHeader(path, info) != 0)
        return -1;
    DecodePlan plan;
    return planDecode(*info, &plan);
}

int voiceReadHeader(const char *path, VoiceWaveInfo *info)
{
    if (!path || !info)
        return -1;
    const OpenedFile opened = openRegularFile(path);
    if (!opened.file)
        return -1;
    FilePtr f(opened.file);
    if (opened.size > SIZE_MAX)
        return -1;
    FILE *file = f.get();
    return parseHeaderWith(
        static_cast<size_t>(opened.size), info,
        [file](size_t pos, size_t n, unsigned char *to) { return readAt(file, pos, n, to); });
}

const char *voiceImportFormats()
{
    return "支持的格式：16 位 PCM、A-law 或 µ-law 编码，单声道或立体声，"
           "采样率为 8000 Hz 的整数倍（如 8000、16000、48000 Hz）。";
}
