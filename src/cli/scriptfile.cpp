/*
 * Moves whole files between disk and memory for command-line subcommands: loading reads all bytes
 * before handing them to loadFlowDocument, and both directions report failure as a message in
 * *error that names the path.
 */
#include "scriptfile.h"

#include "model/flowdoc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

JsonValue *loadScriptFile(const char *path, std::string *error)
{
    std::FILE *f = std::fopen(path, "rb");
    if (!f) {
        *error = std::string("cannot read ") + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    // The error flag and errno are taken before fclose, which may change errno.
    const bool failed = std::ferror(f) != 0;
    const int saved = errno;
    std::fclose(f);
    if (failed) {
        *error = std::string("cannot read ") + path + ": " + std::strerror(saved);
        return nullptr;
    }
    const FlowLoad loaded = loadFlowDocument(bytes.data(), bytes.size());
    if (!loaded.document)
        *error = std::string(path) + ": " + flowLoadMessage(loaded.error);
    return loaded.document;
}

bool writeWholeFile(const char *path, const std::string &bytes, std::string *error)
{
    std::FILE *f = std::fopen(path, "wb");
    if (!f) {
        *error = std::string("cannot write ") + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int saved = errno;
    // Closing comes first in the test so the file is closed even after a short write. Buffered
    // bytes may fail only at this flush, and then errno comes from fclose.
    if (std::fclose(f) != 0 || !written) {
        *error =
            std::string("cannot write ") + path + ": " + std::strerror(written ? errno : saved);
        return false;
    }
    return true;
}
