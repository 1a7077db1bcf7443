#include "base/scriptdocument.h"
#include "config/synonymreferences.h"
#include "lint/scriptreferences.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <QFile>
#include <QtTest>

#include <memory>

// A group's rename over a fixture script with Chinese names: every reference the look-up lists
// follows, nothing else changes, and undo brings the bytes back.
class TestSynonymReferences : public QObject
{
    Q_OBJECT

private slots:
    void referencesFollow();
};

static QByteArray pretty(const JsonValue *v)
{
    size_t size = 0;
    std::unique_ptr<char, void (*)(char *)> text(jv_serialize_pretty_len(v, &size), &jv_free_text);
    return text ? QByteArray(text.get(), int(size)) : QByteArray();
}

static QStringList places(const JsonObject *root, const char *group)
{
    QStringList out;
    for (const ScriptReference &r : referencesTo(root, ReferenceKind::Synonym, group))
        out << QString::fromStdString(referencePlaceText(r) + " " + r.entry);
    return out;
}

void TestSynonymReferences::referencesFollow()
{
    QFile f(QStringLiteral(TALVANE_SOURCE_DIR "/tests/base/data/script_zh.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ScriptDocument doc;
    doc.reset(loadFlowDocument(bytes.constData(), size_t(bytes.size())).document, true, true);
    QVERIFY(doc.root() != nullptr);
    const QByteArray original = pretty(doc.value());

    const QStringList sure = places(doc.root(), "肯定");
    const QStringList company = places(doc.root(), "星河");
    QCOMPARE(sure.size(), 2);
    QCOMPARE(company.size(), 2);
    // Two groups trade names: each entry follows the name it had.
    QCOMPARE(renameSynonymReferences(doc, {{"肯定", "星河"}, {"星河", "肯定"}}), 4);
    QStringList expectedSure = company;
    expectedSure.replaceInStrings("W.星河", "W.肯定");
    QStringList expectedCompany = sure;
    expectedCompany.replaceInStrings("W.肯定", "W.星河");
    QCOMPARE(places(doc.root(), "肯定"), expectedSure);
    QCOMPARE(places(doc.root(), "星河"), expectedCompany);
    QCOMPARE(places(doc.root(), "噪音"), QStringList{"F1 noiserule W.噪音"});

    const DocumentEdit edit = doc.takeEdit();
    QVERIFY(doc.apply(edit, false));
    QCOMPARE(pretty(doc.value()), original);

    // A rename back by hand gives the first bytes again: nothing else was touched.
    QVERIFY(doc.apply(edit, true));
    QCOMPARE(renameSynonymReferences(doc, {{"肯定", "星河"}, {"星河", "肯定"}}), 4);
    QCOMPARE(pretty(doc.value()), original);
}

QTEST_GUILESS_MAIN(TestSynonymReferences)
#include "tst_synonymreferences.moc"
