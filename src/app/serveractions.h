#pragma once
// The window's two server buttons: the requests of base/serverops.h with the editor's wait cursor
// and message boxes (through Prompts), and the access key's store behind the key field. No text
// shown here holds the access key.

#include <QString>

// Uploads the current document (compact JSON), shows the result in an information box and
// returns the reply text (the flow's name on the server) for status 200, else an empty text.
QString uploadFlow(const QString &address, const QString &key, const QString &number);
// Asks the server to call extension with flowName; shows a warning unless the reply begins with
// "+OK" (also when the request was refused before sending).
void testCall(const QString &extension, const QString &flowName, const QString &address,
              const QString &key);

// The stored access key for the key field. When it cannot be read, says why: for a damaged key
// store it offers to start a new one (the old key is lost either way). Empty then.
QString loadAccessKey();
// Stores key as the remembered access key. When the key store is damaged, offers to start a new
// one and stores key in it; warns when the key is not stored. True when it was stored.
bool storeAccessKey(const QString &key);
