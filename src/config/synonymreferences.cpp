#include "config/synonymreferences.h"

#include "base/scriptdocument.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <map>
#include <string>
#include <vector>

namespace {

using Renames = std::map<std::string, std::string>; // "W.old" -> "W.new"

// The new text of a reference entry, or null when v is not one of the renamed references.
const std::string *renamed(const JsonValue *v, const Renames &renames)
{
    const char *text = jv_string(v);
    if (!text)
        return nullptr;
    const auto it = renames.find(text);
    return it == renames.end() ? nullptr : &it->second;
}

// The list v with its references renamed, built aside; null when nothing in it changes (or
// memory ran out). A list may be a single string, as files written by hand have it.
JsonValue *renamedList(const JsonValue *v, const Renames &renames, int *count)
{
    if (const std::string *to = renamed(v, renames)) {
        ++*count;
        return jv_init_string(to->c_str());
    }
    const JsonArray *items = jv_array(v);
    int found = 0;
    for (uint32_t i = 0; i < ja_count(items); ++i)
        found += renamed(ja_value_at(items, i), renames) != nullptr;
    if (found == 0)
        return nullptr;
    JsonValue *out = jv_init_array();
    for (uint32_t i = 0; i < ja_count(items); ++i) {
        const JsonValue *item = ja_value_at(items, i);
        const std::string *to = renamed(item, renames);
        JsonValue *copy = to ? jv_init_string(to->c_str()) : jv_copy(item);
        if (ja_append_value(jv_array(out), copy) != 0) {
            jv_free(copy);
            jv_free(out);
            return nullptr;
        }
    }
    *count += found;
    return out;
}

struct Write
{
    DocPath path;
    std::string name;
    JsonValue *value;
};

void collect(const JsonObject *obj, DocPath path, const char *name, const Renames &renames,
             std::vector<Write> *writes, int *count)
{
    if (JsonValue *value = renamedList(jo_get_value(obj, name), renames, count))
        writes->push_back({std::move(path), name, value});
}

} // namespace

int renameSynonymReferences(ScriptDocument &doc,
                            const QList<QPair<QByteArray, QByteArray>> &renames)
{
    const JsonObject *root = doc.root();
    if (!root || renames.isEmpty())
        return 0;
    Renames map;
    for (const auto &r : renames)
        map["W." + r.first.toStdString()] = "W." + r.second.toStdString();

    // Everything is found first and written afterwards: a write replaces members the loops
    // would still be reading.
    std::vector<Write> writes;
    int count = 0;
    const JsonObject *flow = flowSection(root);
    for (uint32_t i = 0; i < jo_count(flow); ++i) {
        const std::string id = jo_name_at(flow, i);
        const JsonObject *node = jv_object(jo_value_at(flow, i));
        collect(node, {"flow", id}, "noiserule", map, &writes, &count);
        const JsonObject *links = nodeLinks(node);
        for (uint32_t j = 0; j < jo_count(links); ++j) {
            const std::string target = jo_name_at(links, j);
            const JsonObject *condition =
                jo_get_object(jv_object(jo_value_at(links, j)), "condition");
            collect(condition, {"flow", id, "subflow", target, "condition"}, "text", map, &writes,
                    &count);
        }
    }
    const JsonObject *prompts = jo_get_object(root, "prompt");
    for (uint32_t i = 0; i < jo_count(prompts); ++i) {
        const std::string id = jo_name_at(prompts, i);
        const JsonObject *prompt = jv_object(jo_value_at(prompts, i));
        for (const char *key : {"keywords", "keyworks"})
            collect(prompt, {"prompt", id}, key, map, &writes, &count);
    }
    for (Write &w : writes)
        doc.setValue(w.path, w.name.c_str(), w.value);
    return count;
}
