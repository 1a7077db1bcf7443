/*
 * Checks which command line argument is taken as the script to open and in what form its path
 * comes back. Each data row pairs an argument list, program name first, with the path expected for
 * it. The test calls scriptPathFromArguments on the list and compares the result with that path,
 * made absolute and normalised.
 */
#include "app/commandline.h"

#include <QDir>
#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void scriptPath_data();
    void scriptPath();
};

void TestCommandLine::scriptPath_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // relative to the current folder; empty: none

    const QString absolute = QDir::temp().filePath(QStringLiteral("flow.json"));
    QTest::newRow("no arguments: the dialog asks") << QStringList{"talvane"} << "";
    QTest::newRow("relative path made absolute")
        << QStringList{"talvane", "flow.json"} << "flow.json";
    QTest::newRow("path in a subfolder")
        << QStringList{"talvane", "a/../b/flow.json"} << "b/flow.json";
    QTest::newRow("absolute path kept") << QStringList{"talvane", absolute} << absolute;
    QTest::newRow("leftover options are not scripts")
        << QStringList{"talvane", "-reverse", "--x", "flow.json"} << "flow.json";
    QTest::newRow("only the first script counts")
        << QStringList{"talvane", "one.json", "two.json"} << "one.json";
    QTest::newRow("after -- a dash starts a script")
        << QStringList{"talvane", "--", "-odd.json"} << "-odd.json";
    QTest::newRow("-- with nothing after it") << QStringList{"talvane", "--"} << "";
    QTest::newRow("empty argument ignored")
        << QStringList{"talvane", "", "flow.json"} << "flow.json";
    QTest::newRow("Chinese file name") << QStringList{"talvane", "话术.json"} << "话术.json";
}

void TestCommandLine::scriptPath()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    // The empty case is kept apart because absoluteFilePath on an empty name gives the current
    // folder, not nothing. A name that is absolute already passes through unchanged, as the
    // temporary folder's flow.json does.
    const QString want =
        expected.isEmpty() ? QString() : QDir::current().absoluteFilePath(expected);
    QCOMPARE(scriptPathFromArguments(arguments), QDir::cleanPath(want));
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
