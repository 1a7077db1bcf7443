// The knowledge-base tree over real documents: building it (counts, "ref", migration), the row
// operations, the edits and what the views are told, and what reaches the file on disk.

#include "base/documentaccess.h"
#include "diagram/diagramitem.h"
#include "kb/kballclassiteminfo.h"
#include "kb/kbitemmodel.h"
#include "kb/kbrootiteminfo.h"
#include "model/json.h"
#include "properties/checkboxdelegate.h"
#include "properties/dynamiceditdelegate.h"
#include "properties/flowactionitemmodel.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {

// Classes C1 and C2 both list P3; C1 also lists P1 and an id the pool lacks; P2 belongs to no
// class; the stored "ref" values are stale and must be recounted.
const char *const kTwoClasses = R"({
    "kb": {
        "C1": {"name": "售后", "description": "after sales", "prompts": ["P1", "P404", "P3"]},
        "C2": {"name": "价格", "prompts": ["P3"]}
    },
    "prompt": {
        "P1": {"name": "退货", "ref": 9, "keywords": ["退货", "W.退"], "repetition": "1"},
        "P2": {"name": "闲聊", "ref": 5},
        "P3": {"name": "多少钱", "ref": 0, "playbacks": ["price.wav", "价格是十元"],
               "triggernotify": "1"}
    },
    "flow": {}
})";

QString text(const JsonObject *obj, const char *path)
{
    const char *s = jo_path_get_string(obj, path);
    return s == nullptr ? QStringLiteral("<none>") : QString::fromUtf8(s);
}

// Keeps the array's own order and length, so one comparison checks content, order and duplicates.
// A null item would become a null QString, which QCOMPARE treats as equal to "".
QStringList strings(const JsonObject *obj, const char *path)
{
    const JsonArray *arr = jo_path_get_array(obj, path);
    QStringList out;
    for (uint32_t i = 0; i < ja_count(arr); ++i)
        out.append(QString::fromUtf8(ja_get_string(arr, i)));
    return out;
}

// Names come in stored order, so a comparison with a list pins where a member was added or removed
// as well as whether it exists.
QStringList memberNames(const JsonObject *obj)
{
    QStringList out;
    for (uint32_t i = 0; i < jo_count(obj); ++i)
        out.append(QString::fromUtf8(jo_name_at(obj, i)));
    return out;
}

// Column 0 display texts of the children of parent.
QStringList rowLabels(const QAbstractItemModel &m, const QModelIndex &parent = {})
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r)
        out.append(m.index(r, 0, parent).data().toString());
    return out;
}

// An absent foreground gives an invalid variant, which fails canConvert and counts as not red. The
// style is checked too, because a brush with the right colour but no pattern would paint nothing.
bool isRed(const QModelIndex &index)
{
    const QVariant v = index.data(Qt::ForegroundRole);
    return v.canConvert<QBrush>() && v.value<QBrush>().color() == QColor(Qt::red)
           && v.value<QBrush>().style() == Qt::SolidPattern;
}

// A model under test, checked by QAbstractItemModelTester for as long as it lives.
struct CheckedModel
{
    // The tester attaches after the model has built its tree, so it checks the finished structure
    // and then every change a test makes. In QtTest mode a broken model rule fails the running
    // test.
    explicit CheckedModel(JsonObject *root)
        : model(root, nullptr),
          tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
    }
    // Must stay declared before the tester: members are built in this order and destroyed in
    // reverse, so the tester never outlives the model it points to.
    KBItemModel model;
    QAbstractItemModelTester tester;
};

// Top-level row 0 is the all-items node and the classes follow from row 1. classIndex(m, 0) is
// therefore the pool, and classIndex(m, 2) is the second class.
QModelIndex classIndex(const KBItemModel &m, int row)
{
    return m.index(row, 0);
}

} // namespace

// Qt Test runs the private slots one by one. A slot ending in _data is not a test itself: it fills
// the table whose rows are fed to the slot of the same name. Each test makes its own document, so
// none depends on what another left behind.
class TestKBItemModel : public QObject
{
    Q_OBJECT

private slots:
    void newDocumentGainsEmptyKb();
    void headers();
    void buildCountsReferencesAndSkipsMissingIds();
    void idWithDotNamesNoNestedMember();
    void newClassId_data();
    void newClassId();
    void newPromptId_data();
    void newPromptId();
    void newPromptEntersClassAndAllItems();
    void removingFromClassKeepsPool();
    void unlistedPromptIsRedAndCanBeDeleted();
    void deletingClassLowersReferences();
    void listedPromptRefusedFromPool();
    void deletionsKeepDocumentOrder_data();
    void deletionsKeepDocumentOrder();
    void linkPrompt();
    void keyworksShownAsKeywords_data();
    void keyworksShownAsKeywords();
    void listDisplay_data();
    void listDisplay();
    void promptEdits_data();
    void promptEdits();
    void checkBoxClickStoresText();
    void classEdits();
    void flagsByKind();
    void editTellsEveryRowOfThePrompt();
    void referenceChangeRepaintsOtherRows();
    void eachModelHasItsOwnAllItemsNode();
    void teardownLeavesDocument();
    void savedFileRoundTrip();
    void playNodeOffersClassesAsTheyAre();
};

