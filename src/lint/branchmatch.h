#pragma once
// Which branch of a node the voice server takes for one input, and why each other branch was not
// taken: branches in priority order (smaller first; branches without a whole-number priority
// after the numbered ones; equal priorities in document order), a condition kind counting only
// when the source type carries it, "ANY" matching every input of its kind, text conditions being
// regular expressions searched in the recognised text, key and completion conditions compared
// whole, and "cleaninput" stripping the input's prefix (F, E, S, P; d, D) before matching.

#include "lint/pattern.h"

#include <string>
#include <vector>

struct JsonObject;
enum class NodeKind;

// One input as the voice server hands it to the script.
enum class SimInputKind {
    Invalid,
    Text,     // recognised text with its prefix: F finished, E error, S in progress, P re-matched
    Keys,     // d or D followed by keys: D when the terminator was pressed, d when it was not
    Complete, // a completion reason, REASON(detail)
};

struct SimInput
{
    SimInputKind kind = SimInputKind::Invalid;
    std::string value; // as the server sends it ("F好的", "D12", "TIMEOUT()")
};

// Reads a line: "text:", "dtmf:" or "complete:" followed by the input says its kind; otherwise a
// completion reason (REASON(...)), keys (d or D and keys only) or text with a prefix F, E, S or P
// is recognised by its form. Invalid for anything else.
SimInput parseSimInput(const std::string &line);
// "文本", "按键", "完成" or "无效".
const char *simInputKindLabel(SimInputKind kind);

// One outgoing link of a node, in matching order.
struct OrderedBranch
{
    std::string target;
    const JsonObject *link = nullptr; // null when the entry is no object
    bool numbered = false;            // the priority is a whole number
    long long priority = 0;
    std::string priorityText;
};

// The node entry's links in matching order.
std::vector<OrderedBranch> orderedBranches(const JsonObject *node);

struct BranchVerdict
{
    std::string target;
    std::string priority; // as stored
    bool matched = false;
    bool byAny = false;    // matched through its "ANY" entry
    bool compared = false; // false for the branches after the one taken
    std::string reason;    // why it matched or not (Chinese)
};

struct BranchMatch
{
    int chosen = -1; // index into branches, -1 when none matched
    // The budget ran out: the branches from the first one not fully tried on are not compared,
    // and no branch is chosen, since one of those might have been the one.
    bool outOfTime = false;
    std::vector<BranchVerdict> branches;
};

// Matches input against the branches of the node entry of type kind; flow (for target checks)
// and synonyms (the root's "synonym" object, for "W." entries) may be null. The regular
// expressions are matched within budget, shared with the other matches for the same input (null:
// a budget of this call's own).
BranchMatch matchBranches(const JsonObject *flow, const JsonObject *synonyms,
                          const JsonObject *node, NodeKind kind, const SimInput &input,
                          const MatchBudget *budget = nullptr);

// Whether one text entry (a regular expression, "ANY" or "W." + group, whose words count when
// one occurs in subject) matches subject.
bool textEntryMatches(const JsonObject *synonyms, const std::string &entry,
                      const std::string &subject);
// textEntryMatches within budget (null: no bound but each match's step limit); NotEvaluated
// when the budget is spent before a regular expression is tried.
MatchResult textEntryMatch(const JsonObject *synonyms, const std::string &entry,
                           const std::string &subject, const MatchBudget *budget);
