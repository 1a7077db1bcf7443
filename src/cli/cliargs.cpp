/*
 * Both readers walk the arguments once and stop at the first they cannot place, leaving what was
 * stored until then.
 */
#include "cliargs.h"

#include <cstdio>
#include <cstring>

bool parseCliArgs(int argc, char **argv, const QStringList &options, int maxPlain, CliArgs *out)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (options.contains(arg)) {
            if (i + 1 >= argc)
                return false;
            out->values.insert(arg, QString::fromLocal8Bit(argv[++i]));
        } else if (arg.startsWith(QLatin1Char('-')) || out->plain.size() >= maxPlain) {
            // A lone "-" counts as an option here, while parseFileWithFlag() accepts it as the
            // path.
            return false;
        } else {
            out->plain.append(arg);
        }
    }
    return true;
}

bool parseFileWithFlag(int argc, char **argv, const char *command, const char *flag,
                       const char **path, bool *flagSet)
{
    *path = nullptr;
    *flagSet = false;
    // The flag is compared before anything else, so it may stand on either side of the path, or be
    // repeated.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            *flagSet = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "%s: unknown option %s\n", command, argv[i]);
            return false;
        } else if (!*path) {
            *path = argv[i];
        } else {
            return false;
        }
    }
    return *path != nullptr;
}
