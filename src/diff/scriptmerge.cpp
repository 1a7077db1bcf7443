#include "diff/scriptmerge.h"

#include "diff/diffwords.h"
#include "diff/scriptfacts.h"
#include "model/argumentfields.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "model/linetext.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace scriptmerge {

using scriptfacts::Entity;
using scriptfacts::Facts;
using scriptfacts::Field;
using scriptfacts::FieldKind;
using scriptfacts::Section;

namespace {

using Document = std::unique_ptr<JsonValue, void (*)(JsonValue *)>;

// A condition list's field is named "condition." and the list's own name.
constexpr size_t kConditionPrefix = sizeof("condition.") - 1;

bool isPosition(const Entity &e, const Field &f)
{
    return e.section == Section::Node && f.kind == FieldKind::Member && f.name == "position";
}

const JsonValue *valueOf(const Entity *e, const Field &like)
{
    if (!e)
        return nullptr;
    const Field *f = e->field(like);
    return f ? f->value : nullptr;
}

// Whether two entities hold the same, node positions aside.
bool sameContent(const Entity &a, const Entity &b)
{
    if (a.rule != scriptfacts::FieldRule::Document && scriptfacts::sameValue(a.value, b.value))
        return true;
    for (const Field &f : a.fields()) {
        if (!isPosition(a, f) && !scriptfacts::sameValue(f.value, valueOf(&b, f)))
            return false;
    }
    for (const Field &f : b.fields()) {
        if (!isPosition(b, f) && !a.field(f) && f.value)
            return false;
    }
    return true;
}

// An argument field goes by its label, which is Chinese already; other fields by their key.
std::string fieldText(const std::string &name, int argumentIndex, const std::string &label)
{
    if (argumentIndex >= 0)
        return " " + label;
    return name.empty() ? std::string() : " " + lineText(name);
}

// The report is read by script designers, in Chinese like the editor's messages.
std::string nameOf(const Entity &e)
{
    // One line each: ids with line breaks or control characters are written escaped.
    return diffwords::entityTitle(e.section, lineText(e.key), lineText(e.source),
                                  lineText(e.target));
}

// --- renumbering of ids both sides created ------------------------------------------------------

// The number that follows an id's first character, as the editor reads it (0 when none).
long long idNumber(const char *id)
{
    if (!id || !*id)
        return 0;
    long long n = 0;
    for (const char *p = id + 1; *p >= '0' && *p <= '9' && n < 1000000000000LL; ++p)
        n = n * 10 + (*p - '0');
    return n;
}

bool isGlobalNode(const JsonValue *node)
{
    const char *action = jo_get_string(jv_object(node), "action");
    return action && std::strcmp(action, "global") == 0;
}

// Gives the member old of obj the name to, keeping its value; 0, or -1 when absent.
int renameMember(JsonObject *obj, const char *from, const char *to)
{
    JsonValue *v = jo_get_value(obj, from);
    if (!v || jo_detach(obj, from) != 0)
        return -1;
    if (jo_set_value(obj, to, v) != 0) {
        jv_free(v);
        return -1;
    }
    return 0;
}

// The new ids of one id space, by old id: the position of the rename among them and the new id.
using RenameMap = std::unordered_map<std::string, std::pair<size_t, std::string>>;

const std::string *renamed(const RenameMap &map, const char *id)
{
    if (!id)
        return nullptr;
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second.second;
}

// Rewrites the list holder[name] item by item: change(item, &to) says whether a string item is
// touched, and then puts in to the text that takes its place, or null to leave it out. Other
// items are copied. Nothing is written when no item is touched; false when memory ran out (the
// list then stays as it was).
template <typename Change>
bool rewriteList(JsonObject *holder, const char *name, const Change &change)
{
    const JsonArray *arr = jo_get_array(holder, name);
    const uint32_t n = ja_count(arr);
    bool found = false;
    for (uint32_t i = 0; i < n && !found; ++i) {
        const char *s = ja_get_string(arr, i);
        const char *to = nullptr;
        found = s && change(s, &to);
    }
    if (!found)
        return true;
    JsonValue *list = jv_init_array();
    bool ok = list != nullptr;
    for (uint32_t i = 0; ok && i < n; ++i) {
        const char *s = ja_get_string(arr, i);
        const char *to = nullptr;
        if (s && change(s, &to)) {
            if (to)
                ok = ja_append_string(jv_array(list), to) == 0;
            continue;
        }
        JsonValue *copy = scriptfacts::copyValue(ja_value_at(arr, i));
        ok = copy && ja_append_value(jv_array(list), copy) == 0;
        if (!ok)
            jv_free(copy);
    }
    if (ok && jo_set_value(holder, name, list) == 0)
        return true;
    jv_free(list);
    return false;
}

// Replaces every string item of the list holder[name] that is an old id with its new one.
bool renameInList(JsonObject *holder, const char *name, const RenameMap &map)
{
    return rewriteList(holder, name, [&map](const char *item, const char **to) {
        const std::string *renamedTo = renamed(map, item);
        if (renamedTo)
            *to = renamedTo->c_str();
        return renamedTo != nullptr;
    });
}

bool renameInString(JsonObject *holder, const char *name, const RenameMap &map)
{
    const std::string *to = renamed(map, jo_get_string(holder, name));
    return !to || jo_set_string(holder, name, to->c_str()) == 0;
}

// Renames the members of obj that are old ids, one after the other in the order of the renames,
// each taking its place at the end as the rename of a single member does.
bool renameMembers(JsonObject *obj, const RenameMap &map)
{
    std::vector<std::pair<size_t, std::string>> found;
    const uint32_t n = jo_count(obj);
    for (uint32_t i = 0; i < n; ++i) {
        auto it = map.find(jo_name_at(obj, i));
        if (it != map.end())
            found.emplace_back(it->second.first, it->first);
    }
    std::sort(found.begin(), found.end());
    for (const auto &f : found) {
        if (renameMember(obj, f.second.c_str(), map.at(f.second).second.c_str()) != 0)
            return false;
    }
    return true;
}

// The references to nodes by id, in their script: each node's links, the global flows it joins,
// the flow a knowledge-base answer switches to, the flow a return node returns to, and the flow
// a prompt switches to. One pass for all renames: no new id is an old one, so renaming them one
// by one would give the same.
bool renameNodeReferences(JsonObject *root, const RenameMap &map)
{
    JsonObject *flow = flowSection(root);
    const uint32_t n = jo_count(flow);
    bool ok = true;
    for (uint32_t i = 0; ok && i < n; ++i) {
        JsonObject *node = jv_object(jo_value_at(flow, i));
        if (!node)
            continue;
        ok = renameMembers(nodeLinks(node), map) && renameInList(node, "globalflow", map)
             && renameInString(node, "kbswitchflow", map);
        const char *action = jo_get_string(node, "action");
        const char *argument = jo_get_string(node, "argument");
        if (ok && action && argument && std::strcmp(action, "return") == 0) {
            std::vector<std::string> fields =
                splitArgumentFields(argument, std::strlen(argument), 1);
            const std::string *to = fields.empty() ? nullptr : renamed(map, fields[0].c_str());
            if (to) {
                fields[0] = *to;
                ok = jo_set_string(node, "argument", composeArgumentFields(fields).c_str()) == 0;
            }
        }
    }
    JsonObject *prompts = jo_get_object(root, "prompt");
    const uint32_t m = jo_count(prompts);
    for (uint32_t i = 0; ok && i < m; ++i)
        ok = renameInString(jv_object(jo_value_at(prompts, i)), "switchflow", map);
    return ok;
}

bool renamePromptReferences(JsonObject *root, const RenameMap &map)
{
    JsonObject *kb = jo_get_object(root, "kb");
    const uint32_t n = jo_count(kb);
    bool ok = true;
    for (uint32_t i = 0; ok && i < n; ++i)
        ok = renameInList(jv_object(jo_value_at(kb, i)), "prompts", map);
    return ok;
}

bool renameClassReferences(JsonObject *root, const RenameMap &map)
{
    JsonObject *flow = flowSection(root);
    const uint32_t n = jo_count(flow);
    bool ok = true;
    for (uint32_t i = 0; ok && i < n; ++i)
        ok = renameInString(jv_object(jo_value_at(flow, i)), "kb", map);
    return ok;
}

struct IdSpace
{
    Section section;
    const char *container;
    const char *word;
};
const IdSpace kIdSpaces[] = {
    {Section::Node, "flow", "节点"},
    {Section::Prompt, "prompt", "知识库问题"},
    {Section::KbClass, "kb", "知识库分类"},
};

// Old and new ids, in the order they were given, for each id space.
struct Renames
{
    std::vector<std::pair<std::string, std::string>> list[3];
    bool empty() const { return list[0].empty() && list[1].empty() && list[2].empty(); }
};

// What both sides created under one id with different contents, and the id their side's one is
// to have: the next number the editor would give, over all three scripts, that none of them uses.
Renames plannedRenames(const JsonObject *base, const JsonObject *ours, const JsonObject *theirs,
                       const Facts &fo, const Facts &ft)
{
    Renames out;
    for (int s = 0; s < 3; ++s) {
        const IdSpace &space = kIdSpaces[s];
        const JsonObject *containers[3] = {jo_get_object(base, space.container),
                                           jo_get_object(ours, space.container),
                                           jo_get_object(theirs, space.container)};
        const JsonObject *b = containers[0];
        const JsonObject *t = containers[2];
        // The counters as the editor keeps them, over all three scripts: F and G apart.
        long long counter[2] = {0, 0};
        for (const JsonObject *c : containers) {
            const uint32_t n = jo_count(c);
            for (uint32_t i = 0; i < n; ++i) {
                const int g = space.section == Section::Node && isGlobalNode(jo_value_at(c, i));
                counter[g] = std::max(counter[g], idNumber(jo_name_at(c, i)));
            }
        }
        std::unordered_set<std::string> given;
        auto taken = [&](const std::string &id) {
            for (const JsonObject *c : containers) {
                if (jo_has(c, id.c_str()))
                    return true;
            }
            return given.count(id) > 0;
        };
        const uint32_t n = jo_count(t);
        for (uint32_t i = 0; i < n; ++i) {
            const std::string id = jo_name_at(t, i);
            if (jo_has(b, id.c_str()))
                continue;
            const int io = fo.find(space.section, id);
            const int it = ft.find(space.section, id);
            if (io < 0 || it < 0 || sameContent(fo.entities[size_t(io)], ft.entities[size_t(it)]))
                continue;
            const int g = space.section == Section::Node && isGlobalNode(jo_value_at(t, i));
            const char *prefix = space.section == Section::Prompt    ? "P"
                                 : space.section == Section::KbClass ? "C"
                                 : g                                 ? "G"
                                                                     : "F";
            std::string to;
            do
                to = prefix + std::to_string(++counter[g]);
            while (taken(to));
            given.insert(to);
            out.list[s].emplace_back(id, to);
        }
    }
    return out;
}

// Gives theirs the new ids, in its containers and in every reference; false when memory runs out.
bool applyRenames(JsonObject *theirs, const Renames &renames, std::vector<std::string> *lines)
{
    for (int s = 0; s < 3; ++s) {
        if (renames.list[s].empty())
            continue;
        RenameMap map;
        for (size_t i = 0; i < renames.list[s].size(); ++i)
            map.emplace(renames.list[s][i].first, std::make_pair(i, renames.list[s][i].second));
        JsonObject *container = jo_get_object(theirs, kIdSpaces[s].container);
        for (const auto &r : renames.list[s]) {
            if (renameMember(container, r.first.c_str(), r.second.c_str()) != 0)
                return false;
        }
        const bool ok = kIdSpaces[s].section == Section::Node ? renameNodeReferences(theirs, map)
                        : kIdSpaces[s].section == Section::Prompt
                            ? renamePromptReferences(theirs, map)
                            : renameClassReferences(theirs, map);
        if (!ok)
            return false;
        for (const auto &r : renames.list[s])
            lines->push_back("对方的" + std::string(kIdSpaces[s].word) + " " + lineText(r.first)
                             + " 改为 " + lineText(r.second));
    }
    return true;
}

// --- three-way merge of fields -------------------------------------------------------------------

struct Op
{
    FieldKind kind = FieldKind::Member;
    std::string name;
    int argumentIndex = -1;
    const JsonValue *value = nullptr; // null: remove the field
    std::shared_ptr<JsonValue> owned; // a merged list
};

struct Plan
{
    const Entity *ours = nullptr;   // where the ops apply (null for an entity theirs adds)
    const Entity *theirs = nullptr; // an entity to add
    bool remove = false;
    std::vector<Op> ops;
};

// The items of a list, each with its count.
std::map<std::string, int> itemCounts(const JsonValue *list)
{
    std::map<std::string, int> out;
    const JsonArray *arr = jv_array(list);
    const uint32_t n = ja_count(arr);
    for (uint32_t i = 0; i < n; ++i)
        ++out[scriptfacts::displayValue(ja_value_at(arr, i))];
    return out;
}

// The lists merged item by item: each item as often as the base had it plus both sides' changes
// (the same addition or removal on both sides counted once), in our order, then theirs' new items.
JsonValue *mergeItems(const JsonValue *b, const JsonValue *o, const JsonValue *t)
{
    const std::map<std::string, int> cb = itemCounts(b);
    const std::map<std::string, int> co = itemCounts(o);
    const std::map<std::string, int> ct = itemCounts(t);
    std::set<std::string> keys;
    for (const auto *m : {&cb, &co, &ct}) {
        for (const auto &kv : *m)
            keys.insert(kv.first);
    }
    std::map<std::string, int> wanted;
    for (const std::string &k : keys) {
        auto get = [&k](const std::map<std::string, int> &m) {
            auto it = m.find(k);
            return it == m.end() ? 0 : it->second;
        };
        const int base = get(cb);
        const int dOurs = get(co) - base;
        const int dTheirs = get(ct) - base;
        int n;
        if (dOurs > 0 && dTheirs > 0)
            n = base + std::max(dOurs, dTheirs);
        else if (dOurs < 0 && dTheirs < 0)
            n = base + std::min(dOurs, dTheirs);
        else
            n = base + dOurs + dTheirs;
        wanted[k] = std::max(n, 0);
    }
    JsonValue *out = jv_init_array();
    if (!out)
        return nullptr;
    std::map<std::string, int> kept;
    for (const JsonValue *list : {o, t}) {
        const JsonArray *arr = jv_array(list);
        const uint32_t n = ja_count(arr);
        for (uint32_t i = 0; i < n; ++i) {
            const JsonValue *item = ja_value_at(arr, i);
            const std::string k = scriptfacts::displayValue(item);
            if (kept[k] >= wanted[k])
                continue;
            JsonValue *copy = scriptfacts::copyValue(item);
            if (!copy || ja_append_value(jv_array(out), copy) != 0) {
                jv_free(copy);
                jv_free(out);
                return nullptr;
            }
            ++kept[k];
        }
    }
    return out;
}

bool listOrNone(const JsonValue *v)
{
    return !v || scriptfacts::scalarArray(v);
}

// The field-by-field merge of one entity present on both sides (b null when both created it).
// False when memory runs out.
bool mergeFields(const Entity *b, const Entity &o, const Entity &t, Plan *plan,
                 std::vector<std::string> *conflicts)
{
    // Equal sides, or theirs as the base had it: nothing to take and nothing in conflict.
    if (o.rule != scriptfacts::FieldRule::Document
        && (scriptfacts::sameValue(o.value, t.value)
            || (b && scriptfacts::sameValue(b->value, t.value))))
        return true;
    std::vector<const Field *> fields;
    std::set<std::pair<FieldKind, std::string>> seen;
    for (const Entity *e : {&o, &t}) {
        for (const Field &f : e->fields()) {
            if (seen.emplace(f.kind, f.name).second)
                fields.push_back(&f);
        }
    }
    if (b) {
        for (const Field &f : b->fields()) {
            if (seen.emplace(f.kind, f.name).second)
                fields.push_back(&f);
        }
    }
    for (const Field *f : fields) {
        const JsonValue *bv = valueOf(b, *f);
        const JsonValue *ov = valueOf(&o, *f);
        const JsonValue *tv = valueOf(&t, *f);
        if (scriptfacts::sameValue(ov, tv) || scriptfacts::sameValue(bv, tv))
            continue;
        Op op;
        op.kind = f->kind;
        op.name = f->name;
        op.argumentIndex = f->argumentIndex;
        if (scriptfacts::sameValue(bv, ov)) {
            op.value = tv;
            plan->ops.push_back(std::move(op));
            continue;
        }
        // Both moved the node: where it stands is no matter of meaning; ours stays.
        if (isPosition(o, *f))
            continue;
        if (f->entryWise && listOrNone(bv) && ov && tv && scriptfacts::scalarArray(ov)
            && scriptfacts::scalarArray(tv)) {
            JsonValue *merged = mergeItems(bv, ov, tv);
            if (!merged)
                return false;
            op.owned.reset(merged, &jv_free);
            op.value = merged;
            plan->ops.push_back(std::move(op));
            continue;
        }
        conflicts->push_back(nameOf(o) + fieldText(f->name, f->argumentIndex, f->label) + "：本方 "
                             + scriptfacts::displayValue(ov) + "，对方 "
                             + scriptfacts::displayValue(tv) + "，原来 "
                             + scriptfacts::displayValue(bv) + "；保留本方");
    }
    return true;
}

// The prompt ids a class lists, in order (none for a null class).
std::vector<std::string> listedPromptsInOrder(const Entity *cls)
{
    std::vector<std::string> out;
    const JsonArray *arr = cls ? jo_get_array(jv_object(cls->value), "prompts") : nullptr;
    const uint32_t n = ja_count(arr);
    for (uint32_t i = 0; i < n; ++i) {
        if (const char *s = ja_get_string(arr, i))
            out.emplace_back(s);
    }
    return out;
}

// The same as a set: a class takes a prompt in when it lists it and its base version (null for
// a new class) did not.
std::unordered_set<std::string> listedPrompts(const Entity *cls)
{
    const std::vector<std::string> ids = listedPromptsInOrder(cls);
    return std::unordered_set<std::string>(ids.begin(), ids.end());
}

// --- applying the plans to our copy --------------------------------------------------------------

JsonObject *ensureObject(JsonObject *holder, const char *name)
{
    if (JsonObject *o = jo_get_object(holder, name))
        return o;
    JsonValue *v = jv_init_object();
    if (!v || jo_set_value(holder, name, v) != 0) {
        jv_free(v);
        return nullptr;
    }
    return jv_object(v);
}

JsonArray *ensureArray(JsonObject *holder, const char *name)
{
    if (JsonArray *a = jo_get_array(holder, name))
        return a;
    JsonValue *v = jv_init_array();
    if (!v || jo_set_value(holder, name, v) != 0) {
        jv_free(v);
        return nullptr;
    }
    return jv_array(v);
}

bool setCopy(JsonObject *obj, const char *name, const JsonValue *value)
{
    if (!value) {
        jo_remove(obj, name);
        return true;
    }
    JsonValue *copy = scriptfacts::copyValue(value);
    if (!copy || jo_set_value(obj, name, copy) != 0) {
        jv_free(copy);
        return false;
    }
    return true;
}

// The array holder[name] with the item at index replaced by a copy of value (or removed).
bool replaceItem(JsonObject *holder, const char *name, uint32_t index, const JsonValue *value)
{
    const JsonArray *arr = jo_get_array(holder, name);
    JsonValue *list = jv_init_array();
    bool ok = list != nullptr;
    const uint32_t n = ja_count(arr);
    for (uint32_t i = 0; ok && i < n; ++i) {
        const JsonValue *item = i == index ? value : ja_value_at(arr, i);
        if (!item)
            continue;
        JsonValue *copy = scriptfacts::copyValue(item);
        ok = copy && ja_append_value(jv_array(list), copy) == 0;
        if (!ok)
            jv_free(copy);
    }
    if (ok && jo_set_value(holder, name, list) == 0)
        return true;
    jv_free(list);
    return false;
}

// The array holder[name] without the string items that are among ids, when it has any.
bool removeItems(JsonObject *holder, const char *name, const std::set<std::string> &ids)
{
    return rewriteList(holder, name, [&ids](const char *item, const char **to) {
        *to = nullptr;
        return ids.count(item) != 0;
    });
}

// The container an entity of our copy lives in, created when missing; null for categories and
// settings, which are reached otherwise.
JsonObject *containerOf(JsonObject *root, const Entity &e, bool create)
{
    switch (e.section) {
    case Section::Node:
        return create ? ensureFlowSection(root) : flowSection(root);
    case Section::Link: {
        JsonObject *source = flowNode(flowSection(root), e.source.c_str());
        return create ? ensureObject(source, "subflow") : nodeLinks(source);
    }
    case Section::KbClass:
        return create ? ensureObject(root, "kb") : jo_get_object(root, "kb");
    case Section::Prompt:
        return create ? ensureObject(root, "prompt") : jo_get_object(root, "prompt");
    default:
        break;
    }
    return nullptr;
}

// The entity's member name in its container: a link is named by its target.
const char *memberName(const Entity &e)
{
    return e.section == Section::Link ? e.target.c_str() : e.key.c_str();
}

// The object whose members are the entity's fields, in our copy.
JsonObject *fieldHolder(JsonObject *root, const Entity &e)
{
    switch (e.section) {
    case Section::Category:
        return ja_get_object(jo_get_array(root, "classify"), uint32_t(e.categoryIndex));
    case Section::Settings:
        return e.key.empty() ? root : ensureObject(root, e.key.c_str());
    default:
        break;
    }
    return jo_get_object(containerOf(root, e, false), memberName(e));
}

bool applyOps(JsonObject *root, const Plan &plan)
{
    if (plan.ops.empty())
        return true;
    const Entity &e = *plan.ours;
    bool argumentChanged = false;
    // Our argument fields as texts, read back from our node's string.
    size_t argumentCount = 0;
    for (const Field &f : e.fields()) {
        if (f.kind == FieldKind::Argument)
            argumentCount = std::max(argumentCount, size_t(f.argumentIndex) + 1);
    }
    std::vector<std::string> arguments(argumentCount);
    if (argumentCount > 0) {
        const char *argument = jo_get_string(jv_object(e.value), "argument");
        const std::vector<std::string> values = splitArgumentFields(
            argument ? argument : "", argument ? std::strlen(argument) : 0, int(argumentCount));
        for (size_t i = 0; i < values.size() && i < argumentCount; ++i)
            arguments[i] = values[i];
    }
    // Theirs' argument taken as one text comes with an action that reads it so; the fields our
    // action split it into are gone with ours' action, and composing them again would undo it.
    const bool wholeArgument = std::any_of(plan.ops.begin(), plan.ops.end(), [](const Op &op) {
        return op.kind == FieldKind::Member && op.name == "argument" && op.value;
    });
    // A field theirs lacks means theirs' node reads no fields from its argument at all (an action
    // that has none, or none left): when that goes for every field of ours, theirs removed the
    // argument, and composing empty fields would put one back.
    const size_t argumentsGone =
        size_t(std::count_if(plan.ops.begin(), plan.ops.end(), [](const Op &op) {
            return op.kind == FieldKind::Argument && !op.value;
        }));
    const bool argumentRemoved =
        !wholeArgument && argumentCount > 0 && argumentsGone == argumentCount;
    for (const Op &op : plan.ops) {
        if (op.kind == FieldKind::Whole) {
            // A whole entry that is no object.
            if (e.section == Section::Category) {
                if (!replaceItem(root, "classify", uint32_t(e.categoryIndex), op.value))
                    return false;
            } else if (!setCopy(containerOf(root, e, true), memberName(e), op.value)) {
                return false;
            }
            continue;
        }
        if (op.kind == FieldKind::Argument) {
            if (wholeArgument || argumentRemoved)
                continue;
            if (size_t(op.argumentIndex) >= arguments.size())
                arguments.resize(size_t(op.argumentIndex) + 1);
            arguments[size_t(op.argumentIndex)] = scriptfacts::stringText(op.value);
            argumentChanged = true;
            continue;
        }
        JsonObject *holder = fieldHolder(root, e);
        if (!holder)
            return false;
        if (op.kind == FieldKind::Condition) {
            JsonObject *condition = ensureObject(holder, "condition");
            if (!condition || !setCopy(condition, op.name.c_str() + kConditionPrefix, op.value))
                return false;
            continue;
        }
        if (!setCopy(holder, op.name.c_str(), op.value))
            return false;
    }
    if (argumentRemoved) {
        JsonObject *holder = fieldHolder(root, e);
        if (!holder)
            return false;
        jo_remove(holder, "argument");
    }
    if (argumentChanged) {
        JsonObject *holder = fieldHolder(root, e);
        if (!holder
            || jo_set_string(holder, "argument", composeArgumentFields(arguments).c_str()) != 0)
            return false;
    }
    return true;
}

bool addEntity(JsonObject *root, const Entity &t)
{
    if (t.section == Section::Category) {
        JsonArray *classify = ensureArray(root, "classify");
        JsonValue *copy = scriptfacts::copyValue(t.value);
        if (!classify || !copy || ja_append_value(classify, copy) != 0) {
            jv_free(copy);
            return false;
        }
        return true;
    }
    JsonObject *container = containerOf(root, t, true);
    if (!container)
        return false;
    JsonValue *copy = scriptfacts::copyValue(t.value);
    if (!copy)
        return false;
    // A node comes without its links, which are added one by one as theirs' additions.
    if (t.section == Section::Node)
        jo_remove(jv_object(copy), "subflow");
    if (jo_set_value(container, memberName(t), copy) != 0) {
        jv_free(copy);
        return false;
    }
    return true;
}

bool removeEntity(JsonObject *root, const Entity &o)
{
    if (o.section == Section::Category)
        return true; // removed together, from the back, so positions hold
    JsonObject *container = containerOf(root, o, false);
    if (container)
        jo_remove(container, memberName(o));
    return true;
}

} // namespace

