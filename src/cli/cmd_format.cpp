#include "commands.h"
#include "documentfile.h"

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
