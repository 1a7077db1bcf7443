#pragma once
// The argument reading of the subcommands that take "--name VALUE" options.

#include <QMap>
#include <QString>
#include <QStringList>

struct CliArgs
{
    QMap<QString, QString> values; // by option name ("--addr"), the last value given
    QStringList plain;             // the arguments that are no option, in order

    bool has(const QString &option) const { return values.contains(option); }
    QString value(const QString &option) const { return values.value(option); }
};

// Reads argv[1..argc) (argv[0] is the subcommand's name, the arguments are in the local 8-bit
// encoding): each of options takes the next argument as its value, whatever it begins with.
// Returns false, with *out partly filled, on any other argument beginning with '-', an option
// without its value, or more than maxPlain plain arguments.
bool parseCliArgs(int argc, char **argv, const QStringList &options, int maxPlain, CliArgs *out);

// Reads argv[1..argc) as one plain FILE and an optional flag ("--json", "--path"). Returns false
// on any other argument beginning with '-' (named on standard error as "<command>: unknown option
// ARG"), on a second plain argument, or without FILE; *path and *flagSet are set otherwise.
bool parseFileWithFlag(int argc, char **argv, const char *command, const char *flag,
                       const char **path, bool *flagSet);
