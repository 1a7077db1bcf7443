#include "app/flowfinder.h"

#include "model/flowdoc.h"
#include "model/json.h"

#include <algorithm>
#include <cstring>

namespace {

char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether text holds needle (already folded), folding Latin letters; other bytes, and so every
// UTF-8 sequence beyond ASCII, compare as they are.
bool containsFolded(const char *text, const QByteArray &needle)
{
    if (text == nullptr)
        return false;
    const char *end = text + std::strlen(text);
    return std::search(text, end, needle.cbegin(), needle.cend(),
                       [](char a, char b) { return foldAscii(a) == b; })
           != end;
}

bool isSkipped(const char *name)
{
    for (const char *skip : {"action", "argument", "position", "subflow"}) {
        if (std::strcmp(name, skip) == 0)
            return true;
    }
    return false;
}

// Whether any text inside the container v holds needle (texts are read through their container);
// at the top of an entry, the members named above are not looked at.
bool valueMatches(const JsonValue *v, const QByteArray &needle, bool top)
{
    switch (jv_kind(v)) {
    case JV_OBJECT: {
        const JsonObject *o = jv_object(v);
        for (uint32_t i = 0; i < jo_count(o); ++i) {
            const char *name = jo_name_at(o, i);
            if (top && isSkipped(name))
                continue;
            if (containsFolded(jo_get_string(o, name), needle)
                || valueMatches(jo_value_at(o, i), needle, false))
                return true;
        }
        return false;
    }
    case JV_ARRAY: {
        const JsonArray *a = jv_array(v);
        for (uint32_t i = 0; i < ja_count(a); ++i) {
            if (containsFolded(ja_get_string(a, i), needle)
                || valueMatches(ja_value_at(a, i), needle, false))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace

static QByteArray foldedNeedle(const QString &needle)
{
    QByteArray folded = needle.toUtf8();
    std::transform(folded.begin(), folded.end(), folded.begin(), foldAscii);
    return folded;
}

QVector<ScriptMatch> findOutsideFlow(const JsonObject *root, const QString &needle)
{
    QVector<ScriptMatch> out;
    const QByteArray folded = foldedNeedle(needle);
    if (folded.isEmpty())
        return out;
    // The texts the designer reads in the knowledge-base tree; counts and flags are left out, as
    // a node's settings are, so that a digit does not find every prompt.
    const struct
    {
        const char *section;
        LintPlace place;
        std::initializer_list<const char *> members; // empty: the group's words themselves
    } sections[] = {
        {"kb", LintPlace::KbClass, {"name", "description"}},
        {"prompt",
         LintPlace::KbPrompt,
         {"name", "keywords", "keyworks", "playbacks_text", "playbacks", "switchflow"}},
        {"synonym", LintPlace::Synonym, {}},
    };
    for (const auto &s : sections) {
        const JsonObject *entries = jo_get_object(root, s.section);
        for (uint32_t i = 0; i < jo_count(entries); ++i) {
            const char *id = jo_name_at(entries, i);
            const JsonValue *v = jo_value_at(entries, i);
            bool hit = containsFolded(id, folded)
                       || (s.members.size() == 0 && valueMatches(v, folded, false));
            for (const char *member : s.members) {
                const JsonValue *m = jo_get_value(jv_object(v), member);
                hit = hit || containsFolded(jv_string(m), folded) || valueMatches(m, folded, false);
            }
            if (hit)
                out.append({s.place, QByteArray(id)});
        }
    }
    return out;
}

QVector<FlowMatch> findInFlow(const JsonObject *flow, const QString &needle)
{
    QVector<FlowMatch> out;
    const QByteArray folded = foldedNeedle(needle);
    if (folded.isEmpty())
        return out;
    const uint32_t count = jo_count(flow);
    for (uint32_t i = 0; i < count; ++i) {
        const char *id = jo_name_at(flow, i);
        if (containsFolded(id, folded) || valueMatches(jo_value_at(flow, i), folded, true))
            out.append({QByteArray(id), QByteArray()});
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char *id = jo_name_at(flow, i);
        const JsonObject *subflow = nodeLinks(jv_object(jo_value_at(flow, i)));
        for (uint32_t k = 0; k < jo_count(subflow); ++k) {
            const char *target = jo_name_at(subflow, k);
            const QByteArray linkId = QByteArray(id) + '-' + target;
            if (containsFolded(linkId.constData(), folded)
                || valueMatches(jo_value_at(subflow, k), folded, false))
                out.append({QByteArray(id), QByteArray(target)});
        }
    }
    return out;
}
