/*
 * Compares the flow document with a remembered state and replays the differences either way.
 * commit() stamps the members it meets with a new generation, so members still carrying an older
 * stamp are reported as removed. apply() rewrites the document from the stored texts, puts the
 * listed positions right and then updates the remembered state, so that the next commit does not
 * report an undo as a new edit. Both treat the root and the "flow" object as separate sections,
 * except when "flow" starts or stops being an object.
 */
#include "documentdelta.h"

#include "json.h"
#include "jsonedit.h"

#include <cstring>

namespace {

const char kFlow[] = "flow";

std::string compactText(const JsonValue *v)
{
    char *t = jv_serialize(v);
    std::string s = t ? std::string(t) : std::string();
    jv_free_text(t);
    return s;
}

// The name of the root member that is handled as its own section: "flow" when it is an object.
const char *flowSkip(const JsonObject *root)
{
    // A "flow" that holds anything but an object gives null here, so it is compared as an ordinary
    // root member.
    return jo_get_object(root, kFlow) != nullptr ? kFlow : nullptr;
}

bool isSkipped(const char *name, const char *skip)
{
    return skip != nullptr && std::strcmp(name, skip) == 0;
}

size_t textCost(const std::string &s)
{
    // Short texts live inside the string object itself.
    return sizeof(std::string) + (s.capacity() > 15 ? s.capacity() + 1 : 0);
}

} // namespace

size_t SectionDelta::cost() const
{
    size_t n = sizeof(SectionDelta);
    // sizeof(MemberChange) already contains three string objects and textCost() counts each of
    // them again, so they are taken off once.
    for (const MemberChange &m : members)
        n += sizeof(MemberChange) - 3 * sizeof(std::string) + textCost(m.name)
             + textCost(m.beforeText) + textCost(m.afterText);
    for (const auto &p : orderBefore)
        n += sizeof(uint32_t) + textCost(p.second);
    for (const auto &p : orderAfter)
        n += sizeof(uint32_t) + textCost(p.second);
    return n;
}

void DocumentTracker::resetSection(Section &s, const JsonObject *obj, const char *skip)
{
    s.order.clear();
    s.members.clear();
    const uint32_t count = jo_count(obj);
    s.order.reserve(count);
    s.members.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = jo_name_at(obj, i);
        // A skipped member still takes its place in the order, so a move of "flow" among the root
        // members is noticed.
        s.order.emplace_back(name);
        if (isSkipped(name, skip))
            continue;
        const JsonValue *v = jo_value_at(obj, i);
        Member &m = s.members[name];
        m.hash = jv_content_hash(v);
        m.text = compactText(v);
        m.seen = m_generation;
    }
}

void DocumentTracker::reset(const JsonObject *root)
{
    ++m_generation;
    resetSection(m_root, root, flowSkip(root));
    resetSection(m_flow, jo_get_object(root, kFlow), nullptr);
    m_flowIsSection = flowSkip(root) != nullptr;
    m_started = true;
}

void DocumentTracker::commitSection(Section &s, const JsonObject *obj, const char *skip,
                                    SectionDelta &out)
{
    const uint32_t count = jo_count(obj);
    const auto oldCount = static_cast<uint32_t>(s.order.size());
    out.countBefore = oldCount;
    out.countAfter = count;

    std::vector<std::string> order;
    bool orderChanged = count != oldCount;
    // Names are compared position by position. Taking b out of a, b, c by moving c into its place
    // gives a, c: orderBefore gets (1, b) and, from the loop over the surplus, (2, c), while
    // orderAfter gets (1, c).
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = jo_name_at(obj, i);
        if (i >= oldCount || s.order[i] != name) {
            orderChanged = true;
            if (i < oldCount)
                out.orderBefore.emplace_back(i, s.order[i]);
            out.orderAfter.emplace_back(i, name);
        }
        if (isSkipped(name, skip))
            continue;
        const JsonValue *v = jo_value_at(obj, i);
        const uint64_t hash = jv_content_hash(v);
        auto it = s.members.find(name);
        if (it == s.members.end()) {
            MemberChange c;
            c.name = name;
            c.after = true;
            c.afterText = compactText(v);
            Member &m = s.members[name];
            m.hash = hash;
            m.text = c.afterText;
            m.seen = m_generation;
            out.members.push_back(std::move(c));
            continue;
        }
        Member &m = it->second;
        m.seen = m_generation;
        // An equal digest counts as no change; the texts are not compared then.
        if (m.hash == hash)
            continue;
        std::string text = compactText(v);
        m.hash = hash;
        if (text == m.text)
            continue;
        MemberChange c;
        c.name = name;
        c.before = true;
        c.after = true;
        c.beforeText = std::move(m.text);
        c.afterText = text;
        m.text = std::move(text);
        out.members.push_back(std::move(c));
    }
    for (uint32_t i = count; i < oldCount; ++i)
        out.orderBefore.emplace_back(i, s.order[i]);

    for (auto it = s.members.begin(); it != s.members.end();) {
        if (it->second.seen == m_generation) {
            ++it;
            continue;
        }
        // Removed members come out in the map's unspecified order. That does no harm: the old
        // position of a removed member cannot hold the same name now, so it is in orderBefore,
        // which puts the member back in place.
        MemberChange c;
        c.name = it->first;
        c.before = true;
        c.beforeText = std::move(it->second.text);
        out.members.push_back(std::move(c));
        it = s.members.erase(it);
    }

    // The old order must stay intact until here because orderBefore is read from it. Removing the
    // last member changes the count alone and leaves orderAfter empty, so the resize does all the
    // work then.
    if (orderChanged) {
        s.order.resize(count);
        for (const auto &p : out.orderAfter)
            s.order[p.first] = p.second;
    }
}

