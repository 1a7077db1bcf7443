/*
 * Finds a pattern in a script's texts, prints one line per match and writes the changed script
 * back. The steps run strictly in order: parse the arguments, load, search, print, then apply and
 * save. Every check that can end the command early comes before the document is changed, so the
 * target file is touched only by the last step.
 */
#include "commands.h"

#include "base/documentfile.h"
#include "base/documentreplace.h"
#include "base/scriptdocument.h"
#include "lint/scriptreplace.h"
#include "model/json.h"
#include "model/replacefile.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char kUsage[] = "usage: talvane-cli replace FILE PATTERN REPLACEMENT [--regex] "
                      "[--ignore-case] [--scope flow,kb,synonym,files|all] [-o OUT] "
                      "[--dry-run]\n";

int usage()
{
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}

// Arguments come in the local 8-bit encoding; the script's texts are UTF-8.
std::string utf8(const char *arg)
{
    return QString::fromLocal8Bit(arg).toUtf8().toStdString();
}

} // namespace

// Exit status 0 when something changed (or would, with --dry-run), 1 when nothing matched, 2 on a
// usage error, a file that cannot be read or written, or a pattern that does not compile.
int cmdReplace(int argc, char **argv)
{
    ScriptReplaceOptions options;
    const char *outPath = nullptr;
    bool dryRun = false;
    bool optionsEnded = false;
    std::vector<const char *> plain;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // Words without a dash, a lone "-" and everything after "--" are positional. A pattern
        // that begins with a dash therefore needs "--": in "f.json -- -1 -2" the pattern is "-1"
        // and the replacement "-2".
        if (optionsEnded || a[0] != '-' || a[1] == '\0') {
            plain.push_back(a);
        } else if (std::strcmp(a, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(a, "--regex") == 0) {
            options.regex = true;
        } else if (std::strcmp(a, "--ignore-case") == 0 || std::strcmp(a, "-i") == 0) {
            options.caseSensitive = false;
        } else if (std::strcmp(a, "--dry-run") == 0) {
            dryRun = true;
        } else if (std::strcmp(a, "--scope") == 0 && i + 1 < argc) {
            // The increment consumes the list, so argv[i] in the message below is the list itself
            // and not "--scope".
            if (!parseReplaceScopes(argv[++i], &options.scopes)) {
                std::fprintf(stderr, "talvane-cli replace: unknown scope in %s\n", argv[i]);
                return usage();
            }
        } else if (std::strcmp(a, "-o") == 0 && i + 1 < argc) {
            outPath = argv[++i];
        } else {
            // A --scope or -o given as the last argument lands here too, because their branches
            // ask for a following value.
            std::fprintf(stderr, "talvane-cli replace: unknown option %s\n", a);
            return usage();
        }
    }
    if (plain.size() != 3)
        return usage();
    const char *path = plain[0];
    options.pattern = utf8(plain[1]);
    options.replacement = utf8(plain[2]);

    JsonValue *loaded = loadDocumentFile("talvane-cli replace", path);
    if (!loaded)
        return 2;
    // The same owner the editor writes through, so the command changes exactly what the
    // window's replace changes.
    ScriptDocument doc;
    // The document owns the loaded tree from here, which is why no return below frees it.
    doc.reset(loaded, true, true);
    std::string error;
    const std::vector<ReplaceMatch> matches = findReplacements(doc.root(), options, &error);
    // An empty result alone would not tell a bad pattern from one that matches nothing, and the
    // two have different exit statuses.
    if (!error.empty()) {
        std::fprintf(stderr, "talvane-cli replace: %s\n", error.c_str());
        return 2;
    }
    for (const ReplaceMatch &m : matches)
        std::printf("%s\n", replaceMatchLine(m).c_str());
    // Flushed before anything is applied: if the list of changes cannot be delivered, the script
    // on disk stays as it was.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "talvane-cli replace: cannot write to standard output\n");
        return 2;
    }
    // Without a match nothing is written, so an OUT named with -o is not created either.
    if (matches.empty())
        return 1;
    if (dryRun)
        return 0;

    // The matches describe the document as it was searched, so no edit may come between
    // findReplacements and this call.
    applyReplacements(doc, matches);
    size_t size = 0;
    std::unique_ptr<char, void (*)(char *)> text(jv_serialize_pretty_len(doc.value(), &size),
                                                 &jv_free_text);
    if (!text) {
        std::fprintf(stderr, "talvane-cli replace: out of memory\n");
        return 2;
    }
    // Without -o the input file itself is replaced.
    const char *target = outPath ? outPath : path;
    if (replaceFileBytes(target, text.get(), size) != 0) {
        std::fprintf(stderr, "talvane-cli replace: cannot write %s: %s\n", target,
                     std::strerror(errno));
        return 2;
    }
    return 0;
}
