/*
 * Turns a script's JSON tree into an ordered list of entities with keys, and supplies the
 * comparing, ordering and display helpers used on them. collectFacts walks the root section by
 * section, sorts the members of each container by their id keys, and finishes with buildSlots,
 * which fills the hash table that Facts::find probes. Entities hold pointers borrowed from the
 * tree, and their fields are read by rule on the first call of fields(); split argument fields are
 * the one kind of value an entity owns itself. entityLess repeats the order in which collectFacts
 * emits entities, so the two must be changed together.
 */
#include "diff/scriptfacts.h"

#include "model/argumentfields.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

namespace scriptfacts {

namespace {

// The argument fields of each action, labelled as the property tree shows them.
const std::map<std::string, std::vector<std::string>> &labelTable()
{
    // Order and count both matter: the position of a label is the position of its field in the
    // argument string, and the number of labels is the field count given to splitArgumentFields.
    // In the first list 打断 is second, so it labels "argument#2".
    static const std::map<std::string, std::vector<std::string>> table = {
        {"cti_play_and_detect_speech",
         {"模式", "打断", "vad", "滤噪", "地址", "开始", "停止", "等待", "最大", "热词", "参数",
          "录音", "路径", "格式"}},
        {"hangup", {"原因"}},
        {"cti_acd", {"名字", "等待", "优先级"}},
        {"transfer", {"分机", "拨号方案", "上下文"}},
        {"return", {"返回值"}},
    };
    return table;
}

// The top-level keys that are read as sections of their own, and the kind each must have.
struct KnownSection
{
    const char *name;
    int32_t kind;
};
// isKnownSection and sectionsWellFormed both read this table, and the latter reports the first
// offender in this order.
const KnownSection kKnownSections[] = {
    {"flow", JV_OBJECT},          {"kb", JV_OBJECT},
    {"prompt", JV_OBJECT},        {"global", JV_OBJECT},
    {"intentionrule", JV_OBJECT}, {"largemodel", JV_OBJECT},
    {"synonym", JV_OBJECT},       {"classify", JV_ARRAY},
};
// Settings sections whose members are the fields; "synonym" lists are merged word by word.
const char *const kSettingsSections[] = {"global", "intentionrule", "largemodel", "synonym"};

// Strings come in two kinds, and both must count as the same thing wherever a string is expected.
bool isString(const JsonValue *v)
{
    const int32_t k = jv_kind(v);
    return k == JV_STRING || k == JV_STRING_REF;
}

// The parts of an id that idLess orders by, read once: the letters before the first digit and
// the number the digits after them make (at most 18 of them).
struct IdKey
{
    // The views borrow the characters of the id given to idKey, so that string must neither change
    // nor go away while the key is in use.
    std::string_view id;
    std::string_view letters;
    unsigned long long number = 0;
    bool start = false;
    bool hasNumber = false;
};

// "F12" gives the letters "F" and the number 12; "F" gives the letters "F" and no number. Whatever
// follows the first run of digits is kept only in id, where keyLess uses it as the last resort.
IdKey idKey(std::string_view id)
{
    IdKey k;
    k.id = id;
    k.start = id == kStartNodeId;
    size_t i = 0;
    while (i < id.size() && !(id[i] >= '0' && id[i] <= '9'))
        ++i;
    k.letters = id.substr(0, i);
    size_t j = i;
    // Eighteen digits always fit in 64 bits, so the number can't overflow. Ids that differ only in
    // later digits get the same number and are told apart by their whole text.
    while (j < id.size() && id[j] >= '0' && id[j] <= '9' && j - i < 18) {
        k.number = k.number * 10 + unsigned(id[j] - '0');
        ++j;
    }
    k.hasNumber = j > i;
    return k;
}

// F2 comes before F10 because 2 < 10, and a bare "F" before "F1" because it has no number. "F01"
// and "F1" tie on the number, so the text decides and "F01" comes first. That last step gives two
// different ids a fixed order.
bool keyLess(const IdKey &a, const IdKey &b)
{
    if (a.start != b.start)
        return a.start;
    if (a.letters != b.letters)
        return a.letters < b.letters;
    if (a.hasNumber != b.hasNumber)
        return !a.hasNumber;
    if (a.number != b.number)
        return a.number < b.number;
    return a.id < b.id;
}

// The positions 0..n-1 in the order of their ids' keys.
std::vector<uint32_t> orderByKey(const std::vector<IdKey> &keys)
{
    // Positions are sorted rather than the keys, so callers can still fetch the name and the value
    // by the same index from the container.
    std::vector<uint32_t> order(keys.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&keys](uint32_t a, uint32_t b) { return keyLess(keys[a], keys[b]); });
    return order;
}

bool knownKind(const JsonObject *root, const char *name, int32_t kind)
{
    const JsonValue *v = jo_get_value(root, name);
    return v && jv_kind(v) == kind;
}

// False also for a listed name whose value has the wrong kind; this is what lets addDocumentFields
// pick such a member up instead of losing it.
bool isKnownSection(const JsonObject *root, const char *name)
{
    for (const KnownSection &k : kKnownSections) {
        if (std::strcmp(k.name, name) == 0)
            return knownKind(root, name, k.kind);
    }
    return false;
}

// A null skip keeps every member.
void addObjectFields(std::vector<Field> *fields, const JsonObject *obj, const char *skip)
{
    const uint32_t n = jo_count(obj);
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = jo_name_at(obj, i);
        if (skip && std::strcmp(name, skip) == 0)
            continue;
        Field f;
        f.name = name;
        f.label = name;
        f.value = jo_value_at(obj, i);
        fields->push_back(std::move(f));
    }
}

