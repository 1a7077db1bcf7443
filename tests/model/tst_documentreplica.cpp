/*
 * Keeps a DocumentReplica in step with a document by sending it only the texts of the units that
 * changed. Each write or undo yields changes, unitTexts reads those units from the document, apply
 * puts them into the replica, and the two are then compared without regard to member order. A
 * second test covers texts and units the replica must refuse.
 */
#include "model/documentedit.h"
#include "model/documentreplica.h"
#include "model/json.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray compact(const JsonObject *obj)
{
    char *t = jv_serialize(jo_wrapping_value(obj));
    QByteArray out = t ? QByteArray(t) : QByteArray();
    jv_free_text(t);
    return out;
}

// The members of obj by name with their texts, whatever their order.
QMap<QByteArray, QByteArray> members(const JsonObject *obj)
{
    // The map sorts by name, which takes member order out of the comparison.
    QMap<QByteArray, QByteArray> out;
    for (uint32_t i = 0; i < jo_count(obj); ++i) {
        const JsonValue *v = jo_value_at(obj, i);
        // For a section made of units only the member count is kept, as sameContent compares the
        // members themselves; a section that is not an object keeps its text.
        QByteArray text = QByteArray::fromStdString(compactText(v));
        if (jv_object(v) != nullptr && isUnitSection(jo_name_at(obj, i)))
            text = QByteArray::number(jo_count(jv_object(v))); // compared member by member
        out.insert(jo_name_at(obj, i), text);
    }
    return out;
}

// Compares the root members first, then the units inside each section, so a difference in a single
// node still shows.
bool sameContent(const JsonObject *a, const JsonObject *b)
{
    if (members(a) != members(b))
        return false;
    for (const char *section : {"flow", "kb", "prompt"}) {
        if (members(jo_get_object(a, section)) != members(jo_get_object(b, section)))
            return false;
    }
    return true;
}

const char kStart[] = R"({"flow":{"Start":{"action":"start"},"F1":{"a":1},"F2":{"a":2}},)"
                      R"("kb":{"1":{"name":"x"}},"prompt":{},"global":{"ttsurl":"u"}})";

} // namespace

class TestDocumentReplica : public QObject
{
    Q_OBJECT

private slots:
    void followsTheChangedUnits();
    void badInput();
};

// Random edits through the writer; after each one, the replica takes only the texts of the units
// the edit reported, and holds what the document holds (member order aside), undo included.
void TestDocumentReplica::followsTheChangedUnits()
{
    QRandomGenerator rng(7);
    JsonValue *docValue = jv_parse(kStart);
    JsonObject *doc = jv_object(docValue);
    DocumentReplica replica;
    QVERIFY(replica.reset(compact(doc).toStdString()));
    DocumentWriter w(doc);
    const char *sections[] = {"flow", "kb", "prompt", "global"};
    const char *names[] = {"Start", "F1", "F2", "F3", "1", "2"};
    std::vector<DocumentEdit> edits;
    // Must run after the write or undo, because the texts are read from the document as it stands
    // now. A unit may be listed twice when one write reports it twice.
    auto follow = [&](const std::vector<DocChange> &changes) {
        std::vector<DocUnit> units;
        for (const DocChange &c : changes)
            units.push_back(c.unit);
        QVERIFY(replica.apply(unitTexts(doc, units)));
        QVERIFY2(sameContent(doc, replica.root()), compact(replica.root()).constData());
    };
    for (int step = 0; step < 400; ++step) {
        std::vector<DocChange> changes;
        const char *sec = sections[rng.bounded(4)];
        const char *name = names[rng.bounded(6)];
        switch (rng.bounded(4)) {
        case 0:
            w.remove({sec}, name, &changes);
            break;
        case 1:
            // May create the section and the entry on the way, so one write can report several
            // changes.
            w.setValue({sec, name}, "v", jv_init_number(rng.bounded(50)), &changes);
            break;
        case 2:
            w.setValue({}, sec, jv_parse(R"({"F1":{"b":1}})"), &changes);
            break;
        default:
            w.remove({}, sec, &changes);
            break;
        }
        follow(changes);
        edits.push_back(w.takeEdit());
    }
    for (size_t i = edits.size(); i-- > 0;) {
        QVERIFY(applyDocumentEdit(doc, edits[i], false));
        follow(edits[i].changes(false));
    }
    // The document itself must return to the exact starting text, order included; that works
    // because kStart is written without spaces.
    QCOMPARE(compact(doc), QByteArray(kStart));
    jv_free(docValue);
}

void TestDocumentReplica::badInput()
{
    DocumentReplica replica;
    QVERIFY(replica.root() == nullptr);
    QVERIFY(!replica.apply({}));
    // Valid JSON that is not an object is refused like broken text, and the replica stays without
    // a root.
    QVERIFY(!replica.reset("[1,2]"));
    QVERIFY(!replica.reset("{"));
    QVERIFY(replica.root() == nullptr);
    QVERIFY(replica.reset(R"({"flow":{}})"));
    QVERIFY(!replica.apply({{DocUnit{"flow", "F1"}, true, "{"}}));
    QVERIFY(!replica.apply({{DocUnit{"kb", "1"}, true, "{}"}}));  // no "kb" section
    QVERIFY(replica.apply({{DocUnit{"flow", "F9"}, false, ""}})); // gone already
    // Neither the two refused calls nor the removal of an absent unit may leave anything behind.
    QCOMPARE(compact(replica.root()), QByteArray(R"({"flow":{}})"));
    QVERIFY(unitTexts(nullptr, {DocUnit{"", "flow"}}).front().present == false);
}

QTEST_APPLESS_MAIN(TestDocumentReplica)
#include "tst_documentreplica.moc"
