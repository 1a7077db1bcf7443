#pragma once
// The three-way merge of scripts by identity (see scriptfacts.h): what only one side changed is
// taken, the same change on both sides is taken once, and a field both sides changed differently,
// or a thing one side removed while the other changed it, is a conflict that keeps our side.
// Lists of keywords, conditions, class members and synonyms are merged entry by entry.
//
// Nodes, prompts and classes that both sides created under the same id, with different contents,
// are told apart by giving their side's one the next free id, as the editor numbers new ones
// (F and G for nodes, P for prompts, C for classes), and their side's references follow: links,
// global-flow lists, switch-flow targets, return values and class member lists.

#include <string>
#include <vector>

struct JsonValue;
struct JsonObject;

namespace scriptmerge {

struct Outcome
{
    JsonValue *document = nullptr;       // the merged script, owned by the caller; null on error
    std::vector<std::string> conflicts;  // one line each, in reading order, in Chinese
    std::vector<std::string> renumbered; // one line each: "对方的节点 F12 改为 F13"
    std::string error;                   // why there is no document
};

// Merges the changes from base to theirs into ours. The three roots are only read. Fails (error
// set) when a section of one of them is not of its kind ("flow" not an object, ...) or when
// memory runs out.
Outcome mergeScripts(const JsonObject *base, const JsonObject *ours, const JsonObject *theirs);

} // namespace scriptmerge
