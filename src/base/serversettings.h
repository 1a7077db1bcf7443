#pragma once
// The voice-server fields remembered between runs, in the application's INI settings store
// ("addr", "key", "exten"). The access key is only ever stored in protected form.

#include <QString>

class ServerSettings
{
public:
    enum class KeyRead {
        Read,             // the key (or that there is none) was read
        StoreDamaged,     // a protected key is stored but the master key's store is damaged
        NotOpened,        // a protected key is stored but does not open (another user or machine)
        StoreMissing,     // a protected key is stored but its master key is gone (file deleted)
        StoreUnavailable, // a protected key is stored but the Secret Service does not answer
    };

    static QString address();
    static void setAddress(const QString &address);
    static QString extension();
    static void setExtension(const QString &extension);
    // The stored access key: opened from its protected form, or a plain value left by an earlier
    // version as it stands; empty when there is none or it cannot be opened (for example when
    // it was protected for another user or machine).
    static QString key();
    // True when an access key is stored (readable or not).
    static bool hasKey();
    // key() with the reason when a stored key cannot be read; *key (when not null) is empty then.
    static KeyRead readKey(QString *key);
    // Stores key in protected form (replacing a plain legacy value); an empty key removes the
    // entry. False, leaving the stored value as it was, when the key could not be protected.
    static bool setKey(const QString &key);
    // True when the master key's store is there but cannot be read (a damaged key file): no
    // stored key opens and setKey fails until a new store is started.
    static bool keyStoreDamaged();
    // Sets the damaged store aside and starts a new one; false when the store was not damaged or
    // that failed. A key stored under the old store stays unreadable and is left in the settings.
    static bool startNewKeyStore();
    // The settings file.
    static QString fileName();
};
