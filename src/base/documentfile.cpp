#include "base/documentfile.h"

#include "model/flowdoc.h"
#include "model/linetext.h"
#include "model/replacefile.h"
#include "model/textposition.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pipe (a FIFO, "<(…)" of the shell) or standard input, read in pieces within the bound a
// regular file has. Its size is not known beforehand, so the bound is checked as it comes.
class StreamReader
{
public:
    explicit StreamReader(int fd, bool owned) : m_fd(fd), m_owned(owned) {}
    ~StreamReader()
    {
        if (m_owned && m_fd >= 0)
            close(m_fd);
    }
    StreamReader(const StreamReader &) = delete;
    StreamReader &operator=(const StreamReader &) = delete;

    int64_t read(char *buffer, size_t capacity)
    {
        if (m_error != ReadFileError::None)
            return -1;
        // No more than one byte past the bound is asked for, as from a regular file.
        const uint64_t room = kMaxScriptFileBytes + 1 - m_total;
        if (capacity > room)
            capacity = size_t(room);
        ssize_t n;
        do {
            n = ::read(m_fd, buffer, capacity);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            m_error = ReadFileError::ReadFailed;
            m_errno = errno;
            return -1;
        }
        m_total += uint64_t(n);
        if (m_total > kMaxScriptFileBytes) {
            m_error = ReadFileError::TooLarge;
            return -1;
        }
        return n;
    }
    ReadFileError error() const { return m_error; }
    int savedErrno() const { return m_errno; }

private:
    int m_fd = -1;
    bool m_owned = false;
    uint64_t m_total = 0;
    ReadFileError m_error = ReadFileError::None;
    int m_errno = 0;
};

// Standard input ends after its first reading; a second "-" would only see its end.
bool g_standardInputTaken = false;

} // namespace

// The file's next piece for the reader.
static int64_t filePiece(void *context, char *buffer, size_t capacity)
{
    return static_cast<RegularFileReader *>(context)->read(buffer, capacity);
}

static int64_t streamPiece(void *context, char *buffer, size_t capacity)
{
    return static_cast<StreamReader *>(context)->read(buffer, capacity);
}

// The load from source, read in pieces so that the whole text is never held beside the tree,
// with anything the reader prints on standard output sent to standard error.
static FlowLoad loadWithReportsOnStderr(JsonSource source, void *context, uint64_t sizeHint)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(saved);
        return FlowLoad{nullptr, FlowLoadError::NotJson};
    }
    const FlowLoad loaded = loadFlowDocumentFrom(source, context, sizeHint);
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    return loaded;
}

template <typename Reader>
static void printReadFailure(const char *command, const char *path, const Reader &file)
{
    errno = file.savedErrno();
    std::fprintf(stderr, "%s: cannot read %s: %s\n", command, path,
                 readFileMessage(file.error(), kMaxScriptFileBytes).c_str());
}

static JsonValue *loadStream(const char *command, const char *path, StreamReader &stream)
{
    const FlowLoad loaded = loadWithReportsOnStderr(&streamPiece, &stream, 0);
    if (loaded.error == FlowLoadError::SourceFailed) {
        printReadFailure(command, path, stream);
        return nullptr;
    }
    if (!loaded.document) {
        std::fprintf(stderr, "%s: %s: %s\n", command, path, flowLoadMessage(loaded.error));
        return nullptr;
    }
    return loaded.document;
}

