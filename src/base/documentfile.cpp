#include "base/documentfile.h"

#include "model/flowdoc.h"
#include "model/replacefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    if (!loaded.document) {
        std::fprintf(stderr, "%s: %s: %s\n", command, path, flowLoadMessage(loaded.error));
        return nullptr;
    }
    return loaded.document;
}
