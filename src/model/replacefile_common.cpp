// The parts of the file layer that are the same on every platform.
#include "model/replacefile.h"

#include <cerrno>
#include <cstring>

std::string readFileMessage(ReadFileError error, size_t limit)
{
    switch (error) {
    case ReadFileError::None:
        return std::string();
    case ReadFileError::OpenFailed:
    case ReadFileError::ReadFailed:
        return std::strerror(errno);
    case ReadFileError::NotRegular:
        return "not a regular file";
    case ReadFileError::TooLarge:
        return "larger than " + std::to_string(limit) + " bytes";
    }
    return std::string();
}

int replaceFileBytes(const char *path, const void *bytes, size_t size, ReplaceMode *mode)
{
    if (!bytes && size) {
        errno = EINVAL;
        if (mode)
            *mode = ReplaceMode::None;
        return -1;
    }
    return replaceFileContents(
        path,
        [bytes, size](std::FILE *f) { return size == 0 || std::fwrite(bytes, 1, size, f) == size; },
        mode);
}

static constexpr uint64_t kSumPrime1 = 0x9E3779B185EBCA87ull;
static constexpr uint64_t kSumPrime2 = 0xC2B2AE3D27D4EB4Full;

static inline uint64_t rotl64(uint64_t x, unsigned r)
{
    return (x << r) | (x >> (64 - r));
}

static inline uint64_t load64le(const unsigned char *p)
{
    uint64_t x = 0;
    for (unsigned i = 0; i < 8; ++i)
        x |= uint64_t(p[i]) << (8 * i);
    return x;
}

// Four independent lanes keep the multiplier busy; each word is mixed before it is folded in.
void ContentSum::stripe(const unsigned char *p)
{
    for (unsigned i = 0; i < 4; ++i)
        m_lanes[i] = rotl64(m_lanes[i] + load64le(p + 8 * i) * kSumPrime2, 31) * kSumPrime1;
}

void ContentSum::add(const void *bytes, size_t size)
{
    auto *p = static_cast<const unsigned char *>(bytes);
    m_total += size;
    if (m_tailSize) {
        const size_t take = size < 32 - m_tailSize ? size : 32 - m_tailSize;
        std::memcpy(m_tail + m_tailSize, p, take);
        m_tailSize += take;
        p += take;
        size -= take;
        if (m_tailSize < 32)
            return;
        stripe(m_tail);
        m_tailSize = 0;
    }
    for (; size >= 32; p += 32, size -= 32)
        stripe(p);
    std::memcpy(m_tail, p, size);
    m_tailSize = size;
}

uint64_t ContentSum::value() const
{
    uint64_t h = m_total * kSumPrime1;
    for (unsigned i = 0; i < 4; ++i)
        h = (h ^ rotl64(m_lanes[i] * kSumPrime2, 31)) * kSumPrime1 + 0x27D4EB2F165667C5ull;
    for (size_t i = 0; i < m_tailSize; ++i)
        h = rotl64(h ^ (m_tail[i] * kSumPrime2), 11) * kSumPrime1;
    h ^= h >> 33;
    h *= kSumPrime2;
    h ^= h >> 29;
    h *= kSumPrime1;
    h ^= h >> 32;
    return h;
}
