#pragma once
// Detached values the knowledge base hands to the document's owner: the document's own members
// are never edited in place, so a changed list or a section without one member is built beside
// the tree and then put in with one write.

#include <QStringList>

struct JsonArray;
struct JsonObject;
struct JsonValue;

// A detached copy of v with the same bytes (null for null v or when out of memory); the caller
// owns it.
JsonValue *kbDetachedCopy(const JsonValue *v);
// A detached copy of arr (an empty array for null arr) without the item at index skip (-1: none)
// and, when append is not null, with append as a new last string; null when out of memory.
JsonValue *kbArrayCopy(const JsonArray *arr, int64_t skip, const char *append);
// A detached array of the strings of items, as UTF-8.
JsonValue *kbStringArray(const QStringList &items);
