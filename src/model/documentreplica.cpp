/*
 * Carries units between two trees as compact text: unitTexts looks each one up in a source tree
 * and serializes it, and apply parses those texts into the tree reset built, so the trees share no
 * values. Until a reset succeeds, apply fails.
 */
#include "model/documentreplica.h"

#include "model/json.h"

std::vector<UnitText> unitTexts(const JsonObject *root, const std::vector<DocUnit> &units)
{
    std::vector<UnitText> out;
    out.reserve(units.size());
    for (const DocUnit &u : units) {
        const JsonObject *parent =
            u.section.empty() ? root : jv_object(jo_get_value(root, u.section.c_str()));
        const JsonValue *v = jo_get_value(parent, u.name.c_str());
        out.push_back({u, v != nullptr, compactText(v)});
    }
    return out;
}

DocumentReplica::~DocumentReplica()
{
    jv_free(m_doc);
}

bool DocumentReplica::reset(const std::string &text)
{
    // The old copy goes before the new text is read, so a failed reset does not bring it back.
    jv_free(m_doc);
    m_doc = jv_parse_n(text.data(), text.size());
    if (jv_object(m_doc) == nullptr) {
        jv_free(m_doc);
        m_doc = nullptr;
        return false;
    }
    return true;
}

bool DocumentReplica::apply(const std::vector<UnitText> &units)
{
    JsonObject *root = jv_object(m_doc);
    if (root == nullptr)
        return false;
    bool ok = true;
    for (const UnitText &u : units) {
        JsonObject *parent =
            u.unit.section.empty() ? root : jv_object(jo_get_value(root, u.unit.section.c_str()));
        const char *name = u.unit.name.c_str();
        if (!u.present) {
            // A unit already absent, or whose section is, counts as removed.
            if (parent != nullptr)
                jo_remove(parent, name);
            continue;
        }
        JsonValue *v = jv_parse_n(u.text.data(), u.text.size());
        if (parent == nullptr || v == nullptr || jo_set_value(parent, name, v) != 0) {
            // A value that was not placed still belongs to this loop; the units after it are still
            // applied.
            jv_free(v);
            ok = false;
        }
    }
    return ok;
}

const JsonObject *DocumentReplica::root() const
{
    return jv_object(m_doc);
}
