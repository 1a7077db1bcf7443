// The property model over the canvas's own nodes and links, loaded from a file as the editor loads
// one: what the tree shows for ids and values a file may hold, where edits go, that they survive a
// save and a reload, and that leaving an editor without a change leaves the document as it was.

#include "base/documentaccess.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "diagram/elementselection.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "properties/dynamiceditdelegate.h"
#include "properties/flowactionitemmodel.h"
#include "scriptedprompts.h"

#include <QAbstractItemModelTester>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// Ids that a split at the first '-' or a dotted path would misread, with decoy nodes where such a
// misreading would write ("F" for "F-1", "a" for "a.b"), and values of kinds the editor does not
// write itself: numbers, booleans, a string where a list belongs, an array with other items.
const char *const kDocument = R"({"flow":{
    "Start":{"action":"start","subflow":{"a.b":{}}},
    "a":{"action":"hangup"},
    "a.b":{"action":"cti_play_and_detect_speech","argument":5,"playbacks":"a.wav",
           "repetition":2.5,"triggernotify":true,"noiserule":[1,true,"x",{}],
           "kbplaybacks":["","k.wav"],
           "subflow":{"F-1":{"priority":5,"cleaninput":true,
                             "condition":{"text":"yes","complete":["DONE"],"dtmf":7}}}},
    "F":{"action":"hangup"},
    "F-1":{"action":"hangup","description":"挂机","subflow":{"节点":{}}},
    "节点":{"action":"transfer","argument":"1001 XML default"}},
  "kb":{"C1":{"name":"售后"}}})";

// A document loaded from text the way the editor loads a file, made the current document, with
// the canvas built over it.
struct Loaded
{
    // Sets up the fixture in dependency order. The scene is given no document, so the current root
    // has to be in place before the scene is constructed, and the selection takes the finished
    // scene and the tree. The fixture owns the loaded document until its destructor frees it.
    explicit Loaded(const QByteArray &text)
    {
        const FlowLoad load = loadFlowDocument(text.constData(), size_t(text.size()));
        doc = load.document;
        setCurrentDocumentRoot(jv_object(doc));
        scene = std::make_unique<DiagramScene>(nullptr);
        selection = std::make_unique<ElementSelection>(scene.get(), nullptr, &tree);
    }
    ~Loaded()
    {
        // Tearing the canvas down must not take the entries with it.
        setDocumentLocked(jv_object(doc), true);
        // The selection was given a raw pointer to the scene, so it goes first. The document is
        // freed last, after the scene is gone and the current root no longer points into it.
        selection.reset();
        scene.reset();
        setCurrentDocumentRoot(nullptr);
        jv_free(doc);
    }
    // A copy would free the same document a second time.
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;

    // The text the editor saves.
    QByteArray saved() const
    {
        // The serializer hands out text that must be released with jv_free_text, so it is copied
        // into the byte array first.
        char *t = jv_serialize_pretty(doc);
        const QByteArray out(t);
        jv_free_text(t);
        return out;
    }

    // Finds a canvas node by comparing the UTF-8 bytes of the whole id, so dots, dashes and
    // non-ASCII characters need no special handling. Gives null when no node has that id.
    DiagramItem *node(const QString &id) const
    {
        const QByteArray name = id.toUtf8();
        for (QGraphicsItem *item : scene->items())
            if (item->type() == DiagramItem::Type
                && static_cast<DiagramItem *>(item)->entryName() == name)
                return static_cast<DiagramItem *>(item);
        return nullptr;
    }

    // Matches a link by the ids of its two ends rather than by a joined "source-target" text,
    // which would be ambiguous for ids that contain a dash themselves. Gives null when the two
    // nodes are not linked in that direction.
    Arrow *link(const QString &source, const QString &target) const
    {
        for (QGraphicsItem *item : scene->items()) {
            if (item->type() != Arrow::Type)
                continue;
            auto *a = static_cast<Arrow *>(item);
            if (a->sourceNode()->entryName() == source.toUtf8()
                && a->targetNode()->entryName() == target.toUtf8())
                return a;
        }
        return nullptr;
    }