// Sets the flag only on fields already in the list, so it has to run after they were added;
// without a field of that name nothing happens.
void markEntryWise(std::vector<Field> *fields, const char *name)
{
    for (Field &f : *fields) {
        if (f.name == name)
            f.entryWise = true;
    }
}

using Owned = std::vector<std::unique_ptr<JsonValue, void (*)(JsonValue *)>>;

void addNodeFields(std::vector<Field> *fields, Owned *owned, const JsonObject *node)
{
    const char *action = jo_get_string(node, "action");
    const std::vector<std::string> &labels = argumentLabels(action ? action : "");
    const JsonValue *argument = jo_get_value(node, "argument");
    // The argument is split only for an action with labels, and only when it is absent or a
    // string. An argument of another kind stays an ordinary member in the loop below, so its value
    // is still compared.
    const bool split = !labels.empty() && (!argument || isString(argument));
    const uint32_t n = jo_count(node);
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = jo_name_at(node, i);
        if (std::strcmp(name, "subflow") == 0 || (split && std::strcmp(name, "argument") == 0))
            continue;
        Field f;
        f.name = name;
        f.label = name;
        f.value = jo_value_at(node, i);
        fields->push_back(std::move(f));
    }
    if (!split)
        return;
    // A missing field and an empty one mean the same to the voice server.
    const char *text = argument ? jv_string(argument) : "";
    // The loop below goes by labels, not by the pieces found: a "transfer" node gets argument#1 to
    // argument#3 even when its argument is missing, with empty strings for what isn't there.
    std::vector<std::string> values =
        splitArgumentFields(text, std::strlen(text), int(labels.size()));
    for (size_t i = 0; i < labels.size(); ++i) {
        JsonValue *v = jv_init_string(i < values.size() ? values[i].c_str() : "");
        // A value that could not be made drops its field, so no argument field carries a null
        // value.
        if (!v)
            continue;
        // The entity keeps the new value alive, since the field only points to it; it is freed
        // with the entity.
        owned->emplace_back(v, &jv_free);
        Field f;
        f.kind = FieldKind::Argument;
        // The name counts from 1 and argumentIndex from 0: the third field is "argument#3" with
        // index 2.
        f.name = "argument#" + std::to_string(i + 1);
        f.label = labels[i];
        f.argumentIndex = int(i);
        f.value = v;
        fields->push_back(std::move(f));
    }
}

void addLinkFields(std::vector<Field> *fields, const JsonObject *link)
{
    const JsonObject *condition = jo_get_object(link, "condition");
    // "condition" is left out only when it is an object, whose members follow as fields of their
    // own. A condition of any other kind remains a plain member and is compared whole.
    addObjectFields(fields, link, condition ? "condition" : nullptr);
    const uint32_t c = jo_count(condition);
    for (uint32_t j = 0; j < c; ++j) {
        Field f;
        f.kind = FieldKind::Condition;
        f.name = std::string("condition.") + jo_name_at(condition, j);
        f.label = f.name;
        f.value = jo_value_at(condition, j);
        f.entryWise = true;
        fields->push_back(std::move(f));
    }
}

