/*
 * Keeps named server profiles in the per-user INI store, with the default profile mapped onto the
 * single set of fields that ServerSettings handles. A named profile exists when its name is in the
 * list under profiles/names; its fields sit in a group of their own and are ignored on reading
 * while the name is not listed. The setters therefore write the fields and then register the name
 * through addName. Settings objects are opened as needed and no values are cached here; store()
 * must use the same identity as ServerSettings for both to share one file.
 */
#include "base/serverprofiles.h"

#include "product/identity.h"
#include "secret/secret.h"

#include <QSettings>

#include <memory>

namespace {

constexpr int kMaxNameLength = 64;

std::unique_ptr<QSettings> store()
{
    // QSettings writes pending changes when it is destroyed, so even a temporary, as in
    // store()->setValue(...), gets its value to the file.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QString::fromUtf8(product::kOrganization),
                                       QString::fromUtf8(product::kApplication));
}

// A profile's group in the store, by the hexadecimal of its UTF-8 name: INI keys treat "/" and
// other characters specially, and a name must never reach into another profile's entries.
QString group(const QString &name)
{
    // The name "ab" gives the group profile_6162, and entry() then forms keys such as
    // profile_6162/addr. Changing this encoding would orphan the fields already stored.
    return QStringLiteral("profile_") + QString::fromLatin1(name.toUtf8().toHex());
}

QString entry(const QString &name, const char *field)
{
    return group(name) + QLatin1Char('/') + QLatin1String(field);
}

const QString kNames = QStringLiteral("profiles/names");
const QString kCurrent = QStringLiteral("profiles/current");
const QString kDefaultLive = QStringLiteral("profiles/default_live");

void addName(QSettings *settings, const QString &name)
{
    // The default profile is never written to the list; names() supplies it.
    if (name == ServerProfiles::defaultName())
        return;
    QStringList list = settings->value(kNames).toStringList();
    // A name already listed keeps its place, so saving a profile again does not change the order.
    if (!list.contains(name)) {
        list.append(name);
        settings->setValue(kNames, list);
    }
}

} // namespace

QString ServerProfiles::defaultName()
{
    return QStringLiteral("默认");
}

bool ServerProfiles::isValidName(const QString &name)
{
    // size() counts UTF-16 units, so a character outside the basic plane uses two of the 64.
    if (name.isEmpty() || name.size() > kMaxNameLength || name.trimmed() != name)
        return false;
    for (const QChar c : name) {
        // Format characters such as U+200B are invisible; with them, two different names could
        // look the same.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

QStringList ServerProfiles::names()
{
    QStringList list{defaultName()};
    // toStringList() returns a list of its own, which the loop keeps alive after the temporary
    // settings object is gone.
    for (const QString &name : store()->value(kNames).toStringList()) {
        // The stored list is checked again, since the INI file can be edited by hand: invalid
        // names and repeats are skipped, a listed default name included.
        if (isValidName(name) && !list.contains(name))
            list.append(name);
    }
    return list;
}

bool ServerProfiles::exists(const QString &name)
{
    return names().contains(name);
}

ServerProfile ServerProfiles::profile(const QString &name)
{
    ServerProfile p;
    p.name = name;
    if (name == defaultName()) {
        p.address = ServerSettings::address();
        p.extension = ServerSettings::extension();
        // ServerSettings has no live flag, so the default profile's is kept under a key of its
        // own.
        p.live = store()->value(kDefaultLive).toBool();
        return p;
    }
    if (!exists(name))
        return p;
    auto settings = store();
    p.address = settings->value(entry(name, "addr")).toString();
    p.extension = settings->value(entry(name, "exten")).toString();
    p.live = settings->value(entry(name, "live")).toBool();
    return p;
}

bool ServerProfiles::save(const ServerProfile &profile)
{
    if (!isValidName(profile.name))
        return false;
    if (profile.name == defaultName()) {
        ServerSettings::setAddress(profile.address);
        ServerSettings::setExtension(profile.extension);
        store()->setValue(kDefaultLive, profile.live);
        return true;
    }
    auto settings = store();
    // The access key is not part of ServerProfile and stays as stored; setKey is what changes it.
    settings->setValue(entry(profile.name, "addr"), profile.address);
    settings->setValue(entry(profile.name, "exten"), profile.extension);
    settings->setValue(entry(profile.name, "live"), profile.live);
    addName(settings.get(), profile.name);
    return true;
}

bool ServerProfiles::setAddress(const QString &name, const QString &address)
{
    if (!isValidName(name))
        return false;
    if (name == defaultName()) {
        ServerSettings::setAddress(address);
        return true;
    }
    auto settings = store();
    settings->setValue(entry(name, "addr"), address);
    // For a new profile this is what makes it visible; its unwritten fields read as empty and live
    // as false.
    addName(settings.get(), name);
    return true;
}

bool ServerProfiles::setExtension(const QString &name, const QString &extension)
{
    if (!isValidName(name))
        return false;
    if (name == defaultName()) {
        ServerSettings::setExtension(extension);
        return true;
    }
    auto settings = store();
    settings->setValue(entry(name, "exten"), extension);
    addName(settings.get(), name);
    return true;
}

QString ServerProfiles::current()
{
    const QString name = store()->value(kCurrent).toString();
    // A stored choice that is no longer listed is passed over but not erased, so it applies again
    // if a profile of that name is made.
    return exists(name) ? name : defaultName();
}

void ServerProfiles::setCurrent(const QString &name)
{
    store()->setValue(kCurrent, name);
}

ServerSettings::KeyRead ServerProfiles::readKey(const QString &name, QString *key)
{
    if (name == defaultName())
        return ServerSettings::readKey(key);
    // Cleared up front, so that the early returns below leave no old key with the caller.
    if (key)
        key->clear();
    // No such profile and no stored key both count as Read with an empty key: having nothing to
    // open is not a failure.
    if (!exists(name))
        return ServerSettings::KeyRead::Read;
    const std::string stored = store()->value(entry(name, "key")).toString().toStdString();
    if (stored.empty())
        return ServerSettings::KeyRead::Read;
    // Keys of profiles were only ever written in protected form: a plain value is not taken.
    std::string plain;
    // The form is tested first, so unprotectSecret is only given protected values; a plain one is
    // reported as a failure, not returned.
    if (!isProtectedSecret(stored) || unprotectSecret(stored, &plain) != 0) {
        return ServerSettings::keyStoreDamaged() ? ServerSettings::KeyRead::StoreDamaged
                                                 : ServerSettings::KeyRead::NotOpened;
    }
    if (key)
        *key = QString::fromStdString(plain);
    return ServerSettings::KeyRead::Read;
}

bool ServerProfiles::setKey(const QString &name, const QString &key)
{
    if (!isValidName(name))
        return false;
    if (name == defaultName())
        return ServerSettings::setKey(key);
    auto settings = store();
    if (key.isEmpty()) {
        settings->remove(entry(name, "key"));
    } else {
        const std::string sealed = protectSecret(key.toStdString());
        // Returning before setValue and addName keeps a previous key in place and leaves a new
        // name unlisted.
        if (sealed.empty())
            return false;
        settings->setValue(entry(name, "key"), QString::fromStdString(sealed));
    }
    addName(settings.get(), name);
    return true;
}