// The line, column and text around offset in the file at path, read again in pieces so a file of
// one long line is never held whole: only the bytes near offset are kept. False when the file
// cannot be read again.
static bool positionInFile(const char *path, uint64_t offset, TextPosition *out)
{
    constexpr size_t kBefore = 256; // bytes of the line kept before offset, and after it
    RegularFileReader file;
    if (file.open(path, kMaxScriptFileBytes) != ReadFileError::None)
        return false;
    size_t line = 1;
    size_t column = 1;
    std::string near;    // the offset's line around it
    size_t nearMark = 0; // bytes of near before offset
    bool reached = false;
    uint64_t at = 0;
    char buffer[65536];
    for (;;) {
        const int64_t n = file.read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        int64_t i = 0;
        for (; i < n && at < offset; ++i, ++at) {
            const char c = buffer[i];
            if (c == '\n') {
                ++line;
                column = 1;
                near.clear();
                continue;
            }
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                ++column;
            near += c;
            if (near.size() > 2 * kBefore) {
                // Cut at the start of a character, so the excerpt shows no broken one.
                size_t cut = near.size() - kBefore;
                while (cut < near.size() && (static_cast<unsigned char>(near[cut]) & 0xC0) == 0x80)
                    ++cut;
                near.erase(0, cut);
            }
        }
        if (at == offset && !reached) {
            reached = true;
            nearMark = near.size();
        }
        for (; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n' || c == '\0' || near.size() - nearMark >= kBefore)
                break;
            near += c;
        }
        if (reached && (i < n || near.size() - nearMark >= kBefore))
            break;
    }
    if (!reached)
        nearMark = near.size();
    *out = textPosition(near.data(), near.size(), nearMark);
    out->line = line;
    out->column = column;
    return true;
}

// Where a text that is no JSON stops being JSON, as the editor says it: the line and column,
// and the text around that place with a mark at it, on one line as every message is.
static void printNotJson(const char *command, const char *path, const FlowLoad &loaded)
{
    const char *what = loaded.duplicateName ? "not valid JSON (duplicate key)" : "not valid JSON";
    TextPosition pos;
    if (!positionInFile(path, loaded.errorOffset, &pos)) {
        std::fprintf(stderr, "%s: %s: %s\n", command, path, what);
        return;
    }
    // The mark goes before the character where reading stopped, counted in characters.
    size_t cut = pos.excerpt.size();
    size_t chars = 0;
    for (size_t i = 0; i < pos.excerpt.size(); ++i) {
        if ((static_cast<unsigned char>(pos.excerpt[i]) & 0xC0) != 0x80 && chars++ == pos.marker) {
            cut = i;
            break;
        }
    }
    std::fprintf(stderr, "%s: %s: %s at line %zu, column %zu: %s【here】%s\n", command, path, what,
                 pos.line, pos.column, lineText(pos.excerpt.substr(0, cut)).c_str(),
                 lineText(pos.excerpt.substr(cut)).c_str());
}

JsonValue *loadDocumentFile(const char *command, const char *path)
{
    if (std::strcmp(path, "-") == 0) {
        if (g_standardInputTaken) {
            std::fprintf(stderr, "%s: standard input can be read only once\n", command);
            return nullptr;
        }
        g_standardInputTaken = true;
        StreamReader stream(STDIN_FILENO, false);
        return loadStream(command, path, stream);
    }
    struct stat st;
    if (stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) {
        // A named pipe is read like "cat" reads it: the open waits for its writer.
        int fd;
        do {
            fd = open(path, O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            std::fprintf(stderr, "%s: cannot read %s: %s\n", command, path, std::strerror(errno));
            return nullptr;
        }
        StreamReader stream(fd, true);
        return loadStream(command, path, stream);
    }
    RegularFileReader file;
    if (file.open(path, kMaxScriptFileBytes) != ReadFileError::None) {
        printReadFailure(command, path, file);
        return nullptr;
    }
    // The editor's own load: the reader sees the text up to the first zero byte, and the file is
    // read to its end (within the bound) whatever the text holds, so a file that cannot be read
    // whole is refused as before, with nothing of the reader's printed.
    const FlowLoad loaded = loadWithReportsOnStderr(&filePiece, &file, file.size());
    if (loaded.error == FlowLoadError::SourceFailed) {
        printReadFailure(command, path, file);
        return nullptr;
    }
    if (loaded.error == FlowLoadError::NotJson) {
        printNotJson(command, path, loaded);
        return nullptr;
    }
    if (!loaded.document) {
        std::fprintf(stderr, "%s: %s: %s\n", command, path, flowLoadMessage(loaded.error));
        return nullptr;
    }
    return loaded.document;
}
