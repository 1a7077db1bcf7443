/*
 * Drives the comparison of the open script with a file through the real window and reads the
 * outcome off the list, the canvas colours, the property tree and the configuration dialog. init
 * parses a script and makes it the current document before a test opens its window; the test then
 * writes the other file, queues its path as the chooser's answer and clicks the compare button.
 * That click runs the comparison before it returns, so the answer has to be queued first. cleanup
 * frees the document once the window, a local of the test, is gone.
 */
#include "app/comparepanel.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "kb/kbiteminfo.h"
#include "model/json.h"
#include "properties/flowactionitemmodel.h"
#include "scriptedprompts.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>

// "与文件比较…" through the window: the file chooser answered by the scripted prompts, the marks
// read off the canvas items and the list, as the user sees them.
class TestComparePanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void marksAndList();
    void changedFieldsNamedAsThePropertyTree_data();
    void changedFieldsNamedAsThePropertyTree();
    void clickSelects();
    void clearRestoresColours();
    void cancelledChooserChangesNothing();
    void unreadableFileWarns();
    void everyDifferenceListed();
    void clickShowsTheRestWhereItLives_data();
    void clickShowsTheRestWhereItLives();

private:
    std::unique_ptr<TalvaneWidget> openWindow();
    QString writeFile(const QByteArray &bytes);
    DiagramItem *node(TalvaneWidget *w, const QString &id) const;
    Arrow *link(TalvaneWidget *w, const QString &source, const QString &target) const;

    // Owned by the test: parsed in init, freed in cleanup. A test that needs another script frees
    // this tree, stores the new one here and sets the document root again, so that cleanup still
    // frees the right tree.
    JsonValue *m_doc = nullptr;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    QTemporaryDir m_dir;
    // Counts on through the whole run and is not reset between tests, so the number in a file's
    // name depends on how many files were written before it.
    int m_files = 0;
};

namespace {

// The open script: F2 changed against the file, F3 and the link F1 -> F3 added, F4 removed.
const char kOpen[] = R"J({"flow":{
    "Start":{"action":"start","position":{"x":100,"y":50},"subflow":{"F1":{}}},
    "F1":{"action":"cti_play_and_detect_speech","position":{"x":100,"y":200},
          "argument":"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''",
          "subflow":{"F2":{"priority":"2"},"F3":{}}},
    "F2":{"action":"hangup","description":"拜拜","position":{"x":100,"y":400}},
    "F3":{"action":"hangup","position":{"x":400,"y":400}}},"lock":false})J";
// F1 differs from the open script in its x position (900 against 100) and in its links, but not in
// its own fields. F2 has another description and its link another priority, and F4 exists here
// alone. With node F3 and the link F1-F3 absent here, that makes five differences.
const char kFile[] = R"J({"flow":{
    "Start":{"action":"start","position":{"x":100,"y":50},"subflow":{"F1":{}}},
    "F1":{"action":"cti_play_and_detect_speech","position":{"x":900,"y":200},
          "argument":"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''",
          "subflow":{"F2":{"priority":"1"}}},
    "F2":{"action":"hangup","description":"再见","position":{"x":100,"y":400}},
    "F4":{"action":"hangup"}},"lock":false})J";

// Beside the flow: a class and a prompt changed, a prompt added and one removed, a category
// without an id added, a global key, a settings section and a top-level member changed.
const char kOpenBeyondFlow[] = R"J({"flow":{
    "Start":{"action":"start","position":{"x":100,"y":50}}},
    "kb":{"C1":{"name":"价格","prompts":["P1","P2"]}},
    "prompt":{"P1":{"name":"多少钱","keywords":["价格","贵"]},"P2":{"name":"优惠"}},
    "global":{"ttsurl":"http://b/tts"},"largemodel":{"url":"u"},
    "classify":[{"name":"投诉","id":"","rule":[]}],"lock":false,"x":2})J";
// Read against the script above, this gives eight differences: C1's prompt list, P1's keywords, P2
// added, P3 removed, the category added, ttsurl, the large-model url without a counterpart here,
// and x. The start node is the same in both, so the flow adds none.
const char kFileBeyondFlow[] = R"J({"flow":{
    "Start":{"action":"start","position":{"x":100,"y":50}}},
    "kb":{"C1":{"name":"价格","prompts":["P1"]}},
    "prompt":{"P1":{"name":"多少钱","keywords":["价格"]},"P3":{"name":"旧"}},
    "global":{"ttsurl":"http://a/tts"},"lock":false,"x":1})J";

} // namespace

