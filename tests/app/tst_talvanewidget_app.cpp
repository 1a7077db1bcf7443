// The main window inside the real application object: its save buttons reach the document
// lifecycle, and closing it leaves the whole script for the exit save.

#include "app/recoveryautosave.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/scriptdocument.h"
#include "canvas/canvastools.h"
#include "canvas/overviewpanel.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "findings/findingspanel.h"
#include "model/json.h"
#include "scriptedprompts.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include <sys/mount.h>

namespace {

const char *const kFlow = R"({
    "flow": {
        "Start": {"action": "start", "position": {"x": 1000, "y": 1000}, "subflow": {"F1": {}}},
        "F1": {"action": "hangup", "position": {"x": 1000, "y": 1200}}
    }
})";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestTalvaneWidgetApp : public QObject
{
    Q_OBJECT

public:
    TestTalvaneWidgetApp(QString flowPath, QString dir, ScriptedPrompts *prompts)
        : m_flowPath(std::move(flowPath)), m_dir(std::move(dir)), m_prompts(prompts)
    {
    }

private slots:
    void init() { m_prompts->clear(); }
    void saveWritesPlacedNode();
    void saveAsAsksForThePath();
    void titleShowsFileAndUnsavedMarker();
    void closedWindowLeavesScriptForExitSave();
    void autosaveFailureShownUnderCanvas();
    void cancelledExitKeepsWindowOpen();
    void editsLetGoAtCloseAreNotAskedAgain();
    void fileThatIsNoScriptStaysAsItWas();
    void savedScriptOpensUnchanged();

private:
    std::unique_ptr<TalvaneWidget> makeWindow()
    {
        auto w = std::make_unique<TalvaneWidget>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("window not exposed");
        return w;
    }

    // Runs now what the window does by itself a moment after it is made, instead of waiting for
    // it: the start node's placing, the first check (until its result is in), the links'
    // settling and the overview's redraw.
    void settleByItself(TalvaneWidget *w)
    {
        QVERIFY(w->startNodePending());
        w->placeStartNodeNow();
        w->findingsPanel()->startScheduledCheckNow();
        w->scene()->settleNow();
        w->canvasTools()->overview()->redrawNow();
        QTRY_VERIFY(!w->findingsPanel()->checking());
        QCoreApplication::processEvents();
    }

    // As at the end of a run: closing locks the document so tearing the canvas down keeps it;
    // the next load would unlock it again.
    void closeWindow(std::unique_ptr<TalvaneWidget> &w)
    {
        QVERIFY(w->close());
        w.reset();
        TalvaneApp::instance()->session().document().setLocked(false);
    }

    QString m_flowPath;
    QString m_dir;
    ScriptedPrompts *m_prompts = nullptr; // not owned
};

void TestTalvaneWidgetApp::saveWritesPlacedNode()
{
    QVERIFY(TalvaneApp::instance()->documentRoot());
    auto w = makeWindow();
    auto *view = w->findChild<QGraphicsView *>("graphicsView_flow");
    const QPointF at(2000, 2000);
    view->centerOn(at);
    QTest::mouseClick(w->nodeTypeGroup()->button(DiagramItem::Acd), Qt::LeftButton);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(at));

    QTest::mouseClick(w->findChild<QToolButton *>("toolButton_save"), Qt::LeftButton);

    // The file was chosen at start, so nothing is asked.
    QVERIFY2(m_prompts->calls.isEmpty(), qPrintable(m_prompts->kinds().join(',')));
    JsonValue *saved = jv_parse(readAll(m_flowPath).constData());
    QVERIFY(saved);
    const char *action = jo_path_get_string(jv_object(saved), "flow.F2.action");
    const QString got = QString::fromUtf8(action ? action : "");
    const bool linked = jo_path_has(jv_object(saved), "flow.Start.subflow.F1");
    jv_free(saved);
    QCOMPARE(got, QStringLiteral("cti_acd"));
    QVERIFY(linked);
    closeWindow(w);
}

void TestTalvaneWidgetApp::saveAsAsksForThePath()
{
    auto w = makeWindow();
    const QString other = m_dir + "/other.json";
    m_prompts->files.enqueue(other);
    QTest::mouseClick(w->findChild<QToolButton *>("toolButton_saveas"), Qt::LeftButton);
    QCOMPARE(m_prompts->kinds(), QStringList{"saveFile"});
    QVERIFY(readAll(other).contains("\"F1\""));
    QCOMPARE(TalvaneApp::instance()->session().filePath(), other);
    closeWindow(w);
}

