#pragma once
// The window's two server buttons: the requests of base/serverops.h with the editor's wait cursor
// and message boxes (through Prompts).

#include <QString>

// Uploads the current document (compact JSON), shows the result in an information box and
// returns the reply text (the flow's name on the server) for status 200, else an empty text.
QString uploadFlow(const QString &address, const QString &key, const QString &number);
// Asks the server to call extension with flowName; shows a warning unless the reply begins with
// "+OK" (also when the request was refused before sending).
void testCall(const QString &extension, const QString &flowName, const QString &address,
              const QString &key);
