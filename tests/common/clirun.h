#pragma once
// Runs the real talvane-cli (TALVANE_CLI_PATH, defined for the tests that depend on it), or
// another program the CLI tests need, and collects what it printed.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct CliRun
{
    int exitCode = -1; // -1 when it did not start, crashed or ran past the time limit
    QByteArray out;
    QByteArray err;
};

// How a run differs from talvane-cli started plainly in the test's own folder and environment.
struct CliOptions
{
    QString program;                 // empty: talvane-cli
    QProcessEnvironment environment; // empty (no variable at all): the test's own
    QString workingDirectory;        // empty: the test's own
    // Shell commands (bash) run before the program, which then takes the shell's place with the
    // same arguments: limits (ulimit) and redirections that stay for the program.
    QString shellPrefix;
    int timeoutMs = 20000;
};

// Runs the program of options with args, input on its standard input (closed after it), and
// waits up to the options' time limit; a run past that is killed.
inline CliRun runProgram(const CliOptions &options, const QStringList &args,
                         const QByteArray &input = QByteArray())
{
    const QString program =
        options.program.isEmpty() ? QStringLiteral(TALVANE_CLI_PATH) : options.program;
    QProcess p;
    if (!options.environment.isEmpty())
        p.setProcessEnvironment(options.environment);
    if (!options.workingDirectory.isEmpty())
        p.setWorkingDirectory(options.workingDirectory);
    if (options.shellPrefix.isEmpty())
        p.start(program, args);
    else
        p.start(QStringLiteral("bash"),
                QStringList{QStringLiteral("-c"),
                            options.shellPrefix + QStringLiteral(" exec \"$0\" \"$@\""), program}
                    + args);
    CliRun r;
    if (!p.waitForStarted(options.timeoutMs))
        return r;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(options.timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Runs talvane-cli with args as runProgram does, in the test's own folder and environment.
inline CliRun runTalvaneCli(const QStringList &args, const QByteArray &input = QByteArray())
{
    return runProgram(CliOptions(), args, input);
}
