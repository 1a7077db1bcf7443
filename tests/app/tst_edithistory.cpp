// Undo and redo through the window, driven as a user would: toolbar buttons, presses and drags
// on the canvas, the property tree's editors, the knowledge-base tree, the configuration dialog.
// After every undo the document's compact bytes are those before the step and the canvas shows
// exactly the document's nodes and links.

#include "app/documentsession.h"
#include "app/edithistory.h"
#include "app/flowclipboard.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "base/serversettings.h"
#include "canvas/canvastools.h"
#include "canvas/layoutrunner.h"
#include "diagram/argumentstring.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"
#include "kb/kbitemmodel.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "properties/flowactionitemmodel.h"
#include "scriptedprompts.h"

#include "flowgen.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QWindow>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// How long a shown window may take to be exposed before the test fails.
constexpr int kExposeLimitMs = 60000;

// Start -> F1 -> F2, F1 -> F3; G1 a global node; positions far apart.
const char *const kFlow = R"({"kb":{},"flow":{
    "Start":{"action":"start","position":{"x":1000,"y":1000},"subflow":{"F1":{}}},
    "F1":{"action":"cti_play_and_detect_speech","position":{"x":1000,"y":1200},
          "description":"问候","subflow":{"F2":{"priority":"1"},"F3":{}}},
    "F2":{"action":"hangup","position":{"x":800,"y":1400}},
    "F3":{"action":"cti_acd","position":{"x":1200,"y":1400}},
    "G1":{"action":"global","position":{"x":1600,"y":1000}}},
  "global":{"ttsurl":"http://tts"},"lock":false})";

QByteArray compact(const JsonObject *root)
{
    char *t = jv_serialize(jo_wrapping_value(root));
    QByteArray out = t ? QByteArray(t) : QByteArray("WRITE FAILED");
    jv_free_text(t);
    return out;
}

// Types text into a property editor as a user would; false for an editor that takes no text.
bool typeInto(QWidget *editor, const QString &text)
{
    if (auto *combo = editor->findChild<QComboBox *>(); combo && combo->isEditable()) {
        QTest::keyClick(combo->lineEdit(), Qt::Key_End);
        QTest::keyClicks(combo->lineEdit(), text);
        return true;
    }
    if (auto *edit = qobject_cast<QPlainTextEdit *>(editor)) {
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, text);
        return true;
    }
    return false;
}

} // namespace

class TestEditHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stepOfEachKind_data();
    void stepOfEachKind();
    void dragIsOneStep();
    void dragAcrossStartPlacementIsOneStep_data();
    void dragAcrossStartPlacementIsOneStep();
    void layoutIsOneStep();
    void typingInOneEditorIsOneStep();
    void newEditDropsRedo();
    void shortcuts();
    void restackUndone();
    void notesUndone();
    void savedStateAtExit();
    void budgetDropsTheOldestSteps_data();
    void budgetDropsTheOldestSteps();
    void budgetFromTheSettings();
    void randomEditsOverWidgets();

private:
    void loadDocument(const char *json);
    JsonObject *root() const { return currentDocumentRoot(); }
    std::unique_ptr<TalvaneWidget> makeWindow();
    DiagramItem *node(const QString &id) const;
    QGraphicsView *view() const
    {
        return m_window->findChild<QGraphicsView *>("graphicsView_flow");
    }
    QTreeView *propertyView() const
    {
        return m_window->findChild<QTreeView *>("treeView_flowattr");
    }
    EditHistory *history() const { return m_window->editHistory(); }
    void settle() { QCoreApplication::processEvents(); }
    QString checkCanvas() const;
    // The notes (text, place, stacking) and the nodes' stacking values, which the document does not
    // hold.
    QString canvasOnly() const;
    QList<DiagramTextItem *> notes() const;

    void click(const QPointF &at, Qt::KeyboardModifiers mods = {});
    void drag(const QPointF &from, const QPointF &to);
    void placeNode(DiagramItem::DiagramType type, const QPointF &at);
    void drawLink(const QString &from, const QString &to);
    void selectOnly(const QString &id);
    void deleteSelected();
    bool editProperty(const QString &id, int pick);
    void editKb(int pick);
    void configure(const QString &suffix);

    JsonValue *m_doc = nullptr;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TalvaneWidget> m_window;
};

void TestEditHistory::initTestCase()
{
    Q_INIT_RESOURCE(toolbar);
    TalvaneApp::setSettingsIdentity();
}

void TestEditHistory::init()
{
    m_prompts = std::make_unique<ScriptedPrompts>();
    setCurrentDisplayScale(1.0);
    loadDocument(kFlow);
}

void TestEditHistory::cleanup()
{
    m_window.reset();
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = nullptr;
    m_prompts.reset();
}

void TestEditHistory::loadDocument(const char *json)
{
    m_window.reset();
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = jv_parse(json);
    QVERIFY(m_doc);
    setCurrentDocumentRoot(jv_object(m_doc));
}