void TestComparePanel::initTestCase()
{
    // Registers the resource by name, which Qt requires when a resource is linked in from a static
    // library. This runs once, before the first window is built, and so do the settings identity
    // and the fixed scale of 1.0.
    Q_INIT_RESOURCE(toolbar);
    TalvaneApp::setSettingsIdentity();
    setCurrentDisplayScale(1.0);
}

void TestComparePanel::init()
{
    // The scripted prompts are in place before a window exists that could open a dialog, and the
    // document root is set before openWindow builds the window.
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_doc = jv_parse(kOpen);
    QVERIFY(m_doc);
    setCurrentDocumentRoot(jv_object(m_doc));
}

void TestComparePanel::cleanup()
{
    // The root is unset before the tree is freed; the other way round it would point into released
    // memory for a moment.
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = nullptr;
    m_prompts.reset();
}

std::unique_ptr<TalvaneWidget> TestComparePanel::openWindow()
{
    auto w = std::make_unique<TalvaneWidget>();
    w->show();
    // Clicks and scroll positions need a window that is really on screen. QVERIFY cannot be used
    // here, because it returns without a value, so a timeout is logged and the test's own checks
    // decide.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

QString TestComparePanel::writeFile(const QByteArray &bytes)
{
    // The counter is raised first, so the files are other1.json, other2.json and so on. A new name
    // for each call keeps a second comparison in the same test from reading the first one's file.
    const QString path = m_dir.filePath(QStringLiteral("other%1.json").arg(++m_files));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

DiagramItem *TestComparePanel::node(TalvaneWidget *w, const QString &id) const
{
    for (QGraphicsItem *item : w->scene()->items()) {
        // The cast compares the item's type and gives null for arrows and other items, which are
        // skipped. The result is null when no node has the id.
        auto *n = qgraphicsitem_cast<DiagramItem *>(item);
        if (n && n->nodeId() == id)
            return n;
    }
    return nullptr;
}

Arrow *TestComparePanel::link(TalvaneWidget *w, const QString &source, const QString &target) const
{
    for (QGraphicsItem *item : w->scene()->items()) {
        auto *a = qgraphicsitem_cast<Arrow *>(item);
        // Both ends have to match, so a link is found in its own direction: F1 to F2 is not F2 to
        // F1.
        if (a && a->sourceNode()->nodeId() == source && a->targetNode()->nodeId() == target)
            return a;
    }
    return nullptr;
}

void TestComparePanel::marksAndList()
{
    auto w = openWindow();
    QCOMPARE(w->compareButton()->text(), QStringLiteral("与文件比较…"));
    QVERIFY(!w->comparePanel()->isVisible());
    // The path is queued before the click because the chooser takes its answer while the click is
    // being handled.
    m_prompts->files.enqueue(writeFile(kFile));
    QTest::mouseClick(w->compareButton(), Qt::LeftButton);

    QCOMPARE(m_prompts->kinds(), QStringList{QStringLiteral("openFile")});
    QCOMPARE(m_prompts->calls.at(0).caption, QStringLiteral("与文件比较"));
    QVERIFY(w->comparePanel()->isVisible());
    QVERIFY(w->comparePanel()->width() >= 180);
    QListWidget *list = w->comparePanel()->list();
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    // F1 moved too, which is no change.
    QCOMPARE(texts, (QStringList{"修改 连线 F1-F2: 优先级", "新增 连线 F1-F3", "修改 节点 F2: 描述",
                                 "新增 节点 F3", "删除 节点 F4"}));
    // The name other1.json holds because this is the first test in the order of declaration that
    // writes a file. A test that writes one ahead of it would raise the number and break this
    // check.
    QCOMPARE(w->comparePanel()->findChild<QLabel *>("label_compare")->text(),
             QStringLiteral("与 other1.json 比较：5 处不同"));

    using comparemarks::Mark;
    QCOMPARE(node(w.get(), "F2")->brush().color(), ComparePanel::nodeColor(Mark::Changed));
    QCOMPARE(node(w.get(), "F3")->brush().color(), ComparePanel::nodeColor(Mark::Added));
    // F1 was moved and has one link changed and one added, yet it keeps the plain colour: a mark
    // on a link does not spread to the node it starts from.
    QCOMPARE(node(w.get(), "F1")->brush().color(), w->scene()->itemColor());
    QCOMPARE(link(w.get(), "F1", "F2")->pen().color(), ComparePanel::linkColor(Mark::Changed));
    QCOMPARE(link(w.get(), "F1", "F3")->pen().color(), ComparePanel::linkColor(Mark::Added));
    QCOMPARE(link(w.get(), "Start", "F1")->pen().color(), w->scene()->lineColor());
}

void TestComparePanel::changedFieldsNamedAsThePropertyTree_data()
{
    QTest::addColumn<QByteArray>(
        "file"); // F1 (a play node) and its link to F2 as the file has them
    QTest::addColumn<QStringList>("texts");
    // Stops in the middle of F1, after its position. Each row appends the rest of F1, its links
    // and the closing braces, so that F1 and its link to F2 are the parts that can differ from
    // kOpen.
    const QByteArray head = R"J({"flow":{
        "Start":{"action":"start","position":{"x":100,"y":50},"subflow":{"F1":{}}},
        "F2":{"action":"hangup","description":"拜拜","position":{"x":100,"y":400}},
        "F3":{"action":"hangup","position":{"x":400,"y":400}},
        "F1":{"action":"cti_play_and_detect_speech","position":{"x":100,"y":200},)J";
    // The first argument field is '2' against '1' in the open script and shows as 模式; filter.dtmf
    // shows as DTMF and noiserule as 噪音规则. The names come in the order of the expected text, not
    // in the order in which the file lists the members.
    QTest::newRow("node members and an argument field")
        << head + R"J("argument":"'2' '' '' '' '' '' '' '' '' '' '' '' '' ''",
            "filter":{"dtmf":"#"},"noiserule":["x"],
            "subflow":{"F2":{"priority":"2"},"F3":{}}}},"lock":false})J"
        << QStringList{"修改 节点 F1: DTMF, 噪音规则, 模式"};
    // The priority is "2" on both sides and so is not named. cleaninput and the text list inside
    // condition exist in the file alone and appear under their Chinese names, gathered in one row
    // for the link.
    QTest::newRow("link lists and members")
        << head + R"J("argument":"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''",
            "subflow":{"F2":{"priority":"2","cleaninput":"1","condition":{"text":["a"]}},
            "F3":{}}}},"lock":false})J"
        << QStringList{"修改 连线 F1-F2: 去除前缀, 文本"};
    // A member without a Chinese name is not dropped; it is listed under its raw key.
    QTest::newRow("a key the tree does not show")
        << head + R"J("argument":"'1' '' '' '' '' '' '' '' '' '' '' '' '' ''","extra":1,
            "subflow":{"F2":{"priority":"2"},"F3":{}}}},"lock":false})J"
        << QStringList{"修改 节点 F1: extra"};
}