// Building adds an empty "kb" after the members already there, but no "prompt": the pool is
// created only when a prompt is first inserted, as newPromptId shows. The all-items node exists
// even with nothing to list, and it cannot be edited.
void TestKBItemModel::newDocumentGainsEmptyKb()
{
    TestDocument doc(R"({"global": {}, "version": 3, "lock": false})");
    CheckedModel c(doc.root());
    QVERIFY(jo_get_object(doc.root(), "kb") != nullptr);
    QCOMPARE(jo_count(jo_get_object(doc.root(), "kb")), 0u);
    QCOMPARE(memberNames(doc.root()), QStringList({"global", "version", "lock", "kb"}));
    QVERIFY(!jo_has(doc.root(), "prompt"));
    QCOMPARE(c.model.rowCount(), 1);
    QCOMPARE(c.model.index(0, 0).data().toString(), QStringLiteral("所有"));
    QCOMPARE(c.model.index(0, 11).data().toString(), QStringLiteral("所有项目"));
    QCOMPARE(c.model.rowCount(c.model.index(0, 0)), 0);
    QCOMPARE(c.model.flags(c.model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void TestKBItemModel::headers()
{
    TestDocument doc;
    KBItemModel m(doc.root(), nullptr);
    QStringList got;
    for (int s = 0; s < m.columnCount(); ++s)
        got.append(m.headerData(s, Qt::Horizontal).toString());
    QCOMPARE(got, QStringList({"名称", "关键词", "放音文本", "放音", "忽略返回音", "切换流程",
                               "重复", "意向", "意向Pormpt", "触发通知", "去除前缀", "描述"}));
    QVERIFY(!m.headerData(0, Qt::Vertical).isValid());
    // Columns run from 0 to 11, so 12 is the first section past the end.
    QVERIFY(!m.headerData(12, Qt::Horizontal).isValid());
}

// A prompt's count is one for its row under the all-items node plus one for each class that lists
// it. P1 gets 1 + 1 = 2, P2 gets 1, and P3 gets 1 + 2 = 3, replacing the stored 9, 5 and 0. P404
// gets no row, so P3 is row 1 under C1 although it is item 2 of the array.
void TestKBItemModel::buildCountsReferencesAndSkipsMissingIds()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    QCOMPARE(rowLabels(m), QStringList({"所有", "售后 [C1]", "价格 [C2]"}));
    QCOMPARE(rowLabels(m, classIndex(m, 0)),
             QStringList({"退货 [P1]", "闲聊 [P2]", "多少钱 [P3]"}));
    QCOMPARE(rowLabels(m, classIndex(m, 1)), QStringList({"退货 [P1]", "多少钱 [P3]"}));
    QCOMPARE(rowLabels(m, classIndex(m, 2)), QStringList({"多少钱 [P3]"}));
    QCOMPARE(jo_path_get_number(doc.root(), "prompt.P1.ref"), 2.0);
    QCOMPARE(jo_path_get_number(doc.root(), "prompt.P2.ref"), 1.0);
    QCOMPARE(jo_path_get_number(doc.root(), "prompt.P3.ref"), 3.0);
    // The missing id stays in the array until the class's list is rewritten.
    QCOMPARE(strings(doc.root(), "kb.C1.prompts"), QStringList({"P1", "P404", "P3"}));
    QCOMPARE(m.index(1, 11).data().toString(), QStringLiteral("after sales"));
    QCOMPARE(m.index(1, 0).data(Qt::EditRole).toString(), QStringLiteral("售后"));
    // A class has values in the name and description columns; a column that belongs to prompts,
    // such as this one, gives an invalid variant rather than an empty string.
    QVERIFY(!m.index(1, 3).data().isValid());
}

void TestKBItemModel::idWithDotNamesNoNestedMember()
{
    // Read as a dotted path, "P1.answer" would reach inside P1 and count the inner object as a
    // prompt, writing a "ref" into it.
    TestDocument doc(R"({"kb": {"C1": {"prompts": ["P1.answer", "P1"]}},
                        "prompt": {"P1": {"name": "a", "answer": {"text": "x"}}}})");
    CheckedModel c(doc.root());
    QCOMPARE(rowLabels(c.model, c.model.index(1, 0)), QStringList{"a [P1]"});
    QVERIFY(!jo_path_has(doc.root(), "prompt.P1.answer.ref"));
    // One for the all-items row and one for C1. The dotted id in the same list adds no row and no
    // count.
    QCOMPARE(jo_path_get_number(doc.root(), "prompt.P1.ref"), 2.0);
}

// The next number is one above the highest found in the existing names. The first character is
// skipped whatever it is, and digits are read up to the first other character: "C3x" counts as 3
// and gives C4, "Cabc" counts as 0 and gives C1, and "X9" beats C1 and gives C10.
void TestKBItemModel::newClassId_data()
{
    QTest::addColumn<QString>("kb");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no classes") << "{}"
                                << "C1";
    QTest::newRow("after C1 and C7") << R"({"C1": {}, "C7": {}})"
                                     << "C8";
    QTest::newRow("letters after the number") << R"({"C3x": {}, "C2": {}})"
                                              << "C4";
    QTest::newRow("no digits") << R"({"Cabc": {}})"
                               << "C1";
    QTest::newRow("a name of another letter counts") << R"({"C1": {}, "X9": {"name": "x"}})"
                                                     << "C10";
    // The expected number is 2^52 + 1, so an overlong number leaves the counter at 2^52 instead of
    // wrapping round to a small or negative value that could repeat an id.
    QTest::newRow("a number too long for a counter") << R"({"C99999999999999999999999": {}})"
                                                     << "C4503599627370497";
}

void TestKBItemModel::newClassId()
{
    QFETCH(QString, kb);
    QFETCH(QString, expected);
    TestDocument doc(QStringLiteral(R"({"kb": %1})").arg(kb).toUtf8().constData());
    CheckedModel c(doc.root());
    // rowCount includes the all-items node, so this is also the row just past the last class,
    // where an insertion appends.
    const int before = c.model.rowCount();
    QVERIFY(c.model.insertRows(before, 1));
    QCOMPARE(c.model.rowCount(), before + 1);
    QCOMPARE(c.model.index(before, 0).data().toString(),
             QStringLiteral("newcategory [%1]").arg(expected));
    const JsonObject *kbObj = jo_get_object(doc.root(), "kb");
    QCOMPARE(memberNames(kbObj).last(), expected);
    QCOMPARE(text(kbObj, (expected + ".name").toUtf8().constData()), QStringLiteral("newcategory"));
    // A new class holds only its name. Its "prompts" array appears later, when the first prompt is
    // inserted or linked.
    QCOMPARE(jo_count(jo_get_object(kbObj, expected.toUtf8().constData())), 1u);

    // Never before the all-items node, never past the end.
    QVERIFY(!c.model.insertRows(0, 1));
    QVERIFY(!c.model.insertRows(c.model.rowCount() + 1, 1));
    QCOMPARE(c.model.rowCount(), before + 1);
}

// Prompt ids follow the same rule as class ids, counted over the pool. The gap between P2 and P99
// is not filled, and a member that cannot be shown as a prompt still reserves its number, since
// reusing P5 would overwrite it.
void TestKBItemModel::newPromptId_data()
{
    QTest::addColumn<QString>("pool");
    QTest::addColumn<QString>("expected");
    // A null QString, unlike "{}", tells the test to leave the "prompt" member out of the document
    // altogether.
    QTest::newRow("no pool") << QString() << "P1";
    QTest::newRow("empty pool") << "{}"
                                << "P1";
    QTest::newRow("letters after the number") << R"({"P1": {}, "P3x": {}})"
                                              << "P4";
    QTest::newRow("large number") << R"({"P99": {}, "P2": {}})"
                                  << "P100";
    QTest::newRow("a member that is not an object counts") << R"({"P5": "x"})"
                                                           << "P6";
}

void TestKBItemModel::newPromptId()
{
    QFETCH(QString, pool);
    QFETCH(QString, expected);
    const QString json = pool.isNull()
                             ? QStringLiteral(R"({"kb": {"C1": {}}})")
                             : QStringLiteral(R"({"kb": {"C1": {}}, "prompt": %1})").arg(pool);
    TestDocument doc(json.toUtf8().constData());
    CheckedModel c(doc.root());
    // C1 starts without a "prompts" array, so this one insertion has to create the array and, in
    // the first case, the pool as well.
    QVERIFY(c.model.insertRows(0, 1, classIndex(c.model, 1)));
    QCOMPARE(strings(doc.root(), "kb.C1.prompts"), QStringList{expected});
    QCOMPARE(memberNames(jo_get_object(doc.root(), "prompt")).last(), expected);
    QCOMPARE(c.model.index(0, 0, classIndex(c.model, 1)).data().toString(),
             QStringLiteral("newprompt [%1]").arg(expected));
}

// One insertion under a class makes three changes: a new object in the pool, its id in the class's
// array at the row asked for, and a row at the end of the all-items node.
void TestKBItemModel::newPromptEntersClassAndAllItems()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    // Between P1 and P3 of C1 (the missing id drops out as the list is rewritten).
    QVERIFY(m.insertRows(1, 1, classIndex(m, 1)));
    QCOMPARE(rowLabels(m, classIndex(m, 1)),
             QStringList({"退货 [P1]", "newprompt [P4]", "多少钱 [P3]"}));
    QCOMPARE(strings(doc.root(), "kb.C1.prompts"), QStringList({"P1", "P4", "P3"}));
    QCOMPARE(rowLabels(m, classIndex(m, 0)).last(), QStringLiteral("newprompt [P4]"));
    QCOMPARE(memberNames(jo_path_get_object(doc.root(), "prompt.P4")),
             QStringList({"name", "ref", "repetition"}));
    // The count starts at 2, for the all-items row and the C1 row, which is why the new prompt is
    // not shown in red below.
    QCOMPARE(jo_path_get_number(doc.root(), "prompt.P4.ref"), 2.0);
    QCOMPARE(text(doc.root(), "prompt.P4.repetition"), QStringLiteral("0"));
    QVERIFY(!isRed(m.index(3, 0, classIndex(m, 0))));
    // Announced where it happened: the class row, then the all-items node's new last row.
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(0).at(0).toModelIndex(), classIndex(m, 1));
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(1).at(0).toModelIndex(), classIndex(m, 0));
    QCOMPARE(inserted.at(1).at(1).toInt(), 3);

    // Refused parents and rows: the all-items node takes no direct insertion, row 5 lies beyond
    // the three rows C1 now has, and a prompt row cannot have children.
    QVERIFY(!m.insertRows(0, 1, classIndex(m, 0)));
    QVERIFY(!m.insertRows(5, 1, classIndex(m, 1)));
    QVERIFY(!m.insertRows(0, 1, m.index(0, 0, classIndex(m, 1))));
    QCOMPARE(inserted.count(), 2);
}