    // Owned by the fixture. The scene works on this document, so it must outlive the scene.
    JsonValue *doc = nullptr;
    QTreeView tree;
    std::unique_ptr<DiagramScene> scene;
    std::unique_ptr<ElementSelection> selection;
};

// An element's model and the value cell of one of its rows: "ID" is the id row, "#n" argument
// field n, any other text the row of that "name".
struct Row
{
    // Stays null when the element is not on the canvas. The index is then invalid too, so a test
    // that has checked the index may use the model.
    FlowActionItemModel *model = nullptr;
    QModelIndex index;
};

// Looks up a row through the element's own property lists and turns its position into a model
// index in column 1, the value column. An empty target asks for a node, any other for a link. An
// unknown element or row name leaves the index invalid, which callers check first.
Row findRow(const Loaded &l, const QString &source, const QString &target, const QString &row)
{
    Row r;
    const QList<QVariantMap> *rows = nullptr;
    const QList<QVariantMap> *arguments = nullptr;
    if (target.isEmpty()) {
        DiagramItem *node = l.node(source);
        if (node == nullptr)
            return r;
        r.model = node->propertyModel();
        rows = &node->nodeProperties();
        arguments = &node->argumentProperties();
    } else {
        Arrow *link = l.link(source, target);
        if (link == nullptr)
            return r;
        r.model = link->propertyModel();
        rows = &link->nodeProperties();
        arguments = &link->argumentProperties();
    }
    // The argument fields hang below one parent row that follows the plain property rows: with 8
    // properties, that parent is row 8.
    const QModelIndex args = r.model->index(rows->size(), 0);
    if (row.startsWith(QLatin1Char('#'))) {
        // "#12" becomes child row 12 of the argument parent, counted from zero.
        r.index = r.model->index(row.mid(1).toInt(), 1, args);
        return r;
    }
    for (int i = 0; i < rows->size(); ++i) {
        const QVariantMap &d = rows->at(i);
        // The id row is recognised by its display text, the others by their "name" entry.
        if (row == QLatin1String("ID") ? d.value("display").toString() == row
                                       : d.value("name").toString() == row)
            r.index = r.model->index(i, 1);
    }
    // Argument fields can be found by name as well. This search runs last, so a field would win
    // over a property row with the same name.
    for (int i = 0; i < arguments->size(); ++i)
        if (arguments->at(i).value("name").toString() == row)
            r.index = r.model->index(i, 1, args);
    return r;
}

// The value at a path of plain member names under "flow", as the tree would show it.
QVariant valueAt(JsonValue *doc, const QStringList &path)
{
    // Reads the document directly instead of through the model, so a mistake made alike in writing
    // and in showing a value cannot hide. The path must not be empty.
    const JsonObject *obj = flowSection(jv_object(doc));
    // Steps through all names but the last. For Start, subflow, a.b, priority it enters three
    // objects and leaves "priority" to be read below; "a.b" is one member name here, not two
    // levels.
    for (int i = 0; i + 1 < path.size(); ++i)
        obj = jo_get_object(obj, path.at(i).toUtf8().constData());
    const JsonValue *v = jo_get_value(obj, path.last().toUtf8().constData());
    // A list comes back as a QStringList, to compare equal to the list passed to setData.
    if (const JsonArray *arr = jv_array(v)) {
        QStringList items;
        for (uint32_t i = 0; i < ja_count(arr); ++i)
            items.append(QString::fromUtf8(ja_get_string(arr, i)));
        return items;
    }
    const char *s = jo_get_string(obj, path.last().toUtf8().constData());
    // A missing value gives an invalid QVariant, which differs from an empty string.
    return s != nullptr ? QVariant(QString::fromUtf8(s)) : QVariant();
}

} // namespace

// Each test slot runs once per row of its _data slot and loads the document afresh, so an edit in
// one row cannot affect the next.
class TestPropertyElements : public QObject
{
    Q_OBJECT

private slots:
    void idRowShowsTheIdAsWritten_data();
    void idRowShowsTheIdAsWritten();
    void editsSurviveSaveAndReload_data();
    void editsSurviveSaveAndReload();
    void valuesOfOtherKindsShowAsText_data();
    void valuesOfOtherKindsShowAsText();
    void leavingAnEditorWritesNothing_data();
    void leavingAnEditorWritesNothing();
};