void TestTalvaneWidgetApp::titleShowsFileAndUnsavedMarker()
{
    auto w = makeWindow();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    DocumentSession &session = TalvaneApp::instance()->session();
    const QString product =
        QStringLiteral("Talvane-Voxmere话术编辑器  ") + QCoreApplication::applicationVersion();
    auto expectTitle = [&] {
        return QFileInfo(session.filePath()).fileName() + QStringLiteral("[*] - ") + product;
    };
    QCOMPARE(w->windowTitle(), expectTitle());

    // Ctrl+S saves under the current name: no question, no marker afterwards.
    ScriptDocument &doc = session.document();
    doc.setString({}, "note", "one");
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(readAll(session.filePath()).contains("\"note\": \"one\""));
    QVERIFY(m_prompts->calls.isEmpty());
    QVERIFY(!w->isWindowModified());

    // An edit shows the marker at once, without a save.
    doc.setString({}, "note", "two");
    QVERIFY(w->isWindowModified());

    // Ctrl+Shift+S asks for the new name and adds ".json"; the title follows the file.
    m_prompts->files.enqueue(m_dir + "/renamed");
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(m_prompts->kinds(), QStringList{"saveFile"});
    QCOMPARE(session.filePath(), m_dir + "/renamed.json");
    QVERIFY(readAll(m_dir + "/renamed.json").contains("\"note\": \"two\""));
    QCOMPARE(w->windowTitle(), QStringLiteral("renamed.json[*] - ") + product);
    QVERIFY(!w->isWindowModified());
    closeWindow(w);
}

void TestTalvaneWidgetApp::closedWindowLeavesScriptForExitSave()
{
    auto w = makeWindow();
    DiagramScene *scene = w->scene();
    int nodes = 0;
    for (QGraphicsItem *item : scene->items())
        nodes += item->type() == DiagramItem::Type;
    QVERIFY(nodes >= 3);
    QVERIFY(w->close());
    w.reset();

    // Whatever the save buttons left, the exit save writes the script whole and unlocked.
    TalvaneApp::instance()->session().document().setString({}, "note", "changed");
    m_prompts->answers.enqueue(true);
    TalvaneApp::instance()->session().exitSave();
    QCOMPARE(m_prompts->kinds(), QStringList{"question"});
    JsonValue *saved = jv_parse(readAll(TalvaneApp::instance()->session().filePath()).constData());
    QVERIFY(saved);
    JsonObject *root = jv_object(saved);
    const bool whole = jo_path_has(root, "flow.F1") && jo_path_has(root, "flow.F2")
                       && jo_path_has(root, "flow.Start.subflow.F1");
    const int lock = jo_get_boolean(root, "lock");
    jv_free(saved);
    QVERIFY(whole);
    QCOMPARE(lock, 0);
}

// While recovery copies cannot be written, a line under the canvas says so; it goes once one is.
void TestTalvaneWidgetApp::autosaveFailureShownUnderCanvas()
{
    DocumentSession &session = TalvaneApp::instance()->session();
    const QString state = m_dir + QStringLiteral("/small-state");
    QVERIFY(QDir().mkpath(state));
    const QByteArray where = QFile::encodeName(state);
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        QSKIP("cannot mount a small file system here");
    struct Unmount
    {
        QByteArray where;
        ~Unmount() { ::umount(where.constData()); }
    } unmount{where};
    {
        QFile f(state + QStringLiteral("/filler"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
    }
    session.setRecoveryFolder(state);
    auto w = makeWindow();
    auto *line = w->findChild<QLabel *>(QStringLiteral("label_autosaveStatus"));
    QVERIFY(line);
    QVERIFY(!line->isVisible());
    session.document().setString({}, "note", QByteArray(16 * 1024, 'n').constData());
    RecoveryAutosave *autosave = TalvaneApp::instance()->autosave();
    autosave->noteStep();
    autosave->writeStepNow();
    QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 5000);
    QCOMPARE(line->text(), QStringLiteral("未能写入恢复副本：磁盘空间不足。稍后自动重试。"));
    QVERIFY(line->isVisibleTo(w.get()));

    QVERIFY(QFile::remove(state + QStringLiteral("/filler")));
    autosave->noteStep();
    autosave->writeStepNow();
    QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), 5000);
    QVERIFY(QFile::exists(session.recoveryFile()));
    QCOMPARE(m_prompts->kinds(), QStringList());
    // Back to the saved text, so closing asks nothing.
    session.document().remove({}, "note");
    closeWindow(w);
}

