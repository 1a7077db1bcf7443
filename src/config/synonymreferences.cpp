#include "config/synonymreferences.h"

#include "base/scriptdocument.h"
#include "lint/scriptreferences.h"
#include "model/json.h"

#include <map>
#include <string>
#include <vector>

namespace {

struct Write
{
    DocPath path;
    std::string member;
    std::vector<const ScriptReference *> refs;
};

// The member's new value with the entries of refs renamed, built aside; null when memory ran out.
JsonValue *renamedValue(const JsonObject *root, const Write &w,
                        const std::map<std::string, std::string> &renames)
{
    const JsonObject *holder = root;
    for (const std::string &name : w.path)
        holder = jo_get_object(holder, name.c_str());
    const JsonValue *now = jo_get_value(holder, w.member.c_str());
    if (w.refs.front()->index < 0)
        return jv_init_string(("W." + renames.at(w.refs.front()->name)).c_str());
    const JsonArray *items = jv_array(now);
    std::map<uint32_t, const std::string *> renamedAt; // item index -> the group's new name
    for (const ScriptReference *r : w.refs)
        renamedAt[uint32_t(r->index)] = &renames.at(r->name);
    JsonValue *out = jv_init_array();
    for (uint32_t i = 0; out != nullptr && i < ja_count(items); ++i) {
        const auto to = renamedAt.find(i);
        JsonValue *item = to != renamedAt.end() ? jv_init_string(("W." + *to->second).c_str())
                                                : jv_copy(ja_value_at(items, i));
        if (ja_append_value(jv_array(out), item) != 0) {
            jv_free(item);
            jv_free(out);
            out = nullptr;
        }
    }
    return out;
}

} // namespace

int renameSynonymReferences(ScriptDocument &doc,
                            const QList<QPair<QByteArray, QByteArray>> &renames)
{
    const JsonObject *root = doc.root();
    if (!root || renames.isEmpty())
        return 0;
    std::map<std::string, std::string> map; // old name -> new name
    for (const auto &r : renames)
        map[r.first.toStdString()] = r.second.toStdString();

    // The references are the checks' own (scriptreferences.h), found first and written
    // afterwards: a write replaces members the look-up would still be reading, and every entry
    // is looked up by the name it had before, so two groups may swap names.
    const std::vector<ScriptReference> refs = scriptReferences(root);
    std::vector<Write> writes;
    std::map<std::pair<DocPath, std::string>, size_t> index; // by member: its write
    int count = 0;
    for (const ScriptReference &r : refs) {
        if (r.kind != ReferenceKind::Synonym || map.count(r.name) == 0)
            continue;
        const auto [it, added] = index.emplace(std::make_pair(r.path, r.member), writes.size());
        if (added)
            writes.push_back({r.path, r.member, {&r}});
        else
            writes[it->second].refs.push_back(&r);
        ++count;
    }
    std::vector<JsonValue *> values;
    for (const Write &w : writes)
        values.push_back(renamedValue(root, w, map));
    for (size_t i = 0; i < writes.size(); ++i) {
        if (values[i] != nullptr)
            doc.setValue(writes[i].path, writes[i].member.c_str(), values[i]);
    }
    return count;
}
