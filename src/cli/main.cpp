#include "commands.h"

#include <cstdio>
#include <cstring>

namespace {

struct Command
{
    const char *name;
    int (*run)(int argc, char **argv);
};

// One line per subcommand (clang-format would pack the lines of a longer table).
// clang-format off
const Command kCommands[] = {
    {"format", cmdFormat},
    {"import-voice", cmdImportVoice},
    {"upload", cmdUpload},
    {"call", cmdCall},
    {"lint", cmdLint},
    {"simulate", cmdSimulate},
    {"test", cmdTest},
    {"diff", cmdDiff},
    {"merge", cmdMerge},
    {"export", cmdExport},
    {"prompts", cmdPrompts},
    {"import-recordings", cmdImportRecordings},
};
// clang-format on

void usage()
{
    std::fprintf(stderr, "usage: talvane-cli COMMAND ...\ncommands:");
    for (const Command &c : kCommands)
        std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        usage();
        return 2;
    }
    for (const Command &c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0)
            return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "talvane-cli: unknown command %s\n", argv[1]);
    usage();
    return 2;
}
