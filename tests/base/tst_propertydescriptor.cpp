/*
 * Table-driven checks of how bar-separated entry strings are split, matched and shown, and of how
 * a descriptor map yields its candidate list. Each _data slot fills rows that Qt Test feeds one at
 * a time to the slot of the same name, which fetches the columns by name, so names and types must
 * agree in both. Two splitters with different rules are held side by side: choices split at the
 * first bar and keep empty parts, while menu entries split at every bar and drop them. Candidates
 * come either from a stored list or from a provider function whose address travels inside a
 * QVariant.
 */
#include "base/propertydescriptor.h"

#include <QtTest>

// Used by address as well as by result: one test compares the list it returns, another the pointer
// that comes back out of the variant.
static QStringList twoEntries()
{
    return {QStringLiteral("x|X"), QStringLiteral("y")};
}

// A callable provider with nothing to offer, a different case from the null provider although both
// must give an empty list.
static QStringList noEntries()
{
    return {};
}

class TestPropertyDescriptor : public QObject
{
    Q_OBJECT

private slots:
    void choiceSplit_data();
    void choiceSplit();
    void menuSplit_data();
    void menuSplit();
    void matchValue_data();
    void matchValue();
    void shownText_data();
    void shownText();
    void candidates_data();
    void candidates();
    void providerIsUntypedPointer();
};

void TestPropertyDescriptor::choiceSplit_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("hasBar");
    QTest::newRow("value and label") << "0|0:NO"
                                     << "0"
                                     << "0:NO" << true;
    QTest::newRow("chinese label") << "16|16:全局流程"
                                   << "16"
                                   << "16:全局流程" << true;
    // An empty value is a real choice and its label is not copied into it; the "empty value" row
    // of matchValue_data depends on this.
    QTest::newRow("empty value") << "|使用默认配置"
                                 << ""
                                 << "使用默认配置" << true;
    // Without a bar the whole entry serves as value and label, so only hasBar tells "wav" from
    // "wav|wav".
    QTest::newRow("plain value") << "wav"
                                 << "wav"
                                 << "wav" << false;
    QTest::newRow("split at first bar only") << "a|b|c"
                                             << "a"
                                             << "b|c" << true;
    QTest::newRow("empty label") << "G2|"
                                 << "G2"
                                 << "" << true;
    QTest::newRow("empty entry") << ""
                                 << ""
                                 << "" << false;
}

void TestPropertyDescriptor::choiceSplit()
{
    QFETCH(QString, entry);
    const ChoiceEntry e = splitChoiceEntry(entry);
    QFETCH(QString, value);
    QCOMPARE(e.value, value);
    QFETCH(QString, label);
    QCOMPARE(e.label, label);
    QFETCH(bool, hasBar);
    QCOMPARE(e.hasBar, hasBar);
}

// Empty parts are dropped first; then the first part left is inserted and the second shown. A lone
// part does both jobs, and in "a|b|c" the third part is not used.
void TestPropertyDescriptor::menuSplit_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("value and label") << "C1|C1:问候" << true << "C1:问候"
                                     << "C1";
    QTest::newRow("every bar splits") << "a|b|c" << true << "b"
                                      << "a";
    QTest::newRow("empty value dropped") << "|使用默认配置" << true << "使用默认配置"
                                         << "使用默认配置";
    QTest::newRow("single part") << "hello" << true << "hello"
                                 << "hello";
    QTest::newRow("empty parts around one") << "||x||" << true << "x"
                                            << "x";
    QTest::newRow("empty entry") << "" << false << ""
                                 << "";
    QTest::newRow("only bars") << "|||" << false << ""
                               << "";
}

void TestPropertyDescriptor::menuSplit()
{
    QFETCH(QString, entry);
    QFETCH(bool, ok);
    // Rows with ok false still compare both fields with empty strings, so a refused entry must
    // leave nothing half-filled here.
    MenuEntry e;
    QCOMPARE(splitMenuEntry(entry, &e), ok);
    QFETCH(QString, shown);
    QCOMPARE(e.shown, shown);
    QFETCH(QString, inserted);
    QCOMPARE(e.inserted, inserted);
    // The list form leaves out an entry that the single form refuses, instead of keeping an empty
    // item for it.
    QCOMPARE(menuEntries({entry}).size(), ok ? 1 : 0);
}

