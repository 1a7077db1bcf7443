#include "diff/scriptmerge.h"

#include "diff/scriptdiff.h"
#include "diff/scriptfacts.h"
#include "model/argumentfields.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

namespace scriptmerge {

using scriptfacts::Entity;
using scriptfacts::Facts;
using scriptfacts::Field;
using scriptfacts::Section;

namespace {

using Document = std::unique_ptr<JsonValue, void (*)(JsonValue *)>;

bool isPosition(const Entity &e, const std::string &field)
{
    return e.section == Section::Node && field == "position";
}

const JsonValue *valueOf(const Entity *e, const std::string &name)
{
    if (!e)
        return nullptr;
    const Field *f = e->field(name);
    return f ? f->value : nullptr;
}

// Whether two entities hold the same, node positions aside.
bool sameContent(const Entity &a, const Entity &b)
{
    for (const Field &f : a.fields) {
        if (!isPosition(a, f.name) && !scriptfacts::sameValue(f.value, valueOf(&b, f.name)))
            return false;
    }
    for (const Field &f : b.fields) {
        if (!isPosition(b, f.name) && !a.field(f.name) && f.value)
            return false;
    }
    return true;
}

std::string fieldText(const std::string &name, int argumentIndex, const std::string &label)
{
    if (argumentIndex >= 0)
        return " argument " + label;
    return name.empty() ? std::string() : " " + name;
}

std::string nameOf(const Entity &e)
{
    return scriptdiff::entityName(e.section, e.key, e.source, e.target);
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

// Replaces every string item equal to from in the list holder[name] with to.
bool renameInList(JsonObject *holder, const char *name, const std::string &from,
                  const std::string &to)
{
    const JsonArray *arr = jo_get_array(holder, name);
    const uint32_t n = ja_count(arr);
    bool found = false;
    for (uint32_t i = 0; i < n && !found; ++i) {
        const char *s = ja_get_string(arr, i);
        found = s && from == s;
    }
    if (!found)
        return true;
    JsonValue *list = jv_init_array();
    bool ok = list != nullptr;
    for (uint32_t i = 0; ok && i < n; ++i) {
        const char *s = ja_get_string(arr, i);
        if (s && from == s) {
            ok = ja_append_string(jv_array(list), to.c_str()) == 0;
        } else {
            JsonValue *copy = scriptfacts::copyValue(ja_value_at(arr, i));
            ok = copy && ja_append_value(jv_array(list), copy) == 0;
            if (!ok)
                jv_free(copy);
        }
    }
    if (ok && jo_set_value(holder, name, list) == 0)
        return true;
    jv_free(list);
    return false;
}

bool renameInString(JsonObject *holder, const char *name, const std::string &from,
                    const std::string &to)
{
    const char *s = jo_get_string(holder, name);
    if (!s || from != s)
        return true;
    return jo_set_string(holder, name, to.c_str()) == 0;
}

// A node's references to another node by id, in their script: its links, the global flows it
// joins, the flow a knowledge-base answer switches to, the flow a return node returns to.
bool renameNodeReferences(JsonObject *root, const std::string &from, const std::string &to)
{
    JsonObject *flow = flowSection(root);
    const uint32_t n = jo_count(flow);
    bool ok = true;
    for (uint32_t i = 0; i < n; ++i) {
        JsonObject *node = jv_object(jo_value_at(flow, i));
        if (!node)
            continue;
        JsonObject *links = nodeLinks(node);
        if (jo_has(links, from.c_str()))
            ok = ok && renameMember(links, from.c_str(), to.c_str()) == 0;
        ok = ok && renameInList(node, "globalflow", from, to)
             && renameInString(node, "kbswitchflow", from, to);
        const char *action = jo_get_string(node, "action");
        const char *argument = jo_get_string(node, "argument");
        if (ok && action && argument && std::strcmp(action, "return") == 0) {
            std::vector<std::string> fields =
                splitArgumentFields(argument, std::strlen(argument), 1);
            if (!fields.empty() && fields[0] == from) {
                fields[0] = to;
                ok = jo_set_string(node, "argument", composeArgumentFields(fields).c_str()) == 0;
            }
        }
    }
    JsonObject *prompts = jo_get_object(root, "prompt");
    const uint32_t m = jo_count(prompts);
    for (uint32_t i = 0; ok && i < m; ++i)
        ok = renameInString(jv_object(jo_value_at(prompts, i)), "switchflow", from, to);
    return ok;
}

bool renamePromptReferences(JsonObject *root, const std::string &from, const std::string &to)
{
    JsonObject *kb = jo_get_object(root, "kb");
    const uint32_t n = jo_count(kb);
    bool ok = true;
    for (uint32_t i = 0; ok && i < n; ++i)
        ok = renameInList(jv_object(jo_value_at(kb, i)), "prompts", from, to);
    return ok;
}

bool renameClassReferences(JsonObject *root, const std::string &from, const std::string &to)
{
    JsonObject *flow = flowSection(root);
    const uint32_t n = jo_count(flow);
    bool ok = true;
    for (uint32_t i = 0; ok && i < n; ++i)
        ok = renameInString(jv_object(jo_value_at(flow, i)), "kb", from, to);
    return ok;
}

struct IdSpace
{
    Section section;
    const char *container;
    const char *word;
};
const IdSpace kIdSpaces[] = {
    {Section::Node, "flow", "node"},
    {Section::Prompt, "prompt", "prompt"},
    {Section::KbClass, "kb", "class"},
};

// Renames, in theirs, what both sides created under one id with different contents.
bool renumberCollisions(const JsonObject *base, const JsonObject *ours, JsonObject *theirs,
                        std::vector<std::string> *lines)
{
    const Facts fo = scriptfacts::collectFacts(ours);
    std::vector<std::pair<std::string, std::string>> renames[3];
    {
        const Facts ft = scriptfacts::collectFacts(theirs);
        for (int s = 0; s < 3; ++s) {
            const IdSpace &space = kIdSpaces[s];
            const JsonObject *b = jo_get_object(base, space.container);
            const JsonObject *t = jo_get_object(theirs, space.container);
            // The counters as the editor keeps them, over all three scripts: F and G apart.
            long long counter[2] = {0, 0};
            std::set<std::string> taken;
            for (const JsonObject *doc : {base, ours, static_cast<const JsonObject *>(theirs)}) {
                const JsonObject *c = jo_get_object(doc, space.container);
                const uint32_t n = jo_count(c);
                for (uint32_t i = 0; i < n; ++i) {
                    const char *id = jo_name_at(c, i);
                    const int g = space.section == Section::Node && isGlobalNode(jo_value_at(c, i));
                    counter[g] = std::max(counter[g], idNumber(id));
                    taken.insert(id);
                }
            }
            const uint32_t n = jo_count(t);
            for (uint32_t i = 0; i < n; ++i) {
                const std::string id = jo_name_at(t, i);
                if (jo_has(b, id.c_str()))
                    continue;
                const int io = fo.find(space.section, id);
                const int it = ft.find(space.section, id);
                if (io < 0 || it < 0
                    || sameContent(fo.entities[size_t(io)], ft.entities[size_t(it)]))
                    continue;
                const int g = space.section == Section::Node && isGlobalNode(jo_value_at(t, i));
                const char *prefix = space.section == Section::Prompt    ? "P"
                                     : space.section == Section::KbClass ? "C"
                                     : g                                 ? "G"
                                                                         : "F";
                std::string to;
                do
                    to = prefix + std::to_string(++counter[g]);
                while (taken.count(to));
                taken.insert(to);
                renames[s].emplace_back(id, to);
            }
        }
    }
    for (int s = 0; s < 3; ++s) {
        JsonObject *container = jo_get_object(theirs, kIdSpaces[s].container);
        for (const auto &r : renames[s]) {
            bool ok = renameMember(container, r.first.c_str(), r.second.c_str()) == 0;
            if (kIdSpaces[s].section == Section::Node)
                ok = ok && renameNodeReferences(theirs, r.first, r.second);
            else if (kIdSpaces[s].section == Section::Prompt)
                ok = ok && renamePromptReferences(theirs, r.first, r.second);
            else
                ok = ok && renameClassReferences(theirs, r.first, r.second);
            if (!ok)
                return false;
            lines->push_back(std::string(kIdSpaces[s].word) + " " + r.first + " of theirs is now "
                             + r.second);
        }
    }
    return true;
}

// --- three-way merge of fields -------------------------------------------------------------------

struct Op
{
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
    std::vector<const Field *> fields;
    std::set<std::string> seen;
    for (const Entity *e : {&o, &t}) {
        for (const Field &f : e->fields) {
            if (seen.insert(f.name).second)
                fields.push_back(&f);
        }
    }
    if (b) {
        for (const Field &f : b->fields) {
            if (seen.insert(f.name).second)
                fields.push_back(&f);
        }
    }
    for (const Field *f : fields) {
        const JsonValue *bv = valueOf(b, f->name);
        const JsonValue *ov = valueOf(&o, f->name);
        const JsonValue *tv = valueOf(&t, f->name);
        if (scriptfacts::sameValue(ov, tv) || scriptfacts::sameValue(bv, tv))
            continue;
        Op op;
        op.name = f->name;
        op.argumentIndex = f->argumentIndex;
        if (scriptfacts::sameValue(bv, ov)) {
            op.value = tv;
            plan->ops.push_back(std::move(op));
            continue;
        }
        // Both moved the node: where it stands is no matter of meaning; ours stays.
        if (isPosition(o, f->name))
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
        conflicts->push_back(nameOf(o) + fieldText(f->name, f->argumentIndex, f->label) + ": ours "
                             + scriptfacts::displayValue(ov) + ", theirs "
                             + scriptfacts::displayValue(tv) + ", base "
                             + scriptfacts::displayValue(bv) + "; kept ours");
    }
    return true;
}

// Whether a class lists the prompt id while its base version (null for a new class) did not.
bool tookIn(const Entity *base, const Entity &cls, const std::string &id)
{
    auto lists = [&id](const Entity *e) {
        const JsonArray *arr = e ? jo_get_array(jv_object(e->value), "prompts") : nullptr;
        const uint32_t n = ja_count(arr);
        for (uint32_t i = 0; i < n; ++i) {
            const char *s = ja_get_string(arr, i);
            if (s && id == s)
                return true;
        }
        return false;
    };
    return lists(&cls) && !lists(base);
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
    const Entity &e = *plan.ours;
    bool argumentChanged = false;
    // Our argument fields as texts, read back from our node's string.
    size_t argumentCount = 0;
    for (const Field &f : e.fields) {
        if (f.argumentIndex >= 0)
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
    for (const Op &op : plan.ops) {
        if (op.name.empty()) {
            // A whole entry that is no object.
            if (e.section == Section::Category) {
                if (!replaceItem(root, "classify", uint32_t(e.categoryIndex), op.value))
                    return false;
            } else if (!setCopy(containerOf(root, e, true), memberName(e), op.value)) {
                return false;
            }
            continue;
        }
        if (op.argumentIndex >= 0) {
            if (size_t(op.argumentIndex) >= arguments.size())
                arguments.resize(size_t(op.argumentIndex) + 1);
            arguments[size_t(op.argumentIndex)] = scriptfacts::stringText(op.value);
            argumentChanged = true;
            continue;
        }
        JsonObject *holder = fieldHolder(root, e);
        if (!holder)
            return false;
        if (e.section == Section::Link && op.name.compare(0, 10, "condition.") == 0) {
            JsonObject *condition = ensureObject(holder, "condition");
            if (!condition || !setCopy(condition, op.name.c_str() + 10, op.value))
                return false;
            continue;
        }
        if (!setCopy(holder, op.name.c_str(), op.value))
            return false;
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
    Document theirsCopy(scriptfacts::copyValue(jo_wrapping_value(theirs)), &jv_free);
    if (!result || !theirsCopy) {
        out.error = "out of memory";
        return out;
    }
    JsonObject *root = jv_object(result.get());
    JsonObject *troot = jv_object(theirsCopy.get());
    if (!renumberCollisions(base, ours, troot, &out.renumbered)) {
        out.error = "out of memory";
        return out;
    }

    const Facts fb = scriptfacts::collectFacts(base);
    const Facts fo = scriptfacts::collectFacts(ours);
    const Facts ft = scriptfacts::collectFacts(troot);
    auto lookup = [](const Facts &f, const Entity &e) -> const Entity * {
        const int i = f.find(e.section, e.key);
        return i < 0 ? nullptr : &f.entities[size_t(i)];
    };

    // Every entity of any side once, in reading order.
    std::vector<const Entity *> all;
    for (const Facts *f : {&fo, &ft, &fb}) {
        for (const Entity &e : f->entities) {
            if ((f == &fo || !lookup(fo, e)) && (f != &fb || !lookup(ft, e)))
                all.push_back(&e);
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const Entity *a, const Entity *b) {
        return scriptfacts::entityLess(*a, *b);
    });

    std::vector<std::pair<const Entity *, std::string>> conflicts; // by entity, in reading order
    auto conflict = [&conflicts](const Entity *e, std::string line) {
        conflicts.emplace_back(e, std::move(line));
    };
    std::vector<Plan> plans;
    std::deque<Entity> placeholders;
    std::set<std::string> nodesRemoved; // by theirs, ours unchanged
    std::set<std::string> nodesFinal;   // the nodes of the merged script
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
                    conflict(any, nameOf(*o) + ": removed by theirs, changed by ours; kept ours");
                }
            } else if (b && !o && t) {
                if (!sameContent(*b, *t))
                    conflict(any, nameOf(*t) + ": changed by theirs, removed by ours; left out");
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
            plans.push_back(std::move(plan));
        }
        if (pass != 0)
            continue;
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
                conflict(node, nameOf(*node) + ": removed by theirs, used by ours (" + nameOf(*o)
                                   + "); kept ours");
                for (Plan &p : plans) {
                    if (p.ours == node)
                        p.remove = false;
                }
            }
        }
    }
    // A prompt theirs removed stays while one of our classes took it in; one we removed is
    // reported when one of their classes took it in (the editor skips an id the pool lacks).
    for (Plan &p : plans) {
        const Entity *prompt = p.remove ? p.ours : nullptr;
        if (!prompt || prompt->section != Section::Prompt)
            continue;
        for (const Entity &c : fo.entities) {
            if (c.section == Section::KbClass && tookIn(lookup(fb, c), c, prompt->key)) {
                p.remove = false;
                conflict(prompt, nameOf(*prompt) + ": removed by theirs, used by ours (" + nameOf(c)
                                     + "); kept ours");
                break;
            }
        }
    }
    std::map<std::string, std::set<std::string>> dropped; // class id -> prompt ids to leave out
    for (const Entity &c : ft.entities) {
        if (c.section != Section::KbClass)
            continue;
        const JsonArray *listed = jo_get_array(jv_object(c.value), "prompts");
        const uint32_t n = ja_count(listed);
        for (uint32_t i = 0; i < n; ++i) {
            const char *id = ja_get_string(listed, i);
            if (!id || fo.find(Section::Prompt, id) >= 0 || ft.find(Section::Prompt, id) < 0
                || fb.find(Section::Prompt, id) < 0 || !tookIn(lookup(fb, c), c, id))
                continue;
            conflict(&c, nameOf(c) + ": takes in prompt " + id
                             + " of theirs, removed by ours; "
                               "left out");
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
            conflict(p.theirs, nameOf(*p.theirs) + ": added by theirs, node " + id
                                   + " removed by ours; left out");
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
        for (const std::string &id : d.second) {
            const JsonArray *listed = jo_get_array(cls, "prompts");
            for (uint32_t i = ja_count(listed); ok && i-- > 0;) {
                const char *s = ja_get_string(listed, i);
                if (s && id == s)
                    ok = replaceItem(cls, "prompts", i, nullptr);
                listed = jo_get_array(cls, "prompts");
            }
        }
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
