#include "diff/scriptfacts.h"

#include "model/argumentfields.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace scriptfacts {

namespace {

// The argument fields of each action, labelled as the property tree shows them.
const std::map<std::string, std::vector<std::string>> &labelTable()
{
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
const KnownSection kKnownSections[] = {
    {"flow", JV_OBJECT},          {"kb", JV_OBJECT},
    {"prompt", JV_OBJECT},        {"global", JV_OBJECT},
    {"intentionrule", JV_OBJECT}, {"largemodel", JV_OBJECT},
    {"synonym", JV_OBJECT},       {"classify", JV_ARRAY},
};
// Settings sections whose members are the fields; "synonym" lists are merged word by word.
const char *const kSettingsSections[] = {"global", "intentionrule", "largemodel", "synonym"};

bool isString(const JsonValue *v)
{
    const int32_t k = jv_kind(v);
    return k == JV_STRING || k == JV_STRING_REF;
}

// The text of a string value; jo_get_string reads it through the member that holds it.
const char *stringOf(const JsonObject *holder, const char *name)
{
    return jo_get_string(holder, name);
}

bool knownKind(const JsonObject *root, const char *name, int32_t kind)
{
    const JsonValue *v = jo_get_value(root, name);
    return v && jv_kind(v) == kind;
}

void addObjectFields(Entity *e, const JsonObject *obj, const char *skip)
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
        e->fields.push_back(std::move(f));
    }
}

// A non-object entry is one field named "" holding the whole value.
void addWholeField(Entity *e)
{
    Field f;
    f.value = e->value;
    e->fields.push_back(std::move(f));
}

void markEntryWise(Entity *e, const char *name)
{
    for (Field &f : e->fields) {
        if (f.name == name)
            f.entryWise = true;
    }
}

void addNode(Facts *facts, const char *id, const JsonValue *value)
{
    Entity e;
    e.section = Section::Node;
    e.key = id;
    e.value = value;
    const JsonObject *node = jv_object(value);
    if (!node) {
        addWholeField(&e);
        facts->entities.push_back(std::move(e));
        return;
    }
    const char *action = stringOf(node, "action");
    const std::vector<std::string> &labels = argumentLabels(action ? action : "");
    const JsonValue *argument = jo_get_value(node, "argument");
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
        e.fields.push_back(std::move(f));
    }
    if (split) {
        // A missing field and an empty one mean the same to the voice server.
        const char *text = argument ? stringOf(node, "argument") : "";
        std::vector<std::string> values =
            splitArgumentFields(text, std::strlen(text), int(labels.size()));
        for (size_t i = 0; i < labels.size(); ++i) {
            JsonValue *v = jv_init_string(i < values.size() ? values[i].c_str() : "");
            if (!v)
                continue;
            facts->owned.emplace_back(v, &jv_free);
            Field f;
            f.name = "argument#" + std::to_string(i + 1);
            f.label = labels[i];
            f.argumentIndex = int(i);
            f.value = v;
            e.fields.push_back(std::move(f));
        }
    }
    facts->entities.push_back(std::move(e));
}

void addLinks(Facts *facts, const char *sourceId, const JsonObject *node)
{
    const JsonObject *links = nodeLinks(node);
    std::vector<Entity> out;
    const uint32_t n = jo_count(links);
    for (uint32_t i = 0; i < n; ++i) {
        Entity e;
        e.section = Section::Link;
        e.source = sourceId;
        e.target = jo_name_at(links, i);
        e.key = e.source + '\n' + e.target;
        e.value = jo_value_at(links, i);
        const JsonObject *link = jv_object(e.value);
        if (!link) {
            addWholeField(&e);
        } else {
            const JsonObject *condition = jo_get_object(link, "condition");
            addObjectFields(&e, link, condition ? "condition" : nullptr);
            const uint32_t c = jo_count(condition);
            for (uint32_t j = 0; j < c; ++j) {
                Field f;
                f.name = std::string("condition.") + jo_name_at(condition, j);
                f.label = f.name;
                f.value = jo_value_at(condition, j);
                f.entryWise = true;
                e.fields.push_back(std::move(f));
            }
        }
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(),
              [](const Entity &a, const Entity &b) { return idLess(a.target, b.target); });
    for (Entity &e : out)
        facts->entities.push_back(std::move(e));
}

