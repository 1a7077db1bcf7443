/*
 * Compares two sets of script facts and writes the outcome as text or JSON. diffFacts pairs the
 * entities by section and key, and compareEntities turns a pair into Changes: one for an entity
 * that is on one side alone, settings apart, otherwise one per differing field through
 * compareField. changesText and changesJson render that list. A Change points to the compared
 * values instead of copying them, so whatever owns them must stay alive until the output is made.
 * factsText stands apart and lists a single set of facts without comparing.
 */
#include "diff/scriptdiff.h"

#include "model/json.h"
#include "model/linetext.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace scriptdiff {

using scriptfacts::Entity;
using scriptfacts::Facts;
using scriptfacts::Field;
using scriptfacts::Section;

namespace {

// One entity as found in the old facts (a) and the new ones (b). At least one side must be set,
// since any() dereferences a when b is null. The pointers lead into the Facts passed to diffFacts.
struct Pair
{
    const Entity *a = nullptr;
    const Entity *b = nullptr;
    const Entity &any() const { return b ? *b : *a; }
};

// Drops a node's "position" member unless the options ask for positions. A field of another kind
// that bears the same name is still reported.
bool reported(const Field &f, const Entity &e, const Options &options)
{
    return options.positions || e.section != Section::Node
           || f.kind != scriptfacts::FieldKind::Member || f.name != "position";
}

// The items of a list that are not matched by an equal item of the other, one for one.
std::vector<const JsonValue *> unmatched(const JsonArray *from, const JsonArray *against)
{
    // Counts equal items by their displayed text, so duplicates are matched by number. For from
    // [x, x, y] against [x], the first x uses up the count and the second x and y are returned.
    std::map<std::string, int> count;
    const uint32_t m = ja_count(against);
    for (uint32_t i = 0; i < m; ++i)
        ++count[scriptfacts::displayValue(ja_value_at(against, i))];
    std::vector<const JsonValue *> out;
    const uint32_t n = ja_count(from);
    for (uint32_t i = 0; i < n; ++i) {
        const JsonValue *v = ja_value_at(from, i);
        // An item missing from the other list is created here with count 0 and so goes to the
        // output.
        int &c = count[scriptfacts::displayValue(v)];
        if (c > 0)
            --c;
        else
            out.push_back(v);
    }
    return out;
}

// Appends a Change when the two values differ. Either field may be null, meaning that side lacks
// it, but not both: the names are taken from fb, or from fa when fb is null.
void compareField(const Entity &e, const Field *fa, const Field *fb, std::vector<Change> *out)
{
    const JsonValue *va = fa ? fa->value : nullptr;
    const JsonValue *vb = fb ? fb->value : nullptr;
    if (scriptfacts::sameValue(va, vb))
        return;
    const Field &f = fb ? *fb : *fa;
    Change c;
    c.section = e.section;
    c.kind = ChangeKind::Changed;
    c.key = e.key;
    c.source = e.source;
    c.target = e.target;
    c.field = f.name;
    c.label = f.label;
    c.argumentIndex = f.argumentIndex;
    c.before = va;
    c.after = vb;
    // Lists are shown entry by entry; a list that comes or goes, or only changed its order,
    // whole.
    if (scriptfacts::scalarArray(va) && scriptfacts::scalarArray(vb)) {
        // From [x, y] to [y, z] gives z as added and x as removed. From [x, y] to [y, x] both stay
        // empty, which tells the writers to show the whole values.
        c.addedItems = unmatched(jv_array(vb), jv_array(va));
        c.removedItems = unmatched(jv_array(va), jv_array(vb));
    }
    out->push_back(std::move(c));
}

void compareEntities(const Pair &p, const Options &options, std::vector<Change> *out)
{
    const Entity &e = p.any();
    // A settings section that appears or goes is shown key by key, as if it had been empty.
    if ((!p.a || !p.b) && e.section != Section::Settings) {
        Change c;
        c.section = e.section;
        c.kind = p.a ? ChangeKind::Removed : ChangeKind::Added;
        c.key = e.key;
        c.source = e.source;
        c.target = e.target;
        // Carries the whole entry, from which the writers take the summary or the JSON value.
        c.entry = e.value;
        out->push_back(std::move(c));
        return;
    }
    // Entries equal as a whole have no field that differs; the document's own fields are looked
    // at one by one, so its sections are not compared twice.
    if (p.a && p.b && p.a->rule != scriptfacts::FieldRule::Document
        && scriptfacts::sameValue(p.a->value, p.b->value))
        return;
    // The first pass goes through the old fields, including those the new side has lost. The
    // second takes just the fields the old side lacks, so a field on both sides is compared once.
    if (p.a) {
        for (const Field &fa : p.a->fields()) {
            if (reported(fa, e, options))
                compareField(e, &fa, p.b ? p.b->field(fa) : nullptr, out);
        }
    }
    if (p.b) {
        for (const Field &fb : p.b->fields()) {
            if (reported(fb, e, options) && !(p.a && p.a->field(fb)))
                compareField(e, nullptr, &fb, out);
        }
    }
}

const char *kindMark(ChangeKind k)
{
    switch (k) {
    case ChangeKind::Added:
        return "+ ";
    case ChangeKind::Removed:
        return "- ";
    case ChangeKind::Changed:
        break;
    }
    return "~ ";
}

// An argument goes by its label, another field by its name. An empty result makes the callers
// leave the field out of the line.
std::string fieldName(const std::string &name, const std::string &label, int argumentIndex)
{
    if (argumentIndex >= 0)
        return "argument " + label;
    return lineText(name);
}

// What an added or removed entry is, in a few words: a node's action and description, the name
// of a class, prompt or category.
std::string summary(Section section, const JsonValue *entry)
{
    const JsonObject *obj = jv_object(entry);
    std::string out;
    if (section == Section::Node) {
        if (const JsonValue *action = jo_get_value(obj, "action"))
            out += " (" + scriptfacts::displayValue(action) + ")";
        if (const JsonValue *d = jo_get_value(obj, "description"))
            out += " " + scriptfacts::displayValue(d);
    } else if (section != Section::Link) {
        if (const JsonValue *name = jo_get_value(obj, "name"))
            out += " " + scriptfacts::displayValue(name);
    }
    // An entry that is no object, such as a plain string, has no members to describe it and is
    // shown by its value.
    if (!obj && entry)
        out += " " + scriptfacts::displayValue(entry);
    return out;
}

JsonValue *stringValue(const std::string &s)
{
    return jv_init_string(s.c_str());
}

// Sets a copy of v (or of a string) as the member; false on lack of memory.
bool put(JsonObject *obj, const char *name, JsonValue *v)
{
    // A null v stands for a failed allocation, so callers can pass the result of a creating or
    // copying call straight in and chain the calls with &&.
    if (!v)
        return false;
    if (jo_set_value(obj, name, v) != 0) {
        // put owns v from the call on: the object takes it on success and it is freed here on
        // failure. Callers must not free it afterwards.
        jv_free(v);
        return false;
    }
    return true;
}

bool putItems(JsonObject *obj, const char *name, const std::vector<const JsonValue *> &items)
{
    JsonValue *arr = jv_init_array();
    if (!arr)
        return false;
    for (const JsonValue *v : items) {
        // The array frees its elements along with itself, so it gets copies; the items still
        // belong to the compared scripts.
        JsonValue *copy = scriptfacts::copyValue(v);
        if (!copy || ja_append_value(jv_array(arr), copy) != 0) {
            // A copy that was not appended has no owner yet and must be freed beside the array.
            jv_free(copy);
            jv_free(arr);
            return false;
        }
    }
    return put(obj, name, arr);
}

const char *changeWord(ChangeKind k)
{
    switch (k) {
    case ChangeKind::Added:
        return "added";
    case ChangeKind::Removed:
        return "removed";
    case ChangeKind::Changed:
        break;
    }
    return "changed";
}

// Fills o with the members of one change and returns false at the first failure, leaving o partly
// filled for the caller to free.
bool changeObject(const Change &c, JsonObject *o)
{
    // A link's id joins its ends, "F1-F2" for source F1 and target F2; the two are also written
    // separately below.
    std::string id = c.section == Section::Link ? c.source + "-" + c.target : c.key;
    if (c.section == Section::Settings && c.key.empty())
        id = "document";
    bool ok = put(o, "section", stringValue(scriptfacts::sectionWord(c.section)))
              && put(o, "change", stringValue(changeWord(c.kind))) && put(o, "id", stringValue(id));
    if (ok && c.section == Section::Link)
        ok = put(o, "source", stringValue(c.source)) && put(o, "target", stringValue(c.target));
    // Added and removed entries end here with their whole value; the members below describe a
    // changed field.
    if (c.kind != ChangeKind::Changed)
        return ok && put(o, "value", scriptfacts::copyValue(c.entry));
    if (c.argumentIndex >= 0) {
        // The index is written from 1, so argumentIndex 0 becomes 1.
        ok = ok && put(o, "field", stringValue("argument"))
             && put(o, "index", jv_init_number(c.argumentIndex + 1))
             && put(o, "label", stringValue(c.label));
    } else {
        ok = ok && put(o, "field", stringValue(c.field));
    }
    // A side without the field gets no member at all, which keeps a missing value apart from a
    // stored null.
    if (ok && c.before)
        ok = put(o, "old", scriptfacts::copyValue(c.before));
    if (ok && c.after)
        ok = put(o, "new", scriptfacts::copyValue(c.after));
    // Once either list has items both are written, the other possibly as an empty array.
    if (ok && !(c.addedItems.empty() && c.removedItems.empty()))
        ok = putItems(o, "added", c.addedItems) && putItems(o, "removed", c.removedItems);
    return ok;
}

} // namespace