// Every other top-level key, and a known one of another kind, is a field of the document.
void addDocumentFields(std::vector<Field> *fields, const JsonObject *root)
{
    const uint32_t n = jo_count(root);
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = jo_name_at(root, i);
        // "version" and "lock" never become fields, so a script that differs only in these shows
        // no changed field.
        if (std::strcmp(name, "version") == 0 || std::strcmp(name, "lock") == 0
            || isKnownSection(root, name))
            continue;
        Field f;
        f.name = name;
        f.label = name;
        f.value = jo_value_at(root, i);
        fields->push_back(std::move(f));
    }
}

// Fills what all entities share; source, target and categoryIndex are left for the caller to set.
Entity entity(Section section, FieldRule rule, std::string key, const JsonValue *value)
{
    Entity e;
    e.section = section;
    e.rule = rule;
    e.key = std::move(key);
    e.value = value;
    return e;
}

// Called right after the node itself was added, which places the links directly behind their node.
void addLinks(Facts *facts, const char *sourceId, const JsonObject *node)
{
    const JsonObject *links = nodeLinks(node);
    const uint32_t n = jo_count(links);
    if (n == 0)
        return;
    std::vector<IdKey> keys(n);
    for (uint32_t i = 0; i < n; ++i)
        keys[i] = idKey(jo_name_at(links, i));
    for (uint32_t i : orderByKey(keys)) {
        const char *target = jo_name_at(links, i);
        // The line feed separates the two ids within the key: a link from F1 to F2 is stored under
        // "F1", a line feed, then "F2".
        Entity e = entity(Section::Link, FieldRule::Link, std::string(sourceId) + '\n' + target,
                          jo_value_at(links, i));
        e.source = sourceId;
        e.target = target;
        facts->entities.push_back(std::move(e));
    }
}

void addMembers(Facts *facts, Section section, FieldRule rule, const JsonObject *container)
{
    const uint32_t n = jo_count(container);
    std::vector<IdKey> keys(n);
    for (uint32_t i = 0; i < n; ++i)
        keys[i] = idKey(jo_name_at(container, i));
    for (uint32_t i : orderByKey(keys))
        facts->entities.push_back(
            entity(section, rule, jo_name_at(container, i), jo_value_at(container, i)));
}

void addCategories(Facts *facts, const JsonArray *classify)
{
    const uint32_t n = ja_count(classify);
    // A category is known by its "id" when that id is a non-empty string no other category has.
    // The editor gives new categories the id "", so two designers who each add one would have
    // them taken for one: without an id of its own a category is known by its name ("#name"),
    // and the second and later of one name by their order among those ("#name#2"); one without
    // a name by its position ("#3").
    std::map<std::string, int> idCount;
    // All ids are counted before any category is named, because a shared id disqualifies every
    // holder, the first one included. With two categories of id "7", both fall back to their
    // names.
    for (uint32_t i = 0; i < n; ++i) {
        const char *id = jo_get_string(ja_get_object(classify, i), "id");
        if (id && *id)
            ++idCount[id];
    }
    std::map<std::string, int> nameCount;
    std::vector<std::string> names(n);
    std::vector<IdKey> keys(n);
    for (uint32_t i = 0; i < n; ++i) {
        const JsonObject *category = ja_get_object(classify, i);
        const char *id = jo_get_string(category, "id");
        const char *name = jo_get_string(category, "name");
        if (id && *id && idCount[id] == 1) {
            names[i] = id;
        } else if (name && *name) {
            // The count is raised before it is read, so the first of a name sees 1 and gets no
            // suffix: two categories called A without ids become "#A" and "#A#2".
            const int seen = ++nameCount[name];
            names[i] = "#" + std::string(name) + (seen > 1 ? "#" + std::to_string(seen) : "");
        } else {
            names[i] = "#" + std::to_string(i + 1);
        }
        // The key borrows from names[i], which is safe to point into because names got its full
        // size up front and this element is already final. An id of digits only has no letters and
        // sorts first, then the names made up with "#", then ids that begin with an ASCII letter:
        // "7", "#A", "C1".
        keys[i] = idKey(names[i]);
    }
    for (uint32_t i : orderByKey(keys)) {
        Entity e = entity(Section::Category, FieldRule::Plain, names[i], ja_value_at(classify, i));
        // Sorting separates an entity's place in the list from its place in the array, so the
        // array position is recorded here.
        e.categoryIndex = int(i);
        facts->entities.push_back(std::move(e));
    }
}

