// The named server profiles in the settings store: the old single fields as "默认", each other
// profile's fields apart, and their access keys in protected form only.

#include "base/serverprofiles.h"
#include "base/serversettings.h"
#include "productnames.h"
#include "secret/secret.h"

#include <QFile>
#include <QSettings>
#include <QTest>

// Several tests go round the profile functions, through ServerSettings, raw QSettings or the
// file's bytes, to check what is really stored and not just what is read back.
class TestServerProfiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void oldSingleAddressReadsAsDefault();
    void profilesKeepTheirOwnFields();
    void namesInOrderMadeDefaultFirst();
    void validNames_data();
    void validNames();
    void nameCannotReachAnotherProfile();
    void currentFallsBackToDefault();
    void keysAreProtectedPerProfile();
    void plainKeyOfProfileIsNotTaken();
};

void TestServerProfiles::initTestCase()
{
    // init deletes the settings file and the key file, so the run must be pointed at a
    // configuration directory of its own. When this check fails, Qt Test runs none of the test
    // slots.
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    // Keeps the protecting key in a file, which init can remove between tests.
    setSecretBackend(SecretBackend::KeyFile);
}

// Runs before each test slot and each data row, so every case starts without a store and may rely
// on fields being empty.
void TestServerProfiles::init()
{
    // The path is set before it is asked for again below, where it names the key file to remove.
    setSecretKeyFilePath(std::string());
    QFile::remove(ServerSettings::fileName());
    QFile::remove(QString::fromStdString(secretKeyFilePath()));
}

void TestServerProfiles::oldSingleAddressReadsAsDefault()
{
    // A store as the editor wrote it before profiles existed.
    {
        // The inner block matters: the QSettings destructor writes its values out before the
        // profile functions read the store.
        QSettings raw(QSettings::IniFormat, QSettings::UserScope, productText().organization,
                      productText().application);
        raw.setValue("addr", "10.0.0.5:8080");
        raw.setValue("exten", "1001");
    }
    QCOMPARE(ServerProfiles::names(), QStringList{QStringLiteral("默认")});
    QCOMPARE(ServerProfiles::current(), QStringLiteral("默认"));
    const ServerProfile p = ServerProfiles::profile(QStringLiteral("默认"));
    QCOMPARE(p.address, QStringLiteral("10.0.0.5:8080"));
    QCOMPARE(p.extension, QStringLiteral("1001"));
    // The old fields hold no live mark, and its absence reads as false.
    QVERIFY(!p.live);
    // Written through the profile, the old fields change with it.
    QVERIFY(ServerProfiles::setAddress(QStringLiteral("默认"), "10.0.0.6"));
    QCOMPARE(ServerSettings::address(), QStringLiteral("10.0.0.6"));
}

void TestServerProfiles::profilesKeepTheirOwnFields()
{
    // Gives the default profile a known address, so the comparison after the two saves shows that
    // they did not touch it.
    ServerSettings::setAddress("default-host");
    ServerProfile live{QStringLiteral("生产"), "prod:80", "2002", true};
    QVERIFY(ServerProfiles::save(live));
    QVERIFY(ServerProfiles::save({QStringLiteral("测试"), "test:80", "3003", false}));
    const ServerProfile read = ServerProfiles::profile(QStringLiteral("生产"));
    QCOMPARE(read.name, QStringLiteral("生产"));
    QCOMPARE(read.address, QStringLiteral("prod:80"));
    QCOMPARE(read.extension, QStringLiteral("2002"));
    QVERIFY(read.live);
    QVERIFY(!ServerProfiles::profile(QStringLiteral("测试")).live);
    QCOMPARE(ServerSettings::address(), QStringLiteral("default-host"));
    // setAddress leaves the rest of a profile as it was.
    QVERIFY(ServerProfiles::setAddress(QStringLiteral("生产"), "prod2:80"));
    QCOMPARE(ServerProfiles::profile(QStringLiteral("生产")).extension, QStringLiteral("2002"));
    QVERIFY(ServerProfiles::profile(QStringLiteral("生产")).live);
    // An unknown name reads empty and is not made by reading.
    QVERIFY(ServerProfiles::profile("nowhere").address.isEmpty());
    QVERIFY(!ServerProfiles::exists("nowhere"));
}

// Writing an address to an unknown name creates the profile. The order is that of creation, not
// the alphabet: b stays before a, the second write to b does not move it, and the default comes
// first although it was written last.
void TestServerProfiles::namesInOrderMadeDefaultFirst()
{
    QVERIFY(ServerProfiles::setAddress("b", "x"));
    QVERIFY(ServerProfiles::setAddress("a", "y"));
    QVERIFY(ServerProfiles::setAddress("b", "z"));
    QVERIFY(ServerProfiles::setAddress(QStringLiteral("默认"), "w"));
    QCOMPARE(ServerProfiles::names(), (QStringList{QStringLiteral("默认"), "b", "a"}));
}