void TestComparePanel::changedFieldsNamedAsThePropertyTree()
{
    QFETCH(QByteArray, file);
    auto w = openWindow();
    m_prompts->files.enqueue(writeFile(file));
    QTest::mouseClick(w->compareButton(), Qt::LeftButton);
    QListWidget *list = w->comparePanel()->list();
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    // QTEST fetches the expected value from the column of that name, so the column needs no QFETCH
    // of its own.
    QTEST(texts, "texts");
}

void TestComparePanel::clickSelects()
{
    auto w = openWindow();
    m_prompts->files.enqueue(writeFile(kFile));
    QTest::mouseClick(w->compareButton(), Qt::LeftButton);
    QListWidget *list = w->comparePanel()->list();
    QCOMPARE(list->count(), 5);

    // Item rectangles are in the coordinates of the list's viewport, so the click has to go to the
    // viewport and not to the list itself.
    auto clickRow = [&](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    };
    // Selected alone, centred, and its properties in the tree, as a press would leave them.
    auto *tree = w->findChild<QTreeView *>(QStringLiteral("treeView_flowattr"));
    auto *view = w->findChild<QGraphicsView *>(QStringLiteral("graphicsView_flow"));
    // The scene point now in the middle of the view, worked out anew at each call because a click
    // on a row scrolls the view.
    auto centre = [view] { return view->mapToScene(view->viewport()->rect().center()); };
    clickRow(3); // 新增 节点 F3
    QCOMPARE(w->scene()->selectedItems(), (QList<QGraphicsItem *>{node(w.get(), "F3")}));
    QCOMPARE(tree->model(), node(w.get(), "F3")->propertyModel());
    // A small distance is allowed because the view scrolls by whole pixels and cannot put the node
    // exactly in the middle.
    QVERIFY(QLineF(centre(), node(w.get(), "F3")->pos()).length() < 2);
    clickRow(0); // 修改 连线 F1-F2
    Arrow *changed = link(w.get(), "F1", "F2");
    QCOMPARE(w->scene()->selectedItems(), (QList<QGraphicsItem *>{changed}));
    QCOMPARE(tree->model(), changed->propertyModel());
    clickRow(4); // 删除 节点 F4: nothing on the canvas to select; the selection stays
    QCOMPARE(w->scene()->selectedItems(), (QList<QGraphicsItem *>{changed}));
    QCOMPARE(tree->model(), changed->propertyModel());
}

