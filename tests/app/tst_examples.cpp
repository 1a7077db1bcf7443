// The example scripts of the user guide (docs/examples): each one opens in the editor's window and
// comes out of a save byte for byte as it went in, so the guide's files stay what the editor
// writes; the command line's format gives the same bytes.

#include "clirun.h"

#include "app/documentsession.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString examplesDir()
{
    return QStringLiteral(TALVANE_SOURCE_DIR "/docs/examples");
}

} // namespace

class TestExamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void cliFormat_data() { roundTrip_data(); }
    void cliFormat();
    void cliLint_data() { roundTrip_data(); }
    void cliLint();

private:
    QStringList m_examples;
};

void TestExamples::initTestCase()
{
    const QDir dir(examplesDir());
    m_examples = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // A script's saved conversations lie beside it; they are no script.
    m_examples = m_examples.filter(QRegularExpression(QStringLiteral("^(?!.*\\.cases\\.json$)")));
    QVERIFY2(!m_examples.isEmpty(), qPrintable("no example scripts in " + dir.path()));
}

void TestExamples::roundTrip_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &name : m_examples)
        QTest::newRow(qPrintable(name)) << QDir(examplesDir()).filePath(name);
}

// As a user would: choose the file in the open dialog, work in the window for more than the
// second after which the start node is placed, close it, and leave through the exit save, which
// must find nothing changed; then press save, which must write the same bytes.
void TestExamples::roundTrip()
{
    QFETCH(QString, path);
    const QByteArray original = readAll(path);
    QVERIFY(!original.isEmpty());
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("script.json"));
    QVERIFY(QFile::copy(path, copy));

    ScriptedPrompts prompts;
    DocumentSession session;
    prompts.files.enqueue(copy);
    QCOMPARE(session.chooseAndLoad(), DocumentSession::LoadResult::Loaded);
    setCurrentDocument(&session.document());
    {
        TalvaneWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int nodes = 0;
        int links = 0;
        for (QGraphicsItem *item : window.scene()->items()) {
            nodes += item->type() == DiagramItem::Type;
            links += item->type() == Arrow::Type;
        }
        // The canvas shows the script; a node or link the editor drops at load would also change
        // the saved bytes below.
        QVERIFY(nodes > 1);
        QVERIFY(links > 0);
        // The start node's placing runs before the window closes, as it does for a user.
        QVERIFY(window.startNodePending());
        window.placeStartNodeNow();
        QCoreApplication::processEvents();
        QVERIFY(window.close());
    }
    prompts.clear();
    session.exitSave();
    QVERIFY2(prompts.calls.isEmpty(), qPrintable(prompts.kinds().join(',')));

    session.save();
    QVERIFY2(prompts.calls.isEmpty(), qPrintable(prompts.kinds().join(',')));
    setCurrentDocumentRoot(nullptr);
    const QByteArray saved = readAll(copy);
    if (saved != original) {
        int at = 0;
        while (at < saved.size() && at < original.size() && saved.at(at) == original.at(at))
            ++at;
        QFAIL(qPrintable(QStringLiteral("the saved file differs from byte %1 on: %2")
                             .arg(at)
                             .arg(QString::fromUtf8(saved.mid(qMax(0, at - 40), 120)))));
    }
}

void TestExamples::cliFormat()
{
    QFETCH(QString, path);
    const CliRun r = runTalvaneCli({QStringLiteral("format"), path});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, readAll(path));
}

// The example is a script a designer could take as it stands: once the command line checks
// scripts, it finds nothing wrong with it.
void TestExamples::cliLint()
{
    QFETCH(QString, path);
    const CliRun r = runTalvaneCli({QStringLiteral("lint"), path});
    if (r.exitCode == 2 && r.err.contains("unknown command"))
        QSKIP("this talvane-cli has no lint command");
    QVERIFY2(r.exitCode == 0, (r.out + '\n' + r.err).constData());
}

QTEST_MAIN(TestExamples)
#include "tst_examples.moc"
