/*
 * Exercises the findings table in three setups: the model fed by hand, the panel on its own, and
 * the panel wired to a scene, a view and a property tree. Neither panel nor scene is handed a
 * script; they work on the current document, so a test that needs one builds its TestDocument
 * before the Canvas or before the check it starts. refresh() is expected to have its rows ready on
 * return, while scheduleRefresh() leads to a check in the background, whose result is polled for.
 * The last tests hold a read lock to keep such a check under way.
 */
#include "base/scriptdocument.h"
#include "findings/checkpanels.h"
#include "findings/findingsmodel.h"
#include "findings/findingspanel.h"

#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "properties/flowactionitemmodel.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QAbstractItemModelTester>
#include <QGraphicsView>
#include <QLabel>
#include <QSplitter>
#include <QTreeView>
#include <QtTest>

// The findings panel over a real canvas: its table, a click on a finding selecting and centring
// the node or link, and the check that follows an edit.
class TestFindingsPanel : public QObject
{
    Q_OBJECT

private slots:
    void modelTester();
    void modelColumns();
    void modelKeepsTheFirstRowsAndCountsAll();
    // QtTest calls the slot with the _data suffix first and then runs its partner once for each
    // row added there, so the two names must stay paired.
    void fieldNamedAsThePropertyTree_data();
    void fieldNamedAsThePropertyTree();
    void clickSelectsAndCentres_data();
    void clickSelectsAndCentres();
    void findingsElsewhereSelectNothing();
    void refreshAfterEdit();
    void voiceFolderSource();
    void backgroundCheck();
    void outdatedResultDropped();
    void destroyedWhileChecking();
};

namespace {

// Start -> F1 (a play node far from the others) -> F2, F1's branch with a broken regular
// expression, and F3 that no branch reaches.
const char kScript[] = R"({"flow": {
    "Start": {"action": "start", "position": {"x": 100, "y": 100}, "subflow": {"F1": {}}},
    "F1": {"action": "cti_play_and_detect_speech", "position": {"x": 3000, "y": 3000},
           "subflow": {"F2": {"priority": "1", "condition": {"text": ["(好"]}},
                       "F4": {"priority": "2", "condition": {"text": ["不"]}}}},
    "F2": {"action": "hangup", "position": {"x": 3000, "y": 3300}},
    "F4": {"action": "hangup", "position": {"x": 3300, "y": 3300}},
    "F3": {"action": "hangup", "position": {"x": 4500, "y": 400}}
}})";

// Gives no findings at all, so a row that shows up while this script is current can only come from
// a check of another one.
const char kCleanScript[] = R"({"flow": {
    "Start": {"action": "start", "subflow": {"F1": {}}}, "F1": {"action": "hangup"}}})";

// The window the canvas tests share. The scene is filled from the current document during
// construction, so the TestDocument must already exist; a document made later would not be on this
// canvas.
struct Canvas
{
    // Owns the view and the property tree once addWidget() has reparented them, which is why the
    // members below are plain pointers without a delete.
    QSplitter splitter;
    QGraphicsView *view = new QGraphicsView;
    QTreeView *properties = new QTreeView;
    DiagramScene *scene = nullptr;
    ElementSelection *selection = nullptr;
    FindingsPanel *panel = nullptr;

    // The order matters: the selection needs the finished scene, view and tree, and the panels are
    // attached to that selection, through which a click on a finding reaches the canvas.
    Canvas()
    {
        scene = new DiagramScene(nullptr, &splitter);
        // A view can centre a point only as far as its scroll range allows, so the rectangle is
        // fixed well beyond the nodes, the farthest of which lies at x 4500.
        scene->setSceneRect(QRectF(0, 0, 5000, 5000));
        view->setScene(scene);
        splitter.addWidget(view);
        splitter.addWidget(properties);
        selection = new ElementSelection(scene, view, properties, &splitter);
        panel = attachCheckPanels(&splitter, selection).findings;
        splitter.resize(1200, 600);
        splitter.show();
    }
    // Finds the table by object name, so renaming the widget makes this null and breaks the
    // clicks.
    QTreeView *table() const { return panel->findChild<QTreeView *>("treeView_findings"); }
    // Returns the first finding of the given check, or -1. The position in findings() serves
    // directly as the table row, so both must keep the same order.
    int row(const char *check) const
    {
        const std::vector<LintFinding> &f = panel->model()->findings();
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i].check == check)
                return int(i);
        }
        return -1;
    }
    // Sends a real mouse press and release to the viewport, the widget whose coordinates
    // visualRect() uses. The row has to exist and be within the visible part of the table; callers
    // check for -1 first.
    void click(int row)
    {
        QTreeView *t = table();
        const QRect r = t->visualRect(panel->model()->index(row, FindingsModel::MessageColumn));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    }
    // With an empty target it looks for a node, otherwise for the arrow between two nodes:
    // item("F3") gives the node, item("F1", "F2") the link. The type is compared before each cast
    // because the scene lists its items of every kind. Null means the canvas does not show the
    // element.
    QGraphicsItem *item(const QString &id, const QString &target = QString()) const
    {
        for (QGraphicsItem *i : scene->items()) {
            if (target.isEmpty() && i->type() == DiagramItem::Type
                && static_cast<DiagramItem *>(i)->nodeId() == id)
                return i;
            if (!target.isEmpty() && i->type() == Arrow::Type) {
                auto *a = static_cast<Arrow *>(i);
                if (a->sourceNode()->nodeId() == id && a->targetNode()->nodeId() == target)
                    return i;
            }
        }
        return nullptr;
    }
};

} // namespace