void TestPropertyElements::idRowShowsTheIdAsWritten_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target"); // empty for a node
    QTest::addColumn<QString>("shown");
    QTest::newRow("node with a dash") << "F-1" << QString() << "F-1";
    QTest::newRow("node with a dot") << "a.b" << QString() << "a.b";
    QTest::newRow("non-ASCII node") << "节点" << QString() << "节点";
    QTest::newRow("link to a dotted id") << "Start"
                                         << "a.b"
                                         << "Start-a.b";
    // The joined id has two dashes: cut at the first one, it would read as a link from "F" to
    // "1-节点".
    QTest::newRow("link from a dashed id to a non-ASCII id") << "F-1"
                                                             << "节点"
                                                             << "F-1-节点";
}

void TestPropertyElements::idRowShowsTheIdAsWritten()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, shown);
    Loaded l(kDocument);
    const Row r = findRow(l, source, target, "ID");
    QVERIFY(r.index.isValid());
    QCOMPARE(r.index.data().toString(), shown);
    // The tester checks the model's structure, such as parents, indexes and row counts, and
    // reports a violation as a failure of this test.
    QAbstractItemModelTester tester(r.model,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestPropertyElements::editsSurviveSaveAndReload_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("path"); // plain member names under "flow"; empty: none to check
    QTest::newRow("description of a dashed node")
        << "F-1" << QString() << "description" << QVariant("新描述")
        << QStringList{"F-1", "description"};
    QTest::newRow("description of a non-ASCII node")
        << "节点" << QString() << "description" << QVariant("转人工")
        << QStringList{"节点", "description"};
    QTest::newRow("prompt texts of a dotted node")
        << "a.b" << QString() << "playbacks_text" << QVariant(QStringList{"你好", "x"})
        << QStringList{"a.b", "playbacks_text"};
    // The loaded link has no priority, so this edit has to create the member, and inside the
    // link's entry rather than along a path split at the dot of "a.b".
    QTest::newRow("priority of a link to a dotted id")
        << "Start"
        << "a.b"
        << "priority" << QVariant("3") << QStringList{"Start", "subflow", "a.b", "priority"};
    // The dot in the row name does separate two levels, "condition" and "text", while the dot in
    // the source id does not. The edit also replaces a plain string with a list.
    QTest::newRow("text condition of a link from a dotted to a dashed id")
        << "a.b"
        << "F-1"
        << "condition.text" << QVariant(QStringList{"是", "好"})
        << QStringList{"a.b", "subflow", "F-1", "condition", "text"};
    QTest::newRow("description of a link to a non-ASCII id")
        << "F-1"
        << "节点"
        << "description" << QVariant("转") << QStringList{"F-1", "subflow", "节点", "description"};
    // Argument fields share the node's single argument value and have no member of their own, so
    // the path stays empty and the check goes through the tree alone.
    QTest::newRow("hot words with an apostrophe")
        << "a.b" << QString() << "#9" << QVariant("it's,don't") << QStringList{};
    // The value is D:\rec\new. If its backslashes were taken as escapes on the way back, \r and \n
    // would turn into control characters.
    QTest::newRow("windows recording path")
        << "a.b" << QString() << "#12" << QVariant("D:\\rec\\new") << QStringList{};
    // Replaces the third word of "1001 XML default". The two fields before it must still show 1001
    // and XML after the reload.
    QTest::newRow("transfer context with a backslash and CJK")
        << "节点" << QString() << "#2" << QVariant("上下文\\公共") << QStringList{};
}

