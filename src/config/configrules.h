#pragma once
// How the global configuration dialog turns document values into widget contents and back. Each
// read rule says what an absent key or a value of another kind shows; each write rule stores the
// widget's value at a dotted path (creating the missing objects on the way) and returns 0, or -1
// when the path cannot be written (a segment before the last is not an object), leaving the
// object as it was. The write rules work on members copied aside (config/configstage.h), never on
// the document's tree: the document takes the finished members from its owner.

#include <QString>
#include <QStringList>

struct JsonObject;

// --- read rules ---------------------------------------------------------------------------------
// The string at path; empty when absent or of another kind.
QString readTextRule(const JsonObject *root, const char *path);
// The number at path truncated toward zero (0 when absent or of another kind).
int readIntRule(const JsonObject *root, const char *path);
// The number at path (0 when absent or of another kind) in general notation, 6 significant digits.
QString readNumberTextRule(const JsonObject *root, const char *path);
// True exactly when the value at path is the boolean true.
bool readBooleanRule(const JsonObject *root, const char *path);
// The string at path read as a double; 0 when absent, of another kind or not a number.
double readDoubleTextRule(const JsonObject *root, const char *path);

// --- conversions --------------------------------------------------------------------------------
// x truncated toward zero, clamped to the int range (0 for NaN).
int truncateToInt(double x);
// x in general notation with 6 significant digits ("60", "0.5", "0.2").
QString generalNumberText(double x);
// text as a base-10 integer; 0 when it is not one (empty, "12.5", letters, out of range).
int integerFromText(const QString &text);

// --- write rules --------------------------------------------------------------------------------
int writeTextRule(JsonObject *root, const char *path, const QString &text);
int writeIntRule(JsonObject *root, const char *path, int value);
int writeTextToIntRule(JsonObject *root, const char *path, const QString &text);
int writeBooleanRule(JsonObject *root, const char *path, bool checked);

// Whether accepting the dialog writes the field at path: a key the user did not edit keeps the
// stored value exactly (its kind included), a missing key is always created.
bool fieldNeedsWrite(const JsonObject *root, const char *path, bool edited);

// --- the voice list -----------------------------------------------------------------------------
// The texts of the items of "global.voicelist" in order (a non-string item gives an empty text).
QStringList readVoiceList(const JsonObject *root);
// Makes "global.voicelist" an array of every non-empty text in order, in the member's place (or
// appended when absent). Returns 0, or -1 when the path is blocked or memory runs out (the object
// is then as it was).
int writeVoiceList(JsonObject *root, const QStringList &voices);
