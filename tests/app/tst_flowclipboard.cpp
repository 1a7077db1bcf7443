// Copy, cut and paste of parts of the flow: the fragment's text, and the window's commands over
// the system clipboard (offscreen it is the process's own).

#include "app/edithistory.h"
#include "app/flowclipboard.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/diagramtextitem.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "scriptedprompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsView>
#include <QMimeData>
#include <QTest>
#include <QUndoStack>

#include <memory>

namespace {

// Tests copying, cutting and pasting at two levels: the fragment text built from and inserted into
// a document, and the window's commands, which pass it through the system clipboard. A test loads
// a script, builds a window over it, selects nodes by id, runs a command, then compares the
// scene's items, the document's serialized text and the undo stack. The document must be loaded
// before the window is made, and the window must go before the document is replaced. Selecting and
// looking up nodes need a window.
const char *const kSource = R"({"flow":{
    "Start":{"action":"start","position":{"x":100,"y":100},"subflow":{"F1":{}}},
    "F1":{"action":"cti_play_and_detect_speech","position":{"x":100,"y":300},
          "description":"问候","argument":"'a' 'b'","subflow":{"F2":{"priority":"1",
          "condition":{"text":["是"]}},"F3":{}}},
    "F2":{"action":"hangup","position":{"x":0,"y":500},"description":"再见"},
    "F3":{"action":"cti_acd","position":{"x":300,"y":500}},
    "G1":{"action":"global","position":{"x":600,"y":100},"subflow":{"F2":{}}}},"lock":false})";

// Another script: its counters are higher, so pasted nodes get other ids.
const char *const kTarget = R"({"flow":{"Start":{"action":"start","position":{"x":0,"y":0}},
    "F7":{"action":"hangup","position":{"x":900,"y":900}},
    "G4":{"action":"global","position":{"x":900,"y":700}}},"lock":false})";

// Gives the value as one line of text, so that two documents compare as byte arrays, member order
// included. The serializer's buffer is copied and then released with its own free function; a null
// buffer gives an empty array.
QByteArray compact(const JsonValue *v)
{
    char *t = jv_serialize(v);
    QByteArray out = t ? QByteArray(t) : QByteArray();
    jv_free_text(t);
    return out;
}

// A node entry without its position, with its links' targets renamed by map.
QByteArray comparable(const JsonObject *entry, const QHash<QByteArray, QByteArray> &map)
{
    // Works on a copy made by writing and parsing again, so that removing and renaming members
    // leaves the caller's document as it was.
    JsonValue *copy = jv_parse(compact(jo_wrapping_value(entry)).constData());
    JsonObject *e = jv_object(copy);
    // Pasting moves nodes, so the position would differ even in a faithful copy.
    jo_remove(e, "position");
    if (JsonObject *subflow = nodeLinks(e)) {
        JsonValue *renamed = jv_init_object();
        for (uint32_t i = 0; i < jo_count(subflow); ++i) {
            // A target missing from the map keeps its name. With F9 mapped to F2, a link to F9 is
            // written as one to F2; with an empty map nothing is renamed.
            const QByteArray to = map.value(jo_name_at(subflow, i), jo_name_at(subflow, i));
            jo_set_value(jv_object(renamed), to.constData(),
                         jv_parse(compact(jo_value_at(subflow, i)).constData()));
        }
        // Replaces the old links only after the loop has finished reading them. The new object
        // then belongs to the copy, which is why only the copy is freed.
        jo_set_value(e, "subflow", renamed);
    }
    const QByteArray out = compact(copy);
    jv_free(copy);
    return out;
}

} // namespace

class TestFlowClipboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fragmentKeepsInnerLinksOnly();
    void notAFragment_data();
    void notAFragment();
    void pasteIntoAnotherScript();
    void pasteIsOneStep();
    void cutAndUndo();
    void notesTravelAlong();
    void keysOnTheCanvas();

private:
    void loadDocument(const char *json);
    void makeWindow();
    DiagramItem *node(const QString &id) const;
    void select(const QStringList &ids);
    // Points into m_doc, so a pointer taken from here or from flow() is no longer valid once
    // another document is loaded.
    JsonObject *root() const { return jv_object(m_doc); }
    JsonObject *flow() const { return flowSection(root()); }

    JsonValue *m_doc = nullptr;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // At most one window exists at a time, and it is destroyed before the document it shows.
    std::unique_ptr<TalvaneWidget> m_window;
};