void TestFindingsPanel::modelTester()
{
    FindingsModel model;
    // Attached before the first setFindings(), so that it watches the model change both from empty
    // to filled and back. A broken model rule is reported as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    TestDocument doc(kScript);
    model.setFindings(lintDocument(doc.root()));
    QVERIFY(model.rowCount() > 0);
    model.setFindings({});
    QCOMPARE(model.rowCount(), 0);
}

void TestFindingsPanel::modelColumns()
{
    FindingsModel model;
    LintFinding e;
    e.place = LintPlace::Link;
    e.id = "F1";
    e.target = "F2";
    e.field = "condition.text";
    e.message = "坏";
    // The copy keeps the target F2, yet as a node finding its place must read "F1" and not "F1 ->
    // F2". The first finding leaves its severity at the default, which the counts below expect to
    // be an error.
    LintFinding w = e;
    w.severity = LintSeverity::Warning;
    w.place = LintPlace::Node;
    w.field.clear();
    model.setFindings({e, w});
    QCOMPARE(model.errorCount(), 1);
    QCOMPARE(model.warningCount(), 1);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("级别"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("说明"));
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("错误"));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("F1 -> F2"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("文本"));
    QCOMPARE(model.index(0, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("condition.text"));
    QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("坏"));
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("警告"));
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("F1"));
    QVERIFY(model.index(0, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(!model.index(1, 0).data(Qt::ForegroundRole).isValid());
    // Two findings make 0 and 1 the valid rows; one past the end and a negative row must both give
    // null.
    QVERIFY(model.finding(2) == nullptr);
    QVERIFY(model.finding(-1) == nullptr);
}

// A script that breaks a rule in every one of its nodes: the table lists the first rows, the
// summary counts every finding, and says that the list is cut.
void TestFindingsPanel::modelKeepsTheFirstRowsAndCountsAll()
{
    FindingsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::vector<LintFinding> many(FindingsModel::kMaxRows + 500);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].id = "F" + std::to_string(i);
        many[i].severity = i % 3 == 0 ? LintSeverity::Warning : LintSeverity::Error;
    }
    // Every third finding from index 0 on is a warning, so the number is size / 3 rounded up: 4
    // findings have warnings at 0 and 3, and (4 + 2) / 3 is 2.
    const int warnings = int((many.size() + 2) / 3);
    model.setFindings(many);
    QCOMPARE(size_t(model.rowCount()), FindingsModel::kMaxRows);
    QCOMPARE(model.warningCount(), warnings);
    QCOMPARE(model.errorCount(), int(many.size()) - warnings);
    QVERIFY(model.truncated());
    QCOMPARE(model.finding(0)->id, std::string("F0"));
    // The rows run from 0 to kMaxRows - 1, so this is the first finding that was counted but not
    // kept.
    QVERIFY(model.finding(int(FindingsModel::kMaxRows)) == nullptr);

    // What remains is one warning (index 0) and two errors. A shorter list must also clear the
    // truncated state left by the long one.
    many.resize(3);
    model.setFindings(many);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.errorCount(), 2);
    QVERIFY(!model.truncated());
}