std::string entityName(Section section, const std::string &key, const std::string &source,
                       const std::string &target)
{
    switch (section) {
    case Section::Link:
        return "link " + lineText(source) + " -> " + lineText(target);
    case Section::Settings:
        return key.empty() ? "document" : lineText(key);
    // The remaining sections are named by their word followed by the key.
    default:
        break;
    }
    return std::string(scriptfacts::sectionWord(section)) + " " + lineText(key);
}

std::vector<Change> diffFacts(const Facts &a, const Facts &b, const Options &options)
{
    std::vector<Pair> pairs;
    pairs.reserve(b.entities.size());
    for (const Entity &eb : b.entities) {
        // find gives a negative index for an entity the old facts lack; its pair then has no a
        // side and is reported as added.
        const int i = a.find(eb.section, eb.key);
        pairs.push_back({i < 0 ? nullptr : &a.entities[size_t(i)], &eb});
    }
    std::vector<Pair> removed;
    for (const Entity &ea : a.entities) {
        if (b.find(ea.section, ea.key) < 0)
            removed.push_back({&ea, nullptr});
    }
    if (!removed.empty()) {
        // Both lists are in reading order already: merged, what b has comes first of two alike.
        std::vector<Pair> all;
        all.reserve(pairs.size() + removed.size());
        // std::merge needs both ranges sorted by the same entityLess and takes equal elements from
        // the first range first. A change to the order of the entities must keep to that
        // comparison.
        std::merge(
            pairs.begin(), pairs.end(), removed.begin(), removed.end(), std::back_inserter(all),
            [](const Pair &x, const Pair &y) { return scriptfacts::entityLess(x.any(), y.any()); });
        pairs.swap(all);
    }
    std::vector<Change> out;
    for (const Pair &p : pairs)
        compareEntities(p, options, &out);
    return out;
}

