#include "commands.h"

#include "base/documentfile.h"
#include "model/json.h"

#include <cstdio>
#include <cstring>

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

    JsonValue *doc = loadDocumentFile("talvane-cli format", path);
    if (!doc)
        return 1;
    // The text goes out as the writer produces it, so a large script never sits in memory twice.
    // For a document from the reader only running out of memory can stop the writer part way;
    // the text on standard output is then cut short and the status says so.
    bool outputFailed = false;
    const JsonSink toStdout = [](void *context, const char *bytes, size_t size) -> int32_t {
        if (std::fwrite(bytes, 1, size, stdout) == size)
            return 0;
        *static_cast<bool *>(context) = true;
        return -1;
    };
    const int32_t rc = compact ? jv_write(doc, toStdout, &outputFailed)
                               : jv_write_pretty(doc, toStdout, &outputFailed);
    jv_free(doc);
    if (rc != 0 && !outputFailed) {
        std::fprintf(stderr, "talvane-cli format: %s: cannot write the document\n", path);
        return 1;
    }
    if (rc != 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "talvane-cli format: cannot write to standard output\n");
        return 1;
    }
    return 0;
}
