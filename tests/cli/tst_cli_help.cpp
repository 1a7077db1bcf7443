/*
 * Holds the program's accounts of its own commands against each other: the help text, the manual
 * page, the list shown after an unknown command, and what happens when a command is run.
 * helpCommands() turns the help's command block into an ordered list of names, which the slots
 * then look for elsewhere or run one by one. The page built beforehand is compared with what the
 * program prints now and passed through man. The parsing relies on the layout of the help and on
 * the roff markup, so a change to either format has to be made here too.
 */
#include "clirun.h"

#include "product/version.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

// talvane-cli's --version, --help and --manpage, and the manual page the build installs: the
// help and the page name the same commands, each of which the program runs.
class TestCliHelp : public QObject
{
    Q_OBJECT

private slots:
    void version();
    void helpNamesCommandsThatRun();
    void manualPageNamesTheHelpsCommands();
    void builtManualPageIsTheProgramsOwn();
    void manualPageRendersWithoutWarnings();
    void unknownCommandListsTheCommands();

private:
    static QStringList helpCommands(const QByteArray &help);
};

// The command names of the help's "commands:" block: its lines indented by two spaces.
QStringList TestCliHelp::helpCommands(const QByteArray &help)
{
    QStringList names;
    const QString text = QString::fromUtf8(help);
    // The block runs from its heading to the next blank line. If either is missing the list comes
    // back empty.
    const int from = text.indexOf(QStringLiteral("\ncommands:\n"));
    const int to = text.indexOf(QStringLiteral("\n\n"), from + 1);
    if (from < 0 || to < 0)
        return names;
    for (const QString &line : text.mid(from, to - from).split(QLatin1Char('\n'))) {
        // Exactly two spaces, then a lower-case name ended by a space or the end of the line. "
        // import-voice FILE" gives import-voice; a line indented further is a continuation and
        // does not match.
        static const QRegularExpression form(QStringLiteral("^  ([a-z][a-z-]*)( |$)"));
        const QRegularExpressionMatch m = form.match(line);
        // A command with several usage lines is taken once, at its first place, so the order of
        // the help is kept for the comparisons.
        if (m.hasMatch() && !names.contains(m.captured(1)))
            names << m.captured(1);
    }
    return names;
}

void TestCliHelp::version()
{
    const CliRun r = runTalvaneCli({QStringLiteral("--version")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out, QByteArray("talvane-cli ") + product::kVersion + "\n");
}

void TestCliHelp::helpNamesCommandsThatRun()
{
    const CliRun help = runTalvaneCli({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QCOMPARE(help.err, QByteArray());
    const QStringList names = helpCommands(help.out);
    // The commands the project has grown so far all show; a table that lost one fails here.
    for (const char *known : {"format", "import-voice", "upload", "call", "lint", "simulate",
                              "diff", "merge", "export"})
        QVERIFY2(names.contains(QLatin1String(known)), known);
    for (const QString &name : names) {
        // An option no command has: the command's own usage error, never "unknown command".
        const CliRun r = runTalvaneCli({name, QStringLiteral("--no-such-option")});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(!r.err.contains("unknown command"), qPrintable(name));
    }
}

void TestCliHelp::manualPageNamesTheHelpsCommands()
{
    const CliRun help = runTalvaneCli({QStringLiteral("--help")});
    const CliRun page = runTalvaneCli({QStringLiteral("--manpage")});
    QCOMPARE(page.exitCode, 0);
    QCOMPARE(page.err, QByteArray());
    const QString text = QString::fromUtf8(page.out);
    QVERIFY(text.startsWith(
        QStringLiteral(".TH TALVANE-CLI 1 \"%1\" \"Talvane %2\"")
            .arg(QLatin1String(product::kReleaseDate), QLatin1String(product::kVersion))));
    // The offsets cut the page in two: synopsis up to commands, and commands up to the next
    // heading. The last search starts one past the heading of COMMANDS so that it does not find
    // that heading again. A missing section gives -1 and fails the check on their order.
    const int synopsis = text.indexOf(QStringLiteral("\n.SH SYNOPSIS\n"));
    const int commands = text.indexOf(QStringLiteral("\n.SH COMMANDS\n"));
    const int after = text.indexOf(QStringLiteral("\n.SH "), commands + 1);
    QVERIFY(synopsis > 0 && commands > synopsis && after > commands);
    const QStringList names = helpCommands(help.out);
    QVERIFY(!names.isEmpty());
    // Every command in both sections, and no other one.
    static const QRegularExpression inSynopsis(
        QStringLiteral("\\\\fBtalvane\\\\-cli ([a-z\\\\-]+)\\\\fR"));
    // In this section a name counts only directly after a .TP line, which keeps other bold words
    // in the descriptions out.
    static const QRegularExpression inCommands(
        QStringLiteral("\n\\.TP\n\\\\fB([a-z\\\\-]+)\\\\fR"));
    for (const auto &section :
         {std::make_pair(synopsis, commands), std::make_pair(commands, after)}) {
        const QString part = text.mid(section.first, section.second - section.first);
        QStringList found;
        auto it = (section.first == synopsis ? inSynopsis : inCommands).globalMatch(part);
        while (it.hasNext()) {
            const QString name = it.next().captured(1).remove(QLatin1Char('\\'));
            if (!found.contains(name))
                found << name;
        }
        // Compares whole lists, so the order must agree with the help as well as the names.
        QCOMPARE(found, names);
    }
}

void TestCliHelp::builtManualPageIsTheProgramsOwn()
{
    QFile built(QStringLiteral(TALVANE_BUILT_MANPAGE));
    QVERIFY2(built.open(QIODevice::ReadOnly), qPrintable(built.fileName()));
    const CliRun page = runTalvaneCli({QStringLiteral("--manpage")});
    QCOMPARE(page.exitCode, 0);
    // Byte for byte: a page left over from before a change to the program's text or version fails
    // here.
    QCOMPARE(built.readAll(), page.out);
}

void TestCliHelp::manualPageRendersWithoutWarnings()
{
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        QSKIP("man is not installed");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both settings keep the caller's environment out of the result: no preprocessors are asked
    // for, and the width stays at 80 columns whatever the terminal.
    env.insert(QStringLiteral("MANROFFSEQ"), QString());
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    p.setProcessEnvironment(env);
    // With --warnings, man reports formatting problems on standard error, which is why that must
    // stay empty below. -l takes the page as a file rather than looking it up by name.
    p.start(man, {"--warnings", "-E", "UTF-8", "-l", QStringLiteral(TALVANE_BUILT_MANPAGE)});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
    const QString shown = QString::fromUtf8(p.readAllStandardOutput());
    // The usage must come out with plain hyphens and unbroken, so that it can be copied into a
    // shell.
    QVERIFY2(shown.contains(QStringLiteral("talvane-cli merge BASE OURS THEIRS")),
             qPrintable(shown));
}

void TestCliHelp::unknownCommandListsTheCommands()
{
    const CliRun r = runTalvaneCli({QStringLiteral("frobnicate")});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QByteArray());
    QVERIFY(r.err.startsWith("talvane-cli: unknown command frobnicate\n"));
    const CliRun help = runTalvaneCli({QStringLiteral("--help")});
    // The error output must hold the same "commands:" block as the help, closed by a blank line,
    // for helpCommands() to read it.
    QCOMPARE(helpCommands(r.err), helpCommands(help.out));
}

QTEST_GUILESS_MAIN(TestCliHelp)
#include "tst_cli_help.moc"
