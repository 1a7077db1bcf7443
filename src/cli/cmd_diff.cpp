/*
 * Compares two flow documents by the facts collected from each, or with --textconv prints the
 * facts of a single one. Arguments are settled first, then load reads each document, diffFacts
 * compares the facts, and print writes the result in one go. The exit status follows the manner of
 * diff: 0 for no changes, 1 for some, and 2 for whatever stopped the comparison, so a failure is
 * not mistaken for a difference.
 */
#include "commands.h"

#include "base/documentfile.h"
#include "diff/scriptdiff.h"
#include "diff/scriptfacts.h"
#include "model/json.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kUsage[] = "usage: talvane-cli diff A B [--json] [--positions]\n"
                      "       talvane-cli diff --textconv FILE\n";

using Document = std::unique_ptr<JsonValue, void (*)(JsonValue *)>;

Document load(const char *path)
{
    // Prints why on standard error when the file cannot be taken.
    return Document(loadDocumentFile("talvane-cli diff", path), &jv_free);
}

// The flush is part of the check, because stdio buffers and a full disk may show only then. Empty
// text passes, as zero bytes asked for equal zero bytes written.
bool print(const std::string &text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()
        || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "talvane-cli diff: cannot write to standard output\n");
        return false;
    }
    return true;
}

} // namespace

int cmdDiff(int argc, char **argv)
{
    bool json = false;
    bool positions = false;
    bool textconv = false;
    const char *files[2] = {nullptr, nullptr};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--positions") == 0) {
            positions = true;
        } else if (std::strcmp(argv[i], "--textconv") == 0) {
            textconv = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            // A lone "-" does not land here: it counts as a file name.
            std::fprintf(stderr, "talvane-cli diff: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        } else if (count < 2) {
            files[count++] = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // Flags may stand anywhere, so the combination can be judged only after the loop.
    if (textconv ? (count != 1 || json || positions) : count != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    if (textconv) {
        Document doc = load(files[0]);
        if (!doc)
            return 2;
        return print(scriptdiff::factsText(scriptfacts::collectFacts(jv_object(doc.get())))) ? 0
                                                                                             : 2;
    }

    Document a = load(files[0]);
    if (!a)
        return 2;
    Document b = load(files[1]);
    if (!b)
        return 2;
    const scriptfacts::Facts fa = scriptfacts::collectFacts(jv_object(a.get()));
    const scriptfacts::Facts fb = scriptfacts::collectFacts(jv_object(b.get()));
    scriptdiff::Options options;
    options.positions = positions;
    const std::vector<scriptdiff::Change> changes = scriptdiff::diffFacts(fa, fb, options);
    const std::string text =
        json ? scriptdiff::changesJson(changes) : scriptdiff::changesText(changes);
    // No valid JSON text is empty, not even for an empty list, so an empty string here means
    // failure. The plain text is exempt from this check.
    if (json && text.empty()) {
        std::fprintf(stderr, "talvane-cli diff: out of memory\n");
        return 2;
    }
    if (!print(text))
        return 2;
    return changes.empty() ? 0 : 1;
}