std::string changesText(const std::vector<Change> &changes)
{
    std::string out;
    for (const Change &c : changes) {
        const std::string name = entityName(c.section, c.key, c.source, c.target);
        // An added or removed entity takes one line: its mark, name and summary.
        if (c.kind != ChangeKind::Changed) {
            out += kindMark(c.kind) + name + summary(c.section, c.entry) + "\n";
            continue;
        }
        std::string head = "~ " + name;
        const std::string field = fieldName(c.field, c.label, c.argumentIndex);
        if (!field.empty())
            head += " " + field;
        // Without item lists the old and new values are shown whole, on one line. Otherwise each
        // item gets its own line, removed ones first.
        if (c.addedItems.empty() && c.removedItems.empty()) {
            out += head + ": " + scriptfacts::displayValue(c.before) + " -> "
                   + scriptfacts::displayValue(c.after) + "\n";
            continue;
        }
        for (const JsonValue *v : c.removedItems)
            out += head + " - " + scriptfacts::displayValue(v) + "\n";
        for (const JsonValue *v : c.addedItems)
            out += head + " + " + scriptfacts::displayValue(v) + "\n";
    }
    return out;
}

// Returns the changes as an indented JSON object with one "changes" array, ending in a newline. No
// changes still give an object with an empty array; an empty string means that building or
// serializing failed.
std::string changesJson(const std::vector<Change> &changes)
{
    JsonValue *root = jv_init_object();
    JsonValue *list = jv_init_array();
    bool ok = root && list;
    for (size_t i = 0; ok && i < changes.size(); ++i) {
        JsonValue *item = jv_init_object();
        ok = item && changeObject(changes[i], jv_object(item))
             && ja_append_value(jv_array(list), item) == 0;
        // The list owns an item once it is appended, so the item is freed here just when it did
        // not get that far.
        if (!ok)
            jv_free(item);
    }
    ok = ok && jo_set_value(jv_object(root), "changes", list) == 0;
    if (!ok) {
        // When ok is false the list has not been attached to root, so both are freed. After a
        // successful jo_set_value, freeing root frees the list too.
        jv_free(list);
        jv_free(root);
        return std::string();
    }
    char *text = jv_serialize_pretty(root);
    jv_free(root);
    std::string out = text ? std::string(text) + "\n" : std::string();
    // The serializer's buffer is released after its text has been copied into out.
    jv_free_text(text);
    return out;
}