void addMembers(Facts *facts, Section section, const JsonObject *container, const char *skip,
                const char *entryWise)
{
    std::vector<Entity> out;
    const uint32_t n = jo_count(container);
    for (uint32_t i = 0; i < n; ++i) {
        Entity e;
        e.section = section;
        e.key = jo_name_at(container, i);
        e.value = jo_value_at(container, i);
        if (const JsonObject *obj = jv_object(e.value)) {
            addObjectFields(&e, obj, skip);
            if (entryWise)
                markEntryWise(&e, entryWise);
        } else {
            addWholeField(&e);
        }
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(),
              [](const Entity &a, const Entity &b) { return idLess(a.key, b.key); });
    for (Entity &e : out)
        facts->entities.push_back(std::move(e));
}

void addCategories(Facts *facts, const JsonArray *classify)
{
    const uint32_t n = ja_count(classify);
    // A category is known by its "id" when that id is a string no other category has; otherwise
    // by its position.
    std::map<std::string, int> idCount;
    for (uint32_t i = 0; i < n; ++i) {
        const char *id = jo_get_string(ja_get_object(classify, i), "id");
        if (id)
            ++idCount[id];
    }
    std::vector<Entity> out;
    for (uint32_t i = 0; i < n; ++i) {
        Entity e;
        e.section = Section::Category;
        e.categoryIndex = int(i);
        e.value = ja_value_at(classify, i);
        const JsonObject *obj = jv_object(e.value);
        const char *id = jo_get_string(obj, "id");
        e.key = id && idCount[id] == 1 ? std::string(id) : "#" + std::to_string(i + 1);
        if (obj)
            addObjectFields(&e, obj, nullptr);
        else
            addWholeField(&e);
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(),
              [](const Entity &a, const Entity &b) { return idLess(a.key, b.key); });
    for (Entity &e : out)
        facts->entities.push_back(std::move(e));
}

bool isKnownSection(const JsonObject *root, const char *name)
{
    for (const KnownSection &k : kKnownSections) {
        if (std::strcmp(k.name, name) == 0)
            return knownKind(root, name, k.kind);
    }
    return false;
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

const Field *Entity::field(const std::string &name) const
{
    for (const Field &f : fields) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

int Facts::find(Section s, const std::string &key) const
{
    std::string k(1, char(s));
    k += key;
    auto it = byKey.find(k);
    return it == byKey.end() ? -1 : it->second;
}

Facts collectFacts(const JsonObject *root)
{
    Facts facts;
    if (const JsonObject *flow = knownKind(root, "flow", JV_OBJECT) ? flowSection(root) : nullptr) {
        std::vector<uint32_t> order(jo_count(flow));
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [flow](uint32_t a, uint32_t b) {
            return idLess(jo_name_at(flow, a), jo_name_at(flow, b));
        });
        for (uint32_t i : order) {
            const char *id = jo_name_at(flow, i);
            const JsonValue *v = jo_value_at(flow, i);
            addNode(&facts, id, v);
            if (const JsonObject *node = jv_object(v))
                addLinks(&facts, id, node);
        }
    }
    if (knownKind(root, "kb", JV_OBJECT))
        addMembers(&facts, Section::KbClass, jo_get_object(root, "kb"), nullptr, "prompts");
    if (knownKind(root, "prompt", JV_OBJECT))
        addMembers(&facts, Section::Prompt, jo_get_object(root, "prompt"), "ref", "keywords");
    if (knownKind(root, "classify", JV_ARRAY))
        addCategories(&facts, jo_get_array(root, "classify"));
    for (const char *name : kSettingsSections) {
        const JsonObject *section =
            knownKind(root, name, JV_OBJECT) ? jo_get_object(root, name) : nullptr;
        if (!section)
            continue;
        Entity e;
        e.section = Section::Settings;
        e.key = name;
        e.value = jo_wrapping_value(section);
        addObjectFields(&e, section, nullptr);
        if (std::strcmp(name, "synonym") == 0) {
            for (Field &f : e.fields)
                f.entryWise = true;
        }
        facts.entities.push_back(std::move(e));
    }
    // Every other top-level key, and a known one of another kind, is a field of the document.
    Entity doc;
    doc.section = Section::Settings;
    doc.key = "";
    doc.value = jo_wrapping_value(root);
    const uint32_t n = jo_count(root);
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = jo_name_at(root, i);
        if (std::strcmp(name, "version") == 0 || std::strcmp(name, "lock") == 0
            || isKnownSection(root, name))
            continue;
        Field f;
        f.name = name;
        f.label = name;
        f.value = jo_value_at(root, i);
        doc.fields.push_back(std::move(f));
    }
    if (root)
        facts.entities.push_back(std::move(doc));

    for (size_t i = 0; i < facts.entities.size(); ++i) {
        const Entity &e = facts.entities[i];
        std::string k(1, char(e.section));
        k += e.key;
        facts.byKey.emplace(std::move(k), int(i));
    }
    return facts;
}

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
    const int32_t ka = jv_kind(a);
    const int32_t kb = jv_kind(b);
    if (isString(a) || isString(b)) {
        if (!isString(a) || !isString(b))
            return false;
        // Strings have no reader of their own; their compact texts are compared below.
    } else if (ka != kb) {
        return false;
    }
    switch (ka) {
    case JV_NUMBER:
        return jv_number(a) == jv_number(b);
    case JV_OBJECT: {
        const JsonObject *oa = jv_object(a);
        const JsonObject *ob = jv_object(b);
        const uint32_t n = jo_count(oa);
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
            if (!sameValue(ja_value_at(aa, i), ja_value_at(ab, i)))
                return false;
        }
        return true;
    }
    default:
        break;
    }
    char *ta = jv_serialize(a);
    char *tb = jv_serialize(b);
    const bool same = ta && tb && std::strcmp(ta, tb) == 0;
    jv_free_text(ta);
    jv_free_text(tb);
    return same;
}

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

