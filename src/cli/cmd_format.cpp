#include "commands.h"

#include "model/flowdoc.h"
#include "model/json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// Reads the whole file as raw bytes; false with errno set when it cannot be read.
static bool readFile(const char *path, std::string *bytes)
{
    std::FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes->append(buf, n);
    bool ok = !std::ferror(f);
    int saved = errno;
    std::fclose(f);
    errno = saved;
    return ok;
}

int cmdFormat(int argc, char **argv)
{
    const char *path = nullptr;
    bool compact = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compact") == 0) {
            compact = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "talvane-cli format: unknown option %s\n", argv[i]);
            return 2;
        } else if (!path) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "usage: talvane-cli format FILE [--compact]\n");
            return 2;
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: talvane-cli format FILE [--compact]\n");
        return 2;
    }

    std::string bytes;
    if (!readFile(path, &bytes)) {
        std::fprintf(stderr, "talvane-cli format: cannot read %s: %s\n", path,
                     std::strerror(errno));
        return 1;
    }
    // The editor's own load: the reader sees the text up to the first zero byte.
    const FlowLoad loaded = loadFlowDocument(bytes.data(), bytes.size());
    if (!loaded.document) {
        std::fprintf(stderr, "talvane-cli format: %s: %s\n", path, flowLoadMessage(loaded.error));
        return 1;
    }
    JsonValue *doc = loaded.document;
    char *text = compact ? jv_serialize(doc) : jv_serialize_pretty(doc);
    jv_free(doc);
    if (!text) {
        std::fprintf(stderr, "talvane-cli format: %s: cannot write the document\n", path);
        return 1;
    }
    size_t len = std::strlen(text);
    bool written = std::fwrite(text, 1, len, stdout) == len && std::fflush(stdout) == 0;
    jv_free_text(text);
    if (!written) {
        std::fprintf(stderr, "talvane-cli format: cannot write to standard output\n");
        return 1;
    }
    return 0;
}
