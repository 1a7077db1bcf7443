#include "config/configstage.h"

#include "base/scriptdocument.h"
#include "model/documentedit.h"
#include "model/json.h"

#include <cstdint>
#include <utility>

ConfigStage::ConfigStage(const JsonObject *root, const std::vector<std::string> &names)
{
    if (!root)
        return;
    m_stage = jv_init_object();
    JsonObject *stage = jv_object(m_stage);
    for (const std::string &name : names) {
        const JsonValue *member = jo_get_value(root, name.c_str());
        if (!member)
            continue;
        // The compact text reads back as the same value byte for byte (the edit history relies
        // on that as well), so it serves as the copy.
        JsonValue *copy = jv_parse(compactText(member).c_str());
        if (!copy || jo_set_value(stage, name.c_str(), copy) != 0) {
            // A member missing from the stage would be written as new over the document's.
            jv_free(copy);
            jv_free(m_stage);
            m_stage = nullptr;
            return;
        }
    }
}

ConfigStage::~ConfigStage()
{
    jv_free(m_stage);
}

JsonObject *ConfigStage::root() const
{
    return jv_object(m_stage);
}

std::vector<std::string> ConfigStage::commit(ScriptDocument &doc)
{
    std::vector<std::string> written;
    JsonObject *stage = root();
    const JsonObject *target = doc.root();
    if (!stage || !target)
        return written;
    // Taken out from the last member back, which moves no other member, then handed on in
    // the stage's order.
    std::vector<std::pair<std::string, JsonValue *>> members;
    for (uint32_t n = jo_count(stage); n > 0; --n) {
        members.emplace_back(jo_name_at(stage, n - 1), jo_value_at(stage, n - 1));
        jo_detach(stage, members.back().first.c_str());
    }
    for (auto m = members.rbegin(); m != members.rend(); ++m) {
        const JsonValue *current = jo_get_value(target, m->first.c_str());
        if (current && compactText(current) == compactText(m->second)) {
            jv_free(m->second);
            continue;
        }
        // setValue owns the value from here on, written or not.
        if (doc.setValue({}, m->first.c_str(), m->second))
            written.push_back(m->first);
    }
    return written;
}
