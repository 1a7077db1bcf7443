#pragma once
// Edited versions of a generated script, shared by the diff and merge benchmarks: the base with
// edits on every step-th node from the offset-th on (a new description and a move, and every
// tenth such node removed), plus ten new nodes named after the tag.

#include "model/json.h"

#include <memory>
#include <string>
#include <vector>

inline std::string prettyText(const JsonValue *v)
{
    char *t = jv_serialize_pretty(v);
    std::string out = t ? t : "";
    jv_free_text(t);
    return out;
}

inline std::string editedScript(const std::string &base, int step, int offset, const char *tag)
{
    std::unique_ptr<JsonValue, void (*)(JsonValue *)> doc(jv_parse_n(base.data(), base.size()),
                                                          &jv_free);
    JsonObject *flow = jo_get_object(jv_object(doc.get()), "flow");
    std::vector<std::string> removed;
    const uint32_t n = jo_count(flow);
    for (uint32_t i = uint32_t(offset); i < n; i += uint32_t(step)) {
        JsonObject *node = jv_object(jo_value_at(flow, i));
        const std::string id = jo_name_at(flow, i);
        if (!node || id == "Start")
            continue;
        if ((i / uint32_t(step)) % 10 == 9) {
            removed.push_back(id);
            continue;
        }
        jo_set_string(node, "description", (std::string(tag) + " " + id).c_str());
        jo_path_set_number(node, "position.x", jo_path_get_number(node, "position.x") + 7);
    }
    for (const std::string &id : removed)
        jo_remove(flow, id.c_str());
    for (int i = 0; i < 10; ++i) {
        JsonValue *node = jv_init_object();
        jo_set_string(jv_object(node), "action", "hangup");
        jo_set_string(jv_object(node), "description", tag);
        jo_set_value(flow, (std::string(tag) + std::to_string(i)).c_str(), node);
    }
    return prettyText(doc.get());
}
