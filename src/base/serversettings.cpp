#include "base/serversettings.h"

#include "base/redaction.h"

#include "product/identity.h"
#include "secret/secret.h"

#include <QSettings>

#include <memory>

// Constructed with the identity spelled out, so the command line tool (which sets no application
// names) reads the same file as the editor.
static std::unique_ptr<QSettings> store()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QString::fromUtf8(product::kOrganization),
                                       QString::fromUtf8(product::kApplication));
}

QString ServerSettings::address()
{
    return store()->value(QStringLiteral("addr")).toString();
}

void ServerSettings::setAddress(const QString &address)
{
    store()->setValue(QStringLiteral("addr"), address);
}

QString ServerSettings::extension()
{
    return store()->value(QStringLiteral("exten")).toString();
}

void ServerSettings::setExtension(const QString &extension)
{
    store()->setValue(QStringLiteral("exten"), extension);
}

QString ServerSettings::key()
{
    QString k;
    readKey(&k);
    return k;
}

// Why a stored key does not open, from how its master key's store stands: only a store that
// reads and still does not open the key points to another user or machine.
static ServerSettings::KeyRead keyReadFailure()
{
    using KeyRead = ServerSettings::KeyRead;
    switch (secretStoreState()) {
    case SecretStoreState::Damaged:
        return KeyRead::StoreDamaged;
    case SecretStoreState::Empty:
        return KeyRead::StoreMissing;
    case SecretStoreState::Unavailable:
        return KeyRead::StoreUnavailable;
    case SecretStoreState::Ready:
        break;
    }
    return KeyRead::NotOpened;
}

bool ServerSettings::hasKey()
{
    return store()->contains(QStringLiteral("key"));
}

ServerSettings::KeyRead ServerSettings::readKey(QString *key)
{
    QString plainText;
    KeyRead result = KeyRead::Read;
    std::string stored = store()->value(QStringLiteral("key")).toString().toStdString();
    if (!isProtectedSecret(stored)) {
        plainText = QString::fromStdString(stored);
        wipeSecret(stored); // a plain key left by an earlier version
    } else {
        std::string plain;
        if (unprotectSecret(stored, &plain) == 0)
            plainText = QString::fromStdString(plain);
        else
            result = keyReadFailure();
        wipeSecret(plain);
        wipeDeadStack(); // where the decryption ran
    }
    if (key)
        *key = plainText;
    return result;
}

bool ServerSettings::setKey(const QString &key)
{
    auto settings = store();
    if (key.isEmpty()) {
        settings->remove(QStringLiteral("key"));
        return true;
    }
    // Through a byte array of its own: QString::toStdString would leave its UTF-8 copy behind.
    QByteArray utf8 = key.toUtf8();
    std::string plain(utf8.constData(), static_cast<size_t>(utf8.size()));
    wipeSecret(utf8);
    const std::string sealed = protectSecret(plain);
    wipeSecret(plain);
    wipeDeadStack(); // where the encryption ran
    if (sealed.empty())
        return false;
    settings->setValue(QStringLiteral("key"), QString::fromStdString(sealed));
    return true;
}

bool ServerSettings::keyStoreDamaged()
{
    return secretStoreState() == SecretStoreState::Damaged;
}

bool ServerSettings::startNewKeyStore()
{
    return startNewSecretStore(nullptr) == 0;
}

QString ServerSettings::fileName()
{
    return store()->fileName();
}