// Removing a row under a class only unlinks the prompt. The pool keeps it and its count falls by
// one, here from 3 to 2 for P3.
void TestKBItemModel::removingFromClassKeepsPool()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    QVERIFY(m.removeRows(1, 1, classIndex(m, 1)));
    QCOMPARE(rowLabels(m, classIndex(m, 1)), QStringList{"退货 [P1]"});
    // Row 1 is P3, but P3 is item 2 of the array because P404 has no row. Removal must therefore
    // find the id and not use the row as an array index, which would drop P404 instead. Unlike an
    // insertion, it leaves the unknown id in place.
    QCOMPARE(strings(doc.root(), "kb.C1.prompts"), QStringList({"P1", "P404"}));
    QCOMPARE(jo_path_get_number(doc.root(), "prompt.P3.ref"), 2.0);
    QCOMPARE(rowLabels(m, classIndex(m, 0)).size(), 3);
    // C1 is down to one row, so row 1 is now out of range and the same call fails.
    QVERIFY(!m.removeRows(1, 1, classIndex(m, 1)));
    QVERIFY(!m.removeRows(-1, 1, classIndex(m, 1)));
}

// A count of 1 means that only the all-items row refers to the prompt. P2 is in that state, so its
// row is red in every column sampled here, and it may be deleted from the pool without a message.
void TestKBItemModel::unlistedPromptIsRedAndCanBeDeleted()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    const QModelIndex all = classIndex(m, 0);
    for (int column : {0, 5, 11})
        QVERIFY(isRed(m.index(1, column, all)));
    QVERIFY(!isRed(m.index(0, 0, all)));
    // A listed prompt and a class row give no foreground at all, which leaves the colour to the
    // view.
    QVERIFY(!m.index(0, 0, all).data(Qt::ForegroundRole).isValid());
    QVERIFY(!m.index(1, 0).data(Qt::ForegroundRole).isValid());

    ScriptedPrompts prompts;
    QVERIFY(m.removeRows(1, 1, all));
    QVERIFY(prompts.calls.isEmpty());
    QVERIFY(!jo_path_has(doc.root(), "prompt.P2"));
    QCOMPARE(rowLabels(m, all), QStringList({"退货 [P1]", "多少钱 [P3]"}));
}

