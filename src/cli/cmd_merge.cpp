#include "commands.h"

#include "base/documentfile.h"
#include "diff/scriptmerge.h"
#include "model/json.h"
#include "model/replacefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

const char kUsage[] = "usage: talvane-cli merge BASE OURS THEIRS -o OUT [--report FILE]\n";

using Document = std::unique_ptr<JsonValue, void (*)(JsonValue *)>;

// Writes bytes over path whole, as the editor saves (a reader never sees half a script; owner,
// mode and hard links kept; a failed write leaves the old bytes); says why on standard error when
// it cannot.
bool writeOut(const char *path, const char *bytes, size_t size)
{
    if (replaceFileBytes(path, bytes, size) == 0)
        return true;
    std::fprintf(stderr, "talvane-cli merge: cannot write %s: %s\n", path, std::strerror(errno));
    return false;
}

} // namespace

// Exit status 0 for a clean merge, 1 when there are conflicts (OUT then holds our side of each,
// and the report file, OUT.conflicts unless --report names another, lists them), 2 on a usage error
// or when nothing could be merged.
int cmdMerge(int argc, char **argv)
{
    const char *files[3] = {nullptr, nullptr, nullptr};
    const char *outPath = nullptr;
    const char *reportOption = nullptr;
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc || outPath) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            outPath = argv[++i];
        } else if (std::strcmp(argv[i], "--report") == 0) {
            if (i + 1 >= argc || reportOption) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            reportOption = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "talvane-cli merge: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        } else if (count < 3) {
            files[count++] = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (count != 3 || !outPath) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    Document docs[3] = {{nullptr, &jv_free}, {nullptr, &jv_free}, {nullptr, &jv_free}};
    for (int i = 0; i < 3; ++i) {
        docs[i].reset(loadDocumentFile("talvane-cli merge", files[i]));
        if (!docs[i])
            return 2;
    }
    scriptmerge::Outcome merged = scriptmerge::mergeScripts(
        jv_object(docs[0].get()), jv_object(docs[1].get()), jv_object(docs[2].get()));
    Document result(merged.document, &jv_free);
    // The merged script shares nothing with the three it came from.
    for (Document &d : docs)
        d.reset();
    if (!result) {
        std::fprintf(stderr, "talvane-cli merge: %s\n", merged.error.c_str());
        return 2;
    }
    // The bytes the editor saves for this document. The tree is not needed past them.
    size_t size = 0;
    std::unique_ptr<char, void (*)(char *)> text(jv_serialize_pretty_len(result.get(), &size),
                                                 &jv_free_text);
    if (!text) {
        std::fprintf(stderr, "talvane-cli merge: out of memory\n");
        return 2;
    }
    result.reset();

    std::string report;
    for (const std::string &line : merged.renumbered) {
        std::fprintf(stderr, "talvane-cli merge: %s\n", line.c_str());
        report += line + "\n";
    }
    for (const std::string &line : merged.conflicts) {
        std::fprintf(stderr, "talvane-cli merge: 冲突：%s\n", line.c_str());
        report += "冲突：" + line + "\n";
    }
    // A write of OUT killed halfway left OUT's earlier bytes beside it; they stay for the user.
    for (const std::string &copy : unfinishedWriteCopies(outPath))
        std::fprintf(stderr,
                     "talvane-cli merge: an earlier write of %s did not finish; its earlier "
                     "contents are kept in %s\n",
                     outPath, copy.c_str());
    if (!writeOut(outPath, text.get(), size))
        return 2;
    const std::string reportPath =
        reportOption ? std::string(reportOption) : std::string(outPath) + ".conflicts";
    if (merged.conflicts.empty()) {
        // A report an earlier merge with conflicts left would tell of conflicts that are gone.
        if (unlink(reportPath.c_str()) != 0 && errno != ENOENT)
            std::fprintf(stderr, "talvane-cli merge: cannot remove the old report %s: %s\n",
                         reportPath.c_str(), std::strerror(errno));
        return 0;
    }
    if (writeOut(reportPath.c_str(), report.data(), report.size()))
        std::fprintf(stderr, "talvane-cli merge: %zu 处冲突，列在 %s\n", merged.conflicts.size(),
                     reportPath.c_str());
    return 1;
}
