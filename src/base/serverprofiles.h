#pragma once
// Named voice-server profiles ("测试", "生产", ...), each with its address, extension, access key
// and whether it is live, in the same INI settings store as the server fields. The profile "默认"
// is the store's single set of fields ("addr", "exten", "key") that the editor has always kept,
// so a store written before profiles existed reads as that one profile.

#include "base/serversettings.h"

#include <QString>
#include <QStringList>

struct ServerProfile
{
    QString name;
    QString address;
    QString extension;
    bool live = false; // an upload to it asks for a confirmation after the changes since the last
};

class ServerProfiles
{
public:
    // "默认".
    static QString defaultName();
    // A name a profile can have: not empty, at most 64 characters, no control characters and no
    // leading or trailing white space.
    static bool isValidName(const QString &name);
    // The profiles in the order they were made, "默认" always first.
    static QStringList names();
    static bool exists(const QString &name);
    // The stored profile; for a name that has none, a profile of that name with empty fields.
    static ServerProfile profile(const QString &name);
    // Stores address, extension and live of profile (creating it); false for an invalid name.
    static bool save(const ServerProfile &profile);
    // Only the address (creating the profile with empty other fields); false for an invalid name.
    static bool setAddress(const QString &name, const QString &address);
    // Only the extension, as setAddress.
    static bool setExtension(const QString &name, const QString &extension);
    // The profile the editor shows, "默认" when none was chosen or the chosen one is gone.
    static QString current();
    static void setCurrent(const QString &name);

    // The profile's access key, read as ServerSettings::readKey reads the single one.
    static ServerSettings::KeyRead readKey(const QString &name, QString *key);
    // Stores the profile's key in protected form, as ServerSettings::setKey; false for an invalid
    // name or when the key could not be protected.
    static bool setKey(const QString &name, const QString &key);
};