// Deleting a class takes one off the count of each prompt it lists and leaves the prompts in the
// pool. P1 goes from 3 to 2 and is still listed by C1; P2 goes from 2 to 1, turns red and can then
// be deleted.
void TestKBItemModel::deletingClassLowersReferences()
{
    TestDocument doc(R"({"kb": {"C1": {"prompts": ["P1"]}, "C2": {"prompts": ["P1", "P2"]},
                        "C3": {}},
                        "prompt": {"P1": {"name": "a"}, "P2": {"name": "b"}}})");
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QVERIFY(m.removeRows(2, 1));
    // Only one removal is announced: the class row takes its child rows with it.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(memberNames(jo_get_object(doc.root(), "kb")).size(), 2);
    QVERIFY(!jo_path_has(doc.root(), "kb.C2"));
    QCOMPARE(memberNames(jo_get_object(doc.root(), "prompt")), QStringList({"P1", "P2"}));
    QCOMPARE(jo_path_get_number(doc.root(), "prompt.P1.ref"), 2.0);
    QCOMPARE(jo_path_get_number(doc.root(), "prompt.P2.ref"), 1.0);
    // With no stored name the label is an empty name, a space and the id in brackets, hence the
    // leading space.
    QCOMPARE(rowLabels(m), QStringList({"所有", " [C1]", " [C3]"}));
    const QModelIndex all = classIndex(m, 0);
    QVERIFY(isRed(m.index(1, 0, all)));
    QVERIFY(!isRed(m.index(0, 0, all)));
    ScriptedPrompts prompts;
    QVERIFY(m.removeRows(1, 1, all));
    QVERIFY(!jo_path_has(doc.root(), "prompt.P2"));
    QVERIFY(prompts.calls.isEmpty());

    // The all-items node is not a class to delete.
    QVERIFY(!m.removeRows(0, 1));
    QVERIFY(!m.removeRows(3, 1));
    QCOMPARE(m.rowCount(), 3);
}

// P3 is listed by both classes, so deleting it from the pool is refused with a warning and must
// leave document and tree exactly as they were.
void TestKBItemModel::listedPromptRefusedFromPool()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    const QByteArray before = doc.compact();
    ScriptedPrompts prompts;
    // The spy listens to the signal sent before a removal, so it proves that the refusal comes
    // before the model starts one. Views never see a removal that is then abandoned.
    QSignalSpy removed(&m, &QAbstractItemModel::rowsAboutToBeRemoved);
    QVERIFY(!m.removeRows(2, 1, classIndex(m, 0)));
    QCOMPARE(prompts.kinds(), QStringList{"warning"});
    QCOMPARE(prompts.calls.at(0).caption, QStringLiteral("错误"));
    QCOMPARE(prompts.calls.at(0).text, QStringLiteral("已关联分类，不能删除。"));
    QVERIFY(!prompts.calls.at(0).hasParent);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(doc.compact(), before);
    QCOMPARE(rowLabels(m, classIndex(m, 0)).size(), 3);
}

void TestKBItemModel::deletionsKeepDocumentOrder_data()
{
    QTest::addColumn<int>("parentRow"); // -1: the root
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("members");
    // Class rows start at 1, after the all-items node, so row 1 is C1. Pool rows start at 0, so
    // row 0 under parent 0 is P1.
    QTest::newRow("first class") << -1 << 1 << "kb" << QStringList({"C2", "C3", "C4"});
    QTest::newRow("middle class") << -1 << 2 << "kb" << QStringList({"C1", "C3", "C4"});
    QTest::newRow("last class") << -1 << 4 << "kb" << QStringList({"C1", "C2", "C3"});
    QTest::newRow("first pool prompt") << 0 << 0 << "prompt" << QStringList({"P2", "P3", "P4"});
    QTest::newRow("middle pool prompt") << 0 << 1 << "prompt" << QStringList({"P1", "P3", "P4"});
}

// Deleting must close the gap and keep the other members in order. Filling the gap with the last
// member would give C4, C2, C3 in the first case, and the rows would be shuffled at the next
// build.
void TestKBItemModel::deletionsKeepDocumentOrder()
{
    QFETCH(int, parentRow);
    QFETCH(int, row);
    QFETCH(QString, section);
    QFETCH(QStringList, members);
    // No class lists a prompt, so every prompt has a count of 1 and none of the pool deletions is
    // refused.
    TestDocument doc(R"({"kb": {"C1": {}, "C2": {}, "C3": {}, "C4": {}},
                        "prompt": {"P1": {}, "P2": {}, "P3": {}, "P4": {}}})");
    QStringList shown;
    {
        CheckedModel c(doc.root());
        const QModelIndex parent = parentRow < 0 ? QModelIndex() : c.model.index(parentRow, 0);
        QVERIFY(c.model.removeRows(row, 1, parent));
        shown = rowLabels(c.model, parent);
    }
    QCOMPARE(memberNames(jo_get_object(doc.root(), section.toUtf8().constData())), members);
    // The next build shows the rows as the tree showed them.
    KBItemModel again(doc.root(), nullptr);
    const QModelIndex parent = parentRow < 0 ? QModelIndex() : again.index(parentRow, 0);
    QCOMPARE(rowLabels(again, parent), shown);
}

