#pragma once
// String lists kept in the document as JSON arrays of strings, and the prompt-text rule that picks
// the spoken texts out of a list of playbacks. Shared by the property tree and the knowledge base.

#include <QStringList>

struct JsonObject;
struct JsonValue;

// The strings of the array at path in obj (a plain member name is a path of one segment); items
// that are not strings read as empty texts; an empty list when there is no array.
QStringList jsonStringList(const JsonObject *obj, const char *path);
// A new detached array of items as UTF-8 strings, for handing to the document's owner
// (ScriptDocument::setValue); null when out of memory.
JsonValue *jsonStringArray(const QStringList &items);
// Writes into obj directly, so it is for objects being built aside; the document's tree takes
// jsonStringArray through its owner. Empties the array at path in obj and appends items as UTF-8
// (the array stays the same record), or puts a new array of items there (a value of another kind
// is replaced in its place, a missing member appended). False when no array could be put there.
bool setJsonStringList(JsonObject *obj, const char *path, const QStringList &items);
// The prompt texts among playback entries: those without "://" that have no '.' or exactly two
// characters after the last one; voice files and addresses are left out.
QStringList promptTextsOf(const QStringList &playbacks);