void TestFindingsPanel::fieldNamedAsThePropertyTree_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    // The places travel through the table as int and are cast back in the test, so the enum needs
    // no metatype of its own.
    const int node = int(LintPlace::Node);
    const int link = int(LintPlace::Link);
    const int prompt = int(LintPlace::KbPrompt);
    QTest::newRow("link priority") << link << "P"
                                   << "priority"
                                   << "优先级";
    QTest::newRow("link text condition") << link << "P"
                                         << "condition.text"
                                         << "文本";
    QTest::newRow("link key condition") << link << "P"
                                        << "condition.dtmf"
                                        << "按键";
    QTest::newRow("play node key filter") << node << "P"
                                          << "filter.dtmf"
                                          << "DTMF";
    QTest::newRow("play node member of one row") << node << "P"
                                                 << "filter"
                                                 << "DTMF";
    QTest::newRow("play node noise rules") << node << "P"
                                           << "noiserule"
                                           << "噪音规则";
    QTest::newRow("play node first argument") << node << "P"
                                              << "argument[0]"
                                              << "模式";
    QTest::newRow("play node last argument") << node << "P"
                                             << "argument[13]"
                                             << "格式";
    // Arguments 0 to 13 of a play node have names; index 14 is the first without one and falls
    // back to its raw key.
    QTest::newRow("play node argument past the last") << node << "P"
                                                      << "argument[14]"
                                                      << "argument[14]";
    // The same kind of key gets its name from the node's action, so argument[2] here and
    // argument[0] of a hangup node are looked up in different sets of rows.
    QTest::newRow("queue node third argument") << node << "Q"
                                               << "argument[2]"
                                               << "优先级";
    QTest::newRow("hangup node argument") << node << "H"
                                          << "argument[0]"
                                          << "原因";
    QTest::newRow("node description") << node << "H"
                                      << "description"
                                      << "描述";
    QTest::newRow("a row the type lacks") << node << "H"
                                          << "filter.dtmf"
                                          << "filter.dtmf";
    // With no such node there is no action to look the name up by, so the key itself is shown.
    QTest::newRow("node not in the script") << node << "X"
                                            << "argument[0]"
                                            << "argument[0]";
    QTest::newRow("prompt keywords") << prompt << "K1"
                                     << "keywords"
                                     << "关键词";
    QTest::newRow("prompt repetition") << prompt << "K1"
                                       << "repetition"
                                       << "重复";
    QTest::newRow("prompt unknown key") << prompt << "K1"
                                        << "ref"
                                        << "ref";
    QTest::newRow("no field") << node << "P"
                              << ""
                              << "";
}

// The "属性" column names a property as the property tree does, by the element's type; the key
// stays for what the tree does not show.
void TestFindingsPanel::fieldNamedAsThePropertyTree()
{
    QFETCH(int, place);
    QFETCH(QString, id);
    QFETCH(QString, field);
    TestDocument doc(R"({"flow": {"P": {"action": "cti_play_and_detect_speech"},
        "Q": {"action": "cti_acd"}, "H": {"action": "hangup"}},
        "prompt": {"K1": {"keywords": []}}})");
    LintFinding f;
    f.place = LintPlace(place);
    f.id = id.toStdString();
    // Set for every row, though only link findings have a use for it. P has no branch to H in this
    // script, so naming a link's property must not depend on the link being there.
    f.target = "H";
    f.field = field.toStdString();
    FindingsModel model;
    model.setFindings({f});
    // QTEST compares with the "shown" column of the current data row. The tooltip keeps the raw
    // key in every case, also where the cell shows a translated name.
    QTEST(model.index(0, FindingsModel::FieldColumn).data().toString(), "shown");
    QCOMPARE(model.index(0, FindingsModel::FieldColumn).data(Qt::ToolTipRole).toString(), field);
}

void TestFindingsPanel::clickSelectsAndCentres_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("target");
    // An empty target means the finding belongs to a node; the test uses the same rule to pick the
    // item and the cast.
    QTest::newRow("node") << "unreachable"
                          << "F3"
                          << "";
    QTest::newRow("link") << "regex-invalid"
                          << "F1"
                          << "F2";
}