// Linking appends the prompt's id to the end of the class's array and adds one to its count. The
// second argument is a top-level row, so 2 means C2.
void TestKBItemModel::linkPrompt()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    // A plain QModelIndex does not follow row changes. It can be reused below because the linking
    // inserts under C2 and leaves the rows of the all-items node where they are.
    const QModelIndex p2 = m.index(1, 0, classIndex(m, 0));
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    m.copyPromptToClass(p2, 2);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(rowLabels(m, classIndex(m, 2)), QStringList({"多少钱 [P3]", "闲聊 [P2]"}));
    QCOMPARE(strings(doc.root(), "kb.C2.prompts"), QStringList({"P3", "P2"}));
    QCOMPARE(jo_path_get_number(doc.root(), "prompt.P2.ref"), 2.0);
    QVERIFY(!isRed(m.index(1, 0, classIndex(m, 0))));

    // Already listed, not a class row, not a prompt: nothing changes.
    const QByteArray before = doc.compact();
    // The calls return nothing, so refusal is judged by the signal count and the unchanged
    // document text. In order: C2 already lists P2, row 0 is the all-items node, row 7 is past the
    // end, the source is a class, and the source is invalid.
    m.copyPromptToClass(p2, 2);
    m.copyPromptToClass(p2, 0);
    m.copyPromptToClass(p2, 7);
    m.copyPromptToClass(classIndex(m, 1), 2);
    m.copyPromptToClass(QModelIndex(), 2);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(doc.compact(), before);

    // A class without a "prompts" array gains one.
    TestDocument bare(R"({"kb": {"C1": {"name": "x"}}, "prompt": {"P1": {}}})");
    KBItemModel m2(bare.root(), nullptr);
    m2.copyPromptToClass(m2.index(0, 0, m2.index(0, 0)), 1);
    QCOMPARE(strings(bare.root(), "kb.C1.prompts"), QStringList{"P1"});
}

void TestKBItemModel::keyworksShownAsKeywords_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QStringList>("keywords");
    // The build moves the list to "keywords" and drops the older name. The member order is pinned
    // too: the count stands first and the new key last.
    QTest::newRow("older key moves")
        << R"({"keyworks": ["a"], "name": "n"})"
        << "a" << QStringList({"ref", "name", "keywords"}) << QStringList{"a"};
    QTest::newRow("both keys: the newer wins, the older stays")
        << R"({"keyworks": ["old"], "keywords": ["new"]})"
        << "new" << QStringList({"keyworks", "keywords", "ref"}) << QStringList{"new"};
    // The item 3 keeps its place as an empty string, so "a||b" has two separators and the later
    // items do not shift.
    QTest::newRow("non-string items read empty")
        << R"({"keywords": ["a", 3, "b"]})"
        << "a||b" << QStringList({"keywords", "ref"}) << QStringList({"a", "", "b"});
}

void TestKBItemModel::keyworksShownAsKeywords()
{
    QFETCH(QString, prompt);
    QFETCH(QString, shown);
    QFETCH(QStringList, members);
    QFETCH(QStringList, keywords);
    TestDocument doc(QStringLiteral(R"({"prompt": {"P1": %1}})").arg(prompt).toUtf8().constData());
    CheckedModel c(doc.root());
    // The documents have no "kb", so the prompt is reached through the all-items node. Column 1
    // shows the keywords.
    const QModelIndex cell = c.model.index(0, 1, classIndex(c.model, 0));
    QCOMPARE(cell.data().toString(), shown);
    QCOMPARE(memberNames(jo_path_get_object(doc.root(), "prompt.P1")), members);
    QCOMPARE(cell.data(Qt::EditRole).toStringList(), keywords);
    QCOMPARE(strings(doc.root(), "prompt.P1.keywords"), keywords);
}

// Items are joined with "|", and the joined text may be at most 50 characters. A longer one is cut
// to 47 and gets three dots, which makes 50 again. Two items of 25 join to 25 + 1 + 25 = 51, so
// all of the first, the separator and 21 characters of the second remain.
void TestKBItemModel::listDisplay_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("shown");
    const QString fifty(50, QLatin1Char('x'));
    QTest::newRow("empty") << QStringList() << QString();
    QTest::newRow("joined") << QStringList({"a.wav", "你好"}) << "a.wav|你好";
    QTest::newRow("exactly 50 kept") << QStringList{fifty} << fifty;
    QTest::newRow("51 cut to 47 and dots") << QStringList({QString(25, 'a'), QString(25, 'b')})
                                           << QString(25, 'a') + "|" + QString(21, 'b') + "...";
    // Each of these characters takes three bytes in UTF-8, so a limit counted in bytes would cut
    // after far fewer than 47 of them.
    QTest::newRow("Chinese counted by character")
        << QStringList{QString(60, QChar(0x58f0))} << QString(47, QChar(0x58f0)) + "...";
}

void TestKBItemModel::listDisplay()
{
    QFETCH(QStringList, list);
    QFETCH(QString, shown);
    TestDocument doc(R"({"kb": {"C1": {"prompts": ["P1"]}}, "prompt": {"P1": {}}})");
    CheckedModel c(doc.root());
    const QModelIndex cell = c.model.index(0, 3, classIndex(c.model, 1));
    QVERIFY(c.model.setData(cell, list));
    QCOMPARE(cell.data().toString(), shown);
    // The shortening affects the display text only. The edit role and the document keep the whole
    // list, so opening an editor on a long cell and committing it loses nothing.
    QCOMPARE(cell.data(Qt::EditRole).toStringList(), list);
    QCOMPARE(strings(doc.root(), "prompt.P1.playbacks"), list);
}

