// talvane-cli export run as users run it: the picture files it writes, its usage errors and
// failures, and the command line tool still free of the GUI libraries it hands the drawing to.

#include "clirun.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The tests lean on this drawing's details: three nodes, the id F1, a description outside ASCII,
// and y positions from 60 to 360, whose span of 300 is the least height expected of the PNG.
// Change them together.
const char *const kFlow = R"({"flow":{
  "Start":{"action":"start","position":{"x":400,"y":60},"subflow":{"F1":{}}},
  "F1":{"action":"cti_play_and_detect_speech","description":"问候","position":{"x":400,"y":200},
        "subflow":{"F2":{}}},
  "F2":{"action":"hangup","position":{"x":400,"y":360}}
},"lock":false})";

using Result = CliRun;

Result run(const QStringList &args)
{
    CliOptions options;
    // Even with a display named that cannot be reached, the export draws offscreen.
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    // Removed so that a platform chosen by whoever runs the tests cannot stand in for the
    // program's own choice.
    options.environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    options.timeoutMs = 60000;
    return runProgram(options, args);
}

// Width and height from a PNG file's header chunk.
QSize pngSize(const QByteArray &png)
{
    // A PNG opens with an 8-byte signature, then a chunk of 4 length bytes and the type at offset
    // 12. Width and height follow at 16 and 20, so 24 bytes are the least that can be read.
    // Anything else gives the invalid QSize, -1 by -1.
    if (png.size() < 24 || !png.startsWith("\x89PNG\r\n\x1a\n") || png.mid(12, 4) != "IHDR")
        return QSize();
    // PNG numbers are big-endian. Each char goes through quint8 first, because a signed byte of
    // 0x80 or more would otherwise spread its sign over the higher bits. Bytes 00 00 03 20 give
    // 800.
    auto be32 = [&png](int at) {
        return (quint32(quint8(png[at])) << 24) | (quint32(quint8(png[at + 1])) << 16)
               | (quint32(quint8(png[at + 2])) << 8) | quint32(quint8(png[at + 3]));
    };
    return QSize(int(be32(16)), int(be32(20)));
}

// A file that cannot be opened reads as empty, so a missing picture shows up in the caller's
// checks on the content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestCliExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void svgAndPng();
    void usageErrors_data();
    void usageErrors();
    void unreadableScript();
    void commandLineToolLinksNoGui();

private:
    QTemporaryDir m_dir;
    QString m_script;
};

void TestCliExport::initTestCase()
{
    // Written once before the other slots run; the runs that need a good script read this file and
    // leave it in place.
    m_script = m_dir.filePath(QStringLiteral("flow.json"));
    QFile f(m_script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kFlow);
}

void TestCliExport::svgAndPng()
{
    const QString svg = m_dir.filePath(QStringLiteral("flow.svg"));
    Result r = run({"export", m_script, svg});
    QCOMPARE(r.exitCode, 0);
    const QByteArray text = readAll(svg);
    QCOMPARE(text.count("<g class=\"node\""), 3);
    QVERIFY(text.contains("data-id=\"F1\""));
    QVERIFY(QString::fromUtf8(text).contains(QStringLiteral("问候")));

    const QString png1 = m_dir.filePath(QStringLiteral("flow1.png"));
    const QString png2 = m_dir.filePath(QStringLiteral("flow2.png"));
    QCOMPARE(run({"export", m_script, png1}).exitCode, 0);
    QCOMPARE(run({"export", m_script, png2, "--scale", "2"}).exitCode, 0);
    const QSize one = pngSize(readAll(png1));
    const QSize two = pngSize(readAll(png2));
    // Must come before the ratio checks: two unreadable files would both give -1, and -1 - 2 * -1
    // is 1, which the tolerance below lets through.
    QVERIFY(one.width() > 100 && one.height() > 300);
    // One pixel of slack for rounding: a width of 450.4 rounded to 450 doubles to 900, while 900.8
    // rounds to 901.
    QVERIFY(qAbs(two.width() - 2 * one.width()) <= 1);
    QVERIFY(qAbs(two.height() - 2 * one.height()) <= 1);
}

void TestCliExport::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no output") << QStringList{"export", "flow.json"};
    QTest::newRow("unknown format") << QStringList{"export", "flow.json", "out.pdf"};
    QTest::newRow("scale missing") << QStringList{"export", "flow.json", "out.png", "--scale"};
    QTest::newRow("scale zero") << QStringList{"export", "flow.json", "out.png", "--scale", "0"};
    QTest::newRow("scale text") << QStringList{"export", "flow.json", "out.png", "--scale", "big"};
    QTest::newRow("scale huge") << QStringList{"export", "flow.json", "out.png", "--scale", "1e9"};
    QTest::newRow("unknown option") << QStringList{"export", "flow.json", "out.png", "--dpi"};
}

// Exit code 2 stands for a wrong command line, 1 for a script that cannot be used. No slot creates
// the relative flow.json of these rows, so the arguments have to be judged before the script is
// read.
void TestCliExport::usageErrors()
{
    QFETCH(QStringList, args);
    const Result r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains("usage: talvane-cli export"));
}

void TestCliExport::unreadableScript()
{
    const QString out = m_dir.filePath(QStringLiteral("none.png"));
    Result r = run({"export", m_dir.filePath(QStringLiteral("missing.json")), out});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("cannot read"));
    QVERIFY(!QFile::exists(out));
    // Not a script at all.
    r = run({"export", m_dir.path(), out});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!QFile::exists(out));
}

void TestCliExport::commandLineToolLinksNoGui()
{
    CliOptions options;
    options.program = QStringLiteral("ldd");
    const CliRun ldd = runProgram(options, {QStringLiteral(TALVANE_CLI_PATH)});
    if (ldd.exitCode != 0)
        QSKIP("ldd is not available");
    const QString libs = QString::fromLocal8Bit(ldd.out);
    // Shows that ldd really listed the Qt libraries; without it an empty listing would pass the
    // check below.
    QVERIFY(libs.contains(QStringLiteral("Qt5Core")) || libs.contains(QStringLiteral("Qt6Core")));
    QVERIFY2(!libs.contains(QRegularExpression(QStringLiteral("Qt[56](Gui|Widgets|Svg)"))),
             qPrintable(libs));
}

QTEST_GUILESS_MAIN(TestCliExport)
#include "tst_cli_export.moc"