void TestServerProfiles::validNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("chinese") << QStringLiteral("生产") << true;
    // A slash separates groups in QSettings keys, yet it is allowed in a name because names are
    // not used as keys in their plain form.
    QTest::newRow("slash-and-equals") << "a/b=c" << true;
    QTest::newRow("inner-space") << "staging two" << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("leading-space") << " prod" << false;
    QTest::newRow("trailing-space") << "prod " << false;
    QTest::newRow("line-break") << "pro\nd" << false;
    QTest::newRow("tab") << "pro\td" << false;
    // The limit counts QChar units, not bytes: these 64 characters take 192 bytes in UTF-8 and
    // still pass.
    QTest::newRow("64-chars") << QString(64, QChar(0x6d4b)) << true;
    QTest::newRow("65-chars") << QString(65, 'x') << false;
}

void TestServerProfiles::validNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(ServerProfiles::isValidName(name), valid);
    // save applies the same rule as isValidName, and a refused save must leave no profile behind.
    QCOMPARE(ServerProfiles::save({name, "h", "", false}), valid);
    QCOMPARE(ServerProfiles::exists(name), valid);
}

void TestServerProfiles::nameCannotReachAnotherProfile()
{
    // Names that would be INI groups or keys of their own if used as they are.
    QVERIFY(ServerProfiles::save({"a", "host-a", "", false}));
    // Used as it is, a/addr would be the addr entry within a group named a, and the plain addr
    // below would be the default profile's own address field.
    QVERIFY(ServerProfiles::save({"a/addr", "host-b", "", false}));
    QVERIFY(ServerProfiles::save({"addr", "host-c", "", false}));
    QCOMPARE(ServerProfiles::profile("a").address, QStringLiteral("host-a"));
    QCOMPARE(ServerProfiles::profile("a/addr").address, QStringLiteral("host-b"));
    QCOMPARE(ServerProfiles::profile("addr").address, QStringLiteral("host-c"));
    // Still empty, so the profile named addr did not land in the old top-level field.
    QVERIFY(ServerSettings::address().isEmpty());
}

void TestServerProfiles::currentFallsBackToDefault()
{
    // Choosing a name that has no profile does no harm: the default is reported as current
    // instead.
    ServerProfiles::setCurrent("gone");
    QCOMPARE(ServerProfiles::current(), QStringLiteral("默认"));
    QVERIFY(ServerProfiles::save({"staging", "s", "", false}));
    ServerProfiles::setCurrent("staging");
    QCOMPARE(ServerProfiles::current(), QStringLiteral("staging"));
}

void TestServerProfiles::keysAreProtectedPerProfile()
{
    QVERIFY(ServerProfiles::setKey(QStringLiteral("默认"), "default-key"));
    // No profile was saved under this name before; storing a key is enough to make it exist, as
    // checked below.
    QVERIFY(ServerProfiles::setKey(QStringLiteral("生产"), "prod-key&1"));
    QString key;
    QCOMPARE(ServerProfiles::readKey(QStringLiteral("生产"), &key), ServerSettings::KeyRead::Read);
    QCOMPARE(key, QStringLiteral("prod-key&1"));
    // The default profile's key is the same one that the older single-server function reads.
    QCOMPARE(ServerSettings::key(), QStringLiteral("default-key"));
    QVERIFY(ServerProfiles::exists(QStringLiteral("生产")));
    QFile f(ServerSettings::fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray ini = f.readAll();
    // Looks for the part before the &, so the key would be found even if that character were
    // written differently in the file.
    QVERIFY(!ini.contains("prod-key"));
    QVERIFY(!ini.contains("default-key"));
    // An empty key removes the profile's entry.
    QVERIFY(ServerProfiles::setKey(QStringLiteral("生产"), QString()));
    // A missing key is a successful read of an empty string, which callers can tell from
    // NotOpened.
    QCOMPARE(ServerProfiles::readKey(QStringLiteral("生产"), &key), ServerSettings::KeyRead::Read);
    QVERIFY(key.isEmpty());
    QVERIFY(!ServerProfiles::setKey(" bad", "k"));
}

void TestServerProfiles::plainKeyOfProfileIsNotTaken()
{
    QVERIFY(ServerProfiles::save({"p", "h", "", false}));
    {
        QSettings raw(ServerSettings::fileName(), QSettings::IniFormat);
        // A profile's group is profile_ followed by the hex of its name: p is 0x70, so this entry
        // is profile_70/key. A change to that scheme has to be repeated here, or the test writes
        // an entry that nobody reads.
        raw.setValue(QStringLiteral("profile_") + QString::fromLatin1(QByteArray("p").toHex())
                         + "/key",
                     "plain-key");
    }
    // Filled beforehand to show that a failed read clears the output and does not leave an old key
    // in it.
    QString key = "left";
    // A value stored without protection is reported as not opened; it is neither returned nor
    // taken over as the key.
    QCOMPARE(ServerProfiles::readKey("p", &key), ServerSettings::KeyRead::NotOpened);
    QVERIFY(key.isEmpty());
}

// Creates a QCoreApplication for the run but needs no display.
QTEST_GUILESS_MAIN(TestServerProfiles)
#include "tst_serverprofiles.moc"