namespace {

struct IdParts
{
    bool start;
    std::string letters;
    bool hasNumber;
    unsigned long long number;
    size_t digits;
};

IdParts splitId(const std::string &id)
{
    IdParts p{id == kStartNodeId, {}, false, 0, 0};
    size_t i = 0;
    while (i < id.size() && !(id[i] >= '0' && id[i] <= '9'))
        ++i;
    p.letters = id.substr(0, i);
    size_t j = i;
    while (j < id.size() && id[j] >= '0' && id[j] <= '9' && j - i < 18) {
        p.number = p.number * 10 + unsigned(id[j] - '0');
        ++j;
    }
    p.hasNumber = j > i;
    p.digits = j - i;
    return p;
}

} // namespace

std::string displayValue(const JsonValue *v)
{
    if (!v)
        return "(none)";
    // The compact writer's text, with its escaped '/' put back for people to read.
    char *text = jv_serialize(v);
    if (!text)
        return "(none)";
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '\\' && p[1] != '\0') {
            if (p[1] != '/')
                out.push_back('\\');
            out.push_back(*++p);
        } else {
            out.push_back(*p);
        }
    }
    jv_free_text(text);
    return out;
}

bool idLess(const std::string &a, const std::string &b)
{
    const IdParts pa = splitId(a);
    const IdParts pb = splitId(b);
    if (pa.start != pb.start)
        return pa.start;
    if (pa.letters != pb.letters)
        return pa.letters < pb.letters;
    if (pa.hasNumber != pb.hasNumber)
        return !pa.hasNumber;
    if (pa.number != pb.number)
        return pa.number < pb.number;
    return a < b;
}

namespace {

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
        const std::string &na = a.section == Section::Link ? a.source : a.key;
        const std::string &nb = b.section == Section::Link ? b.source : b.key;
        if (na != nb)
            return idLess(na, nb);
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
    if (!isString(v))
        return std::string();
    // A value's text is read through its holder; a one-item list of a copy holds it here.
    std::string out;
    JsonValue *list = jv_init_array();
    JsonValue *copy = copyValue(v);
    if (list && copy && ja_append_value(jv_array(list), copy) == 0) {
        const char *s = ja_get_string(jv_array(list), 0);
        out = s ? s : "";
    } else {
        jv_free(copy);
    }
    jv_free(list);
    return out;
}

JsonValue *copyValue(const JsonValue *v)
{
    if (!v)
        return nullptr;
    char *text = jv_serialize(v);
    if (!text)
        return nullptr;
    JsonValue *copy = jv_parse(text);
    jv_free_text(text);
    return copy;
}

} // namespace scriptfacts
