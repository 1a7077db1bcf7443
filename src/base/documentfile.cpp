#include "base/documentfile.h"

#include "model/flowdoc.h"
#include "model/linetext.h"
#include "model/replacefile.h"
#include "model/textposition.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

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
