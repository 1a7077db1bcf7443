#pragma once

// Voice prompt import: reads a WAV file (16-bit PCM, G.711 A-law or mu-law), mixes it down to
// mono, converts it to 8 kHz, trims the silence at both ends and writes it back as an 8 kHz mono
// 16-bit PCM WAV file. No Qt here; the byte parser works on a caller-supplied buffer and the file
// functions are a thin layer around it.

#include <cstddef>
#include <cstdint>
#include <vector>

// The container fields the importer uses, as found by voiceParseHeader.
struct VoiceWaveInfo
{
    unsigned formatTag = 0;
    unsigned channels = 0;
    uint32_t sampleRate = 0;
    unsigned bitsPerSample = 0;
    size_t dataOffset = 0; // first sample byte
    uint32_t dataSize = 0; // the data chunk's size field; 0 stands for "up to the end"
    size_t dataBytes = 0;  // sample bytes present: the rest of the buffer, limited by the data size
};

// Outcome of importVoiceFile.
enum VoiceImportResult {
    VoiceImportDone = 0,
    VoiceImportRefused = -1,     // not a file this importer reads; the file is untouched
    VoiceImportWriteFailed = -2, // converted, but the file could not be rewritten (errno says
                                 // why; EACCES for a file the user may not write); it is untouched
                                 // unless an in-place rewrite (writeWaveFile) failed halfway
    VoiceImportOpenFailed = -3,  // the file could not be opened (errno says why; EISDIR for a
                                 // folder)
    VoiceImportNotRegular = -4,  // a device, a FIFO or a socket, which is not opened for reading
};

// Parses the RIFF/WAVE header in bytes[0, size); returns 0 and fills *info, or -1 (info left in
// an unspecified state) when the header is short, malformed or names sizes the buffer cannot hold.
int voiceParseHeader(const unsigned char *bytes, size_t size, VoiceWaveInfo *info);

// Expands one G.711 A-law code to a 16-bit linear sample; cannot fail.
int16_t voiceAlawToLinear(unsigned char code);

// Expands one G.711 mu-law code to a 16-bit linear sample (0x7F gives -1); cannot fail.
int16_t voiceUlawToLinear(unsigned char code);

// Decodes a whole WAV file held in memory to 8 kHz mono samples, replacing *out; returns 0, or -1
// when the file is refused or would decode to more than maxSamples samples (*out is then empty).
int voiceDecodeBuffer(const unsigned char *bytes, size_t size, size_t maxSamples,
                      std::vector<int16_t> *out);

// Number of frames resampleLinear produces for these arguments; 0 when a rate or channels is 0.
size_t resampleOutputFrames(uint32_t inRate, uint32_t outRate, size_t frames, unsigned channels);

// Linear resampling in 32.32 fixed point from src (frames x channels interleaved samples) into
// dst, which holds dstCapacity samples; returns the frames written, at most dstCapacity/channels,
// or -1 for a null pointer, a zero rate or zero channels. The caller owns both buffers.
long long resampleLinear(const int16_t *src, uint32_t inRate, uint32_t outRate, size_t frames,
                         unsigned channels, int16_t *dst, size_t dstCapacity);

// Length of the digital silence or constant level at the start of x; returns count for an
// all-flat buffer and 0 for a null or empty one.
size_t leadingFlatLength(const int16_t *x, size_t count, uint32_t sampleRate);

// Index where voice begins in x (a voiced run of windowMs milliseconds); returns count when no
// voice is found or x is null.
size_t voiceStart(const int16_t *x, size_t count, uint32_t sampleRate, int threshold, int windowMs);

// Removes leading and trailing silence: rearranges x in place so the kept samples start at the
// returned offset, and sets *count to their number (0 when no voice is found); x is not owned.
size_t trimSilence(int16_t *x, size_t *count, int threshold, int windowMs, uint32_t sampleRate);

// Reads, decodes, mixes down and converts a WAV file to 8 kHz mono, replacing *samples; returns 0,
// or -1 when the file cannot be opened or read, is no regular file, is refused, or its samples do
// not fit in memory.
int loadVoiceSamples(const char *path, std::vector<int16_t> *samples);

// Writes an 8 kHz mono 16-bit PCM WAV file with replaceFileContents (model/replacefile.h): owner,
// group, mode and hard links are kept, and a file the user may not write is refused. Returns 0,
// or -1 with errno set and path left untouched (unless an in-place rewrite failed halfway).
int writeWaveFile(const char *path, const int16_t *samples, size_t count);

// What the import takes, as a UTF-8 sentence for the user after a refusal (static text).
const char *voiceImportFormats();

// The whole import of one chosen file, rewriting it in place: true only when the file has been
// rewritten. When outcome is not null the VoiceImportResult is stored there (errno then says why
// for VoiceImportOpenFailed and VoiceImportWriteFailed); when keptSamples is not null, the number
// of samples written (0 unless the import is done).
bool importVoiceFile(const char *path, VoiceImportResult *outcome = nullptr,
                     size_t *keptSamples = nullptr);
// As importVoiceFile, reading source and writing the converted file to target (created when
// missing, replaced otherwise); source is left as it is unless it is target. True only when
// target has been written; a null target is refused.
bool importVoiceFileTo(const char *source, const char *target, VoiceImportResult *outcome = nullptr,
                       size_t *keptSamples = nullptr);
// Whether the importer takes the file at path, judged from its header alone: 0 with *info filled
// (the file as it is now), or -1 when it cannot be opened, is no regular file or is refused
// (*info then unspecified), or when an argument is null.
int voiceProbeFile(const char *path, VoiceWaveInfo *info);
// The header of the WAV file at path, whether or not the importer takes the file (a 44.1 kHz file
// is read here and refused by voiceProbeFile): 0 with *info filled, or -1 when the file cannot be
// opened, is no regular file, holds no RIFF/WAVE header, or an argument is null.
int voiceReadHeader(const char *path, VoiceWaveInfo *info);
