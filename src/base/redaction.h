#pragma once
// Keeping the access key out of what the user sees: a server may echo the request path, key and
// all, in an error reply, and that reply is shown in a message box or printed by the command
// line tool.

#include <QByteArray>
#include <QString>

// Whether a text is all there was, or stops where a reply was cut off (its area full, a zero
// byte, the connection ending early): then its last characters may be the start of the secret.
enum class TextEnd { Whole, Cut };

// text with every occurrence of secret replaced by "***": as typed, in the URL-escaped form the
// requests send (hexadecimal digits of either case, "+" for a space), with every "%" escaped,
// and percent-decoded. For a Cut text, an end that is the beginning of one of those forms
// (after any replacement characters of a cut UTF-8 sequence) is replaced as well. An empty
// secret leaves text as it is.
QString redactSecret(const QString &text, const QString &secret, TextEnd end = TextEnd::Whole);

// The access key's copies wiped once used: plain and escaped forms made on the way to a request
// or a redaction would otherwise stay in freed memory, where a core file or a reader of the
// process's memory finds them. Each wipes its own storage when nothing else shares it (so the
// last holder of shared storage wipes it) and then empties the value; static data is left alone.
void wipeSecret(QString &text);
void wipeSecret(QByteArray &bytes);
