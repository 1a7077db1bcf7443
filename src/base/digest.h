#pragma once
// The one digest of the program: the upload names the flow by it and the editor compares a
// script's text with the one last loaded or saved by it.

#include <QByteArray>

// Lower-case hexadecimal MD5 of bytes (32 characters).
QByteArray md5Hex(const QByteArray &bytes);
