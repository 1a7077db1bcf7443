// The knowledge-base tree and the document's owner: every operation of the tree lands in the
// owner's edit at the units it touched, an undo and a redo of it give the document's exact bytes
// back and bring the rows along in place (no reset), a deletion is announced once, and writes of
// others through the owner are followed too.

#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "kb/kbitemmodel.h"
#include "model/json.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// C1 lists P1, an id the pool lacks and P3; C2 lists P3 and P4, C3 lists P4; P2 and P5 belong to
// no class (P2 in the middle of the pool, P5 at its end). The counts are right, so building the
// tree writes nothing.
const char *const kFixture = R"({
    "kb": {
        "C1": {"name": "售后", "description": "after sales", "prompts": ["P1", "P404", "P3"]},
        "C2": {"name": "价格", "prompts": ["P3", "P4"]},
        "C3": {"name": "地址", "prompts": ["P4"]}
    },
    "prompt": {
        "P1": {"name": "退货", "ref": 2, "keywords": ["退货", "W.退"], "repetition": "1"},
        "P2": {"name": "闲聊", "ref": 1},
        "P3": {"name": "多少钱", "ref": 3, "playbacks": ["price.wav", "价格是十元"]},
        "P4": {"name": "在哪", "ref": 3, "description": "地址"},
        "P5": {"name": "再见", "ref": 1}
    },
    "flow": {}
})";

QByteArray compact(const ScriptDocument &doc)
{
    char *t = jv_serialize(doc.value());
    QByteArray out(t);
    jv_free_text(t);
    return out;
}

// The members of a pool P1 to P<prompts>, compact: each {"name":"n"}, then its "ref" when refOf
// gives one (above 0), then more (members of its own, each with a leading comma).
QByteArray poolMembers(int prompts, const std::function<int(int)> &refOf,
                       const QByteArray &more = {})
{
    QByteArray out;
    for (int p = 1; p <= prompts; ++p) {
        out += (p > 1 ? R"(,"P)" : R"("P)") + QByteArray::number(p) + R"(":{"name":"n")";
        if (refOf(p) > 0)
            out += R"(,"ref":)" + QByteArray::number(refOf(p));
        out += more + "}";
    }
    return out;
}

// The ids of P1 to P<prompts> that pick takes, as JSON strings joined by commas.
QByteArray idList(int prompts, const std::function<bool(int)> &pick)
{
    QByteArray out;
    for (int p = 1; p <= prompts; ++p) {
        if (pick(p))
            out += (out.isEmpty() ? R"("P)" : R"(,"P)") + QByteArray::number(p) + "\"";
    }
    return out;
}

// Every row as the views show it: the twelve display texts, and "red" for a red row.
QStringList shown(const QAbstractItemModel &m, const QModelIndex &parent = {}, int depth = 0)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        QStringList cells;
        for (int c = 0; c < m.columnCount(parent); ++c)
            cells.append(m.index(r, c, parent).data().toString());
        const QVariant fg = m.index(r, 0, parent).data(Qt::ForegroundRole);
        const bool red = fg.canConvert<QBrush>() && fg.value<QBrush>().color() == Qt::red;
        out.append(QString(depth * 2, QLatin1Char(' ')) + cells.join(QLatin1Char('|'))
                   + (red ? QStringLiteral(" red") : QString()));
        out += shown(m, m.index(r, 0, parent), depth + 1);
    }
    return out;
}