void TestComparePanel::clearRestoresColours()
{
    auto w = openWindow();
    m_prompts->files.enqueue(writeFile(kFile));
    QTest::mouseClick(w->compareButton(), Qt::LeftButton);
    QVERIFY(w->comparePanel()->isVisible());
    // Clearing has to undo three things: the panel is hidden, the list emptied and the plain
    // colours put back on nodes and links alike.
    QTest::mouseClick(w->comparePanel()->clearButton(), Qt::LeftButton);
    QVERIFY(!w->comparePanel()->isVisible());
    QCOMPARE(w->comparePanel()->list()->count(), 0);
    for (const char *id : {"F1", "F2", "F3"})
        QCOMPARE(node(w.get(), id)->brush().color(), w->scene()->itemColor());
    QCOMPARE(link(w.get(), "F1", "F3")->pen().color(), w->scene()->lineColor());

    // Comparing with the same script leaves no marks and an empty list.
    m_prompts->files.enqueue(writeFile(kOpen));
    QTest::mouseClick(w->compareButton(), Qt::LeftButton);
    QCOMPARE(w->comparePanel()->list()->count(), 0);
    QCOMPARE(node(w.get(), "F3")->brush().color(), w->scene()->itemColor());
}

void TestComparePanel::cancelledChooserChangesNothing()
{
    auto w = openWindow();
    // No file was queued, so the scripted chooser answers as if cancelled. The one recorded call
    // shows that neither a warning nor a second dialog follows.
    QTest::mouseClick(w->compareButton(), Qt::LeftButton);
    QCOMPARE(m_prompts->kinds(), QStringList{QStringLiteral("openFile")});
    QVERIFY(!w->comparePanel()->isVisible());
}

void TestComparePanel::unreadableFileWarns()
{
    auto w = openWindow();
    m_prompts->files.enqueue(writeFile("{not json"));
    QTest::mouseClick(w->compareButton(), Qt::LeftButton);
    // The warning follows the chooser directly. The panel stays hidden and the canvas unmarked, so
    // a file that cannot be parsed leaves no half-made comparison.
    QCOMPARE(m_prompts->kinds(), (QStringList{"openFile", "warning"}));
    QCOMPARE(m_prompts->calls.at(1).text, QStringLiteral("读取JSON文件失败!"));
    QVERIFY(!w->comparePanel()->isVisible());
    QCOMPARE(node(w.get(), "F3")->brush().color(), w->scene()->itemColor());
}

// The list holds everything talvane-cli diff reports between the two, not only the flow, in
// Chinese words.
void TestComparePanel::everyDifferenceListed()
{
    // Swaps the script made by init for one with more sections. The new root is set before the
    // window is opened, and m_doc holds the new tree so that cleanup frees it.
    jv_free(m_doc);
    m_doc = jv_parse(kOpenBeyondFlow);
    QVERIFY(m_doc);
    setCurrentDocumentRoot(jv_object(m_doc));
    auto w = openWindow();
    // The path is kept because the number in its name depends on the tests that ran before; the
    // heading is checked against the real file name below.
    const QString file = writeFile(kFileBeyondFlow);
    m_prompts->files.enqueue(file);
    QTest::mouseClick(w->compareButton(), Qt::LeftButton);
    QListWidget *list = w->comparePanel()->list();
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    // The rows follow a fixed order: classes, prompts, categories, global keys, the large-model
    // section, then other members of the document. The category has an empty id and is therefore
    // shown by its name behind a #.
    QCOMPARE(texts, (QStringList{"修改 知识库分类 C1: prompts", "修改 知识库问题 P1: keywords",
                                 "新增 知识库问题 P2", "删除 知识库问题 P3", "新增 意图分类 #投诉",
                                 "修改 全局配置: ttsurl", "修改 大模型配置: url", "修改 文档: x"}));
    QCOMPARE(w->comparePanel()->findChild<QLabel *>("label_compare")->text(),
             QStringLiteral("与 %1 比较：8 处不同").arg(QFileInfo(file).fileName()));
}

