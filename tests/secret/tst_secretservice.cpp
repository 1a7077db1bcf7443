// The master key in a real Secret Service (gnome-keyring on a private session bus, started by
// the CTest command around this test).

// libsecret first: its GDBus headers use the word that Qt defines as a macro.
#include <libsecret/secret.h>

#include "product/identity.h"
#include "secret/secret.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSecretService : public QObject
{
    Q_OBJECT

private slots:
    void masterKeyLivesInTheService();
    void automaticPrefersTheService();
    void automaticFallsBackToFileWithoutBus();
    void automaticOpensTextsSealedWithoutBus();
};

void TestSecretService::masterKeyLivesInTheService()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QFAIL("needs a session bus: run through the registered CTest command");
    QTemporaryDir dir;
    setSecretKeyFilePath(QDir(dir.path()).filePath("master").toStdString());
    setSecretBackend(SecretBackend::Service);
    const std::string sealed = protectSecret("service key");
    QVERIFY2(!sealed.empty(), "the Secret Service did not answer");
    std::string out;
    QCOMPARE(unprotectSecret(sealed, &out), 0);
    QCOMPARE(QString::fromStdString(out), QStringLiteral("service key"));
    QVERIFY(!QFile::exists(dir.filePath("master"))); // nothing written to disk by us

    // The service really holds a master key under our schema.
    SecretSchema *schema = secret_schema_new(product::kKeyringSchema, SECRET_SCHEMA_NONE, "purpose",
                                             SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    GError *error = nullptr;
    gchar *stored =
        secret_password_lookup_sync(schema, nullptr, &error, "purpose", "master-key", nullptr);
    QVERIFY(!error);
    QVERIFY(stored);
    QCOMPARE(int(strlen(stored)), 44); // Base64 of 32 bytes
    secret_password_free(stored);

    // Replacing the master key in the service makes old texts fail cleanly.
    QVERIFY(secret_password_store_sync(schema, SECRET_COLLECTION_DEFAULT, "replaced",
                                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", nullptr,
                                       &error, "purpose", "master-key", nullptr));
    QCOMPARE(unprotectSecret(sealed, &out), -1);
    QVERIFY(out.empty());
    secret_password_clear_sync(schema, nullptr, nullptr, "purpose", "master-key", nullptr);
    secret_schema_unref(schema);
}

void TestSecretService::automaticPrefersTheService()
{
    QTemporaryDir dir;
    setSecretKeyFilePath(QDir(dir.path()).filePath("master").toStdString());
    setSecretBackend(SecretBackend::Automatic);
    const std::string sealed = protectSecret("auto");
    QVERIFY(!sealed.empty());
    QVERIFY(!QFile::exists(dir.filePath("master")));
    setSecretBackend(SecretBackend::Service);
    std::string out;
    QCOMPARE(unprotectSecret(sealed, &out), 0);
}

void TestSecretService::automaticFallsBackToFileWithoutBus()
{
    QTemporaryDir dir;
    setSecretKeyFilePath(QDir(dir.path()).filePath("master").toStdString());
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    setSecretBackend(SecretBackend::Automatic);
    const std::string sealed = protectSecret("fallback");
    setSecretBackend(SecretBackend::Service);
    const std::string none = protectSecret("x");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    if (!runtime.isNull())
        qputenv("XDG_RUNTIME_DIR", runtime);
    QVERIFY(!sealed.empty());
    QVERIFY(QFile::exists(dir.filePath("master")));
    QVERIFY(none.empty());
}

// A key stored while no session bus was known (so under the file's master key) must still open
// in a later session where the service answers, whether or not the service has a key of its own.
void TestSecretService::automaticOpensTextsSealedWithoutBus()
{
    QTemporaryDir dir;
    setSecretKeyFilePath(QDir(dir.path()).filePath("master").toStdString());
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    setSecretBackend(SecretBackend::Automatic);
    const std::string offline = protectSecret("offline");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    if (!runtime.isNull())
        qputenv("XDG_RUNTIME_DIR", runtime);
    QVERIFY(!offline.empty());
    QVERIFY(QFile::exists(dir.filePath("master")));

    SecretSchema *schema = secret_schema_new(product::kKeyringSchema, SECRET_SCHEMA_NONE, "purpose",
                                             SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    std::string out;
    for (const bool serviceHasKey : {false, true}) {
        secret_password_clear_sync(schema, nullptr, nullptr, "purpose", "master-key", nullptr);
        if (serviceHasKey)
            QVERIFY(!protectSecret("online").empty());
        QCOMPARE(unprotectSecret(offline, &out), 0);
        QCOMPARE(QString::fromStdString(out), QStringLiteral("offline"));
    }
    // Texts sealed under the service's key keep opening as well.
    const std::string online = protectSecret("online");
    QCOMPARE(unprotectSecret(online, &out), 0);
    QCOMPARE(QString::fromStdString(out), QStringLiteral("online"));
    secret_schema_unref(schema);
}

QTEST_APPLESS_MAIN(TestSecretService)
#include "tst_secretservice.moc"