// The owner of a document of its own (not the registered one) and a checked tree over it.
struct Fixture
{
    explicit Fixture(const char *json = kFixture)
    {
        doc.reset(jv_parse(json), true, true);
        model = std::make_unique<KBItemModel>(&doc, nullptr);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    ScriptDocument doc;
    std::unique_ptr<KBItemModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

enum Operation {
    EditPromptText,
    EditPlaybacks,
    EditClassName,
    NewClassAtEnd,
    NewClassInMiddle,
    NewPromptInClass,
    PromptLeavesClass,
    PromptCopiedToClass,
    DeleteMiddlePoolPrompt,
    DeleteLastPoolPrompt,
    DeleteMiddleClass,
    DeleteLastClass,
    EditThenDeleteClass,
};

void run(KBItemModel &m, int op)
{
    const QModelIndex all = m.index(0, 0);
    switch (op) {
    case EditPromptText: // P3 under C2
        QVERIFY(m.setData(m.index(0, 11, m.index(2, 0)), QStringLiteral("价格说明")));
        break;
    case EditPlaybacks:
        QVERIFY(m.setData(m.index(0, 3, m.index(2, 0)), QStringList({"a.wav", "您好"})));
        break;
    case EditClassName:
        QVERIFY(m.setData(m.index(1, 0), QStringLiteral("售后服务")));
        break;
    case NewClassAtEnd:
        QVERIFY(m.insertRows(m.rowCount(), 1));
        break;
    case NewClassInMiddle:
        QVERIFY(m.insertRows(2, 1));
        break;
    case NewPromptInClass:
        QVERIFY(m.insertRows(1, 1, m.index(1, 0)));
        break;
    case PromptLeavesClass: // P3 leaves C1
        QVERIFY(m.removeRows(1, 1, m.index(1, 0)));
        break;
    case PromptCopiedToClass: // P2 into C3
        m.copyPromptToClass(m.index(1, 0, all), 3);
        QCOMPARE(m.rowCount(m.index(3, 0)), 2);
        break;
    case DeleteMiddlePoolPrompt:
        QVERIFY(m.removeRows(1, 1, all));
        break;
    case DeleteLastPoolPrompt:
        QVERIFY(m.removeRows(4, 1, all));
        break;
    case DeleteMiddleClass:
        QVERIFY(m.removeRows(2, 1));
        break;
    case DeleteLastClass:
        QVERIFY(m.removeRows(3, 1));
        break;
    case EditThenDeleteClass:
        QVERIFY(m.setData(m.index(0, 0, m.index(3, 0)), QStringLiteral("哪里")));
        QVERIFY(m.removeRows(2, 1));
        break;
    }
}

} // namespace

class TestKBDocumentFollow : public QObject
{
    Q_OBJECT

private slots:
    void buildingIsNoEdit();
    void countsWrittenAtBuild_data();
    void countsWrittenAtBuild();
    void undoAndRedoInPlace_data();
    void undoAndRedoInPlace();
    void cellEditKeepsOnlyItsPrompt_data();
    void cellEditKeepsOnlyItsPrompt();
    void undoOfCellEditTellsTheRowsOfThePrompt();
    void deletingClassIsOneNotice_data();
    void deletingClassIsOneNotice();
    void undoOfLastPromptDeletionIsOneInsertion();
    void othersWritesAreFollowed();
    void keyworksMoveIsUndone();
    void registeredDocumentIsWrittenThrough();
    void nothingWrittenWhileApplying();
    void undoKeepsTheView();
    void reloadStillRebuilds();
};

void TestKBDocumentFollow::buildingIsNoEdit()
{
    // Stale counts and no "kb": building writes both, but leaves no step to undo.
    ScriptDocument doc;
    doc.reset(jv_parse(R"({"prompt": {"P1": {"name": "a", "ref": 7}}, "flow": {}})"), true, true);
    KBItemModel m(&doc, nullptr);
    QCOMPARE(compact(doc),
             QByteArray(R"({"prompt":{"P1":{"name":"a","ref":1}},"flow":{},"kb":{}})"));
    QVERIFY(!doc.editOpen());
    QVERIFY(doc.takeEdit().empty());
}

void TestKBDocumentFollow::countsWrittenAtBuild_data()
{
    QTest::addColumn<int>("prompts");
    QTest::newRow("a few, one by one") << 10;
    QTest::newRow("most of a large pool, at once") << 400;
}

void TestKBDocumentFollow::countsWrittenAtBuild()
{
    // No prompt has its count yet; every third is listed by the class.
    QFETCH(int, prompts);
    const QByteArray ids = idList(prompts, [](int p) { return p % 3 == 0; });
    const QByteArray pool = poolMembers(prompts, [](int) { return 0; });
    const QByteArray expected = poolMembers(prompts, [](int p) { return p % 3 == 0 ? 2 : 1; });
    const QByteArray json = R"({"kb":{"C1":{"prompts":[)" + ids + R"(]}},"prompt":{)" + pool + "}}";
    Fixture f(json.constData());
    KBItemModel &m = *f.model;
    QCOMPARE(compact(f.doc),
             R"({"kb":{"C1":{"prompts":[)" + ids + R"(]}},"prompt":{)" + expected + "}}");
    // The rows read the prompts in the document as it is now.
    const QModelIndex all = m.index(0, 0);
    QCOMPARE(m.rowCount(all), prompts);
    for (int r = 0; r < prompts; ++r) {
        QCOMPARE(m.index(r, 0, all).data().toString(), QStringLiteral("n [P%1]").arg(r + 1));
        QCOMPARE(m.index(r, 0, all).data(Qt::ForegroundRole).isValid(), (r + 1) % 3 != 0);
    }
    QCOMPARE(m.index(0, 0, m.index(1, 0)).data().toString(), QStringLiteral("n [P3]"));
    QVERIFY(!f.doc.editOpen());
}

void TestKBDocumentFollow::undoAndRedoInPlace_data()
{
    QTest::addColumn<int>("op");
    QTest::newRow("a prompt's text cell") << int(EditPromptText);
    QTest::newRow("a prompt's playbacks, texts split out") << int(EditPlaybacks);
    QTest::newRow("a class's name") << int(EditClassName);
    QTest::newRow("a new class at the end") << int(NewClassAtEnd);
    QTest::newRow("a new class between two") << int(NewClassInMiddle);
    QTest::newRow("a new prompt in a class") << int(NewPromptInClass);
    QTest::newRow("a prompt leaving a class") << int(PromptLeavesClass);
    QTest::newRow("a prompt copied to a class") << int(PromptCopiedToClass);
    QTest::newRow("deleting a pool prompt in the middle") << int(DeleteMiddlePoolPrompt);
    QTest::newRow("deleting the pool's last prompt") << int(DeleteLastPoolPrompt);
    QTest::newRow("deleting a class in the middle") << int(DeleteMiddleClass);
    QTest::newRow("deleting the last class") << int(DeleteLastClass);
    QTest::newRow("an edit, then a class deleted, in one step") << int(EditThenDeleteClass);
}

void TestKBDocumentFollow::undoAndRedoInPlace()
{
    QFETCH(int, op);
    ScriptedPrompts prompts;
    Fixture f;
    KBItemModel &m = *f.model;
    const QByteArray before = compact(f.doc);
    const QStringList shownBefore = shown(m);
    QVERIFY(!f.doc.editOpen());

    run(m, op);
    const QByteArray after = compact(f.doc);
    QVERIFY(after != before);
    const DocumentEdit edit = f.doc.takeEdit();
    QVERIFY(!edit.empty());
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);