// The hash of an entity's section and key for Facts::keyTable.
uint32_t keyHash(Section s, const std::string &key)
{
    // This is FNV-1a with the section mixed into the starting value, so that the same key in two
    // sections tends to land in different slots.
    uint64_t h = 0xcbf29ce484222325ull ^ uint64_t(s);
    for (char c : key)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    // The table uses only the low bits of the hash, so the high bits are folded into them.
    h ^= h >> 29;
    return uint32_t(h ^ (h >> 32));
}

void buildSlots(Facts *facts)
{
    // The size is a power of two, which lets a mask stand in for the remainder, and at least twice
    // the number of entities: 10 entities give 32 slots, 20 give 64. At least half the slots stay
    // empty, so every probe comes to an end.
    size_t n = 16;
    while (n < facts->entities.size() * 2)
        n *= 2;
    // The table must be zeroed before the loop, since find already probes it while it is being
    // filled.
    facts->keyTable.assign(n, 0);
    for (size_t i = 0; i < facts->entities.size(); ++i) {
        const Entity &e = facts->entities[i];
        if (facts->find(e.section, e.key) >= 0)
            continue; // the first of two alike keeps the key
        // Steps through the slots exactly as Facts::find does; if one of them changes its start or
        // its step, stored keys are no longer found.
        for (size_t at = keyHash(e.section, e.key) & (n - 1);; at = (at + 1) & (n - 1)) {
            if (facts->keyTable[at] == 0) {
                facts->keyTable[at] = uint32_t(i + 1);
                break;
            }
        }
    }
}

} // namespace

const char *sectionWord(Section s)
{
    switch (s) {
    case Section::Node:
        return "node";
    case Section::Link:
        return "link";
    case Section::KbClass:
        return "class";
    case Section::Prompt:
        return "prompt";
    case Section::Category:
        return "category";
    case Section::Settings:
        break;
    }
    return "settings";
}

// A const call that writes: the first one fills the mutable members without a lock, so first calls
// on one entity from two threads must not overlap. Later calls return the same list.
const std::vector<Field> &Entity::fields() const
{
    if (m_fieldsRead)
        return m_fields;
    // The flag, not the list's size, records that reading was done, so an entity without fields
    // isn't read again.
    m_fieldsRead = true;
    // An entity standing in for a section one side lacks has no value and no fields.
    if (!value)
        return m_fields;
    const JsonObject *obj = jv_object(value);
    if (!obj) {
        // A non-object entry is one field named "" holding the whole value.
        Field f;
        f.kind = FieldKind::Whole;
        f.value = value;
        m_fields.push_back(std::move(f));
        return m_fields;
    }
    switch (rule) {
    case FieldRule::Node:
        addNodeFields(&m_fields, &m_owned, obj);
        break;
    case FieldRule::Link:
        addLinkFields(&m_fields, obj);
        break;
    case FieldRule::KbClass:
        addObjectFields(&m_fields, obj, nullptr);
        markEntryWise(&m_fields, "prompts");
        break;
    case FieldRule::Prompt:
        addObjectFields(&m_fields, obj, "ref");
        markEntryWise(&m_fields, "keywords");
        break;
    case FieldRule::Plain:
        addObjectFields(&m_fields, obj, nullptr);
        break;
    case FieldRule::Synonym:
        addObjectFields(&m_fields, obj, nullptr);
        for (Field &f : m_fields)
            f.entryWise = true;
        break;
    case FieldRule::Document:
        addDocumentFields(&m_fields, obj);
        break;
    }
    return m_fields;
}

// The pointer leads into the entity's cached list and is good only as long as the entity lives.
const Field *Entity::field(FieldKind kind, const std::string &name) const
{
    for (const Field &f : fields()) {
        if (f.kind == kind && f.name == name)
            return &f;
    }
    return nullptr;
}

int Facts::find(Section s, const std::string &key) const
{
    // A Facts that did not come from collectFacts has no table, and the mask below would wrap
    // around for a size of 0.
    if (keyTable.empty())
        return -1;
    const size_t mask = keyTable.size() - 1;
    // An empty slot ends the search. The table stores indexes, so entities must not be added,
    // removed or reordered once it is built.
    for (size_t at = keyHash(s, key) & mask; keyTable[at] != 0; at = (at + 1) & mask) {
        const Entity &e = entities[keyTable[at] - 1];
        // Different keys can meet in one run of slots, so the section and the full key are
        // compared, not just the hash.
        if (e.section == s && e.key == key)
            return int(keyTable[at] - 1);
    }
    return -1;
}