void TestKBItemModel::promptEdits_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("expected"); // the prompt object afterwards, compact
    // P3 as it stands after the build, with its count corrected to 3. The closing brace is left
    // off so that a case can append the member its edit adds; a refused edit expects just the base
    // and the brace.
    const QString base = R"({"name":"多少钱","ref":3,"playbacks":["price.wav","价格是十元"],)"
                         R"("triggernotify":"1")";
    QTest::newRow("name") << 0 << QVariant("价钱") << int(Qt::EditRole) << true
                          << R"({"name":"价钱","ref":3,"playbacks":["price.wav","价格是十元"],)"
                             R"("triggernotify":"1"})";
    QTest::newRow("keywords list")
        << 1 << QVariant(QStringList({"多少", "W.价格"})) << int(Qt::EditRole) << true
        << base + R"(,"keywords":["多少","W.价格"]})";
    QTest::newRow("playback texts") << 2 << QVariant(QStringList{"您好"}) << int(Qt::EditRole)
                                    << true << base + R"(,"playbacks_text":["您好"]})";
    // Writing column 3 stores the list as given and also derives "playbacks_text", the items taken
    // as text to speak. Here "x.wav", the URL and "v1.5" are left out, while the Chinese greeting
    // and "ok.cn" go in. The serializer writes each slash as "\/", so the expected text does too.
    QTest::newRow("playbacks split texts out")
        << 3 << QVariant(QStringList({"x.wav", "欢迎光临", "http://h/a.wav", "v1.5", "ok.cn"}))
        << int(Qt::EditRole) << true
        << R"({"name":"多少钱","ref":3,"playbacks":["x.wav","欢迎光临","http:\/\/h\/a.wav","v1.5",)"
           R"("ok.cn"],"triggernotify":"1","playbacks_text":["欢迎光临","ok.cn"]})";
    // The boolean is stored as the string "false", not as a JSON boolean, and it replaces the old
    // "1" in place, so the member order stays.
    QTest::newRow("check box off stores the text false")
        << 9 << QVariant(false) << int(Qt::EditRole) << true
        << R"({"name":"多少钱","ref":3,"playbacks":["price.wav","价格是十元"],)"
           R"("triggernotify":"false"})";
    QTest::newRow("check box on stores the text true")
        << 4 << QVariant(true) << int(Qt::EditRole) << true
        << base + R"(,"ignorereturnplayback":"true"})";
    QTest::newRow("repetition keeps Chinese as UTF-8")
        << 6 << QVariant("两次é") << int(Qt::EditRole) << true
        << base + R"(,"repetition":"两次é"})";
    QTest::newRow("intent prompt") << 8 << QVariant("意向") << int(Qt::EditRole) << true
                                   << base + R"(,"potential_text":"意向"})";
    QTest::newRow("description") << 11 << QVariant("d") << int(Qt::EditRole) << true
                                 << base + R"(,"description":"d"})";
    // Only the edit role may change data. The whole object is compared afterwards, so a refused
    // edit that still wrote something would be caught.
    QTest::newRow("display role refused")
        << 0 << QVariant("x") << int(Qt::DisplayRole) << false << base + "}";
    QTest::newRow("column past the end refused")
        << 12 << QVariant("x") << int(Qt::EditRole) << false << base + "}";
}

void TestKBItemModel::promptEdits()
{
    QFETCH(int, column);
    QFETCH(QVariant, value);
    QFETCH(int, role);
    QFETCH(bool, accepted);
    QFETCH(QString, expected);
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    // P3 is row 1 under C1, because the missing P404 takes no row.
    const QModelIndex cell = c.model.index(1, column, classIndex(c.model, 1));
    QCOMPARE(c.model.setData(cell, value, role), accepted);
    char *t = jv_serialize(jo_path_get_value(doc.root(), "prompt.P3"));
    const QString got = QString::fromUtf8(t);
    // The serialized text belongs to the caller and is released with the library's own function,
    // after QString has made its copy.
    jv_free_text(t);
    QCOMPARE(got, expected);
}

void TestKBItemModel::checkBoxClickStoresText()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    // Declared after the model, so the view is destroyed first and never holds a dead model.
    QTreeView view;
    view.setModel(&c.model);
    // A view does not own its delegates; giving it as the parent is what gets this one deleted.
    view.setItemDelegateForColumn(9, new CheckBoxDelegate(&view));
    // The cell sits under a class row. While that row is collapsed, visualRect gives an empty
    // rectangle and the click would hit nothing.
    view.expandAll();
    view.resize(1600, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // P3 under C2: "triggernotify" is "1", so the box is checked; a click clears it.
    const QModelIndex cell = c.model.index(0, 9, c.model.index(2, 0));
    view.scrollTo(cell);
    // visualRect is in viewport coordinates, so the clicks go to the viewport and not to the view,
    // whose origin differs by the header and frame.
    const QPoint box = CheckBoxDelegate::checkBoxRect(view.visualRect(cell)).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box);
    QCOMPARE(text(doc.root(), "prompt.P3.triggernotify"), QStringLiteral("false"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box);
    // Checking the box again stores "true" and not the "1" the document began with, so both texts
    // must read as checked.
    QCOMPARE(text(doc.root(), "prompt.P3.triggernotify"), QStringLiteral("true"));
    // The same prompt's row under C1 shows the new value.
    QCOMPARE(c.model.index(1, 9, c.model.index(1, 0)).data().toString(), QStringLiteral("true"));
}