    QVERIFY(f.doc.apply(edit, false));
    QCOMPARE(compact(f.doc), before);
    QCOMPARE(shown(m), shownBefore);

    QVERIFY(f.doc.apply(edit, true));
    QCOMPARE(compact(f.doc), after);
    // The rows are those a tree built afresh over the document shows.
    KBItemModel fresh(&f.doc, nullptr);
    QCOMPARE(shown(m), shown(fresh));
    QVERIFY(!f.doc.editOpen());
    QCOMPARE(resets.count(), 0);
    QVERIFY(prompts.calls.isEmpty());

    // And back again, twice over.
    QVERIFY(f.doc.apply(edit, false));
    QCOMPARE(compact(f.doc), before);
    QCOMPARE(shown(m), shownBefore);
}

void TestKBDocumentFollow::cellEditKeepsOnlyItsPrompt_data()
{
    QTest::addColumn<int>("prompts");
    QTest::newRow("10 prompts") << 10;
    QTest::newRow("5,000 prompts") << 5000;
}

void TestKBDocumentFollow::cellEditKeepsOnlyItsPrompt()
{
    QFETCH(int, prompts);
    const QByteArray more = R"(,"keywords":["价格","多少"],"description":"描述")";
    const QByteArray json = R"({"kb": {"C1": {"name": "c", "prompts": ["P1"]}}, "prompt": {)"
                            + poolMembers(
                                prompts, [](int p) { return p == 1 ? 2 : 1; }, more)
                            + "}}";
    Fixture f(json.constData());
    KBItemModel &m = *f.model;
    const QByteArray promptText = R"({"name":"n","ref":2)" + more + "}";
    QVERIFY(m.setData(m.index(0, 11, m.index(1, 0)), QStringLiteral("新的描述")));
    const DocumentEdit edit = f.doc.takeEdit();
    QCOMPARE(edit.changes(true).size(), size_t(1));
    QCOMPARE(edit.changes(true).front().unit, (DocUnit{"prompt", "P1"}));
    // The prompt's text before and after, and little besides, whatever the pool's size.
    const size_t prompt = size_t(promptText.size());
    QVERIFY2(edit.cost() < 2 * prompt + 512, QByteArray::number(qulonglong(edit.cost())));
}