void TestPropertyElements::editsSurviveSaveAndReload()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, row);
    QFETCH(QVariant, value);
    QFETCH(QStringList, path);
    QByteArray saved;
    QStringList shownBefore; // the value column of the edited row and its siblings
    {
        // This inner block ends the first canvas before the second document is loaded, because
        // there is one current document root and the destructor clears it. Only the saved bytes
        // and the expected texts leave the block.
        Loaded l(kDocument);
        const Row r = findRow(l, source, target, row);
        QVERIFY(r.index.isValid());
        const QModelIndex parent = r.index.parent();
        // Siblings are recorded before the edit, so a change that spills into a neighbouring row
        // shows up after the reload. For an argument field the siblings are the other fields of
        // the same argument.
        for (int i = 0; i < r.model->rowCount(parent); ++i)
            shownBefore.append(r.model->index(i, 1, parent).data().toString());
        QVERIFY(r.model->setData(r.index, value));
        // The tree shows a list joined with '|', so the edit ["你好", "x"] is expected as "你好|x".
        shownBefore[r.index.row()] = value.userType() == QMetaType::QStringList
                                         ? value.toStringList().join(QLatin1Char('|'))
                                         : value.toString();
        saved = l.saved();
    }
    Loaded reloaded(saved);
    if (!path.isEmpty())
        QCOMPARE(valueAt(reloaded.doc, path), value);
    // The decoys a misreading of the ids would write into keep only their action.
    QCOMPARE(jo_count(flowNode(flowSection(jv_object(reloaded.doc)), "F")), 1u);
    QCOMPARE(jo_count(flowNode(flowSection(jv_object(reloaded.doc)), "a")), 1u);

    // The reloaded element shows the edited row and every row beside it as before.
    const Row r = findRow(reloaded, source, target, row);
    // The row is looked up again because the first model and its indexes went away with the first
    // canvas.
    QVERIFY(r.index.isValid());
    const QModelIndex parent = r.index.parent();
    // Comparing the counts first catches rows gained or lost and keeps the loop below within both
    // lists.
    QCOMPARE(r.model->rowCount(parent), shownBefore.size());
    for (int i = 0; i < shownBefore.size(); ++i)
        QCOMPARE(r.model->index(i, 1, parent).data().toString(), shownBefore.at(i));
}

void TestPropertyElements::valuesOfOtherKindsShowAsText_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("shown");
    QTest::newRow("link priority number") << "a.b"
                                          << "F-1"
                                          << "priority"
                                          << "5";
    QTest::newRow("link boolean") << "a.b"
                                  << "F-1"
                                  << "cleaninput"
                                  << "true";
    // A lone string where a list belongs shows like a list of one item, without a separator.
    QTest::newRow("text condition as a string") << "a.b"
                                                << "F-1"
                                                << "condition.text"
                                                << "yes";
    QTest::newRow("completion condition array") << "a.b"
                                                << "F-1"
                                                << "condition.complete"
                                                << "DONE";
    QTest::newRow("key condition as a number") << "a.b"
                                               << "F-1"
                                               << "condition.dtmf"
                                               << "7";
    QTest::newRow("prompt files as a string") << "a.b" << QString() << "playbacks"
                                              << "a.wav";
    QTest::newRow("fractional number") << "a.b" << QString() << "repetition"
                                       << "2.5";
    QTest::newRow("node boolean") << "a.b" << QString() << "triggernotify"
                                  << "true";
    // The array is [1,true,"x",{}]: the number and the boolean show as text, while the object has
    // no text form and is left out.
    QTest::newRow("array of mixed items") << "a.b" << QString() << "noiserule"
                                          << "1|true|x";
    // The whole argument is the number 5, so it shows as the first field.
    QTest::newRow("argument as a number") << "a.b" << QString() << "#0"
                                          << "5";
    // Unquoted words are split at the spaces: "1001 XML default" has XML as field 1.
    QTest::newRow("bare argument words") << "节点" << QString() << "#1"
                                         << "XML";
}

void TestPropertyElements::valuesOfOtherKindsShowAsText()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, row);
    QFETCH(QString, shown);
    Loaded l(kDocument);
    const Row r = findRow(l, source, target, row);
    QVERIFY(r.index.isValid());
    QCOMPARE(r.index.data().toString(), shown);
}