std::unique_ptr<TalvaneWidget> TestEditHistory::makeWindow()
{
    auto w = std::make_unique<TalvaneWidget>();
    w->resize(1200, 800);
    w->show();
    // The exposure comes through the platform's event queue, and on a loaded machine it has taken
    // longer than the five seconds qWaitForWindowExposed allows: wait for the state itself, within
    // a bound no healthy run comes near, and fail the test, not a later step, when it never comes.
    const bool exposed = QTest::qWaitFor(
        [&] { return w->windowHandle() != nullptr && w->windowHandle()->isExposed(); },
        kExposeLimitMs);
    QTest::qVerify(exposed, "window exposed", "", __FILE__, __LINE__);
    return w;
}

DiagramItem *TestEditHistory::node(const QString &id) const
{
    for (QGraphicsItem *item : m_window->scene()->items()) {
        if (item->type() == DiagramItem::Type) {
            auto *n = static_cast<DiagramItem *>(item);
            if (n->nodeId() == id)
                return n;
        }
    }
    return nullptr;
}

// Empty when the canvas shows exactly the document's nodes (at their stored positions) and
// links; otherwise what differs.
QString TestEditHistory::checkCanvas() const
{
    const JsonObject *flow = flowSection(root());
    QStringList expectedNodes;
    QSet<QString> shown;
    for (uint32_t i = 0; i < jo_count(flow); ++i) {
        const QString id = QString::fromUtf8(jo_name_at(flow, i));
        const JsonObject *entry = jv_object(jo_value_at(flow, i));
        if (id == "Start"
            || DiagramItem::typeOfAction(jo_get_string(entry, "action")) != DiagramItem::Start) {
            expectedNodes.append(id
                                 + QStringLiteral("@%1,%2")
                                       .arg(jo_path_get_number(entry, "position.x"))
                                       .arg(jo_path_get_number(entry, "position.y")));
            shown.insert(id);
        }
    }
    QStringList expectedLinks;
    for (uint32_t i = 0; i < jo_count(flow); ++i) {
        const QString source = QString::fromUtf8(jo_name_at(flow, i));
        const JsonObject *subflow = nodeLinks(jv_object(jo_value_at(flow, i)));
        for (uint32_t k = 0; k < jo_count(subflow); ++k) {
            const QString target = QString::fromUtf8(jo_name_at(subflow, k));
            if (shown.contains(source) && shown.contains(target) && source != target)
                expectedLinks.append(source + ">" + target);
        }
    }
    QStringList nodes;
    QStringList links;
    for (QGraphicsItem *item : m_window->scene()->items()) {
        if (item->type() == DiagramItem::Type) {
            auto *n = static_cast<DiagramItem *>(item);
            nodes.append(n->nodeId()
                         + QStringLiteral("@%1,%2").arg(n->pos().x()).arg(n->pos().y()));
            // A node lists each of its links once.
            for (Arrow *a : n->links()) {
                if (!a->scene())
                    return "link off the canvas";
            }
        } else if (item->type() == Arrow::Type) {
            auto *a = static_cast<Arrow *>(item);
            links.append(a->sourceId() + ">" + a->targetId());
            if (!a->sourceNode()->links().contains(a) || !a->targetNode()->links().contains(a))
                return "link not attached: " + links.last();
        }
    }
    for (QStringList *l : {&expectedNodes, &expectedLinks, &nodes, &links})
        l->sort();
    if (nodes != expectedNodes)
        return "nodes " + nodes.join(' ') + " expected " + expectedNodes.join(' ');
    if (links != expectedLinks)
        return "links " + links.join(' ') + " expected " + expectedLinks.join(' ');
    return QString();
}

QList<DiagramTextItem *> TestEditHistory::notes() const
{
    QList<DiagramTextItem *> out;
    for (QGraphicsItem *item : m_window->scene()->items()) {
        if (item->type() == DiagramTextItem::Type)
            out.append(static_cast<DiagramTextItem *>(item));
    }
    return out;
}

QString TestEditHistory::canvasOnly() const
{
    QStringList parts;
    for (DiagramTextItem *note : notes()) {
        parts << QStringLiteral("note %1@%2,%3 z%4")
                     .arg(note->toPlainText())
                     .arg(note->pos().x())
                     .arg(note->pos().y())
                     .arg(note->zValue());
    }
    for (QGraphicsItem *item : m_window->scene()->items()) {
        if (item->type() == DiagramItem::Type && item->zValue() != 0)
            parts << QStringLiteral("%1 z%2")
                         .arg(static_cast<DiagramItem *>(item)->nodeId())
                         .arg(item->zValue());
    }
    parts.sort();
    return parts.join('\n');
}

void TestEditHistory::click(const QPointF &at, Qt::KeyboardModifiers mods)
{
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, mods, view()->mapFromScene(at));
    settle();
}