void TestKBDocumentFollow::undoOfCellEditTellsTheRowsOfThePrompt()
{
    Fixture f;
    KBItemModel &m = *f.model;
    QVERIFY(m.setData(m.index(1, 0, m.index(2, 0)), QStringLiteral("哪里")));
    const DocumentEdit edit = f.doc.takeEdit();
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QVERIFY(f.doc.apply(edit, false));
    // P4: under the all-items node (row 3), C2 (row 1) and C3 (row 0).
    QSet<QPair<int, int>> rows;
    for (const QList<QVariant> &args : changed) {
        const QModelIndex from = args.at(0).toModelIndex();
        const QModelIndex to = args.at(1).toModelIndex();
        QCOMPARE(from.row(), to.row());
        QCOMPARE(to.column(), 11);
        rows.insert({from.parent().row(), from.row()});
    }
    QCOMPARE(rows, (QSet<QPair<int, int>>{{0, 3}, {2, 1}, {3, 0}}));
    QCOMPARE(changed.count(), 3);
    QCOMPARE(inserted.count() + removed.count(), 0);
    QCOMPARE(m.index(0, 0, m.index(3, 0)).data().toString(), QStringLiteral("在哪 [P4]"));
    QCOMPARE(m.index(3, 0, m.index(0, 0)).data().toString(), QStringLiteral("在哪 [P4]"));
}

void TestKBDocumentFollow::deletingClassIsOneNotice_data()
{
    QTest::addColumn<int>("prompts");
    QTest::newRow("counts written one by one") << 60;
    QTest::newRow("the pool written at once") << 400;
}

void TestKBDocumentFollow::deletingClassIsOneNotice()
{
    // C1 lists every prompt; C2 lists the first one too, C3 nothing.
    QFETCH(int, prompts);
    const QByteArray json = R"({"kb": {"C1": {"prompts": [)"
                            + idList(prompts, [](int) { return true; })
                            + R"(]}, "C2": {"prompts": ["P1"]}, "C3": {}}, "prompt": {)"
                            + poolMembers(prompts, [](int p) { return p == 1 ? 3 : 2; }) + "}}";
    Fixture f(json.constData());
    KBItemModel &m = *f.model;
    const QByteArray before = compact(f.doc);
    const QStringList shownBefore = shown(m);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QVERIFY(m.removeRows(1, 1));
    QCOMPARE(removed.count(), 1);
    // The prompts' all-items rows show the new counts (all but the first turn red): one notice.
    QCOMPARE(changed.count(), 1);
    const QModelIndex all = m.index(0, 0);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m.index(0, 0, all));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m.index(prompts - 1, 11, all));
    QVERIFY(!m.index(0, 0, all).data(Qt::ForegroundRole).isValid());
    QCOMPARE(m.index(prompts - 1, 0, all).data(Qt::ForegroundRole).value<QBrush>().color(),
             QColor(Qt::red));
    QCOMPARE(m.index(0, 0, m.index(1, 0)).data().toString(), QStringLiteral("n [P1]"));
    QCOMPARE(jo_path_get_number(f.doc.root(), "prompt.P1.ref"), 2.0);
    const QByteArray last = "prompt.P" + QByteArray::number(prompts) + ".ref";
    QCOMPARE(jo_path_get_number(f.doc.root(), last.constData()), 1.0);
    QCOMPARE(jo_count(jo_get_object(f.doc.root(), "kb")), 2u);
    const DocumentEdit edit = f.doc.takeEdit();
    QVERIFY(f.doc.apply(edit, false));
    QCOMPARE(compact(f.doc), before);
    QCOMPARE(shown(m), shownBefore);
}