// A class accepts edits only in the name and description columns and only in the edit role. The
// four refusals cover a prompt column, the display role, the all-items node and an invalid index;
// none of them may emit a signal, so the count stays at 2.
void TestKBItemModel::classEdits()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QVERIFY(m.setData(m.index(2, 0), QStringLiteral("报价")));
    QVERIFY(m.setData(m.index(2, 11), QStringLiteral("价格相关")));
    QVERIFY(!m.setData(m.index(2, 3), QStringLiteral("x")));
    QVERIFY(!m.setData(m.index(2, 0), QStringLiteral("y"), Qt::DisplayRole));
    QVERIFY(!m.setData(m.index(0, 0), QStringLiteral("z")));
    QVERIFY(!m.setData(QModelIndex(), QStringLiteral("z")));
    QCOMPARE(text(doc.root(), "kb.C2.name"), QStringLiteral("报价"));
    QCOMPARE(text(doc.root(), "kb.C2.description"), QStringLiteral("价格相关"));
    QCOMPARE(m.index(2, 0).data().toString(), QStringLiteral("报价 [C2]"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m.index(2, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m.index(2, 11));
}

// Prompt rows can be edited in every column, class rows only in 0 and 11, and the all-items node
// in none. These flags decide where a view opens an editor, so they have to agree with what
// setData accepts.
void TestKBItemModel::flagsByKind()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    for (int column = 0; column < 12; ++column) {
        const bool classEditable = column == 0 || column == 11;
        QCOMPARE(m.flags(m.index(1, column)), classEditable ? plain | Qt::ItemIsEditable : plain);
        QCOMPARE(m.flags(m.index(0, column)), plain);
        QCOMPARE(m.flags(m.index(0, column, classIndex(m, 1))), plain | Qt::ItemIsEditable);
    }
    QCOMPARE(m.flags(QModelIndex()), Qt::NoItemFlags);
}

// A prompt listed in several places has one stored object but several rows, so an edit through one
// of them must announce them all. Each signal covers a whole row, since an edit can change more
// than its own cell: writing column 3 here also changes column 2.
void TestKBItemModel::editTellsEveryRowOfThePrompt()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // P3 under C2; it also shows under C1 (row 1) and the all-items node (row 2).
    QVERIFY(m.setData(m.index(0, 3, classIndex(m, 2)), QStringList({"a.wav", "您好"})));
    // A set ignores the order of the signals and any repeats, so only which rows were told is
    // checked.
    QSet<QPair<int, int>> rows; // (top-level row, row)
    for (const QList<QVariant> &args : changed) {
        const QModelIndex from = args.at(0).toModelIndex();
        const QModelIndex to = args.at(1).toModelIndex();
        QCOMPARE(from.row(), to.row());
        QCOMPARE(from.parent(), to.parent());
        QCOMPARE(from.column(), 0);
        QCOMPARE(to.column(), 11);
        rows.insert({from.parent().row(), from.row()});
    }
    QCOMPARE(rows, (QSet<QPair<int, int>>{{0, 2}, {1, 1}, {2, 0}}));
    QCOMPARE(m.index(2, 2, classIndex(m, 0)).data().toString(), QStringLiteral("您好"));
    QCOMPARE(m.index(1, 2, classIndex(m, 1)).data().toString(), QStringLiteral("您好"));
}

void TestKBItemModel::referenceChangeRepaintsOtherRows()
{
    TestDocument doc(kTwoClasses);
    CheckedModel c(doc.root());
    KBItemModel &m = c.model;
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // P1 leaves its only class: its all-items row turns red and must be repainted.
    QVERIFY(m.removeRows(0, 1, classIndex(m, 1)));
    QVERIFY(isRed(m.index(0, 0, classIndex(m, 0))));
    // Other rows may be announced as well, so the loop gathers whether any signal named P1's row
    // under the all-items node, and demands neither a position nor a count.
    bool allItemsRowTold = false;
    for (const QList<QVariant> &args : changed) {
        const QModelIndex from = args.at(0).toModelIndex();
        allItemsRowTold |= from.parent() == classIndex(m, 0) && from.row() == 0;
    }
    QVERIFY(allItemsRowTold);
}

// Two models are alive at once over different documents, which would expose any state shared
// between them, such as a common all-items node or id counter.
void TestKBItemModel::eachModelHasItsOwnAllItemsNode()
{
    TestDocument first(R"({"prompt": {"P1": {"name": "first"}}})");
    // Kept on the heap so that the test can choose when it dies: after the second model and before
    // the third is built.
    auto m1 = std::make_unique<KBItemModel>(first.root(), nullptr);
    JsonValue *second = jv_parse(R"({"prompt": {"P7": {"name": "second"}, "P8": {}}})");
    {
        CheckedModel c(jv_object(second));
        QVERIFY(c.model.allItems() != m1->allItems());
        QCOMPARE(c.model.allItems()->parent(), c.model.root());
        QCOMPARE(rowLabels(c.model, classIndex(c.model, 0)), QStringList({"second [P7]", " [P8]"}));
        // The counter holds the highest number in use, 8 from P8, so the prompt inserted below
        // becomes P9. A counter shared with the first model would show up here or in the first
        // document.
        QCOMPARE(c.model.allItems()->promptCounter, qint64(8));
        // A class and prompt made through the second tree land in the second document only.
        QVERIFY(c.model.insertRows(1, 1));
        QVERIFY(c.model.insertRows(0, 1, classIndex(c.model, 1)));
        QVERIFY(jo_path_has(jv_object(second), "prompt.P9"));
        QVERIFY(!jo_path_has(first.root(), "prompt.P9"));
        QVERIFY(!jo_has(first.root(), "kb") || jo_count(jo_get_object(first.root(), "kb")) == 0);
    }
    // Freed only after the inner block has ended, because the model in it works on this document
    // until it is destroyed.
    jv_free(second);
    // The first tree outlives the second and still shows its own document.
    QCOMPARE(rowLabels(*m1, m1->index(0, 0)), QStringList{"first [P1]"});
    m1.reset();
    // A tree built after both is built afresh too.
    KBItemModel m3(first.root(), nullptr);
    QCOMPARE(rowLabels(m3, m3.index(0, 0)), QStringList{"first [P1]"});
}

// Destroying a model deletes its tree but must not touch the document. The reference text is taken
// after the build, since building itself rewrites the counts; P3 still reads 3, so teardown does
// not count its rows down.
void TestKBItemModel::teardownLeavesDocument()
{
    TestDocument doc(kTwoClasses);
    auto m = std::make_unique<KBItemModel>(doc.root(), nullptr);
    const QByteArray built = doc.compact();
    m.reset();
    QCOMPARE(doc.compact(), built);
    QCOMPARE(jo_path_get_number(doc.root(), "prompt.P3.ref"), 3.0);
}

