/*
 * Entry point of the command line tool: answers the global options itself and hands everything
 * else to the subcommand named by the first argument. Usage errors print the help on standard
 * error and give 2.
 */
#include "clicommands.h"

#include "product/version.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool printOut(const std::string &text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()
        || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "talvane-cli: cannot write to standard output\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs(cliHelpText().c_str(), stderr);
        return 2;
    }
    const char *first = argv[1];
    // The global options count only when they stand alone; with further arguments the word goes on
    // to the command lookup.
    if (argc == 2 && (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0))
        return printOut(cliHelpText()) ? 0 : 1;
    if (argc == 2 && std::strcmp(first, "--version") == 0)
        return printOut(std::string("talvane-cli ") + product::kVersion + "\n") ? 0 : 1;
    if (argc == 2 && std::strcmp(first, "--manpage") == 0)
        return printOut(cliManualPage(product::kVersion, product::kReleaseDate)) ? 0 : 1;
    // Shifted by one, so the command finds its own name in argv[0] and its arguments from argv[1].
    if (const CliCommand *c = findCliCommand(first))
        return c->run(argc - 1, argv + 1);
    std::fprintf(stderr, "talvane-cli: unknown command %s\n", first);
    std::fputs(cliHelpText().c_str(), stderr);
    return 2;
}
