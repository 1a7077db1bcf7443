/*
 * Classifies the strings a script stores: node actions through one table, and condition entries,
 * key filters and voice file names by their form alone. The functions keep no state between calls
 * and can be called in any order; the replace code uses them to decide which entries are text and
 * how an argument splits into fields.
 */
#include "lint/scriptrules.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct KindRow
{
    const char *action;
    NodeKind kind;
    const char *label;
};

// Searched in both directions, by action and by kind, so each action and each kind must stay
// unique here: the first matching row wins.
const KindRow kKinds[] = {
    {"start", NodeKind::Start, "开始"},
    {"cti_play_and_detect_speech", NodeKind::Play, "放音"},
    {"hangup", NodeKind::Hangup, "挂机"},
    {"cti_acd", NodeKind::Acd, "排队"},
    {"transfer", NodeKind::Transfer, "转移"},
    {"global", NodeKind::Global, "全局"},
    {"return", NodeKind::Return, "返回"},
};

bool isDtmfKey(char c)
{
    return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D');
}

} // namespace

NodeKind nodeKindOf(const char *action)
{
    if (action == nullptr)
        return NodeKind::Unknown;
    for (const KindRow &row : kKinds) {
        if (std::strcmp(row.action, action) == 0)
            return row.kind;
    }
    return NodeKind::Unknown;
}

const char *nodeKindLabel(NodeKind kind)
{
    for (const KindRow &row : kKinds) {
        if (row.kind == kind)
            return row.label;
    }
    return "未知";
}

int conditionKindsOf(NodeKind kind)
{
    switch (kind) {
    case NodeKind::Play:
    case NodeKind::Global:
        return kTextCondition | kCompleteCondition | kKeyCondition;
    case NodeKind::Acd:
        return kCompleteCondition;
    default:
        return 0;
    }
}

// 0 means the kind has no argument to split, and the replace code then leaves the value alone. A
// play node's 14 leaves room for the hot words at index 9.
int argumentFieldCountOf(NodeKind kind)
{
    switch (kind) {
    case NodeKind::Play:
        return 14;
    case NodeKind::Acd:
    case NodeKind::Transfer:
        return 3;
    case NodeKind::Hangup:
    case NodeKind::Return:
        return 1;
    default:
        return 0;
    }
}

bool isAnyCondition(const std::string &entry)
{
    return entry == "ANY";
}

// A bare "W." still counts as a reference, with an empty group; *group is left untouched when the
// result is false.
bool synonymReference(const std::string &entry, std::string *group)
{
    if (entry.size() < 2 || entry.compare(0, 2, "W.") != 0)
        return false;
    if (group)
        *group = entry.substr(2);
    return true;
}

// 1 is the bare word, 0 the word with parentheses, 2 anything else: "DONE" gives 1, "DONE(x)" 0,
// "DONEX" 2.
int completionConditionForm(const std::string &entry, bool allowBreak)
{
    static const char *const words[] = {"BREAK", "DONE", "TIMEOUT", "ERROR"};
    for (const char *w : words) {
        if (!allowBreak && std::strcmp(w, "BREAK") == 0)
            continue;
        const size_t n = std::strlen(w);
        if (entry.compare(0, n, w) != 0)
            continue;
        if (entry.size() == n)
            return 1;
        if (entry[n] == '(' && entry.back() == ')')
            return 0;
    }
    return 2;
}

// The letter alone passes; after it, letter keys must be upper case, so "dA1" passes and "da" does
// not.
bool keyConditionForm(const std::string &entry)
{
    if (entry.empty() || (entry[0] != 'd' && entry[0] != 'D'))
        return false;
    for (size_t i = 1; i < entry.size(); ++i) {
        if (!isDtmfKey(entry[i]))
            return false;
    }
    return true;
}

bool dtmfFilterForm(const std::string &value)
{
    if (value.empty() || value == "any" || value == "none")
        return true;
    if (value.size() == 1)
        return isDtmfKey(value[0]);
    if (value.compare(0, 4, "max=") == 0) {
        long long n = 0;
        return parseInteger(value.substr(4), &n) && n >= 1;
    }
    return false;
}

bool isVoiceFileEntry(const std::string &entry)
{
    if (entry.find("://") != std::string::npos)
        return false;
    const size_t dot = entry.rfind('.');
    if (dot == std::string::npos)
        return false;
    // Exactly two characters after the last dot make it no file: in "ab.cd" the dot is at 2 = 5 -
    // 3, while "a.wav" passes.
    return entry.size() < 3 || dot != entry.size() - 3;
}

bool parseInteger(const std::string &text, long long *value)
{
    if (text.empty())
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    // strtoll would skip leading blanks, accept '+' and stop at trailing text, so everything but
    // digits is refused first.
    for (size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9')
            return false;
    }
    // strtoll sets errno only on overflow, so an older ERANGE would otherwise reject a good
    // number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    if (value)
        *value = v;
    return true;
}