void TestEditHistory::drag(const QPointF &from, const QPointF &to)
{
    QWidget *vp = view()->viewport();
    const QPoint a = view()->mapFromScene(from);
    const QPoint b = view()->mapFromScene(to);
    QTest::mousePress(vp, Qt::LeftButton, {}, a);
    for (int i = 1; i <= 6; ++i) {
        const QPoint p = a + (b - a) * i / 6;
        QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        settle();
    }
    QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
    settle();
}

void TestEditHistory::placeNode(DiagramItem::DiagramType type, const QPointF &at)
{
    QTest::mouseClick(m_window->nodeTypeGroup()->button(type), Qt::LeftButton);
    click(at);
}

void TestEditHistory::drawLink(const QString &from, const QString &to)
{
    QTest::mouseClick(m_window->pointerModeGroup()->button(DiagramScene::InsertLink),
                      Qt::LeftButton);
    drag(node(from)->pos(), node(to)->pos());
    QTest::mouseClick(m_window->pointerModeGroup()->button(DiagramScene::MoveItems),
                      Qt::LeftButton);
}

void TestEditHistory::selectOnly(const QString &id)
{
    m_window->scene()->clearSelection();
    click(node(id)->pos());
}

void TestEditHistory::deleteSelected()
{
    m_window->deleteAction()->trigger();
    settle();
}

// Opens the editor of one editable row of the node's property tree (pick chooses which) and
// changes its value as a user would: a choice moves by one entry, a text gets a character more.
// False when the node has no editable row the test knows how to change.
bool TestEditHistory::editProperty(const QString &id, int pick)
{
    selectOnly(id);
    QTreeView *tree = propertyView();
    QAbstractItemModel *model = tree->model();
    if (model == nullptr)
        return false;
    QList<QModelIndex> editable;
    std::function<void(const QModelIndex &)> collect = [&](const QModelIndex &parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex value = model->index(r, 1, parent);
            if (value.flags() & Qt::ItemIsEditable)
                editable.append(value);
            collect(model->index(r, 0, parent));
        }
    };
    collect(QModelIndex());
    for (int tries = 0; tries < editable.size(); ++tries) {
        const QModelIndex index = editable.at((pick + tries) % editable.size());
        tree->scrollTo(index);
        tree->setCurrentIndex(index);
        QTest::keyClick(tree->viewport(), Qt::Key_F2);
        QWidget *editor = tree->indexWidget(index);
        if (editor == nullptr)
            continue;
        if (auto *combo = editor->findChild<QComboBox *>(); combo && !combo->isEditable()) {
            if (combo->count() < 2) {
                tree->setCurrentIndex(QModelIndex());
                continue;
            }
            combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
        } else if (!typeInto(editor, pick % 2 ? "7" : "h")) {
            // The list editor and editable choices: leave them.
            tree->setCurrentIndex(QModelIndex());
            continue;
        }
        tree->setCurrentIndex(QModelIndex());
        settle();
        return true;
    }
    return false;
}

// Adds a class or a prompt to the knowledge-base tree, or changes a prompt's text cell, through
// the model's operations as the tree's menu and editors do.
void TestEditHistory::editKb(int pick)
{
    KBItemModel *kb = m_window->kbModel();
    const int classes = kb->rowCount() - 1;
    if (pick % 3 == 0 || classes <= 0) {
        kb->insertRows(kb->rowCount(), 1);
    } else {
        const QModelIndex cls = kb->index(1 + pick % classes, 0);
        if (pick % 3 == 1 || kb->rowCount(cls) == 0) {
            kb->insertRows(0, 1, cls);
        } else {
            for (int column = 0; column < kb->columnCount(cls); ++column) {
                const QModelIndex cell = kb->index(0, column, cls);
                if ((cell.flags() & Qt::ItemIsEditable)
                    && cell.data(Qt::EditRole).userType() == QMetaType::QString) {
                    kb->setData(cell, cell.data(Qt::EditRole).toString() + "问", Qt::EditRole);
                    break;
                }
            }
        }
    }
    settle();
}