void TestComparePanel::clickShowsTheRestWhereItLives_data()
{
    // The row numbers are positions in the list that everyDifferenceListed checks for the same two
    // scripts; a change in that order moves them here too.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("kbRow");  // the id of the knowledge-base row made current
    QTest::addColumn<QString>("page");   // the global configuration page opened
    QTest::addColumn<QString>("widget"); // the widget given the keyboard there
    QTest::newRow("a class") << 0 << "C1"
                             << ""
                             << "";
    QTest::newRow("a prompt") << 1 << "P1"
                              << ""
                              << "";
    QTest::newRow("a new prompt") << 2 << "P2"
                                  << ""
                                  << "";
    QTest::newRow("a removed prompt: nothing to show") << 3 << ""
                                                       << ""
                                                       << "";
    QTest::newRow("a category") << 4 << ""
                                << "tab_classify"
                                << "treeWidget_classify";
    QTest::newRow("a global key") << 5 << ""
                                  << "tab_tts"
                                  << "lineEdit_tts_url";
    QTest::newRow("a large-model key") << 6 << ""
                                       << "tab_largemodel"
                                       << "lineEdit_largemodel_url";
    QTest::newRow("a member of the document: no page shows it") << 7 << ""
                                                                << ""
                                                                << "";
}

// A click on what the canvas cannot show brings it up where the window keeps it: a class or
// prompt in the knowledge-base tree with its properties, a setting in the global configuration
// on its page.
void TestComparePanel::clickShowsTheRestWhereItLives()
{
    QFETCH(int, row);
    QFETCH(QString, kbRow);
    QFETCH(QString, page);
    QFETCH(QString, widget);
    jv_free(m_doc);
    m_doc = jv_parse(kOpenBeyondFlow);
    QVERIFY(m_doc);
    setCurrentDocumentRoot(jv_object(m_doc));
    auto w = openWindow();
    m_prompts->files.enqueue(writeFile(kFileBeyondFlow));
    QTest::mouseClick(w->compareButton(), Qt::LeftButton);
    QListWidget *list = w->comparePanel()->list();
    QVERIFY(row < list->count());
    QString shownPage;
    QString focused;
    // Runs in place of the user when the dialog is executed: it notes the page and the focused
    // widget, then closes the dialog. Both strings stay empty when no dialog opens, while "?"
    // marks one that opened without the expected part, so the two cases cannot be mixed up.
    m_prompts->dialogs.enqueue([&](QDialog *dialog) {
        auto *tabs = dialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        shownPage = tabs && tabs->currentWidget() ? tabs->currentWidget()->objectName() : "?";
        focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : "?";
        return int(QDialog::Rejected);
    });
    // Drops the chooser call recorded by the comparison so that the check of kinds below sees the
    // row's click alone. The dialog handler queued above is kept.
    m_prompts->clear();
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());

    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *kb = w->findChild<QTreeView *>(QStringLiteral("treeView_kb"));
    QVERIFY(tabs && kb);
    // Without a knowledge-base row the window has to stay on the flow tab with no current index in
    // the tree, also when the click opened the configuration dialog.
    if (kbRow.isEmpty()) {
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_flow"));
        QVERIFY(!kb->currentIndex().isValid());
    } else {
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_kb"));
        const QModelIndex current = kb->currentIndex();
        QVERIFY(current.isValid());
        QCOMPARE(static_cast<KBItemInfo *>(current.internalPointer())->id(), kbRow);
        // A current row inside a closed branch would not be visible, so its parent has to be
        // expanded. A top-level row has no parent and passes.
        QVERIFY(!current.parent().isValid() || kb->isExpanded(current.parent()));
    }
    // One executed dialog for a setting, none for the rest; for those shownPage and focused must
    // still be empty.
    QCOMPARE(m_prompts->kinds(), page.isEmpty() ? QStringList() : QStringList{"exec"});
    QCOMPARE(shownPage, page);
    QCOMPARE(focused, widget);
}

QTEST_MAIN(TestComparePanel)
#include "tst_comparepanel.moc"