void TestFlowClipboard::initTestCase()
{
    Q_INIT_RESOURCE(toolbar);
    TalvaneApp::setSettingsIdentity();
}

void TestFlowClipboard::init()
{
    m_prompts = std::make_unique<ScriptedPrompts>();
    setCurrentDisplayScale(1.0);
    // The clipboard outlives a single test, so a fragment copied by an earlier one would still be
    // there to paste.
    QApplication::clipboard()->clear();
    loadDocument(kSource);
}

void TestFlowClipboard::cleanup()
{
    // The window goes first, while the document it works on still exists; then the root is unset
    // and the document freed.
    m_window.reset();
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = nullptr;
    m_prompts.reset();
}

// Swaps the document under the same order as the cleanup: window, root, document. The caller has
// to make a new window afterwards if it needs one.
void TestFlowClipboard::loadDocument(const char *json)
{
    m_window.reset();
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = jv_parse(json);
    QVERIFY(m_doc);
    setCurrentDocumentRoot(jv_object(m_doc));
}

void TestFlowClipboard::makeWindow()
{
    m_window = std::make_unique<TalvaneWidget>();
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Looks among the scene's items, not in the document, and returns null when no node has the id.
// The tests use that null to show that a node is gone.
DiagramItem *TestFlowClipboard::node(const QString &id) const
{
    for (QGraphicsItem *item : m_window->scene()->items()) {
        if (item->type() == DiagramItem::Type && static_cast<DiagramItem *>(item)->nodeId() == id)
            return static_cast<DiagramItem *>(item);
    }
    return nullptr;
}

// Replaces the selection instead of adding to it. Each id must have an item in the scene, since
// the lookup's result is used unchecked.
void TestFlowClipboard::select(const QStringList &ids)
{
    m_window->scene()->clearSelection();
    for (const QString &id : ids)
        node(id)->setSelected(true);
}

void TestFlowClipboard::fragmentKeepsInnerLinksOnly()
{
    const QByteArray text = buildFlowFragment(flow(), {"Start", "F1", "F2", "nothing"}, {});
    JsonValue *v = jv_parse(text.constData());
    QVERIFY(v);
    const JsonArray *nodes = jo_get_array(jv_object(v), "nodes");
    QCOMPARE(ja_count(nodes), 2u); // never the start node, never a missing one
    QCOMPARE(QByteArray(jo_get_string(ja_get_object(nodes, 0), "id")), QByteArray("F1"));
    // Points into the parsed fragment, so it is used only before that is freed.
    const JsonObject *f1 = jo_get_object(ja_get_object(nodes, 0), "entry");
    // The link to F3 leaves the part, the one to F2 stays with its conditions.
    QCOMPARE(compact(jo_get_value(f1, "subflow")),
             QByteArray(R"({"F2":{"priority":"1","condition":{"text":["是"]}}})"));
    jv_free(v);

    // Pasted with fresh ids, the inner link renamed along, positions moved.
    int next = 10;
    PastedFragment pasted;
    // Inserts into the document the part came from, so F1 and F2 are still there beside the new
    // nodes. The callback ignores its argument and hands out F10, then F11.
    QVERIFY(insertFlowFragment(
        currentDocument(), text, QPointF(40, 40),
        [&next](const char *) { return "F" + QByteArray::number(next++); }, &pasted));
    // The ids come in the fragment's order: F1 became F10 and F2 became F11.
    QCOMPARE(pasted.ids, (QList<QByteArray>{"F10", "F11"}));
    QCOMPARE(compact(jo_path_get_value(flowNode(flow(), "F10"), "subflow")),
             QByteArray(R"({"F11":{"priority":"1","condition":{"text":["是"]}}})"));
    // F2 stood at 0,500; moved by 40,40 it lands at 40,540.
    QCOMPARE(jo_path_get_number(flowNode(flow(), "F11"), "position.x"), 40.0);
    QCOMPARE(jo_path_get_number(flowNode(flow(), "F11"), "position.y"), 540.0);
}

// The rows differ in where they fall short: not JSON at all, JSON without the tag, the tag with a
// foreign value, and no text.
void TestFlowClipboard::notAFragment_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain text") << QByteArray("hello");
    QTest::newRow("JSON of another kind") << QByteArray(R"({"flow":{"F1":{}}})");
    QTest::newRow("another tag") << QByteArray(R"({"fragment":"other","nodes":[]})");
    QTest::newRow("empty") << QByteArray();
}

