// The picture of a script's flow. Drawing it takes the editor's canvas and so the GUI libraries,
// which this program does not link: the export program built and installed with it does the
// drawing, on the offscreen platform, and its messages and exit status are passed on as they are.

#include "commands.h"

#include "base/exportargs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cstdio>

namespace {

// The export program: beside this one (the build folder), or in the package's private folder
// next to the bin folder it is installed in.
QString exportProgram()
{
    const QDir own = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().isEmpty()
                         ? QDir::current()
                         : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString &candidate :
         {own.filePath(QStringLiteral("talvane-export")),
          own.filePath(QStringLiteral("../lib/talvane/talvane-export"))}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return QString();
}

} // namespace

int cmdExport(int argc, char **argv)
{
    ExportArgs args;
    const QString usageError = parseExportArgs(argc - 1, argv + 1, &args);
    if (!usageError.isEmpty()) {
        std::fprintf(stderr, "export: %s\n%s\n", qPrintable(usageError), kExportUsage);
        return 2;
    }
    const QString program = exportProgram();
    if (program.isEmpty()) {
        std::fprintf(stderr, "export: talvane-export is not installed beside talvane-cli\n");
        return 1;
    }
    QStringList arguments = {QString::fromLocal8Bit(args.file), QString::fromLocal8Bit(args.out),
                             QStringLiteral("--scale"), QString::number(args.scale, 'g', 17)};
    // QProcess waits through the event dispatcher of an application object.
    int appArgc = 1;
    char *appArgv[] = {argv[0], nullptr};
    QCoreApplication app(appArgc, appArgv);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        std::fprintf(stderr, "export: cannot run %s: %s\n", qPrintable(program),
                     qPrintable(process.errorString()));
        return 1;
    }
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "export: %s stopped abnormally\n", qPrintable(program));
        return 1;
    }
    return process.exitCode();
}
