/*
 * Turns a typed line into a simulated input and decides which outgoing link of a node it takes,
 * keeping a readable reason for each link. matchBranches walks the links in the order
 * orderedBranches gives and records one verdict per link, so the chosen index points into that
 * same order. Text entries go through textEntryMatch, where the time budget is checked; key and
 * completion entries are plain string comparisons. After a hit or a spent budget the remaining
 * links are still listed, but no longer compared.
 */
#include "lint/branchmatch.h"

#include "lint/pattern.h"
#include "lint/scriptrules.h"
#include "model/entrytext.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <algorithm>
#include <cstring>

namespace {

bool startsWith(const std::string &s, const char *prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reasons quote entries and inputs cut short, and list a few entries of a long list: a trace
// line stays a line.
constexpr size_t kListedEntries = 10;

std::string inQuotes(const std::string &s)
{
    return "\"" + quotedPattern(s) + "\"";
}

// With twelve entries the result is ten quoted ones followed by "等12个": the number counts the
// whole list, not the entries left out.
std::string joined(const std::vector<std::string> &entries)
{
    std::string out;
    for (size_t i = 0; i < entries.size() && i < kListedEntries; ++i)
        out += (out.empty() ? "" : "、") + inQuotes(entries[i]);
    if (entries.size() > kListedEntries)
        out += "等" + std::to_string(entries.size()) + "个";
    return out;
}

std::string outOfTimeReason(const MatchBudget &budget)
{
    return "未比较：匹配用时超过" + std::to_string(budget.limit().count()) + "毫秒";
}

// The input without its prefix, as "cleaninput" hands it to the conditions.
std::string cleaned(const SimInput &in)
{
    // The emptiness test has to come first: strchr also finds the terminating zero, so an empty
    // value would pass as prefixed and substr(1) would then throw.
    if (in.kind == SimInputKind::Text && !in.value.empty()
        && std::strchr("FESP", in.value[0]) != nullptr)
        return in.value.substr(1);
    // Keys lose their first character without a look at what it is: "D12" becomes "12". A
    // completion reason falls through and is compared whole.
    if (in.kind == SimInputKind::Keys && !in.value.empty())
        return in.value.substr(1);
    return in.value;
}

} // namespace

SimInput parseSimInput(const std::string &line)
{
    SimInput in;
    struct Prefix
    {
        const char *text;
        SimInputKind kind;
    };
    static const Prefix prefixes[] = {{"text:", SimInputKind::Text},
                                      {"dtmf:", SimInputKind::Keys},
                                      {"complete:", SimInputKind::Complete}};
    // A written prefix settles the kind and the rest is not checked against it, so "text:D12" is
    // text with the value "D12". Only a line without such a prefix is judged by its form below.
    for (const Prefix &p : prefixes) {
        if (startsWith(line, p.text)) {
            in.value = line.substr(std::strlen(p.text));
            in.kind = p.kind;
            return in;
        }
    }
    // The value is kept even when no form fits and the kind stays Invalid, so the input can still
    // be echoed.
    in.value = line;
    if (completionConditionForm(line, true) == 0)
        in.kind = SimInputKind::Complete;
    else if (keyConditionForm(line))
        in.kind = SimInputKind::Keys;
    else if (!line.empty() && std::strchr("FESP", line[0]) != nullptr)
        in.kind = SimInputKind::Text;
    return in;
}

const char *simInputKindLabel(SimInputKind kind)
{
    switch (kind) {
    case SimInputKind::Text:
        return "文本";
    case SimInputKind::Keys:
        return "按键";
    case SimInputKind::Complete:
        return "完成";
    case SimInputKind::Invalid:
        break;
    }
    return "无效";
}

std::vector<OrderedBranch> orderedBranches(const JsonObject *node)
{
    std::vector<OrderedBranch> out;
    const JsonObject *links = nodeLinks(node);
    const uint32_t count = jo_count(links);
    for (uint32_t i = 0; i < count; ++i) {
        OrderedBranch b;
        b.target = jo_name_at(links, i);
        b.link = jv_object(jo_value_at(links, i));
        b.priorityText = entryText(b.link, "priority");
        b.numbered = parseInteger(b.priorityText, &b.priority);
        out.push_back(std::move(b));
    }
    // Numbered branches sort before unnumbered ones, and two unnumbered ones compare as equal,
    // which keeps the ordering consistent. The sort must be stable, since ties keep document
    // order: priorities 2, none, 1, 2 come out as 1, the first 2, the second 2, none.
    std::stable_sort(out.begin(), out.end(), [](const OrderedBranch &a, const OrderedBranch &b) {
        if (a.numbered != b.numbered)
            return a.numbered;
        return a.numbered && a.priority < b.priority;
    });
    return out;
}

bool textEntryMatches(const JsonObject *synonyms, const std::string &entry,
                      const std::string &subject)
{
    // NotEvaluated counts as no match here; a caller that must tell the two apart uses
    // textEntryMatch.
    return textEntryMatch(synonyms, entry, subject, nullptr) == MatchResult::Match;
}

MatchResult textEntryMatch(const JsonObject *synonyms, const std::string &entry,
                           const std::string &subject, const MatchBudget *budget)
{
    // ANY and synonym groups are settled before the budget is looked at, so they still give an
    // answer when the time is used up. Only a regular expression can return NotEvaluated.
    if (isAnyCondition(entry))
        return MatchResult::Match;
    std::string group;
    if (synonymReference(entry, &group)) {
        const JsonArray *words = jo_get_array(synonyms, group.c_str());
        for (uint32_t i = 0; i < ja_count(words); ++i) {
            const char *w = ja_get_string(words, i);
            // Synonym words are plain substrings, not patterns. Empty words are skipped because
            // find would locate an empty string in every subject and the group would match
            // everything.
            if (w != nullptr && *w != '\0' && subject.find(w) != std::string::npos)
                return MatchResult::Match;
        }
        return MatchResult::NoMatch;
    }
    if (budget != nullptr && budget->spent())
        return MatchResult::NotEvaluated;
    return Pattern(entry).search(subject, budget);
}

BranchMatch matchBranches(const JsonObject *flow, const JsonObject *synonyms,
                          const JsonObject *node, NodeKind kind, const SimInput &input,
                          const MatchBudget *budget)
{
    // Stands in when the caller passes no budget, so the code below can use the pointer without
    // checking it. It must live as long as the loop that uses it.
    const MatchBudget own;
    if (budget == nullptr)
        budget = &own;
    BranchMatch result;
    const int kinds = conditionKindsOf(kind);
    int bit = 0;
    const char *field = nullptr;
    // An Invalid input leaves bit at 0 and field null; each branch then gets a reason, and none
    // can match.
    switch (input.kind) {
    case SimInputKind::Text:
        bit = kTextCondition;
        field = "condition.text";
        break;
    case SimInputKind::Keys:
        bit = kKeyCondition;
        field = "condition.dtmf";
        break;
    case SimInputKind::Complete:
        bit = kCompleteCondition;
        field = "condition.complete";
        break;
    case SimInputKind::Invalid:
        break;
    }
    const char *label = simInputKindLabel(input.kind);
    for (const OrderedBranch &b : orderedBranches(node)) {
        BranchVerdict v;
        v.target = b.target;
        v.priority = b.priorityText;
        // chosen and outOfTime exclude each other: once a branch is taken nothing more is
        // evaluated, and once the time is up nothing more can be taken.
        if (result.chosen >= 0) {
            v.reason = "未比较：前面的分支已匹配";
            result.branches.push_back(std::move(v));
            continue;
        }
        if (result.outOfTime) {
            v.reason = outOfTimeReason(*budget);
            result.branches.push_back(std::move(v));
            continue;
        }
        v.compared = true;
        const bool clean = entryText(b.link, "cleaninput") == "1";
        const std::string subject = clean ? cleaned(input) : input.value;
        const std::vector<std::string> entries =
            field ? entryTextList(b.link, field) : std::vector<std::string>();
        // The order of these tests decides which reason is shown when several apply: a broken link
        // or missing target is named before a condition kind the node does not carry. A null flow
        // skips the target test. These branches stay marked as compared.
        if (b.link == nullptr) {
            v.reason = "分支不是JSON对象";
        } else if (flow != nullptr && flowNode(flow, b.target.c_str()) == nullptr) {
            v.reason = "目标节点不存在";
        } else if (bit == 0) {
            v.reason = "输入无效";
        } else if ((kinds & bit) == 0) {
            v.reason = std::string(nodeKindLabel(kind)) + "节点的分支没有" + label + "条件";
        } else if (entries.empty()) {
            v.reason = std::string("没有") + label + "条件";
        } else {
            for (const std::string &e : entries) {
                bool hit = false;
                if (bit == kTextCondition) {
                    const MatchResult r = textEntryMatch(synonyms, e, subject, budget);
                    if (r == MatchResult::NotEvaluated) {
                        result.outOfTime = true;
                        break;
                    }
                    hit = r == MatchResult::Match;
                } else if (isAnyCondition(e)) {
                    hit = true;
                } else if (bit == kKeyCondition && clean) {
                    // The entry loses its first character as the subject did, so "d12" matches the
                    // input "D12" when cleaning is on, while without it the two differ. The empty
                    // case is kept apart because substr(1) throws on an empty string.
                    hit = (e.empty() ? e : e.substr(1)) == subject;
                } else {
                    hit = e == subject;
                }
                if (hit) {
                    v.matched = true;
                    v.byAny = isAnyCondition(e);
                    v.reason = std::string("匹配") + label + "条件" + inQuotes(e);
                    break;
                }
            }
            if (result.outOfTime) {
                // A branch whose entries were not all tried is no verdict either way.
                v.compared = false;
                v.reason = outOfTimeReason(*budget);
            } else if (!v.matched) {
                v.reason = std::string(label) + "条件" + joined(entries) + "都不匹配"
                           + inQuotes(subject) + (clean ? "（已去除前缀）" : "");
            }
        }
        // Must run before the push_back below: the current size is the index this verdict is about
        // to get.
        if (v.matched)
            result.chosen = int(result.branches.size());
        result.branches.push_back(std::move(v));
    }
    return result;
}