void TestKBDocumentFollow::undoOfLastPromptDeletionIsOneInsertion()
{
    ScriptedPrompts prompts;
    Fixture f;
    KBItemModel &m = *f.model;
    const QModelIndex all = m.index(0, 0);
    QVERIFY(m.removeRows(4, 1, all));
    const DocumentEdit edit = f.doc.takeEdit();
    // The last member goes on its own: the step keeps that prompt alone.
    QCOMPARE(edit.changes(true).size(), size_t(1));
    QCOMPARE(edit.changes(true).front().unit, (DocUnit{"prompt", "P5"}));
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QVERIFY(f.doc.apply(edit, false));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(0).toModelIndex(), all);
    QCOMPARE(inserted.at(0).at(1).toInt(), 4);
    QCOMPARE(m.index(4, 0, all).data().toString(), QStringLiteral("再见 [P5]"));
}

void TestKBDocumentFollow::othersWritesAreFollowed()
{
    Fixture f;
    KBItemModel &m = *f.model;
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QVERIFY(f.doc.setString({"prompt", "P3"}, "name", "价钱"));
    QCOMPARE(m.index(1, 0, m.index(1, 0)).data().toString(), QStringLiteral("价钱 [P3]"));
    QCOMPARE(changed.count(), 3);
    // A class put in by someone else gets its row; one taken away loses it.
    QVERIFY(f.doc.setValue({"kb"}, "C9", jv_parse(R"({"name": "新", "prompts": ["P2"]})")));
    QCOMPARE(m.rowCount(), 5);
    QCOMPARE(m.index(4, 0).data().toString(), QStringLiteral("新 [C9]"));
    QCOMPARE(m.index(0, 0, m.index(4, 0)).data().toString(), QStringLiteral("闲聊 [P2]"));
    QVERIFY(f.doc.remove({"kb"}, "C1"));
    QCOMPARE(m.rowCount(), 4);
    QCOMPARE(m.index(1, 0).data().toString(), QStringLiteral("价格 [C2]"));
    // The next class counts on from the classes there are.
    QVERIFY(m.insertRows(m.rowCount(), 1));
    QCOMPARE(m.index(4, 0).data().toString(), QStringLiteral("newcategory [C10]"));
}

void TestKBDocumentFollow::keyworksMoveIsUndone()
{
    Fixture f(R"({"kb": {"C1": {"prompts": ["P1"]}},
                 "prompt": {"P1": {"keyworks": ["旧"], "name": "n", "ref": 2}}})");
    KBItemModel &m = *f.model;
    const QByteArray before = compact(f.doc);
    const QModelIndex cell = m.index(0, 1, m.index(1, 0));
    QCOMPARE(cell.data().toString(), QStringLiteral("旧"));
    const QByteArray moved = compact(f.doc);
    QCOMPARE(moved, QByteArray(R"({"kb":{"C1":{"prompts":["P1"]}},)"
                               R"("prompt":{"P1":{"ref":2,"name":"n","keywords":["旧"]}}})"));
    const DocumentEdit edit = f.doc.takeEdit();
    QVERIFY(f.doc.apply(edit, false));
    QCOMPARE(compact(f.doc), before);
    // Shown again, the keywords move again.
    QCOMPARE(cell.data().toString(), QStringLiteral("旧"));
    QCOMPARE(compact(f.doc), moved);
}