Facts collectFacts(const JsonObject *root)
{
    Facts facts;
    if (const JsonObject *flow = knownKind(root, "flow", JV_OBJECT) ? flowSection(root) : nullptr) {
        const uint32_t n = jo_count(flow);
        std::vector<IdKey> keys(n);
        for (uint32_t i = 0; i < n; ++i)
            keys[i] = idKey(jo_name_at(flow, i));
        for (uint32_t i : orderByKey(keys)) {
            const char *id = jo_name_at(flow, i);
            const JsonValue *v = jo_value_at(flow, i);
            facts.entities.push_back(entity(Section::Node, FieldRule::Node, id, v));
            // A node entry that is no object still becomes an entity, with its whole value as a
            // single field, but it has no links to add.
            if (const JsonObject *node = jv_object(v))
                addLinks(&facts, id, node);
        }
    }
    if (knownKind(root, "kb", JV_OBJECT))
        addMembers(&facts, Section::KbClass, FieldRule::KbClass, jo_get_object(root, "kb"));
    if (knownKind(root, "prompt", JV_OBJECT))
        addMembers(&facts, Section::Prompt, FieldRule::Prompt, jo_get_object(root, "prompt"));
    if (knownKind(root, "classify", JV_ARRAY))
        addCategories(&facts, jo_get_array(root, "classify"));
    for (const char *name : kSettingsSections) {
        const JsonObject *section =
            knownKind(root, name, JV_OBJECT) ? jo_get_object(root, name) : nullptr;
        if (!section)
            continue;
        const FieldRule rule =
            std::strcmp(name, "synonym") == 0 ? FieldRule::Synonym : FieldRule::Plain;
        // An entity refers to a JsonValue, so the section's object is given by the value that
        // wraps it.
        facts.entities.push_back(entity(Section::Settings, rule, name, jo_wrapping_value(section)));
    }
    // The document entity has the key "" and comes last, where settingsRank puts it too. Its value
    // is the whole root, so two of them can be unequal as values while none of their fields
    // differ; only the fields tell what changed here.
    if (root)
        facts.entities.push_back(
            entity(Section::Settings, FieldRule::Document, "", jo_wrapping_value(root)));
    // Must follow the last push_back, because the table is sized and filled from the finished
    // list.
    buildSlots(&facts);
    return facts;
}

// An absent section passes. what may be null and is left untouched when the result is true.
bool sectionsWellFormed(const JsonObject *root, std::string *what)
{
    for (const KnownSection &k : kKnownSections) {
        const JsonValue *v = jo_get_value(root, k.name);
        if (v && jv_kind(v) != k.kind) {
            if (what)
                *what = k.name;
            return false;
        }
    }
    return true;
}

// Both results are references to static data, so callers may hold on to them. An empty action
// matches no entry and gets the empty list.
const std::vector<std::string> &argumentLabels(const std::string &action)
{
    static const std::vector<std::string> none;
    auto it = labelTable().find(action);
    return it == labelTable().end() ? none : it->second;
}

bool sameValue(const JsonValue *a, const JsonValue *b)
{
    if (!a || !b)
        return a == b;
    // Strings are settled before the kinds are compared, because two equal texts may be held as
    // JV_STRING and JV_STRING_REF.
    if (isString(a) || isString(b))
        return isString(a) && isString(b) && std::strcmp(jv_string(a), jv_string(b)) == 0;
    const int32_t kind = jv_kind(a);
    // Kinds are not converted: 1 held as JV_INT64 and 1 held as JV_NUMBER are unequal.
    if (kind != jv_kind(b))
        return false;
    switch (kind) {
    case JV_NUMBER:
        return jv_number(a) == jv_number(b);
    case JV_BOOLEAN:
        return jv_boolean(a) == jv_boolean(b);
    case JV_INT64:
        return jv_int64(a) == jv_int64(b);
    case JV_OBJECT: {
        const JsonObject *oa = jv_object(a);
        const JsonObject *ob = jv_object(b);
        const uint32_t n = jo_count(oa);
        // With equal counts and unique member names, finding every member of a in b is enough;
        // nothing extra can be left over in b. So {"x":1,"y":2} equals {"y":2,"x":1}.
        if (n != jo_count(ob))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            const JsonValue *other = jo_get_value(ob, jo_name_at(oa, i));
            if (!other || !sameValue(jo_value_at(oa, i), other))
                return false;
        }
        return true;
    }
    case JV_ARRAY: {
        const JsonArray *aa = jv_array(a);
        const JsonArray *ab = jv_array(b);
        const uint32_t n = ja_count(aa);
        if (n != ja_count(ab))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            // Unlike object members, items are compared by position: [1,2] and [2,1] are unequal.
            if (!sameValue(ja_value_at(aa, i), ja_value_at(ab, i)))
                return false;
        }
        return true;
    }
    default:
        break;
    }
    return true; // nulls
}

