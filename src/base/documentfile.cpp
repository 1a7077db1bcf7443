#include "base/documentfile.h"

#include "model/flowdoc.h"
#include "model/replacefile.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

// The file's next piece for the reader.
static int64_t filePiece(void *context, char *buffer, size_t capacity)
{
    return static_cast<RegularFileReader *>(context)->read(buffer, capacity);
}

// The load of the opened file, read in pieces so that the whole text is never held beside the
// tree, with anything the reader prints on standard output sent to standard error.
static FlowLoad loadWithReportsOnStderr(RegularFileReader &file)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(saved);
        return FlowLoad{nullptr, FlowLoadError::NotJson};
    }
    const FlowLoad loaded = loadFlowDocumentFrom(&filePiece, &file, file.size());
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    return loaded;
}

static void printReadFailure(const char *command, const char *path, const RegularFileReader &file)
{
    errno = file.savedErrno();
    std::fprintf(stderr, "%s: cannot read %s: %s\n", command, path,
                 readFileMessage(file.error(), kMaxScriptFileBytes).c_str());
}

JsonValue *loadDocumentFile(const char *command, const char *path)
{
    RegularFileReader file;
    if (file.open(path, kMaxScriptFileBytes) != ReadFileError::None) {
        printReadFailure(command, path, file);
        return nullptr;
    }
    // The editor's own load: the reader sees the text up to the first zero byte, and the file is
    // read to its end (within the bound) whatever the text holds, so a file that cannot be read
    // whole is refused as before, with nothing of the reader's printed.
    const FlowLoad loaded = loadWithReportsOnStderr(file);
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
