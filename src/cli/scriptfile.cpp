#include "scriptfile.h"

#include "model/flowdoc.h"
#include "model/json.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

JsonValue *loadScriptFile(const char *command, const char *path)
{
    std::FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "talvane-cli %s: cannot read %s: %s\n", command, path,
                     std::strerror(errno));
        return nullptr;
    }
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    const int saved = errno;
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "talvane-cli %s: cannot read %s: %s\n", command, path,
                     std::strerror(saved));
        return nullptr;
    }
    const FlowLoad loaded = loadFlowDocument(bytes.data(), bytes.size());
    if (!loaded.document)
        std::fprintf(stderr, "talvane-cli %s: %s: %s\n", command, path,
                     flowLoadMessage(loaded.error));
    return loaded.document;
}