void TestKBItemModel::savedFileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("script.json");
    {
        TestDocument doc(kTwoClasses);
        CheckedModel c(doc.root());
        KBItemModel &m = c.model;
        QVERIFY(m.insertRows(3, 1));                             // C3
        QVERIFY(m.insertRows(0, 1, classIndex(m, 3)));           // P4 in C3
        m.copyPromptToClass(m.index(0, 0, classIndex(m, 0)), 3); // P1 into C3
        QVERIFY(m.setData(m.index(0, 6, classIndex(m, 3)), QStringLiteral("三次ü")));
        // This works without a message because no class lists P2; the pool then holds P1, P3 and
        // P4.
        QVERIFY(m.removeRows(1, 1, classIndex(m, 0))); // P2 from the pool
        char *t = jv_serialize_pretty(jo_wrapping_value(doc.root()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(t);
        jv_free_text(t);
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Valid UTF-8 comes back from a decode and encode unchanged; an invalid byte would not.
    QCOMPARE(QString::fromUtf8(bytes).toUtf8(), bytes);
    QVERIFY(bytes.contains("三次ü"));

    // Stored counts are recounted on the next build.
    JsonValue *v = jv_parse(bytes.constData());
    QVERIFY(v != nullptr);
    JsonObject *root = jv_object(v);
    // A wrong count is planted so that the next build has to correct it. P1 should come back as 3:
    // the all-items row, C1 and C3.
    jo_path_set_number(root, "prompt.P1.ref", 40);
    {
        CheckedModel c(root);
        KBItemModel &m = c.model;
        QCOMPARE(rowLabels(m), QStringList({"所有", "售后 [C1]", "价格 [C2]", "newcategory [C3]"}));
        QCOMPARE(rowLabels(m, classIndex(m, 3)), QStringList({"newprompt [P4]", "退货 [P1]"}));
        QCOMPARE(m.index(0, 6, classIndex(m, 3)).data().toString(), QStringLiteral("三次ü"));
        QCOMPARE(jo_path_get_number(root, "prompt.P1.ref"), 3.0);
        QCOMPARE(jo_path_get_number(root, "prompt.P4.ref"), 2.0);
        QVERIFY(!jo_path_has(root, "prompt.P2"));
        // The next ids go on from what the file holds.
        QVERIFY(m.insertRows(m.rowCount(), 1));
        QCOMPARE(m.index(4, 0).data().toString(), QStringLiteral("newcategory [C4]"));
        // The new prompt becomes P5, one above the highest id in the file. P2 was deleted earlier,
        // but its number is not handed out again.
        QVERIFY(m.insertRows(0, 1, classIndex(m, 4)));
        QCOMPARE(m.index(0, 0, classIndex(m, 4)).data().toString(),
                 QStringLiteral("newprompt [P5]"));
    }
    // The inner block has already destroyed the model, so nothing still points into the tree being
    // freed.
    jv_free(v);
}

// The class list of a play node must be current each time its editor opens. The node is created
// before C2 exists, so a list fixed at creation would still offer only C1 the second time.
void TestKBItemModel::playNodeOffersClassesAsTheyAre()
{
    TestDocument doc(R"({"kb": {"C1": {"name": "售后"}}, "flow": {}})");
    ScriptedPrompts prompts;
    KBItemModel kb(doc.root(), nullptr);
    DiagramItem node("F1", DiagramItem::Play, nullptr);
    QTreeView view;
    view.setItemDelegateForColumn(1, new DynamicEditDelegate(&view));
    view.setModel(node.propertyModel());
    view.resize(500, 900);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The row is looked up by its label, so the test does not depend on the order of the node's
    // properties; -1 marks a label that was not found.
    int kbRow = -1;
    for (int r = 0; r < view.model()->rowCount(); ++r) {
        if (view.model()->index(r, 0).data().toString() == QStringLiteral("知识库"))
            kbRow = r;
    }
    QVERIFY(kbRow >= 0);
    const QModelIndex cell = view.model()->index(kbRow, 1);
    // Opens the cell's editor with F2 as a user would, copies the combo box entries and closes it
    // again. If no combo box is found the list stays empty, and the comparison fails instead of
    // crashing.
    auto openedItems = [&] {
        view.setCurrentIndex(cell);
        QTest::keyClick(view.viewport(), Qt::Key_F2);
        QWidget *editor = view.indexWidget(cell);
        auto *combo = editor ? editor->findChild<QComboBox *>() : nullptr;
        if (editor == nullptr)
            combo = qobject_cast<QComboBox *>(view.indexWidget(cell));
        QStringList out;
        for (int i = 0; combo && i < combo->count(); ++i)
            out.append(combo->itemText(i));
        // Escape goes to the widget holding focus inside the viewport, normally the open editor.
        // It has to close without committing, so that the next call opens a fresh editor with a
        // newly filled list.
        QTest::keyClick(view.viewport()->focusWidget() ? view.viewport()->focusWidget()
                                                       : view.viewport(),
                        Qt::Key_Escape);
        return out;
    };
    QCOMPARE(openedItems(), QStringList({"", "C1:售后"}));
    // The knowledge base has two top-level rows here, the all-items node and C1, so row 2 appends
    // a class, which becomes C2. Renaming it before the editor is reopened shows that edits reach
    // the list as well as insertions.
    QVERIFY(kb.insertRows(2, 1));
    QVERIFY(kb.setData(kb.index(2, 0), QStringLiteral("价格")));
    QCOMPARE(openedItems(), QStringList({"", "C1:售后", "C2:价格"}));
}

// Supplies main with an application object, which the view tests need. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestKBItemModel)
#include "tst_kbitemmodel.moc"