// "Cancel" at the exit question keeps the window and the edits; "Yes" then saves and closes.
void TestTalvaneWidgetApp::cancelledExitKeepsWindowOpen()
{
    DocumentSession &session = TalvaneApp::instance()->session();
    auto w = makeWindow();
    session.document().setString({}, "note", "not lost");
    m_prompts->choices.enqueue(Prompts::Choice::Cancel);
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(m_prompts->kinds(), QStringList{"question"});
    QCOMPARE(m_prompts->calls[0].text, QStringLiteral("是否要保存流程？"));
    QVERIFY(m_prompts->calls[0].withCancel);
    QVERIFY(session.isModified());
    QVERIFY(!readAll(session.filePath()).contains("not lost"));

    m_prompts->clear();
    m_prompts->choices.enqueue(Prompts::Choice::Yes);
    QVERIFY(w->close());
    QCOMPARE(m_prompts->kinds(), QStringList{"question"});
    QVERIFY(readAll(session.filePath()).contains("\"note\": \"not lost\""));
    w.reset();
    session.document().setLocked(false);
}

// "No" when the window closes is the answer for the run: the teardown's exit save, after the
// window's lock and the save's unlock, asks nothing more and writes nothing.
void TestTalvaneWidgetApp::editsLetGoAtCloseAreNotAskedAgain()
{
    DocumentSession &session = TalvaneApp::instance()->session();
    auto w = makeWindow();
    session.document().setString({}, "note", "let go");
    m_prompts->choices.enqueue(Prompts::Choice::No);
    QVERIFY(w->close());
    w.reset();
    QCOMPARE(m_prompts->kinds(), QStringList{"question"});
    m_prompts->clear();
    QVERIFY(session.exitSave());
    QCOMPARE(m_prompts->kinds(), QStringList());
    QVERIFY(!readAll(session.filePath()).contains("let go"));
}

// Another program's JSON file opened on purpose: the window adds its sections to the tree as
// for any script, but without an edit of the user's the file is not written, nor offered to be.
void TestTalvaneWidgetApp::fileThatIsNoScriptStaysAsItWas()
{
    const QString package = m_dir + "/package.json";
    const QByteArray bytes = "{\n  \"name\": \"demo\",\n  \"private\": true\n}\n";
    {
        QFile f(package);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    DocumentSession &session = TalvaneApp::instance()->session();
    m_prompts->answers.enqueue(true);
    QCOMPARE(session.openOrCreate(package), DocumentSession::LoadResult::Loaded);
    QCOMPARE(m_prompts->kinds(), QStringList{"question"});
    m_prompts->clear();

    auto w = makeWindow();
    // The start node is placed a moment after the window runs, into the document.
    QVERIFY(w->startNodePending());
    w->placeStartNodeNow();
    QTRY_VERIFY_WITH_TIMEOUT(jo_path_has(session.documentRoot(), "flow.Start.position") == 1, 5000);
    QVERIFY(jo_has(session.documentRoot(), "kb") == 1);
    QVERIFY(!w->isWindowModified());
    QVERIFY(w->close());
    w.reset();
    session.exitSave();
    QCOMPARE(m_prompts->kinds(), QStringList());
    QCOMPARE(readAll(package), bytes);
}

// A script as the editor saved it, opened and shown: nothing the window does by itself makes it
// changed, so closing asks nothing and has nothing to write or compare.
void TestTalvaneWidgetApp::savedScriptOpensUnchanged()
{
    DocumentSession &session = TalvaneApp::instance()->session();
    const QString path = m_dir + "/saved.json";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kFlow);
    }
    // Saved once from the window, as a designer's script is, then opened again.
    QCOMPARE(session.load(path), DocumentSession::LoadResult::Loaded);
    {
        auto first = makeWindow();
        settleByItself(first.get());
        session.save();
        m_prompts->choices.enqueue(Prompts::Choice::No);
        first->close();
        first.reset();
        session.document().setLocked(false);
        m_prompts->clear();
    }
    QCOMPARE(session.load(path), DocumentSession::LoadResult::Loaded);
    QVERIFY(!session.isModified());
    auto w = makeWindow();
    // Past the moment the window places the start node and settles.
    settleByItself(w.get());
    QVERIFY(!session.isModified());
    QVERIFY(!w->isWindowModified());
    QVERIFY(w->close());
    QCOMPARE(m_prompts->kinds(), QStringList());
    w.reset();
    session.document().setLocked(false);
}

int main(int argc, char *argv[])
{
    TalvaneApp::setSettingsIdentity();
    QTemporaryDir dir;
    const QString flowPath = dir.path() + "/flow.json";
    {
        QFile f(flowPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(kFlow) < 0)
            return 1;
    }
    // Outlives the application object, whose exit save may still ask.
    ScriptedPrompts prompts;
    prompts.files.enqueue(flowPath);
    int rc = 0;
    {
        TalvaneApp app(argc, argv);
        Q_INIT_RESOURCE(toolbar);
        if (app.loadResult() != DocumentSession::LoadResult::Loaded)
            return 1;
        TestTalvaneWidgetApp test(flowPath, dir.path(), &prompts);
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_talvanewidget_app.moc"