std::string factsText(const Facts &facts)
{
    std::string out;
    for (const Entity &e : facts.entities) {
        const std::string name = entityName(e.section, e.key, e.source, e.target);
        // Settings get no line of their own; their fields carry the name at the start of the line.
        if (e.section != Section::Settings)
            out += name + "\n";
        for (const Field &f : e.fields()) {
            std::string head = name;
            const std::string field = fieldName(f.name, f.label, f.argumentIndex);
            if (!field.empty())
                head += " " + field;
            if (f.argumentIndex >= 0) {
                // An empty argument field says nothing; leaving it out keeps the text short.
                const std::string v = scriptfacts::displayValue(f.value);
                if (v != "\"\"")
                    out += head + " " + v + "\n";
                continue;
            }
            // A list of plain values gets a line per item, so one changed item alters one line. An
            // empty list would vanish that way and goes to the last case, shown whole.
            if (scriptfacts::scalarArray(f.value) && ja_count(jv_array(f.value)) > 0) {
                const JsonArray *arr = jv_array(f.value);
                const uint32_t n = ja_count(arr);
                for (uint32_t i = 0; i < n; ++i)
                    out += head + " " + scriptfacts::displayValue(ja_value_at(arr, i)) + "\n";
                continue;
            }
            out += head + " " + scriptfacts::displayValue(f.value) + "\n";
        }
    }
    return out;
}

} // namespace scriptdiff
