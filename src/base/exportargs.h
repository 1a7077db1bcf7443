#pragma once
// The arguments of the picture export from the command line, shared by talvane-cli (which checks
// them before it starts the export program) and the export program. QtCore only.

#include <QByteArray>
#include <QString>

struct ExportArgs
{
    QByteArray file;
    QByteArray out;
    double scale = 1.0;
};

inline constexpr const char *kExportUsage = "usage: talvane-cli export FILE OUT.svg|OUT.png "
                                            "[--scale S]";
// The largest scale accepted: a flow of a few hundred nodes at 16 is already a very large image.
inline constexpr double kMaxExportScale = 16.0;

// Reads FILE OUT [--scale S] (argv[0] is the first of them) into *args. An empty text when they
// are usable, otherwise what is wrong with them.
QString parseExportArgs(int argc, char **argv, ExportArgs *args);