void TestFindingsPanel::clickSelectsAndCentres()
{
    QFETCH(QString, check);
    QFETCH(QString, id);
    QFETCH(QString, target);
    TestDocument doc(kScript);
    ScriptedPrompts prompts;
    Canvas c;
    // Row rectangles and the centre of the view depend on the final layout, so nothing is clicked
    // before the window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(&c.splitter));
    c.panel->refresh();
    const int row = c.row(check.toLatin1().constData());
    QVERIFY(row >= 0);
    QGraphicsItem *item = c.item(id, target);
    QVERIFY(item);
    // Without this a selection made earlier would pass for the effect of the click.
    QVERIFY(!item->isSelected());

    c.click(row);

    QCOMPARE(c.scene->selectedItems(), QList<QGraphicsItem *>{item});
    const QPointF centre = c.view->mapToScene(c.view->viewport()->rect().center());
    const QPointF wanted = item->sceneBoundingRect().center();
    // The view scrolls in whole pixels and the viewport centre is rounded to one, so an exact
    // match cannot be expected.
    QVERIFY2(QLineF(centre, wanted).length() < 5,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
    FlowActionItemModel *model = target.isEmpty()
                                     ? static_cast<DiagramItem *>(item)->propertyModel()
                                     : static_cast<Arrow *>(item)->propertyModel();
    // Compares pointers: the tree must show the element's own model, not one with equal content.
    QCOMPARE(c.properties->model(), model);
    QVERIFY(prompts.calls.isEmpty());
}

void TestFindingsPanel::findingsElsewhereSelectNothing()
{
    // A finding of the knowledge base names no canvas element; a node the canvas does not show
    // (an unknown action) cannot be selected either.
    TestDocument doc(R"({"kb": {"C1": "x"}, "flow": {
        "Start": {"action": "start", "subflow": {"F1": {}}},
        "F1": {"action": "hangup"}, "F2": {"action": "dance"}}})");
    Canvas c;
    // Something is selected beforehand so that a click which wrongly clears the selection is
    // noticed too, not just one that adds to it.
    c.scene->items().first()->setSelected(true);
    const QList<QGraphicsItem *> before = c.scene->selectedItems();
    c.panel->refresh();
    const int kb = c.row("kb-class-not-object");
    const int unknown = c.row("node-action-unknown");
    QVERIFY(kb >= 0 && unknown >= 0);
    c.click(kb);
    c.click(unknown);
    QCOMPARE(c.scene->selectedItems(), before);
    QVERIFY(!c.selection->selectElement("F2"));
    // Without a scene there is nothing to select, so the answer is false; without a view and a
    // property tree the selection itself must still succeed.
    QVERIFY(!ElementSelection(nullptr, c.view, c.properties).selectElement("F1"));
    QVERIFY(ElementSelection(c.scene, nullptr, nullptr).selectElement("F1"));
}

void TestFindingsPanel::refreshAfterEdit()
{
    TestDocument doc(kScript);
    Canvas c;
    c.panel->refresh();
    // The branches of F1 start with priorities 1 and 2. Setting the second to 1 below creates the
    // duplicate.
    QCOMPARE(c.row("priority-duplicate"), -1);
    QLabel *summary = c.panel->findChild<QLabel *>("label_summary");
    const QString before = summary->text();
    QVERIFY2(before.contains(QStringLiteral("1个错误")), qPrintable(before));

    // The priority row of the link F1 -> F4, edited as the property tree does; the link repaints
    // its caption, and the check follows once edits pause.
    auto *link = static_cast<Arrow *>(c.item("F1", "F4"));
    QVERIFY(link);
    FlowActionItemModel *m = link->propertyModel();
    QModelIndex priority;
    // The row is found by its caption, so the test does not depend on the order of the rows; if
    // the caption is missing, the index stays invalid and the check after the loop fails.
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->index(r, 0).data().toString() == QStringLiteral("优先级"))
            priority = m->index(r, 1);
    }
    QVERIFY(priority.isValid());
    QVERIFY(m->setData(priority, QStringLiteral("1")));
    QCOMPARE(doc.string("F1.subflow.F4.priority"), QStringLiteral("1"));
    QCOMPARE(c.row("priority-duplicate"), -1); // not at once: typing goes on undisturbed
    QVERIFY(c.panel->checkScheduled());
    // Skips the pause but not the background run, so the finding still has to be waited for.
    c.panel->startScheduledCheckNow();
    QTRY_VERIFY_WITH_TIMEOUT(c.row("priority-duplicate") >= 0, 5000);
    QVERIFY(summary->text() != before);
}

