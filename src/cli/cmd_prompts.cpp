/*
 * Lists the voice files a script names, as tab-separated lines, CSV or a recording script on
 * standard output. Arguments are settled first, then the document is loaded, its rows are
 * collected and the tree is freed before any formatting. The whole output is built in one string
 * and written at once, while messages go to standard error.
 */
#include "commands.h"

#include "base/documentfile.h"
#include "lint/prompttable.h"
#include "model/json.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <string>

static int usage()
{
    std::fprintf(stderr, "usage: talvane-cli prompts SCRIPT [--csv | --script]\n"
                         "lists every voice file the script names, with its text and status;\n"
                         "--csv as UTF-8 CSV, --script as the recording script for the voice "
                         "talent\n");
    return 2;
}

static std::string scriptFolderOf(const char *path)
{
    // A relative path is resolved against the current directory: "a/b.json" run from /home/x gives
    // /home/x/a. The result goes back to the local 8-bit encoding the argument came in.
    return QFileInfo(QString::fromLocal8Bit(path)).absolutePath().toLocal8Bit().toStdString();
}

int cmdPrompts(int argc, char **argv)
{
    const char *path = nullptr;
    bool csv = false;
    bool script = false;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // Only the first "--" ends the options; whatever follows is a path even with a leading
        // dash. A lone "-" also counts as the path.
        if (options && std::strcmp(a, "--") == 0) {
            options = false;
        } else if (options && std::strcmp(a, "--csv") == 0) {
            csv = true;
        } else if (options && std::strcmp(a, "--script") == 0) {
            script = true;
        } else if (options && a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "talvane-cli prompts: unknown option %s\n", a);
            return usage();
        } else if (path == nullptr) {
            path = a;
        } else {
            return usage();
        }
    }
    if (path == nullptr || (csv && script))
        return usage();

    JsonValue *doc = loadDocumentFile("talvane-cli prompts", path);
    if (!doc)
        return 1;
    const JsonObject *root = jv_object(doc);
    const std::vector<PromptRow> rows =
        promptTable(root, promptFolders(root, scriptFolderOf(path)));
    // Everything below works from rows alone, so a row must own its strings and not point into the
    // tree.
    jv_free(doc);

    std::string out;
    if (csv) {
        out = promptTableCsv(rows);
    } else if (script) {
        out = recordingScript(rows);
    } else {
        for (const PromptRow &r : rows) {
            char seconds[32] = "";
            // For the other statuses the column stays empty but keeps its tab, so the later
            // columns do not shift. A length of 2.5 prints as "2.50s".
            if (r.status == PromptStatus::Present || r.status == PromptStatus::WrongFormat)
                std::snprintf(seconds, sizeof seconds, "%.2fs", r.seconds);
            // Positions count from zero in the row and from one in the output: position 0 prints
            // as 1.
            out += promptElementText(r) + "\t" + r.list + " " + std::to_string(r.position + 1)
                   + "\t" + r.file + "\t" + promptStatusText(r.status) + "\t" + seconds + "\t"
                   + oneLine(r.text) + "\n";
        }
    }
    // The flush is checked as well, since fwrite may only fill the buffer and a full disk would
    // show up only here.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "talvane-cli prompts: cannot write to standard output\n");
        return 1;
    }
    return 0;
}