void TestFlowClipboard::notAFragment()
{
    QFETCH(QByteArray, text);
    makeWindow();
    const QByteArray before = compact(m_doc);
    QApplication::clipboard()->setText(QString::fromUtf8(text));
    m_window->clipboard()->paste();
    QCOMPARE(compact(m_doc), before);
    // An unchanged document is not enough: a refused paste must not leave an empty step to undo
    // either.
    QCOMPARE(m_window->editHistory()->stack()->count(), 0);
}

// Copied in one script, pasted into another (one document per run, so the first window goes
// first), saved and read again: the pasted part equals the copied one up to the ids.
void TestFlowClipboard::pasteIntoAnotherScript()
{
    makeWindow();
    // F3 is left out on purpose, so that F1 has a link leading out of the copied part. Start is
    // selected but has no counterpart after the paste.
    select({"Start", "F1", "F2", "G1"});
    m_window->clipboard()->copy();
    // The copy is offered both in its own format and as plain text that carries the tag.
    QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(kFlowFragmentMime));
    QVERIFY(QApplication::clipboard()->text().contains("talvane-flow"));
    QHash<QByteArray, QByteArray> originals;
    // Kept as text, because loading the next document frees the entries themselves.
    for (const char *id : {"F1", "F2", "G1"})
        originals.insert(id, compact(jo_wrapping_value(flowNode(flow(), id))));

    loadDocument(kTarget);
    makeWindow();
    m_window->clipboard()->paste();
    // Fresh ids from this scene's counters, in the document's order of the copy.
    const QHash<QByteArray, QByteArray> ids{{"F1", "F8"}, {"F2", "F9"}, {"G1", "G5"}};
    // The target's highest ids are F7 and G4, so counting goes on at F8, F9 and G5. The pasted
    // nodes are also left selected.
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        QVERIFY2(node(it.value()) && node(it.value())->isSelected(), it.value().constData());
    QVERIFY(node("F8")->hasLinkTo(node("F9")));
    QVERIFY(node("G5")->hasLinkTo(node("F9")));
    // F1 stood at 100,300, so a first paste is shifted by 40,40 in another script too.
    QCOMPARE(node("F8")->pos(), QPointF(140, 340));

    // Save and read again.
    char *t = jv_serialize_pretty(m_doc);
    const QByteArray saved(t);
    jv_free_text(t);
    // The loaded document belongs to this test, which frees it at the end.
    FlowLoad reloaded = loadFlowDocument(saved.constData(), size_t(saved.size()));
    QVERIFY(reloaded.document);
    const JsonObject *reflow = flowSection(jv_object(reloaded.document));
    // The id map turned round, from new to old, so that links in the reloaded nodes get the names
    // used in the originals.
    QHash<QByteArray, QByteArray> back;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        back.insert(it.value(), it.key());
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        JsonValue *original = jv_parse(originals.value(it.key()).constData());
        // The original's link to F3 was not copied.
        jo_path_remove(jv_object(original), "subflow.F3");
        // Only the pasted side needs renaming; the original goes in with an empty map, but loses
        // its position in the same way.
        QCOMPARE(comparable(flowNode(reflow, it.value().constData()), back),
                 comparable(jv_object(original), {}));
        jv_free(original);
    }
    jv_free(reloaded.document);
}