void TestEditHistory::configure(const QString &suffix)
{
    m_prompts->dialogs.enqueue([suffix](QDialog *d) {
        auto *url = d->findChild<QLineEdit *>("lineEdit_tts_url");
        QTest::keyClick(url, Qt::Key_End);
        QTest::keyClicks(url, suffix);
        d->accept();
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(m_window->findChild<QToolButton *>("toolButton_global_config"),
                      Qt::LeftButton);
    settle();
}

void TestEditHistory::stepOfEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::newRow("placing a node") << 0 << "放置节点";
    QTest::newRow("moving a node by a drag") << 1 << "移动节点";
    QTest::newRow("drawing a link") << 2 << "添加连线";
    QTest::newRow("deleting a node and its links") << 3 << "删除";
    QTest::newRow("deleting a link") << 4 << "删除";
    QTest::newRow("editing a property of a node") << 5 << "编辑属性";
    QTest::newRow("editing a property of a link") << 6 << "编辑属性";
    QTest::newRow("editing the knowledge base") << 7 << "编辑知识库";
    QTest::newRow("one accepted configuration dialog") << 8 << "全局配置";
    QTest::newRow("moving the start node") << 9 << "移动节点";
}

void TestEditHistory::stepOfEachKind()
{
    QFETCH(int, kind);
    QFETCH(QString, label);
    m_window = makeWindow();
    // The knowledge-base tree is built again by undo and redo; it stays a sound model throughout.
    QAbstractItemModelTester tester(m_window->kbModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(checkCanvas(), QString());
    QVERIFY(!history()->undoAction()->isEnabled());
    const QByteArray before = compact(root());
    switch (kind) {
    case 0:
        placeNode(DiagramItem::Acd, QPointF(1500, 1500));
        break;
    case 1:
        drag(node("F1")->pos(), QPointF(1300, 1250));
        break;
    case 2:
        drawLink("F3", "F2");
        break;
    case 3:
        selectOnly("F1");
        deleteSelected();
        break;
    case 4: {
        m_window->scene()->clearSelection();
        for (Arrow *a : node("F1")->links()) {
            if (a->targetId() == "F2")
                a->setSelected(true);
        }
        deleteSelected();
        break;
    }
    case 5:
        QVERIFY(editProperty("F1", 0));
        break;
    case 6: {
        Arrow *link = nullptr;
        for (Arrow *a : node("F1")->links())
            link = a->targetId() == "F2" ? a : link;
        const QLineF l = link->line();
        click(l.pointAt(0.5));
        QVERIFY(propertyView()->model() == link->propertyModel());
        QModelIndex description = propertyView()->model()->index(0, 1);
        propertyView()->setCurrentIndex(description);
        QTest::keyClick(propertyView()->viewport(), Qt::Key_F2);
        QWidget *editor = propertyView()->indexWidget(description);
        QVERIFY(editor);
        QVERIFY(typeInto(editor, "y"));
        propertyView()->setCurrentIndex(QModelIndex());
        settle();
        break;
    }
    case 7:
        editKb(0);
        break;
    case 8:
        configure("/v2");
        break;
    case 9:
        drag(node("Start")->pos(), QPointF(900, 900));
        break;
    }
    const QByteArray after = compact(root());
    QVERIFY(after != before);
    QCOMPARE(history()->stack()->count(), 1);
    QCOMPARE(history()->stack()->undoText(), label);
    QCOMPARE(history()->undoAction()->toolTip(), "撤销 " + label + "（还可撤销1步）");
    QCOMPARE(checkCanvas(), QString());

    QTest::mouseClick(m_window->flowToolBar()->widgetForAction(history()->undoAction()),
                      Qt::LeftButton);
    QCOMPARE(compact(root()), before);
    QCOMPARE(checkCanvas(), QString());
    QCOMPARE(history()->redoAction()->toolTip(), "重做 " + label);
    QVERIFY(!history()->undoAction()->isEnabled());

    QTest::mouseClick(m_window->flowToolBar()->widgetForAction(history()->redoAction()),
                      Qt::LeftButton);
    QCOMPARE(compact(root()), after);
    QCOMPARE(checkCanvas(), QString());
    // The views follow: the knowledge-base tree shows the document's prompts again.
    if (kind == 7) {
        const int rows = m_window->kbModel()->rowCount();
        history()->undo();
        QCOMPARE(m_window->kbModel()->rowCount(), rows - 1);
    }
}

void TestEditHistory::dragIsOneStep()
{
    m_window = makeWindow();
    const QByteArray before = compact(root());
    drag(node("F2")->pos(), QPointF(700, 1500));
    drag(node("F2")->pos(), QPointF(600, 1600));
    QCOMPARE(history()->stack()->count(), 2);
    QCOMPARE(node("F2")->pos(), QPointF(600, 1600));
    history()->undo();
    QCOMPARE(node("F2")->pos(), QPointF(700, 1500));
    history()->undo();
    QCOMPARE(compact(root()), before);
    QCOMPARE(checkCanvas(), QString());
}

void TestEditHistory::dragAcrossStartPlacementIsOneStep_data()
{
    QTest::addColumn<bool>("startPlaced");
    QTest::newRow("start node has a position") << true;
    QTest::newRow("start node gets one") << false;
}

// One second after the window opens it places the start node when it has no position; a drag
// going on then still undoes to where it began, and the placing waits for its end.
void TestEditHistory::dragAcrossStartPlacementIsOneStep()
{
    QFETCH(bool, startPlaced);
    if (!startPlaced) {
        QByteArray flow(kFlow);
        const QByteArray position = R"("position":{"x":1000,"y":1000},)";
        QVERIFY(flow.contains(position));
        flow.replace(flow.indexOf(position), position.size(), QByteArray());
        loadDocument(flow.constData());
    }
    m_window = makeWindow();
    const QByteArray before = compact(root());
    const QPointF start = node("F2")->pos();
    QWidget *vp = view()->viewport();
    const QPoint a = view()->mapFromScene(start);
    QTest::mousePress(vp, Qt::LeftButton, {}, a);
    auto moveTo = [&](const QPoint &p) {
        QMouseEvent move(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        settle();
    };
    moveTo(a + QPoint(30, 20));
    moveTo(a + QPoint(60, 40));
    // The placing comes due in the middle of the drag.
    QVERIFY(m_window->startNodePending());
    m_window->placeStartNodeNow();
    // Its centring may have scrolled the view: the rest of the way in scene terms.
    const QPoint b = view()->mapFromScene(start + QPointF(200, 100));
    moveTo(b);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
    settle();
    QVERIFY(node("F2")->pos() != start);
    // The drag put the placing off: it runs now.
    QVERIFY(m_window->startNodePending());
    m_window->placeStartNodeNow();
    QVERIFY(!m_window->startNodePending());
    QCOMPARE(node("Start")->pos(), startPlaced ? QPointF(1000, 1000) : QPointF(2500, 50));
    QCOMPARE(history()->stack()->count(), 1);
    history()->undo();
    QCOMPARE(node("F2")->pos(), start);
    if (startPlaced)
        QCOMPARE(compact(root()), before);
    QCOMPARE(node("Start")->pos(), startPlaced ? QPointF(1000, 1000) : QPointF(2500, 50));
}

void TestEditHistory::layoutIsOneStep()
{
    m_window = makeWindow();
    const QByteArray before = compact(root());
    LayoutRunner *runner = m_window->canvasTools()->layoutRunner();
    QSignalSpy done(runner, &LayoutRunner::finished);
    QAction *layout = nullptr;
    for (QAction *a : m_window->findChildren<QAction *>()) {
        if (a->text() == QStringLiteral("自动布局"))
            layout = a;
    }
    QVERIFY(layout);
    layout->trigger();
    QVERIFY(done.wait(20000));
    QVERIFY(done.at(0).at(0).toInt() > 0);
    settle();
    QVERIFY(compact(root()) != before);
    QCOMPARE(history()->stack()->count(), 1);
    QCOMPARE(history()->stack()->undoText(), QStringLiteral("自动布局"));
    history()->undo();
    QCOMPARE(compact(root()), before);
    QCOMPARE(checkCanvas(), QString());
}

void TestEditHistory::typingInOneEditorIsOneStep()
{
    m_window = makeWindow();
    const QByteArray before = compact(root());
    selectOnly("F1");
    QModelIndex description = propertyView()->model()->index(0, 1);
    propertyView()->setCurrentIndex(description);
    QTest::keyClick(propertyView()->viewport(), Qt::Key_F2);
    QWidget *editor = propertyView()->indexWidget(description);
    QVERIFY(editor);
    // The event loop runs between the keys, as it does for a user.
    for (const char *c : {"a", "b", "c"}) {
        QVERIFY(typeInto(editor, c));
        settle();
    }
    propertyView()->setCurrentIndex(QModelIndex());
    settle();
    QCOMPARE(
        QString::fromUtf8(jo_path_get_string(flowNode(flowSection(root()), "F1"), "description")),
        QStringLiteral("问候abc"));
    QCOMPARE(history()->stack()->count(), 1);
    history()->undo();
    QCOMPARE(compact(root()), before);
    QCOMPARE(node("F1")->description(), QStringLiteral("问候"));
    // The property tree still shows the node, with the value put back.
    QVERIFY(propertyView()->model() == node("F1")->propertyModel());
    QCOMPARE(propertyView()->model()->index(0, 1).data().toString(), QStringLiteral("问候"));
}

void TestEditHistory::newEditDropsRedo()
{
    m_window = makeWindow();
    placeNode(DiagramItem::Hangup, QPointF(1500, 1500)); // F4
    history()->undo();
    QVERIFY(node("F4") == nullptr);
    placeNode(DiagramItem::Hangup, QPointF(1500, 1600)); // a fresh id: F5
    QVERIFY(node("F5") != nullptr);
    QVERIFY(!history()->redoAction()->isEnabled());
    QCOMPARE(history()->stack()->count(), 1);
    QCOMPARE(checkCanvas(), QString());
}

void TestEditHistory::shortcuts()
{
    m_window = makeWindow();
    QCOMPARE(history()->undoAction()->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Z")});
    QCOMPARE(history()->redoAction()->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
    const QByteArray before = compact(root());
    drag(node("F3")->pos(), QPointF(1400, 1500));
    const QByteArray after = compact(root());
    view()->setFocus();
    QTest::keyClick(view()->viewport(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(compact(root()), before);
    QTest::keyClick(view()->viewport(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(compact(root()), after);
    QTest::keyClick(view()->viewport(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view()->viewport(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(compact(root()), after);
    QVERIFY(!history()->undoAction()->icon().isNull());
    QVERIFY(!history()->redoAction()->icon().isNull());
}

void TestEditHistory::restackUndone()
{
    m_window = makeWindow();
    // F2 over F3, so bringing it to front has a node to go above.
    drag(node("F2")->pos(), node("F3")->pos() + QPointF(20, 0));
    m_window->scene()->clearSelection();
    click(node("F2")->pos() + QPointF(40, 0)); // the part of F2 that F3 leaves free
    const qreal before = node("F2")->zValue();
    m_window->toFrontAction()->trigger();
    const qreal after = node("F2")->zValue();
    QVERIFY(after > before);
    QCOMPARE(history()->stack()->undoText(), QStringLiteral("置于顶层"));
    history()->undo();
    QCOMPARE(node("F2")->zValue(), before);
    history()->redo();
    QCOMPARE(node("F2")->zValue(), after);
    // A node brought back by an undo keeps its place in the stack.
    m_window->scene()->clearSelection();
    click(node("F2")->pos() + QPointF(40, 0));
    deleteSelected();
    QVERIFY(node("F2") == nullptr);
    history()->undo();
    QCOMPARE(node("F2")->zValue(), after);
}

// Notes are not in the document; placing (with its text), moving, restacking and deleting them
// are steps all the same.
void TestEditHistory::notesUndone()
{
    m_window = makeWindow();
    DiagramScene *scene = m_window->scene();
    // The window has no button for notes; the scene's note mode places them.
    scene->setMode(DiagramScene::InsertText);
    click(QPointF(1500, 1100));
    QCOMPARE(notes().size(), 1);
    DiagramTextItem *note = notes().first();
    view()->setFocus();
    QTest::keyClicks(view()->viewport(), "hello");
    QCOMPARE(note->toPlainText(), QStringLiteral("hello"));
    scene->setMode(DiagramScene::MoveItems);
    QCOMPARE(history()->stack()->count(), 0); // still being typed
    click(QPointF(1800, 1800));               // elsewhere: the note loses the focus
    QCOMPARE(history()->stack()->count(), 1);
    QCOMPARE(history()->stack()->undoText(), QStringLiteral("编辑注释"));
    const QString placed = canvasOnly();

    drag(note->pos() + QPointF(5, 5), note->pos() + QPointF(105, 55));
    const QString moved = canvasOnly();
    QVERIFY(moved != placed);
    QCOMPARE(history()->stack()->count(), 2);

    scene->clearSelection();
    note->setSelected(true);
    m_window->sendBackAction()->trigger();
    const QString restacked = canvasOnly();
    QCOMPARE(history()->stack()->count(), 3);
    QCOMPARE(history()->stack()->undoText(), QStringLiteral("置于底层"));

    scene->clearSelection();
    note->setSelected(true);
    deleteSelected();
    QCOMPARE(notes().size(), 0);
    QCOMPARE(history()->stack()->count(), 4);

    history()->undo();
    QCOMPARE(canvasOnly(), restacked);
    history()->undo();
    QCOMPARE(canvasOnly(), moved);
    history()->undo();
    QCOMPARE(canvasOnly(), placed);
    history()->undo();
    QCOMPARE(canvasOnly(), QString());
    for (int i = 0; i < 4; ++i)
        history()->redo();
    QCOMPARE(notes().size(), 0);
    history()->undo();
    QCOMPARE(canvasOnly(), restacked);
}

void TestEditHistory::savedStateAtExit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("script.json");
    {
        // A file as the editor writes it, so its digest is that of the loaded document's text.
        // (A play node without its argument string gets one when it is shown.)
        JsonValue *v = loadFlowDocument(kFlow, std::strlen(kFlow)).document;
        QStringList empty;
        for (int i = 0; i < 14; ++i)
            empty.append(QString());
        jo_set_string(flowNode(flowSection(jv_object(v)), "F1"), "argument",
                      composeArguments(empty).toUtf8().constData());
        char *t = jv_serialize_pretty(v);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(t);
        jv_free_text(t);
        jv_free(v);
    }
    DocumentSession session;
    // The window goes before the session's document, whatever happens below.
    const auto windowFirst = qScopeGuard([this] {
        m_window.reset();
        setCurrentDocumentRoot(nullptr);
    });
    QCOMPARE(session.load(path), DocumentSession::LoadResult::Loaded);
    setCurrentDocument(&session.document());
    auto pretty = [this] {
        char *t = jv_serialize_pretty(jo_wrapping_value(root()));
        QByteArray out(t);
        jv_free_text(t);
        return out;
    };
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QCOMPARE(pretty(), stored);
    m_window = makeWindow();
    QCOMPARE(pretty(), stored);
    const QByteArray loaded = compact(root());

    drag(node("F2")->pos(), QPointF(700, 1500));
    history()->undo();
    QCOMPARE(compact(root()), loaded);
    session.exitSave(); // back at the loaded state: nothing to ask
    QCOMPARE(m_prompts->kinds(), QStringList());

    history()->redo();
    session.save();
    QCOMPARE(m_prompts->kinds(), QStringList());
    placeNode(DiagramItem::Hangup, QPointF(1500, 1500));
    history()->undo();
    session.exitSave(); // back at the saved state
    QCOMPARE(m_prompts->kinds(), QStringList());
    history()->undo();
    m_prompts->answers.enqueue(false);
    session.exitSave(); // away from it: asked
    QCOMPARE(m_prompts->kinds(), QStringList{"question"});
}

// At least 200 edits of every kind on a generated script, each through the window: undoing all
// gives the original bytes, redoing all the final ones, and a random walk of undos and redos
// matches the state recorded after each edit.
void TestEditHistory::randomEditsOverWidgets()
{
    std::string text = generateFlowDocument(40, 7);
    QVERIFY(!text.empty());
    loadDocument(text.c_str());
    m_window = makeWindow();
    m_window->scene()->clearSelection();
    history()->absorb(); // the scene's load drops links the drawing rules leave out

    QRandomGenerator rng(15);
    // The state after each step: the document's bytes and what only the canvas holds.
    auto state = [this] { return compact(root()) + '\n' + canvasOnly().toUtf8(); };
    QList<QByteArray> states{state()};
    QMap<int, int> kinds;
    auto someNode = [&](bool withStart) {
        QStringList ids;
        for (QGraphicsItem *item : m_window->scene()->items()) {
            if (item->type() == DiagramItem::Type) {
                auto *n = static_cast<DiagramItem *>(item);
                if (withStart || n->diagramType() != DiagramItem::Start)
                    ids.append(n->nodeId());
            }
        }
        ids.sort();
        return ids.at(rng.bounded(ids.size()));
    };
    auto somePoint = [&] { return QPointF(200 + rng.bounded(4000), 200 + rng.bounded(4000)); };
    const int kindCount = 14;
    int notesPlaced = 0;
    while (states.size() <= 240) {
        const int kind = rng.bounded(kindCount);
        const int before = history()->stack()->index();
        switch (kind) {
        case 0:
            placeNode(static_cast<DiagramItem::DiagramType>(1 + rng.bounded(6)), somePoint());
            break;
        case 1: {
            DiagramItem *n = node(someNode(true));
            m_window->scene()->clearSelection();
            drag(n->pos(), n->pos() + QPointF(rng.bounded(300) - 150, rng.bounded(300) - 150));
            break;
        }
        case 2:
            drawLink(someNode(true), someNode(false));
            break;
        case 3:
            selectOnly(someNode(false));
            deleteSelected();
            break;
        case 4: {
            DiagramItem *n = node(someNode(true));
            if (n->links().isEmpty())
                continue;
            m_window->scene()->clearSelection();
            n->links().at(rng.bounded(n->links().size()))->setSelected(true);
            deleteSelected();
            break;
        }
        case 5:
        case 6:
            editProperty(someNode(true), rng.bounded(40));
            break;
        case 7:
            editKb(rng.bounded(10));
            break;
        case 8:
            if (rng.bounded(4) != 0)
                continue;
            configure(QString::number(rng.bounded(100)));
            break;
        case 9: {
            selectOnly(someNode(false));
            (rng.bounded(2) ? m_window->toFrontAction() : m_window->sendBackAction())->trigger();
            settle();
            break;
        }
        case 10: {
            m_window->scene()->clearSelection();
            for (int i = 0; i < 3; ++i)
                node(someNode(false))->setSelected(true);
            m_window->clipboard()->copy();
            m_window->clipboard()->paste();
            break;
        }
        case 11:
            selectOnly(someNode(false));
            m_window->clipboard()->cut();
            break;
        case 12: {
            m_window->scene()->setMode(DiagramScene::InsertText);
            click(somePoint());
            QTest::keyClicks(view()->viewport(), "n" + QByteArray::number(++notesPlaced));
            m_window->scene()->setMode(DiagramScene::MoveItems);
            m_window->scene()->clearSelection();
            click(QPointF(10, 10));
            break;
        }
        case 13: {
            const QList<DiagramTextItem *> all = notes();
            if (all.isEmpty())
                continue;
            DiagramTextItem *note = all.at(rng.bounded(all.size()));
            m_window->scene()->clearSelection();
            if (rng.bounded(3) == 0) {
                note->setSelected(true);
                deleteSelected();
            } else {
                drag(note->pos() + QPointF(4, 4), note->pos() + QPointF(60, 30));
            }
            break;
        }
        }
        // A step is made exactly when the document or the canvas changed.
        const QByteArray now = state();
        if (now == states.last()) {
            QCOMPARE(history()->stack()->index(), before);
            continue;
        }
        QVERIFY2(history()->stack()->index() == before + 1, qPrintable(QString::number(kind)));
        QCOMPARE(history()->stack()->count(), states.size());
        states.append(now);
        kinds[kind]++;
        QString canvas = checkCanvas();
        QVERIFY2(canvas.isEmpty(), qPrintable(canvas));
    }
    QCOMPARE(kinds.size(), kindCount);

    QUndoStack *stack = history()->stack();
    while (stack->canUndo())
        history()->undo();
    QCOMPARE(state(), states.first());
    QString canvas = checkCanvas();
    QVERIFY2(canvas.isEmpty(), qPrintable(canvas));
    while (stack->canRedo())
        history()->redo();
    QCOMPARE(state(), states.last());
    canvas = checkCanvas();
    QVERIFY2(canvas.isEmpty(), qPrintable(canvas));

    for (int i = 0; i < 300; ++i) {
        const bool back = rng.bounded(2) == 0;
        if (back && stack->canUndo())
            history()->undo();
        else if (!back && stack->canRedo())
            history()->redo();
        QCOMPARE(state(), states.at(stack->index()));
        if (i % 25 == 0) {
            canvas = checkCanvas();
            QVERIFY2(canvas.isEmpty(), qPrintable(canvas));
        }
    }
}

// F1's description set to a text of 100 KB, distinct for each i: a step of about 200 KB.
static QByteArray bigText(int i)
{
    return QByteArray(100 * 1024, char('a' + i));
}

static QString descriptionOf(const JsonObject *root)
{
    return QString::fromUtf8(jo_get_string(flowNode(flowSection(root), "F1"), "description"));
}

void TestEditHistory::budgetDropsTheOldestSteps_data()
{
    QTest::addColumn<int>("undoneBefore"); // steps undone before the budget shrinks
    QTest::newRow("at the newest step") << 0;
    QTest::newRow("with steps to redo") << 2;
}

void TestEditHistory::budgetDropsTheOldestSteps()
{
    // Ten steps of 200 KB each under a budget of 1 MB: the oldest go, the newest stay whole and
    // undo and redo exactly as they did, and the tool tip says how far back undo reaches.
    QFETCH(int, undoneBefore);
    m_window = makeWindow();
    for (int i = 0; i < 10; ++i) {
        QVERIFY(currentDocument()->setString({"flow", "F1"}, "description", bigText(i)));
        QVERIFY(history()->commit(QStringLiteral("编辑描述")));
    }
    for (int i = 0; i < undoneBefore; ++i)
        history()->undo();
    history()->setMemoryBudget(1 << 20);
    const int kept = history()->stack()->count();
    QVERIFY(kept >= 3 && kept < 10);
    QVERIFY(history()->cost() <= size_t(1 << 20));
    QCOMPARE(history()->droppedSteps(), 10 - kept);
    const int undoable = kept - undoneBefore;
    QCOMPARE(history()->stack()->index(), undoable);
    QCOMPARE(descriptionOf(root()), QString::fromLatin1(bigText(9 - undoneBefore)));
    QCOMPARE(history()->undoAction()->toolTip(),
             QStringLiteral("撤销 编辑描述（还可撤销%1步）").arg(undoable));

    // Undo goes back through the kept steps, each to the text before it, and no further.
    for (int i = 0; i < undoable; ++i) {
        history()->undo();
        QCOMPARE(descriptionOf(root()), QString::fromLatin1(bigText(8 - undoneBefore - i)));
    }
    QVERIFY(!history()->undoAction()->isEnabled());
    history()->undo();
    QCOMPARE(descriptionOf(root()), QString::fromLatin1(bigText(9 - kept)));
    // Redo comes forward to the newest step, the ones undone before included.
    for (int i = 0; i < kept; ++i)
        history()->redo();
    QCOMPARE(descriptionOf(root()), QString::fromLatin1(bigText(9)));
    QCOMPARE(node("F1")->description(), QString::fromLatin1(bigText(9)));
    QCOMPARE(checkCanvas(), QString());

    // New steps keep the history within the budget.
    for (int i = 0; i < 10; ++i) {
        QVERIFY(currentDocument()->setString({"flow", "F1"}, "description", bigText(i)));
        QVERIFY(history()->commit(QStringLiteral("编辑描述")));
        QVERIFY(history()->cost() <= size_t(1 << 20));
    }
    QCOMPARE(history()->stack()->count(), kept);
}

void TestEditHistory::budgetFromTheSettings()
{
    {
        QSettings s(ServerSettings::fileName(), QSettings::IniFormat);
        s.setValue(QStringLiteral("history/memoryMB"), 3);
    }
    m_window = makeWindow();
    QCOMPARE(history()->memoryBudget(), size_t(3) << 20);
    m_window.reset();
    QSettings(ServerSettings::fileName(), QSettings::IniFormat)
        .remove(QStringLiteral("history/memoryMB"));
    m_window = makeWindow();
    QCOMPARE(history()->memoryBudget(), EditHistory::kDefaultBudget);
}

QTEST_MAIN(TestEditHistory)
#include "tst_edithistory.moc"
