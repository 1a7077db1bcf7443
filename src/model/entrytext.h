#pragma once
// A node's or link's values as the property tree shows them. A file written by hand or by another
// tool may hold a number, a boolean or a single string where the editor writes a string or a list
// of strings; shown as empty, such a value would be overwritten by the first editor that closes.
// Names are keys of the entry, or dotted paths of keys ("filter.dtmf", "condition.text"), never
// ids. Null entries and names read as empty.

#include <string>
#include <vector>

struct JsonObject;

// The value at name as text: a string as it stands, a number or a boolean as the writer writes it
// ("5", "1.5", "true"); empty when missing, null, an object or an array.
std::string entryText(const JsonObject *entry, const char *name);
// The value at name as a list of texts: an array gives the text (as entryText) of each string,
// number and boolean item, in order, leaving out the items of other kinds; a non-empty string,
// a number or a boolean gives a list of that one text; empty otherwise.
std::vector<std::string> entryTextList(const JsonObject *entry, const char *name);