Outcome mergeScripts(const JsonObject *base, const JsonObject *ours, const JsonObject *theirs)
{
    Outcome out;
    if (!base || !ours || !theirs) {
        out.error = "no document";
        return out;
    }
    std::string what;
    for (const auto &side : {std::make_pair("base", base), std::make_pair("ours", ours),
                             std::make_pair("theirs", theirs)}) {
        if (!scriptfacts::sectionsWellFormed(side.second, &what)) {
            out.error = std::string(side.first) + ": \"" + what + "\" is not of its kind";
            return out;
        }
    }
    Document result(scriptfacts::copyValue(jo_wrapping_value(ours)), &jv_free);
    if (!result) {
        out.error = "out of memory";
        return out;
    }
    JsonObject *root = jv_object(result.get());
    const Facts fo = scriptfacts::collectFacts(ours);
    Facts ft = scriptfacts::collectFacts(theirs);
    // Theirs is only read, unless ids that both sides created must be told apart: then a copy of
    // it takes the new ids.
    const JsonObject *troot = theirs;
    Document theirsCopy(nullptr, &jv_free);
    const Renames renames = plannedRenames(base, ours, theirs, fo, ft);
    if (!renames.empty()) {
        theirsCopy.reset(scriptfacts::copyValue(jo_wrapping_value(theirs)));
        if (!theirsCopy || !applyRenames(jv_object(theirsCopy.get()), renames, &out.renumbered)) {
            out.error = "out of memory";
            return out;
        }
        troot = jv_object(theirsCopy.get());
        ft = scriptfacts::collectFacts(troot);
    }
    const Facts fb = scriptfacts::collectFacts(base);
    auto lookup = [](const Facts &f, const Entity &e) -> const Entity * {
        const int i = f.find(e.section, e.key);
        return i < 0 ? nullptr : &f.entities[size_t(i)];
    };

    // Every entity of any side once, in reading order: ours, then what only theirs has, then
    // what only the base has. Each side's entities are in reading order already, so the three
    // are merged, the earlier first of two alike.
    std::vector<const Entity *> all;
    {
        std::vector<const Entity *> runs[3];
        for (const Entity &e : fo.entities)
            runs[0].push_back(&e);
        for (const Entity &e : ft.entities) {
            if (!lookup(fo, e))
                runs[1].push_back(&e);
        }
        for (const Entity &e : fb.entities) {
            if (!lookup(fo, e) && !lookup(ft, e))
                runs[2].push_back(&e);
        }
        auto less = [](const Entity *a, const Entity *b) {
            return scriptfacts::entityLess(*a, *b);
        };
        std::vector<const Entity *> first;
        first.reserve(runs[0].size() + runs[1].size());
        std::merge(runs[0].begin(), runs[0].end(), runs[1].begin(), runs[1].end(),
                   std::back_inserter(first), less);
        all.reserve(first.size() + runs[2].size());
        std::merge(first.begin(), first.end(), runs[2].begin(), runs[2].end(),
                   std::back_inserter(all), less);
    }

    std::vector<std::pair<const Entity *, std::string>> conflicts; // by entity, in reading order
    auto conflict = [&conflicts](const Entity *e, std::string line) {
        conflicts.emplace_back(e, std::move(line));
    };
    std::vector<Plan> plans;
    std::deque<Entity> placeholders;
    std::unordered_set<std::string> nodesRemoved; // by theirs, ours unchanged
    std::unordered_set<std::string> nodesFinal;   // the nodes of the merged script
    nodesFinal.reserve(fo.entities.size());
    for (const Entity &e : fo.entities) {
        if (e.section == Section::Node)
            nodesFinal.insert(e.key);
    }

    // Nodes first: links depend on which nodes stay.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Entity *any : all) {
            const bool isNode = any->section == Section::Node;
            if ((pass == 0) != isNode)
                continue;
            const Entity *b = lookup(fb, *any);
            const Entity *o = lookup(fo, *any);
            const Entity *t = lookup(ft, *any);
            // A settings section one side lacks is merged as an empty one.
            if (any->section == Section::Settings && (o || t) && (!o || !t)) {
                placeholders.push_back(Entity{});
                placeholders.back().section = any->section;
                placeholders.back().key = any->key;
                (o ? t : o) = &placeholders.back();
            }
            Plan plan;
            if (o && t) {
                plan.ours = o;
                std::vector<std::string> lines;
                if (!mergeFields(b, *o, *t, &plan, &lines)) {
                    out.error = "out of memory";
                    return out;
                }
                for (std::string &l : lines)
                    conflict(any, std::move(l));
            } else if (b && o && !t) {
                if (sameContent(*b, *o)) {
                    plan.ours = o;
                    plan.remove = true;
                    if (isNode)
                        nodesRemoved.insert(o->key);
                } else {
                    conflict(any, nameOf(*o) + "：对方删除，本方修改；保留本方");
                }
            } else if (b && !o && t) {
                if (!sameContent(*b, *t))
                    conflict(any, nameOf(*t) + "：对方修改，本方删除；不保留");
            } else if (!b && !o && t) {
                plan.theirs = t;
            }
            if (!plan.ours && !plan.theirs)
                continue;
            if (isNode) {
                if (plan.remove)
                    nodesFinal.erase(any->key);
                else if (plan.theirs)
                    nodesFinal.insert(any->key);
            }
            // Most of what both sides have is the same on both: nothing to do there.
            if (!plan.remove && !plan.theirs && plan.ops.empty())
                continue;
            plans.push_back(std::move(plan));
        }
        if (pass != 0)
            continue;
        std::unordered_map<const Entity *, size_t> planOf;
        for (size_t i = 0; i < plans.size(); ++i)
            planOf.emplace(plans[i].ours, i);
        // A node theirs removed stays while one of our changed or new links still uses it.
        for (const Entity *any : all) {
            if (any->section != Section::Link)
                continue;
            const Entity *b = lookup(fb, *any);
            const Entity *o = lookup(fo, *any);
            const Entity *t = lookup(ft, *any);
            if (!o || t || (b && sameContent(*b, *o)))
                continue;
            for (const std::string &id : {o->source, o->target}) {
                if (!nodesRemoved.erase(id))
                    continue;
                nodesFinal.insert(id);
                const Entity *node = fo.entities.data() + fo.find(Section::Node, id);
                conflict(node,
                         nameOf(*node) + "：对方删除，本方的" + nameOf(*o) + "仍在使用；保留本方");
                auto it = planOf.find(node);
                if (it != planOf.end())
                    plans[it->second].remove = false;
            }
        }
    }
    // A prompt theirs removed stays while one of our classes took it in; one we removed is
    // reported when one of their classes took it in (the editor skips an id the pool lacks).
    std::unordered_map<std::string, const Entity *> takenInBy; // the first of our classes
    bool takersKnown = false;
    for (Plan &p : plans) {
        const Entity *prompt = p.remove ? p.ours : nullptr;
        if (!prompt || prompt->section != Section::Prompt)
            continue;
        if (!takersKnown) {
            takersKnown = true;
            for (const Entity &c : fo.entities) {
                if (c.section != Section::KbClass)
                    continue;
                const std::unordered_set<std::string> before = listedPrompts(lookup(fb, c));
                for (const std::string &id : listedPromptsInOrder(&c)) {
                    if (!before.count(id))
                        takenInBy.emplace(id, &c);
                }
            }
        }
        auto it = takenInBy.find(prompt->key);
        if (it != takenInBy.end()) {
            p.remove = false;
            conflict(prompt, nameOf(*prompt) + "：对方删除，本方的" + nameOf(*it->second)
                                 + "仍在使用；保留本方");
        }
    }
    std::map<std::string, std::set<std::string>> dropped; // class id -> prompt ids to leave out
    for (const Entity &c : ft.entities) {
        if (c.section != Section::KbClass)
            continue;
        const JsonArray *listed = jo_get_array(jv_object(c.value), "prompts");
        const uint32_t n = ja_count(listed);
        std::unordered_set<std::string> before;
        bool beforeKnown = false;
        for (uint32_t i = 0; i < n; ++i) {
            const char *id = ja_get_string(listed, i);
            if (!id || fo.find(Section::Prompt, id) >= 0 || ft.find(Section::Prompt, id) < 0
                || fb.find(Section::Prompt, id) < 0)
                continue;
            if (!beforeKnown) {
                before = listedPrompts(lookup(fb, c));
                beforeKnown = true;
            }
            if (before.count(id))
                continue;
            conflict(&c, nameOf(c) + "：对方加入知识库问题 " + id + "，本方已删除这个问题；不加入");
            dropped[c.key].insert(id);
        }
    }
    // A link theirs added to or from a node that is gone is left out.
    for (Plan &p : plans) {
        if (!p.theirs || p.theirs->section != Section::Link)
            continue;
        for (const std::string &id : {p.theirs->source, p.theirs->target}) {
            if (nodesFinal.count(id))
                continue;
            conflict(p.theirs, nameOf(*p.theirs) + "：对方新增，本方已删除节点 " + id + "；不加入");
            p.theirs = nullptr;
            break;
        }
    }

    bool ok = true;
    // Removals first (links of removed nodes go with them), then changes, then additions.
    std::vector<int> categoriesRemoved;
    for (const Plan &p : plans) {
        if (ok && p.ours && p.remove) {
            if (p.ours->section == Section::Category)
                categoriesRemoved.push_back(p.ours->categoryIndex);
            ok = removeEntity(root, *p.ours);
        }
    }
    for (const Plan &p : plans) {
        if (!ok || !p.ours || p.remove || p.ours->section == Section::Link)
            continue;
        ok = applyOps(root, p);
    }
    for (const Plan &p : plans) {
        if (!ok || !p.ours || p.remove || p.ours->section != Section::Link)
            continue;
        if (nodesFinal.count(p.ours->source))
            ok = applyOps(root, p);
    }
    // Categories are reached by position, so they are removed once their changes are in.
    std::sort(categoriesRemoved.rbegin(), categoriesRemoved.rend());
    for (int i : categoriesRemoved) {
        if (ok)
            ok = ja_remove_at(jo_get_array(root, "classify"), uint32_t(i)) == 0;
    }
    for (int links = 0; links < 2; ++links) {
        for (const Plan &p : plans) {
            if (ok && p.theirs && (p.theirs->section == Section::Link) == (links == 1))
                ok = addEntity(root, *p.theirs);
        }
    }
    for (const auto &d : dropped) {
        JsonObject *cls = jo_get_object(jo_get_object(root, "kb"), d.first.c_str());
        if (ok)
            ok = removeItems(cls, "prompts", d.second);
    }
    if (!ok) {
        out.error = "out of memory";
        return out;
    }
    std::stable_sort(conflicts.begin(), conflicts.end(), [](const auto &a, const auto &b) {
        return scriptfacts::entityLess(*a.first, *b.first);
    });
    for (auto &c : conflicts)
        out.conflicts.push_back(std::move(c.second));
    out.document = result.release();
    return out;
}

} // namespace scriptmerge
