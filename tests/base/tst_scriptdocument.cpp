#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "model/json.h"

#include "docchanges.h"
#include <QSignalSpy>

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

QByteArray pretty(const ScriptDocument &doc)
{
    char *t = jv_serialize_pretty(doc.value());
    QByteArray out = t ? QByteArray(t) : QByteArray();
    jv_free_text(t);
    return out;
}

QStringList describe(const std::vector<DocChange> &changes)
{
    return describeChanges(changes);
}

const char kScript[] = R"({"flow":{"Start":{"action":"start"},"F1":{"action":"hangup"}},)"
                       R"("global":{"ttsurl":"u"}})";

} // namespace

class TestScriptDocument : public QObject
{
    Q_OBJECT

private slots:
    void writesAnnounceTheirUnits();
    void modifiedFollowsUndoAndSave();
    void discardedWritesKeepTheDocumentModified();
    void ownWritesKeepAFileAsSavedWhenAsked_data();
    void ownWritesKeepAFileAsSavedWhenAsked();
    void noWritesWhileApplying();
    void failedWritesChangeNothing();
    void bareRootGetsABorrowingOwner();
    void writeWaitsForTheReader();
};

void TestScriptDocument::writesAnnounceTheirUnits()
{
    ScriptDocument doc;
    doc.reset(jv_parse(kScript), true, true);
    QStringList seen;
    connect(&doc, &ScriptDocument::changed, this,
            [&](const std::vector<DocChange> &c) { seen << describe(c); });
    QSignalSpy ended(&doc, &ScriptDocument::editEnded);

    QVERIFY(doc.setNumber({"flow", "F1", "position"}, "x", 4));
    QVERIFY(doc.remove({"flow"}, "F1"));
    QVERIFY(doc.setString({"global"}, "ttsurl", "v"));
    QVERIFY(doc.ensureObject({"flow", "F2", "subflow", "Start"}) != nullptr);
    QVERIFY(doc.ensureObject({"flow", "F2"}) != nullptr); // already there: no write
    QCOMPARE(seen, QStringList({"~flow/F1", "-flow/F1", "~/global", "+flow/F2"}));
    QCOMPARE(ended.count(), 0);
    const DocumentEdit edit = doc.takeEdit();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(describe(edit.changes(true)), QStringList({"-flow/F1", "~/global", "+flow/F2"}));

    seen.clear();
    QVERIFY(doc.apply(edit, false));
    QCOMPARE(seen, QStringList({"+flow/F1", "~/global", "-flow/F2"}));
    QCOMPARE(pretty(doc).constData(),
             [] {
                 JsonValue *v = jv_parse(kScript);
                 char *t = jv_serialize_pretty(v);
                 const QByteArray out(t);
                 jv_free_text(t);
                 jv_free(v);
                 return out;
             }()
                 .constData());
    // Nothing was written by the undo itself: no edit is under way.
    QVERIFY(!doc.editOpen());
    QVERIFY(doc.takeEdit().empty());
    QCOMPARE(ended.count(), 1);
}

