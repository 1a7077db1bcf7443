#pragma once
// The small rules of the script format that both the checker and the branch simulator apply:
// node types by action, the condition kinds a source type allows, and the documented forms of
// conditions and prompt entries.

#include <string>

enum class NodeKind { Unknown, Start, Play, Hangup, Acd, Transfer, Global, Return };

// Condition kinds, as bits.
enum : int { kTextCondition = 1, kCompleteCondition = 2, kKeyCondition = 4 };

// The node type of an action string; Unknown for a null or unknown action.
NodeKind nodeKindOf(const char *action);
// The type's label as the canvas shows it ("放音"); "未知" for Unknown.
const char *nodeKindLabel(NodeKind kind);
// The condition kinds branches from this type carry: 7 for Play and Global, 2 for Acd, else 0.
int conditionKindsOf(NodeKind kind);

// How many fields the type's "argument" holds: 14 for Play, 3 for Acd and Transfer, 1 for Hangup
// and Return, 0 for the types without one.
int argumentFieldCountOf(NodeKind kind);

// Whether a condition entry is the catch-all "ANY".
bool isAnyCondition(const std::string &entry);
// Whether entry refers to a synonym group ("W." + name); *group gets the name.
bool synonymReference(const std::string &entry, std::string *group);

// A completion condition's form: REASON(detail) with a reason the source type reports (BREAK only
// after a prompt). Returns 0 when it follows the form, 1 for a bare reason word without the
// parentheses, 2 otherwise.
int completionConditionForm(const std::string &entry, bool allowBreak);
// Whether a key condition is d or D followed by DTMF keys (0-9, *, #, A-D).
bool keyConditionForm(const std::string &entry);
// Whether a "filter.dtmf" value is a terminator the voice server knows: one DTMF key, "any",
// "none" or "max=N" with N at least 1. Empty is valid too (no key input).
bool dtmfFilterForm(const std::string &value);

// Whether a prompt list entry names a voice file rather than a text to speak: no "://", and a '.'
// whose last occurrence is not the third character from the end (the editor's own rule).
bool isVoiceFileEntry(const std::string &entry);

// Whether text is a whole decimal integer (an optional '-', then digits); *value gets it.
bool parseInteger(const std::string &text, long long *value);