void TestPropertyDescriptor::matchValue_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    const QStringList yesNo{"0|0:NO", "1|1:YES"};
    QTest::newRow("second entry") << yesNo << "1" << 1;
    QTest::newRow("no match") << yesNo << "2" << -1;
    QTest::newRow("label is not a value") << yesNo << "1:YES" << -1;
    QTest::newRow("no numeric comparison") << yesNo << "01" << -1;
    // 7 is 1+2+4, yet the values are not combined as flags: one entry must equal the value as a
    // whole.
    QTest::newRow("sum of listed values") << QStringList{"1|a", "2|b", "4|c"} << "7" << -1;
    QTest::newRow("case-sensitive") << QStringList{"abc", "ABC"} << "ABC" << 1;
    QTest::newRow("first of duplicates") << QStringList{"x|one", "x|two"} << "x" << 0;
    QTest::newRow("empty value") << QStringList{"|默认", "1|one"} << "" << 0;
    // An empty value matches only an entry whose value is empty, so with no entries the result is
    // -1 and not 0.
    QTest::newRow("no entries") << QStringList{} << "" << -1;
}

void TestPropertyDescriptor::matchValue()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, value);
    QFETCH(int, index);
    QCOMPARE(matchChoiceValue(splitChoiceEntries(entries), value), index);
}

void TestPropertyDescriptor::shownText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << "a|b";
    QTest::newRow("empty list") << QVariant(QStringList{}) << "";
    // The joined text cannot be turned back into the list: {"a|b", "c"} and {"a", "b", "c"} both
    // show as "a|b|c".
    QTest::newRow("entry with bar kept") << QVariant(QStringList{"a|b", "c"}) << "a|b|c";
    QTest::newRow("variant list") << QVariant(QVariantList{"x", "y"}) << "x|y";
    QTest::newRow("string") << QVariant(QStringLiteral("hello")) << "hello";
    QTest::newRow("absent") << QVariant() << "";
}

void TestPropertyDescriptor::shownText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(displayText(value), text);
}

void TestPropertyDescriptor::candidates_data()
{
    QTest::addColumn<QVariant>("candidate");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("list") << QVariant(QStringList{"0|0:NO", "1|1:YES"})
                          << QStringList{"0|0:NO", "1|1:YES"};
    QTest::newRow("provider") << candidateProviderVariant(&twoEntries) << twoEntries();
    QTest::newRow("empty provider") << candidateProviderVariant(&noEntries) << QStringList{};
    // The wrapped pointer has to be checked before the call, as a null provider must give an empty
    // list.
    QTest::newRow("null provider") << candidateProviderVariant(nullptr) << QStringList{};
    QTest::newRow("absent") << QVariant() << QStringList{};
    QTest::newRow("a number is no list") << QVariant(5) << QStringList{};
}

void TestPropertyDescriptor::candidates()
{
    QFETCH(QVariant, candidate);
    QVariantMap d{{"display", "x"}, {"value", "1"}};
    // The "absent" row leaves the key out of the map altogether, instead of storing an invalid
    // variant under it.
    if (candidate.isValid())
        d.insert(QStringLiteral("candidate"), candidate);
    QFETCH(QStringList, expected);
    QCOMPARE(descriptorCandidates(d), expected);
}

// The function pointer is stored as a plain void*, and unpacking must give back the same address.
// A variant holding a list unpacks to null, which is how the two kinds of candidate are told
// apart.
void TestPropertyDescriptor::providerIsUntypedPointer()
{
    const QVariant v = candidateProviderVariant(&twoEntries);
    QCOMPARE(QByteArray(v.typeName()), QByteArray("void*"));
    QVERIFY(candidateProvider(v) == &twoEntries);
    QVERIFY(candidateProvider(QVariant(QStringList{"a"})) == nullptr);
}

QTEST_APPLESS_MAIN(TestPropertyDescriptor)
#include "tst_propertydescriptor.moc"