void TestFlowClipboard::pasteIsOneStep()
{
    makeWindow();
    select({"F2", "F3"});
    m_window->clipboard()->copy();
    const QByteArray before = compact(m_doc);
    m_window->clipboard()->paste();
    m_window->clipboard()->paste(); // a second paste lands further off
    // F2 stood at 0,500. The first paste adds 40 to both coordinates and the second 80, so
    // repeated pastes do not cover each other.
    QCOMPARE(node("F4")->pos(), QPointF(40, 540));
    QCOMPARE(node("F6")->pos(), QPointF(80, 580));
    EditHistory *h = m_window->editHistory();
    // Two pastes of two nodes each make two steps, not four.
    QCOMPARE(h->stack()->count(), 2);
    QCOMPARE(h->stack()->undoText(), QStringLiteral("粘贴"));
    h->undo();
    h->undo();
    // Compares the whole text, so leftovers in links or in other nodes would show as well.
    QCOMPARE(compact(m_doc), before);
    QVERIFY(node("F4") == nullptr && node("F6") == nullptr);
}

void TestFlowClipboard::cutAndUndo()
{
    makeWindow();
    const QByteArray before = compact(m_doc);
    select({"F1", "F2"});
    m_window->clipboard()->cut();
    QVERIFY(node("F1") == nullptr && node("F2") == nullptr);
    QVERIFY(!jo_has(flow(), "F1"));
    EditHistory *h = m_window->editHistory();
    // Two nodes and their links go in a single step, named as a cut.
    QCOMPARE(h->stack()->count(), 1);
    QCOMPARE(h->stack()->undoText(), QStringLiteral("剪切"));
    // A cut part pastes back where it was, under new ids.
    m_window->clipboard()->paste();
    // F1 comes back as F4: the freed id is not used again. It lands at 100,300 without a shift,
    // unlike a paste after a copy.
    QCOMPARE(node("F4")->pos(), QPointF(100, 300));
    // The first undo takes back the paste, the second the cut.
    h->undo();
    h->undo();
    QCOMPARE(compact(m_doc), before);
    QVERIFY(node("F1")->hasLinkTo(node("F2")));
    // This link came from outside the cut part, so it is not in the fragment; undo has to restore
    // it by itself.
    QVERIFY(node("Start")->hasLinkTo(node("F1")));
}

void TestFlowClipboard::notesTravelAlong()
{
    makeWindow();
    DiagramTextItem *note = m_window->scene()->addNoteItem(QPointF(50, 60), "备注");
    // Done before the copy, so that the single undo further down takes back the paste and leaves
    // this first note in place.
    m_window->editHistory()->absorb();
    m_window->scene()->clearSelection();
    note->setSelected(true);
    node("F3")->setSelected(true);
    m_window->clipboard()->copy();
    m_window->clipboard()->paste();
    QStringList texts;
    for (QGraphicsItem *item : m_window->scene()->items()) {
        if (item->type() == DiagramTextItem::Type)
            texts << static_cast<DiagramTextItem *>(item)->toPlainText() + "@"
                         + QString::number(item->pos().x());
    }
    // The scene lists items by its own order, not by position, so the texts are sorted before
    // comparing.
    texts.sort();
    // The copy keeps its text and moves from x 50 to 90, by the same 40 as nodes do.
    QCOMPARE(texts, (QStringList{"备注@50", "备注@90"}));
    m_window->editHistory()->undo();
    int notes = 0;
    for (QGraphicsItem *item : m_window->scene()->items())
        notes += item->type() == DiagramTextItem::Type && item->scene() != nullptr;
    QCOMPARE(notes, 1);
    // The pasted note and the pasted node leave with the same undo.
    QVERIFY(node("F4") == nullptr);
}

void TestFlowClipboard::keysOnTheCanvas()
{
    makeWindow();
    auto *view = m_window->findChild<QGraphicsView *>("graphicsView_flow");
    view->setFocus();
    select({"F3"});
    QTest::keyClick(view->viewport(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(view->viewport(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(node("F4") != nullptr);
    // The new node has F3's action, so the keys pasted a copy of that node.
    QCOMPARE(DiagramItem::actionOf(node("F4")->diagramType()), "cti_acd");
    // Selects the copy alone, so that the cut takes F4 and leaves F3.
    select({"F4"});
    QTest::keyClick(view->viewport(), Qt::Key_X, Qt::ControlModifier);
    QVERIFY(node("F4") == nullptr);
    // Undo by key on the canvas brings back the node that was just cut.
    QTest::keyClick(view->viewport(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(node("F4") != nullptr);
}

QTEST_MAIN(TestFlowClipboard)
#include "tst_flowclipboard.moc"
