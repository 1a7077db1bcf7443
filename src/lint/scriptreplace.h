#pragma once
// Replacing a text or a regular expression across a script, field by field. The texts looked at
// are grouped in scopes: the flow's descriptions, prompt texts and condition texts, the knowledge
// base's names, keywords and texts, the synonym groups' words, and the voice file names of every
// prompt list. Entries that are references rather than texts ("W.group" in conditions and
// keywords, the catch-all "ANY") are never touched: a group is renamed through its own rename,
// which takes its references along.
//
// A value keeps its kind and form: a string stays a string, a list keeps its entries in their
// places (only the matching entries change, entries of other kinds stay as they are), a field of
// a node's "argument" is changed through the argument composer. Nothing is written here: the
// matches are found over a tree that is only read, and the writes that carry them out are built
// as detached values for the document's owner to take.

#include "lint/lint.h"
#include "model/documentedit.h"

#include <memory>
#include <string>
#include <vector>

struct JsonObject;
struct JsonValue;

enum ReplaceScope : unsigned {
    ReplaceInFlow = 1,     // node and link descriptions, prompt texts, condition texts
    ReplaceInKb = 2,       // class names and descriptions, prompt names, keywords and texts
    ReplaceInSynonyms = 4, // the words of the synonym groups
    ReplaceInFiles = 8,    // voice file names in the prompt lists of nodes and prompts
    ReplaceDefaultScopes = ReplaceInFlow | ReplaceInKb | ReplaceInSynonyms,
};

// Reads a comma-separated list of scope names ("flow", "kb", "synonym", "files", or "all") into
// *scopes; false on an unknown or empty name.
bool parseReplaceScopes(const std::string &text, unsigned *scopes);

struct ScriptReplaceOptions
{
    std::string pattern;     // UTF-8; never empty
    std::string replacement; // for a regular expression "$1" and "${name}" name groups, "$$" is $
    bool regex = false;
    bool caseSensitive = true;
    unsigned scopes = ReplaceDefaultScopes;
};

// One value that changes: where it is, how it is written, and its text before and after.
struct ReplaceMatch
{
    enum Form {
        Whole,    // the string member itself
        Item,     // the string at index of the list member
        Argument, // the field at index of the node's "argument" string
    };
    LintPlace place = LintPlace::Node; // Node, Link, KbClass, KbPrompt or Synonym
    std::string id;
    std::string target;
    std::string field; // as the designer reads it: "description", "playbacks[1]", "argument[9]"
    DocPath path;      // the object holding the member
    std::string member;
    Form form = Whole;
    int index = -1;
    unsigned scope = ReplaceInFlow;
    std::string before;
    std::string after;
};

// The element of m as the designer reads it ("F12", "F3 -> F4", "知识库问题 P5", "同义词组 名字").
std::string replaceElementText(const ReplaceMatch &m);
// "ELEMENT field: before -> after".
std::string replaceMatchLine(const ReplaceMatch &m);

// Every value of root in the options' scopes that the pattern changes, in document order (flow
// nodes each followed by their links, then classes, prompts and synonym groups). On a pattern
// that does not compile, an empty pattern or a null root, returns nothing and sets *error (when
// not null) to the reason; *error is cleared otherwise.
std::vector<ReplaceMatch> findReplacements(const JsonObject *root,
                                           const ScriptReplaceOptions &options,
                                           std::string *error = nullptr);

struct JsonValueFree
{
    void operator()(JsonValue *v) const;
};
using JsonValueHolder = std::unique_ptr<JsonValue, JsonValueFree>;

// A detached value to put under member of the object at path.
struct ReplaceWrite
{
    DocPath path;
    std::string member;
    JsonValueHolder value;
};

// The writes that carry out matches (found over root, or a part of what was found) on root as it
// is now: one write per member, however many of its entries change. A match whose value no longer
// reads as its "before" (the document changed since it was found) is left out.
std::vector<ReplaceWrite> replacementWrites(const JsonObject *root,
                                            const std::vector<ReplaceMatch> &matches);