void TestScriptDocument::modifiedFollowsUndoAndSave()
{
    ScriptDocument doc;
    QVERIFY(!doc.isModified()); // no document
    doc.reset(jv_parse(kScript), true, true);
    QSignalSpy modified(&doc, &ScriptDocument::modifiedChanged);
    QVERIFY(!doc.isModified());

    QVERIFY(doc.setString({"flow", "F1"}, "description", "a"));
    QVERIFY(doc.isModified());
    QVERIFY(doc.setString({"flow", "F1"}, "description", "ab"));
    const DocumentEdit first = doc.takeEdit();
    QCOMPARE(modified.count(), 1); // one notice for the change of state, not one per write
    doc.markSaved();
    QVERIFY(!doc.isModified());
    QVERIFY(doc.setString({"flow", "F1"}, "description", "abc"));
    const DocumentEdit second = doc.takeEdit();
    QVERIFY(doc.isModified());

    QVERIFY(doc.apply(second, false)); // back to the saved text
    QVERIFY(!doc.isModified());
    QVERIFY(doc.apply(first, false)); // before the saved text
    QVERIFY(doc.isModified());
    QVERIFY(doc.apply(first, true));
    QVERIFY(!doc.isModified());
    QVERIFY(doc.apply(second, true));
    QVERIFY(doc.isModified());
    QCOMPARE(modified.count(), 7);

    // A save in the middle of an edit: what is written after it is a change again.
    QVERIFY(doc.setString({"flow", "F1"}, "description", "x"));
    doc.markSaved();
    QVERIFY(!doc.isModified());
    QVERIFY(doc.setString({"flow", "F1"}, "description", "y"));
    QVERIFY(doc.isModified());
    const DocumentEdit third = doc.takeEdit();
    QVERIFY(doc.apply(third, false));
    QVERIFY(doc.isModified()); // the saved "x" lay inside the edit

    // A new tree: saved or not as its loader says.
    doc.reset(jv_parse("{}"), true, false);
    QVERIFY(doc.isModified());
    doc.reset(jv_parse("{}"), true, true);
    QVERIFY(!doc.isModified());
}

void TestScriptDocument::discardedWritesKeepTheDocumentModified()
{
    ScriptDocument doc;
    doc.reset(jv_parse(kScript), true, true);
    QVERIFY(doc.setString({"global"}, "ttsurl", "step"));
    const DocumentEdit step = doc.takeEdit();
    QVERIFY(doc.setNumber({"flow", "Start", "position"}, "x", 1)); // not the user's
    doc.discardEdit();
    QVERIFY(doc.isModified());
    QVERIFY(!doc.editOpen());
    // Undoing the step cannot take the discarded write back, so the text is not the saved one.
    QVERIFY(doc.apply(step, false));
    QVERIFY(doc.isModified());
    QVERIFY(jo_path_has(doc.root(), "flow.Start.position") == 1);
}

void TestScriptDocument::ownWritesKeepAFileAsSavedWhenAsked_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("savedBefore"); // the document was as saved before the writes
    QTest::addColumn<bool>("modified");    // after the discarded writes

    QTest::newRow("off: put right counts as changed") << false << true << true;
    QTest::newRow("on: still as saved") << true << true << false;
    // Writes that follow an unsaved change cannot make the text the saved one.
    QTest::newRow("on, after an unsaved edit") << true << false << true;
}

void TestScriptDocument::ownWritesKeepAFileAsSavedWhenAsked()
{
    QFETCH(bool, keep);
    QFETCH(bool, savedBefore);
    QFETCH(bool, modified);
    ScriptDocument doc;
    doc.reset(jv_parse(kScript), true, true);
    doc.setOwnWritesKeepSaved(keep);
    if (!savedBefore) {
        QVERIFY(doc.setString({"global"}, "ttsurl", "the user's"));
        doc.takeEdit();
    }
    QList<bool> notices;
    connect(&doc, &ScriptDocument::modifiedChanged, this, [&](bool m) { notices << m; });
    QVERIFY(doc.ensureObject({"kb"}));
    QVERIFY(doc.setNumber({"flow", "Start", "position"}, "x", 1));
    doc.discardEdit();
    QCOMPARE(doc.isModified(), modified);
    QCOMPARE(notices.isEmpty() || notices.last(), modified);

    // The user's own edit after them is a change, and undoing it is back at the saved text.
    QVERIFY(doc.setString({"global"}, "ttsurl", "edit"));
    const DocumentEdit edit = doc.takeEdit();
    QVERIFY(doc.isModified());
    QVERIFY(doc.apply(edit, false));
    QCOMPARE(doc.isModified(), modified);

    // A new tree starts with the rule off again.
    doc.reset(jv_parse(kScript), true, true);
    QVERIFY(doc.ensureObject({"kb"}));
    doc.discardEdit();
    QVERIFY(doc.isModified());
}