DocumentDelta DocumentTracker::commit(const JsonObject *root)
{
    DocumentDelta d;
    if (!m_started) {
        reset(root);
        return d;
    }
    ++m_generation;
    if ((flowSkip(root) != nullptr) != m_flowIsSection) {
        commitFlowTransition(root, d);
        return d;
    }
    commitSection(m_root, root, flowSkip(root), d.root);
    commitSection(m_flow, jo_get_object(root, kFlow), nullptr, d.flow);
    return d;
}

void DocumentTracker::commitFlowTransition(const JsonObject *root, DocumentDelta &d)
{
    if (m_flowIsSection) {
        // The committed "flow" object, rebuilt from its members' texts in their order.
        JsonValue *flow = jv_init_object();
        for (const std::string &name : m_flow.order) {
            const std::string &t = m_flow.members[name].text;
            JsonValue *v = jv_parse_n(t.data(), t.size());
            if (v != nullptr && jo_set_value(jv_object(flow), name.c_str(), v) != 0)
                jv_free(v);
        }
        Member &m = m_root.members[kFlow];
        m.hash = 0;
        m.text = compactText(flow);
        m.seen = m_generation;
        jv_free(flow);
    }
    commitSection(m_root, root, nullptr, d.root);
    followFlow(root);
}

void DocumentTracker::followFlow(const JsonObject *root)
{
    m_flowIsSection = flowSkip(root) != nullptr;
    // As a section, "flow" is skipped in the root from the next commit on. An entry left here
    // would keep its old stamp and be reported as removed.
    if (m_flowIsSection)
        m_root.members.erase(kFlow);
    resetSection(m_flow, jo_get_object(root, kFlow), nullptr);
}

bool DocumentTracker::applySection(Section &s, JsonObject *obj, const SectionDelta &d, bool forward)
{
    bool ok = obj != nullptr || d.empty();
    if (obj == nullptr)
        return ok;
    // Members that exist on the target side get their text, in their present place or appended.
    for (const MemberChange &c : d.members) {
        if (!(forward ? c.after : c.before))
            continue;
        const std::string &text = forward ? c.afterText : c.beforeText;
        JsonValue *v = jv_parse_n(text.data(), text.size());
        if (v == nullptr || jo_set_value(obj, c.name.c_str(), v) != 0) {
            jv_free(v);
            ok = false;
        }
    }
    // Every position whose member differs is listed, so moving each listed member into its place,
    // in ascending order, leaves the unlisted positions alone and the surplus at the end.
    const auto &order = forward ? d.orderAfter : d.orderBefore;
    // Undoing the removal of b from a, b, c starts at a, c. By now b has been appended, giving a,
    // c, b, and entry (1, b) swaps positions 1 and 2 back to a, b, c.
    for (const auto &p : order) {
        const int64_t at = jo_index_of(obj, p.second.c_str());
        if (at < 0) {
            ok = false;
            continue;
        }
        if (static_cast<uint64_t>(at) != p.first
            && jo_swap_members(obj, p.first, uint32_t(at)) != 0)
            ok = false;
    }
    const uint32_t target = forward ? d.countAfter : d.countBefore;
    while (jo_count(obj) > target) {
        // Removing the last member moves nothing else.
        const std::string last = jo_name_at(obj, jo_count(obj) - 1);
        jo_remove(obj, last.c_str());
    }
    if (jo_count(obj) != target)
        ok = false;

    // The remembered section is updated only when all steps have succeeded; after a failure
    // apply() rebuilds it from the document.
    if (!ok)
        return false;
    for (const MemberChange &c : d.members) {
        if (!(forward ? c.after : c.before)) {
            s.members.erase(c.name);
            continue;
        }
        Member &m = s.members[c.name];
        m.text = forward ? c.afterText : c.beforeText;
        // The delta carries texts only, so the digest is taken from the value just written.
        m.hash = jv_content_hash(jo_get_value(obj, c.name.c_str()));
        m.seen = m_generation;
    }
    s.order.resize(target);
    for (const auto &p : order)
        s.order[p.first] = p.second;
    return true;
}

bool DocumentTracker::apply(JsonObject *root, const DocumentDelta &delta, bool forward)
{
    if (root == nullptr)
        return false;
    // The root first: an edit that created the "flow" object brings it back before its members.
    bool ok = applySection(m_root, root, delta.root, forward);
    bool transition = false;
    // A root change named "flow" carries the whole value in one text, so the flow section is read
    // afresh from the document instead of being replayed from delta.flow.
    for (const MemberChange &c : delta.root.members)
        transition = transition || c.name == kFlow;
    if (transition)
        followFlow(root);
    else
        ok = applySection(m_flow, jo_get_object(root, kFlow), delta.flow, forward) && ok;
    // Steps that succeeded before the failure are not rolled back, so the document may be partly
    // changed.
    if (!ok)
        reset(root);
    return ok;
}
