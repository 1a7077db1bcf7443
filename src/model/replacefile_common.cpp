// The parts of the file layer that are the same on every platform.
#include "model/replacefile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

std::string readFileMessage(ReadFileError error, size_t limit)
{
    switch (error) {
    case ReadFileError::None:
        return std::string();
    case ReadFileError::OpenFailed:
    case ReadFileError::ReadFailed:
        // Both failures take their text from the current errno, so the message must be fetched
        // before another call can change it.
        return std::strerror(errno);
    case ReadFileError::NotRegular:
        return "not a regular file";
    case ReadFileError::TooLarge:
        return "larger than " + std::to_string(limit) + " bytes";
    }
    return std::string();
}

RegularFileReader::~RegularFileReader()
{
    if (m_file)
        std::fclose(m_file);
}

ReadFileError RegularFileReader::open(const char *path, size_t limit)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_limit = limit;
    m_size = m_total = 0;
    m_ended = false;
    const OpenedFile opened = openRegularFile(path);
    m_error = opened.error;
    if (opened.error != ReadFileError::None) {
        m_errno = errno;
        return m_error;
    }
    m_size = opened.size;
    // A file already known to be too big is refused without reading. m_file stays null here, so a
    // later read returns -1.
    if (opened.size > limit) {
        std::fclose(opened.file);
        m_error = ReadFileError::TooLarge;
        return m_error;
    }
    // The caller's buffer is the only one: no copy through the stream's own.
    std::setvbuf(opened.file, nullptr, _IONBF, 0);
    m_file = opened.file;
    return m_error;
}

int64_t RegularFileReader::read(char *buffer, size_t capacity)
{
    // A failure sticks: once m_error is set, each further read returns -1 until open resets the
    // state.
    if (m_error != ReadFileError::None || !m_file)
        return -1;
    if (m_ended)
        return 0;
    // The byte count is returned as int64_t, so a capacity that type cannot hold is refused along
    // with a null or empty buffer.
    if (!buffer || capacity == 0 || capacity > size_t(INT64_MAX)) {
        errno = EINVAL;
        m_errno = errno;
        m_error = ReadFileError::ReadFailed;
        return -1;
    }
    // One byte past the bound is enough to know the file has grown beyond it.
    const uint64_t allowed = uint64_t(m_limit) - m_total + 1;
    // With a limit of 10 and 8 bytes read so far, allowed is 3. Getting all 3 makes the total 11,
    // which the check after the read turns into TooLarge.
    if (capacity > allowed)
        capacity = size_t(allowed);
    for (;;) {
        const size_t n = std::fread(buffer, 1, capacity, m_file);
        if (std::ferror(m_file)) {
            // Any error but an interruption fails the whole read, as readRegularFile's does.
            if (errno != EINTR) {
                m_errno = errno;
                m_error = ReadFileError::ReadFailed;
                std::fclose(m_file);
                m_file = nullptr;
                errno = m_errno;
                return -1;
            }
            // The stream's error flag would otherwise still be set at the next check. Bytes that
            // arrived before the interruption are counted and returned; only an empty read is
            // retried.
            std::clearerr(m_file);
            if (n == 0)
                continue;
        } else if (n == 0) {
            m_ended = true;
            return 0;
        }
        // The total is checked after the bytes are in the caller's buffer, so on -1 that buffer
        // may hold data that must not be used.
        m_total += n;
        if (m_total > m_limit) {
            m_error = ReadFileError::TooLarge;
            std::fclose(m_file);
            m_file = nullptr;
            return -1;
        }
        return int64_t(n);
    }
}

int replaceFileBytes(const char *path, const void *bytes, size_t size, ReplaceMode *mode,
                     ReplaceOptions options)
{
    if (!bytes && size) {
        errno = EINVAL;
        if (mode)
            *mode = ReplaceMode::None;
        return -1;
    }
    // options is a by-value copy, so the caller's own size field is not touched.
    options.size = size;
    return replaceFileContents(
        path,
        [bytes, size](std::FILE *f) { return size == 0 || std::fwrite(bytes, 1, size, f) == size; },
        mode, options);
}

bool isReplacementTemporaryName(const std::string &name)
{
    // The accepted shape is a dot, at least one character, the marker and six characters that are
    // not checked. The shortest match has 21 characters, such as ".a.talvane-tmp-abc123", where at
    // is 2. The length test comes first so that the subtraction for at cannot wrap.
    static const std::string marker = ".talvane-tmp-";
    if (name.size() < 2 + marker.size() + 6 || name[0] != '.')
        return false;
    const size_t at = name.size() - 6 - marker.size();
    return at > 1 && name.compare(at, marker.size(), marker) == 0;
}

static constexpr uint64_t kSumPrime1 = 0x9E3779B185EBCA87ull;
static constexpr uint64_t kSumPrime2 = 0xC2B2AE3D27D4EB4Full;

static inline uint64_t rotl64(uint64_t x, unsigned r)
{
    // r must lie between 1 and 63, since shifting a 64-bit value by 64 is undefined; the callers
    // here pass 31 and 11.
    return (x << r) | (x >> (64 - r));
}

// Assembling the word byte by byte gives the same value on every byte order and needs no alignment
// of p.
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

// Splitting the input differently does not change the sum, because bytes short of a 32-byte stripe
// wait in m_tail. Adding 40 bytes mixes one stripe and keeps 8; adding 30 more takes 24 to
// complete the second stripe and keeps 6.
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
        // Without this return, the code below would mix an incomplete stripe and reset m_tailSize,
        // losing the waiting bytes.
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

// Works on a local copy of the state, so more bytes can be added afterwards. The total length
// seeds the result, then the lanes and the waiting tail bytes are folded in order.
uint64_t ContentSum::value() const
{
    uint64_t h = m_total * kSumPrime1;
    for (unsigned i = 0; i < 4; ++i)
        h = (h ^ rotl64(m_lanes[i] * kSumPrime2, 31)) * kSumPrime1 + 0x27D4EB2F165667C5ull;
    for (size_t i = 0; i < m_tailSize; ++i)
        h = rotl64(h ^ (m_tail[i] * kSumPrime2), 11) * kSumPrime1;
    // The closing shifts and multiplications let high bits affect low ones, so that late input
    // reaches the whole result.
    h ^= h >> 33;
    h *= kSumPrime2;
    h ^= h >> 29;
    h *= kSumPrime1;
    h ^= h >> 32;
    return h;
}