void TestScriptDocument::noWritesWhileApplying()
{
    ScriptDocument doc;
    doc.reset(jv_parse(kScript), true, true);
    QVERIFY(doc.setString({"global"}, "ttsurl", "v"));
    const DocumentEdit edit = doc.takeEdit();
    bool refused = false;
    connect(&doc, &ScriptDocument::changed, this, [&] {
        refused = !doc.setString({"global"}, "ttsurl", "from a slot") && doc.applying();
    });
    QVERIFY(doc.apply(edit, false));
    QVERIFY(refused);
    QCOMPARE(QByteArray(jo_path_get_string(doc.root(), "global.ttsurl")), QByteArray("u"));
    QVERIFY(!doc.editOpen());
}

void TestScriptDocument::failedWritesChangeNothing()
{
    ScriptDocument doc;
    QVERIFY(!doc.setString({}, "a", "b")); // no document
    QVERIFY(doc.ensureObject({"a"}) == nullptr);
    doc.reset(jv_parse(kScript), true, true);
    const uint64_t revision = doc.revision();
    QVERIFY(!doc.remove({"flow"}, "F9"));
    QVERIFY(!doc.setString({"flow"}, "F9", nullptr));
    QVERIFY(!doc.setValue({"flow"}, nullptr, jv_init_number(1)));
    QCOMPARE(doc.revision(), revision);
    QVERIFY(!doc.isModified());
    QVERIFY(doc.takeEdit().empty());
}

void TestScriptDocument::bareRootGetsABorrowingOwner()
{
    JsonValue *tree = jv_parse(kScript);
    setCurrentDocumentRoot(jv_object(tree));
    ScriptDocument *doc = currentDocument();
    QVERIFY(doc != nullptr);
    QCOMPARE(currentDocumentRoot(), jv_object(tree));
    QVERIFY(doc->setString({"global"}, "ttsurl", "v"));
    QCOMPARE(QByteArray(jo_path_get_string(jv_object(tree), "global.ttsurl")), QByteArray("v"));
    QVERIFY(doc->release() == nullptr); // borrowed: stays with the caller
    setCurrentDocumentRoot(nullptr);
    QVERIFY(currentDocument() == nullptr);
    QVERIFY(currentDocumentRoot() == nullptr);
    jv_free(tree); // the owner did not free it
}

// A reader on another thread holds the tree: a write asks it to stop and happens only once it
// has let go, so the reader never sees a half-made write.
void TestScriptDocument::writeWaitsForTheReader()
{
    ScriptDocument doc;
    doc.reset(jv_parse(kScript), true, true);
    std::atomic<bool> reading{false};
    std::atomic<bool> sawStop{false};
    QByteArray seen;
    std::thread reader([&] {
        ScriptDocument::ReadAccess access(doc);
        reading = true;
        while (!doc.stopRequested().load())
            std::this_thread::yield();
        sawStop = true;
        seen = jo_path_get_string(doc.root(), "global.ttsurl");
    });
    while (!reading.load())
        std::this_thread::yield();
    QVERIFY(!doc.stopRequested().load());
    QVERIFY(doc.setString({"global"}, "ttsurl", "written"));
    // The write came after the reader had seen the request and read the old value.
    QVERIFY(sawStop.load());
    reader.join();
    QCOMPARE(seen, QByteArray("u"));
    QCOMPARE(QByteArray(jo_path_get_string(doc.root(), "global.ttsurl")), QByteArray("written"));

    // A new reader starts without the old request.
    std::thread next([&] {
        ScriptDocument::ReadAccess access(doc);
        sawStop = doc.stopRequested().load();
    });
    next.join();
    QVERIFY(!sawStop.load());
}

QTEST_GUILESS_MAIN(TestScriptDocument)
#include "tst_scriptdocument.moc"
