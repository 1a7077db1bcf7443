#pragma once
// Runs the real talvane-cli (TALVANE_CLI_PATH, defined for the tests that depend on it) and
// collects what it printed.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct CliRun
{
    int exitCode = -1; // -1 when it did not start, crashed or ran past the time limit
    QByteArray out;
    QByteArray err;
};

// Runs talvane-cli with args, input on its standard input (closed after it), and waits up to
// 20 seconds; a run past that is killed.
inline CliRun runTalvaneCli(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(QStringLiteral(TALVANE_CLI_PATH), args);
    CliRun r;
    if (!p.waitForStarted(20000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
