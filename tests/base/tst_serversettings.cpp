// The remembered server fields in the INI store, and the access key's protected form.

#include "base/serversettings.h"
#include "productnames.h"
#include "secret/secret.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {

QSettings raw()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, productText().organization,
                     productText().application);
}

QString rawKey()
{
    return raw().value("key").toString();
}

void damageKeyFile()
{
    QFile keyFile(QString::fromStdString(secretKeyFilePath()));
    QVERIFY(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyFile.write("bad");
}

} // namespace

class TestServerSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void plainFieldsRoundTrip();
    void keyIsStoredProtected_data();
    void keyIsStoredProtected();
    void legacyPlainKeyIsReadAndUpgraded();
    void keyFromOtherMasterKeyReadsEmpty();
    void emptyKeyRemovesEntry();
    void unprotectableKeyLeavesStoreAlone();
    void readKeySaysWhy();
    void newKeyStoreAfterDamage();
};

void TestServerSettings::initTestCase()
{
    // The CTest registration gives every test its own configuration folder.
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    setSecretBackend(SecretBackend::KeyFile);
}

void TestServerSettings::init()
{
    setSecretKeyFilePath(std::string());
    QFile::remove(ServerSettings::fileName());
    QFile::remove(QString::fromStdString(secretKeyFilePath()));
    QFile::remove(QString::fromStdString(secretKeyFilePath()) + ".damaged");
}

void TestServerSettings::plainFieldsRoundTrip()
{
    ServerSettings::setAddress("10.1.1.1:9000");
    ServerSettings::setExtension("1001");
    QCOMPARE(ServerSettings::address(), QStringLiteral("10.1.1.1:9000"));
    QCOMPARE(ServerSettings::extension(), QStringLiteral("1001"));
    QCOMPARE(ServerSettings::fileName(),
             qEnvironmentVariable("XDG_CONFIG_HOME") + '/' + productText().settingsStem + ".ini");
    QFile f(ServerSettings::fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray ini = f.readAll();
    QVERIFY(ini.contains("addr=10.1.1.1:9000"));
    QVERIFY(ini.contains("exten=1001"));
}

void TestServerSettings::keyIsStoredProtected_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("letters") << "s3cretKey";
    QTest::newRow("url-hostile") << "a&b#c=d";
    QTest::newRow("chinese") << QString::fromUtf8("\xe5\xaf\x86\xe9\x92\xa5");
}

void TestServerSettings::keyIsStoredProtected()
{
    QFETCH(QString, key);
    QVERIFY(ServerSettings::setKey(key));
    const QString stored = rawKey();
    QVERIFY(stored.startsWith("v1:"));
    QVERIFY(!stored.contains(key));
    QFile f(ServerSettings::fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains(key.toUtf8()));
    QCOMPARE(ServerSettings::key(), key);
    // The master key sits beside the settings file.
    QVERIFY(QFile::exists(QFileInfo(ServerSettings::fileName())
                              .dir()
                              .filePath(productText().application + ".masterkey")));
}

void TestServerSettings::legacyPlainKeyIsReadAndUpgraded()
{
    raw().setValue("key", "oldplain");
    QCOMPARE(ServerSettings::key(), QStringLiteral("oldplain"));
    QVERIFY(ServerSettings::setKey(ServerSettings::key()));
    QVERIFY(rawKey().startsWith("v1:"));
    QCOMPARE(ServerSettings::key(), QStringLiteral("oldplain"));
}

void TestServerSettings::keyFromOtherMasterKeyReadsEmpty()
{
    QVERIFY(ServerSettings::setKey("mine"));
    // Another user's or machine's master key: same store, different key file contents.
    QFile keyFile(QString::fromStdString(secretKeyFilePath()));
    QVERIFY(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyFile.write(QByteArray(32, 'z'));
    keyFile.close();
    QCOMPARE(ServerSettings::key(), QString());
    QVERIFY(rawKey().startsWith("v1:")); // left for its owner
}

void TestServerSettings::emptyKeyRemovesEntry()
{
    QVERIFY(ServerSettings::setKey("x"));
    QVERIFY(ServerSettings::setKey(QString()));
    QVERIFY(!raw().contains("key"));
    QCOMPARE(ServerSettings::key(), QString());
}

void TestServerSettings::unprotectableKeyLeavesStoreAlone()
{
    raw().setValue("key", "legacy");
    // A key file that cannot be used (damaged) must not lead to a plain key being written.
    const QString path = QString::fromStdString(secretKeyFilePath());
    QDir().mkpath(QFileInfo(path).path());
    QFile keyFile(path);
    QVERIFY(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyFile.write("bad");
    keyFile.close();
    QVERIFY(!ServerSettings::setKey("newkey"));
    QCOMPARE(rawKey(), QStringLiteral("legacy"));
}

void TestServerSettings::readKeySaysWhy()
{
    using KeyRead = ServerSettings::KeyRead;
    QString key = "stale";
    QCOMPARE(ServerSettings::readKey(&key), KeyRead::Read); // nothing stored
    QCOMPARE(key, QString());
    QVERIFY(ServerSettings::setKey("mine"));
    QCOMPARE(ServerSettings::readKey(&key), KeyRead::Read);
    QCOMPARE(key, QStringLiteral("mine"));
    QVERIFY(!ServerSettings::keyStoreDamaged());

    damageKeyFile();
    QVERIFY(ServerSettings::keyStoreDamaged());
    QCOMPARE(ServerSettings::readKey(&key), KeyRead::StoreDamaged);
    QCOMPARE(key, QString());

    // A readable master key that is not the one the stored key was protected under.
    QFile keyFile(QString::fromStdString(secretKeyFilePath()));
    QVERIFY(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keyFile.write(QByteArray(32, 'z'));
    keyFile.close();
    QVERIFY(!ServerSettings::keyStoreDamaged());
    QCOMPARE(ServerSettings::readKey(&key), KeyRead::NotOpened);
    QCOMPARE(key, QString());

    // The master-key file deleted: the key was protected here, under a key that is gone.
    QVERIFY(QFile::remove(QString::fromStdString(secretKeyFilePath())));
    QCOMPARE(ServerSettings::readKey(&key), KeyRead::StoreMissing);
    QCOMPARE(key, QString());

    // A plain key left by an earlier version reads whatever the master key's state.
    damageKeyFile();
    raw().setValue("key", "oldplain");
    QCOMPARE(ServerSettings::readKey(&key), KeyRead::Read);
    QCOMPARE(key, QStringLiteral("oldplain"));
}

void TestServerSettings::newKeyStoreAfterDamage()
{
    QVERIFY(!ServerSettings::startNewKeyStore()); // nothing damaged: nothing to start
    QVERIFY(ServerSettings::setKey("before"));
    QVERIFY(!ServerSettings::startNewKeyStore());
    QCOMPARE(ServerSettings::key(), QStringLiteral("before"));

    damageKeyFile();
    QVERIFY(!ServerSettings::setKey("typed"));
    QVERIFY(ServerSettings::startNewKeyStore());
    QVERIFY(!ServerSettings::keyStoreDamaged());
    // The key protected under the lost master key stays in the settings, unreadable.
    QCOMPARE(ServerSettings::readKey(nullptr), ServerSettings::KeyRead::NotOpened);
    QVERIFY(ServerSettings::setKey("typed"));
    QCOMPARE(ServerSettings::key(), QStringLiteral("typed"));
    QVERIFY(QFile::exists(QString::fromStdString(secretKeyFilePath()) + ".damaged"));
}

QTEST_GUILESS_MAIN(TestServerSettings)
#include "tst_serversettings.moc"
