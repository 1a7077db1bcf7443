#pragma once
// Keeping the access key out of what the user sees: a server may echo the request path, key and
// all, in an error reply, and that reply is shown in a message box or printed by the command
// line tool.

#include <QString>

// text with every occurrence of secret replaced by "***": as typed, in the URL-escaped form the
// requests send (hexadecimal digits of either case, "+" for a space), with every "%" escaped,
// and percent-decoded. An empty secret leaves text as it is.
QString redactSecret(const QString &text, const QString &secret);
