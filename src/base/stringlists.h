#pragma once
// String lists kept in the document as JSON arrays of strings, and the prompt-text rule that picks
// the spoken texts out of a list of playbacks. Shared by the property tree and the knowledge base.

#include <QStringList>

struct JsonObject;

// The strings of the array at path in obj (a plain member name is a path of one segment); items
// that are not strings read as empty texts; an empty list when there is no array.
QStringList jsonStringList(const JsonObject *obj, const char *path);
// Empties the array at path in obj, or puts a new empty array there, then appends items as UTF-8.
// False when no array could be put there.
bool setJsonStringList(JsonObject *obj, const char *path, const QStringList &items);
// The prompt texts among playback entries: those without "://" that have no '.' or exactly two
// characters after the last one; voice files and addresses are left out.
QStringList promptTextsOf(const QStringList &playbacks);
