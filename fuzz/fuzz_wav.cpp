// Feeds arbitrary bytes to the in-memory WAV decoder and the trimming that follows it, as the
// import does with a chosen file.
#include "voice/voiceimport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VoiceWaveInfo info;
    if (voiceParseHeader(data, size, &info) == 0) {
        // What the parser reports must lie inside the input.
        if (info.dataOffset > size || info.dataBytes > size - info.dataOffset)
            __builtin_trap();
    }
    std::vector<int16_t> samples;
    // The limit keeps the fuzzer's memory small; it also exercises the refusal path.
    if (voiceDecodeBuffer(data, size, size_t(1) << 22, &samples) != 0)
        return 0;
    size_t count = samples.size();
    const size_t first = trimSilence(samples.data(), &count, 100, 20, 8000);
    if (first > samples.size() || first + count != samples.size())
        __builtin_trap();
    return 0;
}
