/*
 * Collects the voice files a script names, each once, and imports their recordings from a folder
 * into the script's own folder or the one given with --to. The document is needed only to gather
 * the names; RecordingImport then works through them one at a time. Outcomes go to standard output
 * and progress to standard error, so the output can be piped. The exit status is 0 only when
 * allRecordingsPresent accepts the collected results.
 */
#include "commands.h"

#include "base/documentfile.h"
#include "lint/prompttable.h"
#include "lint/recordingimport.h"
#include "model/json.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

static int usage()
{
    std::fprintf(stderr,
                 "usage: talvane-cli import-recordings SCRIPT DIR [--to FOLDER] [--force]\n"
                 "converts the recordings in DIR of every voice file SCRIPT names into the\n"
                 "script's folder (or FOLDER); existing files are kept unless --force\n");
    return 2;
}

static std::string localPath(const QString &path)
{
    return path.toLocal8Bit().toStdString();
}

int cmdImportRecordings(int argc, char **argv)
{
    const char *script = nullptr;
    const char *dir = nullptr;
    const char *to = nullptr;
    bool force = false;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            // After "--" every word is an operand, which lets a script or folder name begin with
            // "-".
            options = false;
        } else if (options && std::strcmp(a, "--force") == 0) {
            force = true;
        } else if (options && std::strcmp(a, "--to") == 0) {
            if (i + 1 >= argc)
                return usage();
            // The next word is taken whatever it looks like, so "--to --force" names a folder
            // "--force".
            to = argv[++i];
        } else if (options && a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "talvane-cli import-recordings: unknown option %s\n", a);
            return usage();
        } else if (script == nullptr) {
            script = a;
        } else if (dir == nullptr) {
            dir = a;
        } else {
            return usage();
        }
    }
    if (script == nullptr || dir == nullptr)
        return usage();
    if (!QFileInfo(QString::fromLocal8Bit(dir)).isDir()) {
        std::fprintf(stderr, "talvane-cli import-recordings: %s: not a folder\n", dir);
        return 1;
    }

    JsonValue *doc = loadDocumentFile("talvane-cli import-recordings", script);
    if (!doc)
        return 1;
    // The names are held as std::string, so the document can be freed before the import starts.
    const std::vector<std::string> files = distinctPromptFiles(collectPrompts(jv_object(doc)));
    jv_free(doc);

    // By default a script "flows/a.json" gives the absolute path of "flows" as the target.
    const std::string target =
        to ? std::string(to) : localPath(QFileInfo(QString::fromLocal8Bit(script)).absolutePath());
    const RecordingImport import(files, dir, target, force);
    if (!import.sourceReadable()) {
        std::fprintf(stderr, "talvane-cli import-recordings: %s: cannot read the folder\n", dir);
        return 1;
    }
    // Progress only for a person watching: a pipeline's log would fill with carriage returns.
    const bool progress = isatty(STDERR_FILENO) != 0;
    std::vector<RecordingResult> results;
    // Index i must mean the same file in files and in import, which was built from that list;
    // files must therefore not be reordered in between. One file's outcome does not end the loop.
    for (size_t i = 0; i < import.count(); ++i) {
        if (progress)
            std::fprintf(stderr, "\r[%zu/%zu] %s\033[K", i + 1, import.count(), files[i].c_str());
        results.push_back(import.importOne(i));
        const RecordingResult &r = results.back();
        std::printf("%s: %s\n", r.file.c_str(), recordingOutcomeText(r).c_str());
        std::fflush(stdout);
    }
    // Wipes the last progress line, so the shell prompt does not land on it.
    if (progress)
        std::fprintf(stderr, "\r\033[K");
    return allRecordingsPresent(results) ? 0 : 1;
}