void TestPropertyElements::leavingAnEditorWritesNothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("row");
    // Rows marked unset have no member in the document, and leaving their editor must not add an
    // empty one.
    QTest::newRow("knowledge base, unset") << "a.b" << QString() << "kb";
    QTest::newRow("flow-return prompt, unset") << "a.b" << QString() << "returnplaybacks";
    // Writing the shown text back as a list would turn "a.wav" into ["a.wav"].
    QTest::newRow("prompt files held as a string") << "a.b" << QString() << "playbacks";
    // The cell shows "1|true|x", so writing that back would drop the object and turn the number
    // and the boolean into strings.
    QTest::newRow("array of mixed items") << "a.b" << QString() << "noiserule";
    // The list is ["","k.wav"]. An editor that skips empty texts would shorten it on the way back.
    QTest::newRow("array with an empty text") << "a.b" << QString() << "kbplaybacks";
    QTest::newRow("multi-line prompt, unset") << "a.b" << QString() << "largemodel_prompt";
    // The stored 2.5 is a number and must not come back as the string "2.5".
    QTest::newRow("editable choice on a number") << "a.b" << QString() << "repetition";
    QTest::newRow("fixed choice on a boolean") << "a.b" << QString() << "triggernotify";
    // The argument is just the number 5 and has no second field. Rebuilding the argument from its
    // fields would replace the number with text.
    QTest::newRow("argument field of a number argument") << "a.b" << QString() << "#1";
    QTest::newRow("argument field of bare words") << "节点" << QString() << "#0";
    QTest::newRow("link priority number") << "a.b"
                                          << "F-1"
                                          << "priority";
    QTest::newRow("link fixed choice on a boolean") << "a.b"
                                                    << "F-1"
                                                    << "cleaninput";
    QTest::newRow("text condition held as a string") << "a.b"
                                                     << "F-1"
                                                     << "condition.text";
    QTest::newRow("link description of a dashed id") << "F-1"
                                                     << "节点"
                                                     << "description";
}

// Opening an editor and leaving it for another row, as a user looking around does: nothing is
// asked and the saved text stays byte for byte what was loaded, so the exit has nothing to save.
void TestPropertyElements::leavingAnEditorWritesNothing()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, row);
    ScriptedPrompts prompts;
    Loaded l(kDocument);
    // Compared with the serialized form rather than with kDocument, whose spacing and line breaks
    // differ from what the serializer writes.
    const QByteArray before = l.saved();
    const Row r = findRow(l, source, target, row);
    QVERIFY(r.index.isValid());

    // A view does not take ownership of its delegate, so the tree is passed as the parent that
    // deletes it.
    l.tree.setItemDelegateForColumn(1, new DynamicEditDelegate(&l.tree));
    l.tree.setModel(r.model);
    // Argument fields are children of a collapsible row, so they must be expanded before an editor
    // can open on them.
    l.tree.expandAll();
    l.tree.resize(500, 900);
    l.tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l.tree));
    l.tree.activateWindow();
    // Editors depend on keyboard focus, which needs an active window and not merely a visible one.
    QVERIFY(QTest::qWaitForWindowActive(&l.tree));

    l.tree.setCurrentIndex(r.index);
    QTest::keyClick(l.tree.viewport(), Qt::Key_F2);
    // Proves that F2 really opened an editor. Without this, a row that cannot be edited would pass
    // the checks below without testing anything.
    QVERIFY(l.tree.indexWidget(r.index) != nullptr);
    // Moving the current index makes the view commit and close the open editor although nothing
    // was typed, so it is up to the delegate and the model to notice that the value is unchanged.
    l.tree.setCurrentIndex(r.model->index(0, 0));
    // Lets queued work run first, so a write or a prompt that comes late is still seen by the
    // checks.
    QCoreApplication::processEvents();
    QVERIFY(l.tree.indexWidget(r.index) == nullptr);

    QCOMPARE(prompts.kinds(), QStringList{});
    QCOMPARE(l.saved(), before);
    // The tree is a member of the fixture and outlives the scene during teardown, so it lets go of
    // the element's model while that still exists.
    l.tree.setModel(nullptr);
}

// Supplies the main function with the application object that widgets and the scene need. The moc
// output is included after it because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestPropertyElements)
#include "tst_propertyelements.moc"
