#pragma once
// The voice-server fields remembered between runs, in the application's INI settings store
// ("addr", "key", "exten"). The access key is only ever stored in protected form.

#include <QString>

class ServerSettings
{
public:
    static QString address();
    static void setAddress(const QString &address);
    static QString extension();
    static void setExtension(const QString &extension);
    // The stored access key: opened from its protected form, or a plain value left by an earlier
    // version as it stands; empty when there is none or it cannot be opened (for example when
    // it was protected for another user or machine).
    static QString key();
    // Stores key in protected form (replacing a plain legacy value); an empty key removes the
    // entry. False, leaving the stored value as it was, when the key could not be protected.
    static bool setKey(const QString &key);
    // The settings file.
    static QString fileName();
};
