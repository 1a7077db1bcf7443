#pragma once
// The changes from one script to another by meaning: what was added, removed and changed, thing
// by thing and field by field (see scriptfacts.h), and the line-per-fact text of one script that
// version control shows in place of the JSON.

#include "diff/scriptfacts.h"

#include <string>
#include <vector>

struct JsonValue;
struct JsonObject;

namespace scriptdiff {

enum class ChangeKind : uint8_t { Added, Removed, Changed };

struct Change
{
    scriptfacts::Section section = scriptfacts::Section::Node;
    ChangeKind kind = ChangeKind::Changed;
    std::string key;    // as in scriptfacts::Entity
    std::string source; // links
    std::string target; // links
    // Added and Removed: the whole entry (borrowed from the newer or the older script).
    const JsonValue *entry = nullptr;
    // Changed: one field, its value before and after (null when absent), both borrowed.
    std::string field;
    std::string label;
    int argumentIndex = -1;
    const JsonValue *before = nullptr;
    const JsonValue *after = nullptr;
    // Changed lists shown entry by entry: the items that came and went (borrowed). Empty
    // otherwise, and for a list whose items only changed their order.
    std::vector<const JsonValue *> addedItems;
    std::vector<const JsonValue *> removedItems;
};

struct Options
{
    bool positions = false; // report node moves too
};

// The changes from a to b, in reading order. Nothing when the two mean the same. The changes
// borrow from both facts (argument fields are their own values): keep a and b while reading them.
std::vector<Change> diffFacts(const scriptfacts::Facts &a, const scriptfacts::Facts &b,
                              const Options &options);

// One line per change, each line standing on its own:
//   + node F3 (hangup) "再见"       - link F1 -> F2       ~ node F5 description: "a" -> "b"
//   ~ node F5 argument 打断: "" -> "1"       ~ link F1 -> F2 condition.text + "好的"
std::string changesText(const std::vector<Change> &changes);

// The changes as a JSON document: {"changes": [ {"section", "change", "id", ...}, ... ]},
// indented. Empty on lack of memory.
std::string changesJson(const std::vector<Change> &changes);

// One line per fact of a script, in reading order, so that two versions differ in exactly the
// lines of what changed (node moves included, as one line each).
std::string factsText(const scriptfacts::Facts &facts);

// How an entity is named in the text: "node F3", "link F1 -> F2", "class C1", "global", ...
std::string entityName(scriptfacts::Section section, const std::string &key,
                       const std::string &source, const std::string &target);

} // namespace scriptdiff
