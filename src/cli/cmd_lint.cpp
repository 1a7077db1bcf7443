/*
 * Checks one script with lintDocument and prints the findings as lines or as JSON. The exit status
 * is 1 for findings that count as errors, but also when the document cannot be loaded or the
 * output cannot be written; bad usage gives 2.
 */
#include "cliargs.h"
#include "commands.h"

#include "base/documentfile.h"
#include "lint/lint.h"
#include "model/json.h"
#include "model/linetext.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>

static int usage()
{
    std::fprintf(stderr, "usage: talvane-cli lint FILE [--json]\n");
    return 2;
}

int cmdLint(int argc, char **argv)
{
    const char *path = nullptr;
    bool json = false;
    if (!parseFileWithFlag(argc, argv, "talvane-cli lint", "--json", &path, &json))
        return usage();

    JsonValue *doc = loadDocumentFile("talvane-cli lint", path);
    if (!doc)
        return 1;
    LintOptions options;
    // Voice files are looked for beside the script, as the editor's file button leaves them.
    options.voiceFolders.push_back(
        QFileInfo(QString::fromLocal8Bit(path)).absolutePath().toLocal8Bit().toStdString());
    const std::vector<LintFinding> findings = lintDocument(jv_object(doc), options);
    jv_free(doc);

    if (json) {
        std::printf("%s\n", lintFindingsJson(findings).c_str());
    } else {
        for (const LintFinding &f : findings)
            std::printf("%s: %s\n", lineText(path).c_str(), lintFindingLine(f).c_str());
    }
    // Results of the printf calls are not looked at one by one; the flush is where a failed write
    // is noticed.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "talvane-cli lint: cannot write to standard output\n");
        return 1;
    }
    // Findings below an error are printed but leave the status at 0.
    return lintHasErrors(findings) ? 1 : 0;
}
