#include "documentfile.h"

#include "model/flowdoc.h"
#include "model/replacefile.h"

#include <cstdio>
#include <string>

#include <unistd.h>

// loadFlowDocument with anything the reader prints on standard output sent to standard error.
static FlowLoad loadWithReportsOnStderr(const std::string &bytes)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(saved);
        return FlowLoad{nullptr, FlowLoadError::NotJson};
    }
    const FlowLoad loaded = loadFlowDocument(bytes.data(), bytes.size());
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    return loaded;
}

JsonValue *loadDocumentFile(const char *command, const char *path)
{
    std::string bytes;
    const ReadFileError read = readRegularFile(path, kMaxScriptFileBytes, &bytes);
    if (read != ReadFileError::None) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", command, path,
                     readFileMessage(read, kMaxScriptFileBytes).c_str());
        return nullptr;
    }
    // The editor's own load: the reader sees the text up to the first zero byte.
    const FlowLoad loaded = loadWithReportsOnStderr(bytes);
    if (!loaded.document) {
        std::fprintf(stderr, "%s: %s: %s\n", command, path, flowLoadMessage(loaded.error));
        return nullptr;
    }
    return loaded.document;
}
