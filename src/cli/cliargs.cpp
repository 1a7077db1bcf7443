#include "cliargs.h"

bool parseCliArgs(int argc, char **argv, const QStringList &options, int maxPlain, CliArgs *out)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (options.contains(arg)) {
            if (i + 1 >= argc)
                return false;
            out->values.insert(arg, QString::fromLocal8Bit(argv[++i]));
        } else if (arg.startsWith(QLatin1Char('-')) || out->plain.size() >= maxPlain) {
            return false;
        } else {
            out->plain.append(arg);
        }
    }
    return true;
}
