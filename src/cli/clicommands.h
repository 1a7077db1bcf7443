#pragma once
// The table of talvane-cli's commands: what runs each, and how the help and the manual page
// talvane-cli(1) describe it. Both texts are made from this table, so a new command appears in
// both as soon as it can be run.

#include <string>

struct CliCommand
{
    const char *name;
    // The arguments after the name, one form a line ("A B [--json]\n--textconv FILE"): words in
    // capitals are placeholders, words beginning with "-" are typed as they stand.
    const char *synopsis;
    const char *summary; // one line for --help
    const char *manual;  // the manual page's paragraph, roff text after the synopsis
    int (*run)(int argc, char **argv);
};

// The commands, in the order the help lists them, and their count.
extern const CliCommand kCliCommands[];
extern const int kCliCommandCount;

// The command called name; null when there is none.
const CliCommand *findCliCommand(const char *name);

// What --help prints: the usage, each command's forms and summary, the options of the program.
std::string cliHelpText();

// The manual page talvane-cli(1) in roff, for the version and release date given.
std::string cliManualPage(const char *version, const char *releaseDate);