void TestFindingsPanel::voiceFolderSource()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestDocument doc(R"({"flow": {"Start": {"action": "start", "subflow": {"F1": {}}},
        "F1": {"action": "hangup", "playbacks": ["bye.wav"]}}})");
    FindingsPanel panel;
    panel.refresh();
    QCOMPARE(panel.model()->rowCount(), 0); // a script never saved: files are not looked for
    // The lambda refers to dir, which is declared before the panel and therefore outlives it.
    panel.setVoiceFolderSource([&] { return dir.path(); });
    panel.refresh();
    QCOMPARE(panel.model()->rowCount(), 1);
    QCOMPARE(panel.model()->findings()[0].check, std::string("voice-file-missing"));
    // An empty file is enough, as the check is satisfied by its presence.
    QFile f(dir.filePath("bye.wav"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    panel.refresh();
    QCOMPARE(panel.model()->rowCount(), 0);
}

void TestFindingsPanel::backgroundCheck()
{
    TestDocument doc(kScript);
    FindingsPanel panel;
    panel.scheduleRefresh();
    QVERIFY(!panel.checking()); // nothing before edits pause
    QVERIFY(panel.checkScheduled());
    QCOMPARE(panel.model()->rowCount(), 0);
    // Here the pause runs out by itself.
    QTRY_VERIFY_WITH_TIMEOUT(panel.checking() || panel.model()->rowCount() > 0, 5000);
    // The wait above accepts rows as well as a running check, because a short check can start and
    // finish between two polls.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.checking(), 5000);
    QStringList got;
    for (const LintFinding &f : panel.model()->findings())
        got << QString::fromStdString(lintFindingLine(f));
    // The background run must give the same findings in the same order as a direct lintDocument()
    // call. Comparing them as text lines also makes a mismatch readable.
    QStringList wanted;
    for (const LintFinding &f : lintDocument(doc.root()))
        wanted << QString::fromStdString(lintFindingLine(f));
    QCOMPARE(got, wanted);
}

// A document large enough that checking it takes far longer than one turn of the event loop.
static QByteArray largeScript()
{
    // This first piece leaves the "flow" object and the outer one open; each node adds itself
    // after a comma, and the final "}}" closes both.
    QByteArray big = R"({"flow": {"Start": {"action": "start", "subflow": {"F1": {}}})";
    // Each node links to the next through a broken regular expression: F1 to F2, and so on up to
    // F10000, whose target F10001 is not defined. So every node has something to report.
    for (int i = 1; i <= 10000; ++i)
        big += ",\"F" + QByteArray::number(i)
               + R"(": {"action": "cti_play_and_detect_speech", "subflow": {"F)"
               + QByteArray::number(i + 1) + R"(": {"condition": {"text": ["(x"]}}}})";
    return big + "}}";
}

void TestFindingsPanel::outdatedResultDropped()
{
    // A check started before a newer one reports after it: its findings are not shown.
    TestDocument big(largeScript().constData());
    FindingsPanel panel;
    {
        // The worker waits for this reader to let go, so the check is seen under way.
        ScriptDocument::ReadAccess hold(*currentDocument());
        panel.scheduleRefresh();
        panel.startScheduledCheckNow();
        QVERIFY(!panel.checkScheduled());
        QTRY_VERIFY_WITH_TIMEOUT(panel.checking(), 5000);
    }
    // Takes over as the current document while the check of the large one may still be running.
    TestDocument clean(kCleanScript);
    panel.refresh();
    // Checked twice: here for the result of refresh() itself, and again once the older worker has
    // ended, when its thousands of findings would have filled the table.
    QCOMPARE(panel.model()->rowCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.checking(), 20000);
    QCOMPARE(panel.model()->rowCount(), 0);
}

void TestFindingsPanel::destroyedWhileChecking()
{
    TestDocument doc(largeScript().constData());
    QVERIFY(doc.root());
    // Held by pointer so that the test picks the moment of destruction, while the worker may still
    // be busy.
    auto panel = std::make_unique<FindingsPanel>();
    {
        // The lock must be released before the panel is reset. The destructor waits for the worker
        // and the worker waits for this reader, so holding on to it would hang the test.
        ScriptDocument::ReadAccess hold(*currentDocument());
        panel->scheduleRefresh();
        panel->startScheduledCheckNow();
        QTRY_VERIFY_WITH_TIMEOUT(panel->checking(), 5000);
    }
    panel.reset(); // waits for the worker; its queued result goes with the panel
    // Runs whatever is still queued, so a result delivered to the destroyed panel would show up
    // here and not in a later test.
    QCoreApplication::processEvents();
}

// Provides the application object that the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestFindingsPanel)
#include "tst_findingspanel.moc"