void TestKBDocumentFollow::registeredDocumentIsWrittenThrough()
{
    // A tree over the registered document writes through its owner; its edits are the owner's.
    TestDocument doc(kFixture);
    KBItemModel m(doc.root(), nullptr);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(m.setData(m.index(0, 0, m.index(3, 0)), QStringLiteral("哪里")));
    ScriptDocument *owner = currentDocument();
    const DocumentEdit edit = owner->takeEdit();
    QCOMPARE(edit.changes(true).size(), size_t(1));
    QVERIFY(owner->apply(edit, false));
    QCOMPARE(m.index(0, 0, m.index(3, 0)).data().toString(), QStringLiteral("在哪 [P4]"));
    QCOMPARE(QString::fromUtf8(jo_path_get_string(doc.root(), "prompt.P4.name")),
             QStringLiteral("在哪"));
}

void TestKBDocumentFollow::nothingWrittenWhileApplying()
{
    ScriptedPrompts prompts;
    Fixture f;
    KBItemModel &m = *f.model;
    QVERIFY(m.setData(m.index(0, 0, m.index(3, 0)), QStringLiteral("哪里")));
    const DocumentEdit edit = f.doc.takeEdit();
    // A consumer that tries the tree's operations from its notice while the undo is applied: each
    // is refused and leaves rows and document alone.
    QStringList refused;
    connect(&f.doc, &ScriptDocument::changed, this, [&] {
        if (!f.doc.applying())
            return;
        const QModelIndex all = m.index(0, 0);
        const int classes = m.rowCount();
        if (!m.insertRows(classes, 1) && m.rowCount() == classes)
            refused << "new class";
        if (!m.removeRows(1, 1) && m.rowCount() == classes)
            refused << "class deleted";
        if (!m.insertRows(0, 1, m.index(1, 0)))
            refused << "new prompt";
        if (!m.removeRows(4, 1, all) && m.rowCount(all) == 5)
            refused << "pool prompt deleted";
        if (!m.setData(m.index(0, 0, m.index(1, 0)), QStringLiteral("x")))
            refused << "cell edit";
    });
    const QByteArray after = compact(f.doc);
    QVERIFY(f.doc.apply(edit, false));
    QCOMPARE(refused, QStringList({"new class", "class deleted", "new prompt",
                                   "pool prompt deleted", "cell edit"}));
    QVERIFY(f.doc.apply(edit, true));
    QCOMPARE(compact(f.doc), after);
    QVERIFY(!f.doc.editOpen());
}

void TestKBDocumentFollow::undoKeepsTheView()
{
    // Rows followed in place keep what the view made of them: expanded nodes, the current row.
    ScriptedPrompts prompts;
    Fixture f;
    KBItemModel &m = *f.model;
    QTreeView view;
    view.setModel(&m);
    view.expand(m.index(0, 0));
    view.expand(m.index(2, 0));
    view.setCurrentIndex(m.index(1, 0, m.index(2, 0)));
    QVERIFY(m.removeRows(1, 1, m.index(0, 0)));
    QVERIFY(m.setData(m.index(1, 11, m.index(2, 0)), QStringLiteral("地点")));
    const DocumentEdit edit = f.doc.takeEdit();
    QVERIFY(f.doc.apply(edit, false));
    QVERIFY(view.isExpanded(m.index(0, 0)));
    QVERIFY(view.isExpanded(m.index(2, 0)));
    QVERIFY(!view.isExpanded(m.index(1, 0)));
    QCOMPARE(view.currentIndex(), m.index(1, 0, m.index(2, 0)));
    QCOMPARE(view.currentIndex().sibling(1, 11).data().toString(), QStringLiteral("地址"));
}

void TestKBDocumentFollow::reloadStillRebuilds()
{
    Fixture f;
    KBItemModel &m = *f.model;
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    const QStringList before = shown(m);
    m.reload();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(shown(m), before);
    QVERIFY(!f.doc.editOpen());
}

QTEST_MAIN(TestKBDocumentFollow)
#include "tst_kbdocumentfollow.moc"