// Only objects and arrays among the items are turned down, so an empty array passes and so does
// one with null items.
bool scalarArray(const JsonValue *v)
{
    const JsonArray *a = jv_array(v);
    if (!a)
        return false;
    const uint32_t n = ja_count(a);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t k = jv_kind(ja_value_at(a, i));
        if (k == JV_OBJECT || k == JV_ARRAY)
            return false;
    }
    return true;
}

std::string displayValue(const JsonValue *v)
{
    if (!v)
        return "(none)";
    // The compact writer's text, with its escaped '/' put back for people to read.
    char *text = jv_serialize(v);
    if (!text)
        return "(none)";
    std::string out;
    // An escape is consumed as a pair, so its second character is never taken for the start of
    // another. An escaped slash loses its backslash, an escaped line feed keeps both characters,
    // and after an escaped backslash a plain slash is copied as it stands.
    for (const char *p = text; *p; ++p) {
        if (*p == '\\' && p[1] != '\0') {
            if (p[1] != '/')
                out.push_back('\\');
            out.push_back(*++p);
        } else {
            out.push_back(*p);
        }
    }
    // The serialized text belongs to this function and is released once it has been copied to out.
    jv_free_text(text);
    return out;
}

// Reads both ids anew on each call; for sorting a whole container orderByKey is cheaper, as it
// reads each id once.
bool idLess(const std::string &a, const std::string &b)
{
    return keyLess(idKey(a), idKey(b));
}

namespace {

// Nodes and links share rank 0 so that entityLess can place links among the nodes instead of after
// all of them.
int sectionRank(const Entity &e)
{
    switch (e.section) {
    case Section::Node:
    case Section::Link:
        return 0;
    case Section::KbClass:
        return 1;
    case Section::Prompt:
        return 2;
    case Section::Category:
        return 3;
    case Section::Settings:
        break;
    }
    return 4;
}

// The four named sections rank 0 to 3 in the order of their list; any other key, such as the
// document's "", comes after them.
int settingsRank(const std::string &key)
{
    for (size_t i = 0; i < sizeof kSettingsSections / sizeof *kSettingsSections; ++i) {
        if (key == kSettingsSections[i])
            return int(i);
    }
    return 99;
}

} // namespace

bool entityLess(const Entity &a, const Entity &b)
{
    const int ra = sectionRank(a);
    const int rb = sectionRank(b);
    if (ra != rb)
        return ra < rb;
    if (ra == 0) {
        // A link is placed by its source node, a node by its own id. The result reads: node F2,
        // link F2 to F3, link F2 to F10, node F3.
        const std::string &na = a.section == Section::Link ? a.source : a.key;
        const std::string &nb = b.section == Section::Link ? b.source : b.key;
        if (na != nb)
            return idLess(na, nb);
        // With the same owner the node goes before its links, and the links then follow by target.
        if (a.section != b.section)
            return a.section == Section::Node;
        return idLess(a.target, b.target);
    }
    if (ra == 4) {
        const int sa = settingsRank(a.key);
        const int sb = settingsRank(b.key);
        if (sa != sb)
            return sa < sb;
        return a.key < b.key;
    }
    return idLess(a.key, b.key);
}

std::string stringText(const JsonValue *v)
{
    const char *s = jv_string(v);
    return s ? std::string(s) : std::string();
}

// The caller owns the copy and has to release it with jv_free.
JsonValue *copyValue(const JsonValue *v)
{
    return jv_copy(v);
}

} // namespace scriptfacts
