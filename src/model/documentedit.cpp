/*
 * Records writes to the document as an edit and replays that edit backwards or forwards. The unit
 * of recording is a root member or a member of the "flow", "kb" or "prompt" section. The writer
 * takes a unit's text before its first write in a part, notes where units are appended or removed,
 * and reads the text after when the part closes. Each write must follow a touch of its unit, since
 * the text before is read from the live document.
 */
#include "model/documentedit.h"

#include "model/json.h"
#include "model/jsonedit.h"

#include <cstring>
#include <unordered_map>

namespace {

std::string unitKey(const DocUnit &u)
{
    std::string key;
    key.reserve(u.section.size() + u.name.size() + 1);
    key += u.section;
    // The zero byte keeps section "a" with name "bc" apart from section "ab" with name "c".
    key += '\0';
    key += u.name;
    return key;
}

// The object holding the unit (the root, or its section); null when it is not there.
JsonObject *unitParent(const JsonObject *root, const DocUnit &u)
{
    if (u.section.empty())
        return const_cast<JsonObject *>(root);
    return jv_object(jo_get_value(root, u.section.c_str()));
}

JsonValue *unitValue(const JsonObject *root, const DocUnit &u)
{
    return jo_get_value(unitParent(root, u), u.name.c_str());
}

// Whether the member at path + name is a unit itself rather than something inside one.
bool isUnitMember(const DocPath &path)
{
    return path.empty() || (path.size() == 1 && isUnitSection(path[0]));
}

DocUnit unitAt(const DocPath &path, size_t length, const std::string &name)
{
    // The member path is path[0 .. length) followed by name.
    const std::string &first = length > 0 ? path[0] : name;
    // Path ["flow", "n1", "x"] with name "y" gives unit n1 of section "flow", and so does ["flow"]
    // with name "n1". An empty path with name "flow" gives the root member "flow" itself, hence
    // the test on length.
    if (isUnitSection(first) && length >= 1)
        return {first, length >= 2 ? path[1] : name};
    return {std::string(), first};
}

} // namespace

bool isUnitSection(const std::string &name)
{
    return name == "flow" || name == "kb" || name == "prompt";
}

std::string compactText(const JsonValue *v)
{
    if (!v)
        return std::string();
    char *t = jv_serialize(v);
    std::string text = t ? t : "";
    jv_free_text(t);
    return text;
}

size_t DocumentEdit::cost() const
{
    size_t n = sizeof(*this);
    for (const EditPart &p : parts) {
        n += sizeof(EditPart) + p.units.capacity() * sizeof(EditPart::Unit)
             + p.structure.capacity() * sizeof(EditPart::Structure);
        for (const EditPart::Unit &u : p.units)
            n += u.unit.section.capacity() + u.unit.name.capacity() + u.beforeText.capacity()
                 + u.afterText.capacity();
        for (const EditPart::Structure &s : p.structure)
            n += s.unit.section.capacity() + s.unit.name.capacity();
    }
    return n;
}

// Gives the net effect of all parts: whether a unit existed at the start comes from the first part
// that has it in walking order, whether it exists at the end from the last. A unit added in one
// part and removed in a later one is left out; one removed and then added again is Changed.
// Walking backwards swaps the roles of before and after.
std::vector<DocChange> DocumentEdit::changes(bool forward) const
{
    struct Seen
    {
        size_t order;
        bool start;
        bool end;
    };
    std::unordered_map<std::string, Seen> seen;
    std::vector<DocUnit> units;
    const size_t n = parts.size();
    for (size_t k = 0; k < n; ++k) {
        const EditPart &p = parts[forward ? k : n - 1 - k];
        for (const EditPart::Unit &u : p.units) {
            const bool from = forward ? u.before : u.after;
            const bool to = forward ? u.after : u.before;
            auto [it, fresh] = seen.emplace(unitKey(u.unit), Seen{units.size(), from, to});
            if (fresh)
                units.push_back(u.unit);
            else
                it->second.end = to;
        }
    }
    std::vector<DocChange> out;
    out.reserve(units.size());
    for (const DocUnit &u : units) {
        const Seen &s = seen[unitKey(u)];
        if (s.start && s.end)
            out.push_back({u, DocChange::Changed});
        else if (s.end)
            out.push_back({u, DocChange::Added});
        else if (s.start)
            out.push_back({u, DocChange::Removed});
    }
    return out;
}

void DocumentWriter::reset(JsonObject *root)
{
    m_root = root;
    m_parts.clear();
    m_touched.clear();
    m_sectionMembersTouched.clear();
    m_removed.clear();
    m_partOpen = false;
}

DocUnit DocumentWriter::unitOf(const DocPath &path, const char *name)
{
    return unitAt(path, path.size(), name);
}

void DocumentWriter::touch(const DocUnit &unit)
{
    touch(unit, nullptr, false);
}

void DocumentWriter::touch(const DocUnit &unit, const JsonValue *value, bool known)
{
    const std::string key = unitKey(unit);
    // Every write touches its unit first: one after a removal may bring the unit back.
    if (!m_removed.empty())
        m_removed.erase(key);
    if (m_partOpen) {
        if (m_touched.count(key) != 0)
            return;
        // A section and its members may not share a part: their texts overlap, and the text after
        // is read only at closing. Once n1 in "flow" is touched, replacing "flow" as a whole first
        // closes the part, so n1's text is still taken from the old section.
        const bool holds = unit.section.empty()
                               ? m_sectionMembersTouched.count(unit.name) != 0
                               : m_touched.count(unitKey({std::string(), unit.section})) != 0;
        if (holds)
            closePart();
    }
    if (!m_partOpen) {
        m_parts.emplace_back();
        m_partOpen = true;
    }
    EditPart &part = m_parts.back();
    const JsonValue *v = known ? value : unitValue(m_root, unit);
    m_touched.insert(key);
    if (!unit.section.empty())
        m_sectionMembersTouched.insert(unit.section);
    part.units.push_back({unit, v != nullptr, false, compactText(v), std::string()});
}

void DocumentWriter::closePart()
{
    if (!m_partOpen)
        return;
    for (EditPart::Unit &u : m_parts.back().units) {
        // A unit removed and not touched since is known to be absent, which saves a lookup in its
        // section.
        const JsonValue *v =
            m_removed.count(unitKey(u.unit)) != 0 ? nullptr : unitValue(m_root, u.unit);
        u.after = v != nullptr;
        u.afterText = compactText(v);
    }
    m_touched.clear();
    m_sectionMembersTouched.clear();
    m_removed.clear();
    m_partOpen = false;
}

void DocumentWriter::noteStructure(bool add, const DocUnit &unit, uint32_t index, bool ordered)
{
    m_parts.back().structure.push_back({add, unit, index, ordered});
}

// Creates what is missing along path and replaces a member that is not an object. For path
// ["flow", "n1"] in an empty root, "flow" is made and recorded as a root member; touching n1 then
// closes that part, with {} as the text after, and n1 goes into a second part. On failure the
// objects made so far stay in the document and in the record.
JsonObject *DocumentWriter::ensureObject(const DocPath &path, std::vector<DocChange> *changes)
{
    if (!m_root)
        return nullptr;
    JsonObject *obj = m_root;
    for (size_t i = 0; i < path.size(); ++i) {
        const char *seg = path[i].c_str();
        JsonValue *child = jo_get_value(obj, seg);
        if (jv_kind(child) == JV_OBJECT) {
            obj = jv_object(child);
            continue;
        }
        const DocUnit unit = unitAt(path, i, path[i]);
        touch(unit);
        const bool existed = child != nullptr;
        JsonValue *made = jv_init_object();
        if (!made || jo_set_value(obj, seg, made) != 0) {
            jv_free(made);
            return nullptr;
        }
        const DocPath parent(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(i));
        const bool isUnit = isUnitMember(parent);
        // A new member is appended, so its index is the last one; a replaced value keeps its place
        // and needs no structure entry.
        if (isUnit && !existed)
            noteStructure(true, unit, jo_count(obj) - 1);
        if (changes)
            changes->push_back({unit, isUnit && !existed ? DocChange::Added : DocChange::Changed});
        obj = jv_object(made);
    }
    return obj;
}

// Takes ownership of value: on failure it is freed here, so the caller must not free or use it
// afterwards.
int DocumentWriter::setValue(const DocPath &path, const char *name, JsonValue *value,
                             std::vector<DocChange> *changes)
{
    JsonObject *obj = name && value ? ensureObject(path, changes) : nullptr;
    if (!obj) {
        jv_free(value);
        return -1;
    }
    const DocUnit unit = unitOf(path, name);
    touch(unit);
    const bool existed = jo_has(obj, name) == 1;
    if (jo_set_value(obj, name, value) != 0) {
        jv_free(value);
        return -1;
    }
    const bool isUnit = isUnitMember(path);
    if (isUnit && !existed)
        noteStructure(true, unit, jo_count(obj) - 1);
    if (changes)
        changes->push_back({unit, isUnit && !existed ? DocChange::Added : DocChange::Changed});
    return 0;
}

int DocumentWriter::remove(const DocPath &path, const char *name, std::vector<DocChange> *changes)
{
    return removeMember(path, name, false, changes);
}

int DocumentWriter::removeKeepingOrder(const DocPath &path, const char *name,
                                       std::vector<DocChange> *changes, int64_t position)
{
    return removeMember(path, name, true, changes, position);
}

int DocumentWriter::removeMember(const DocPath &path, const char *name, bool ordered,
                                 std::vector<DocChange> *changes, int64_t position)
{
    if (!m_root || !name)
        return -1;
    JsonObject *obj = m_root;
    for (const std::string &seg : path) {
        obj = jo_get_object(obj, seg.c_str());
        if (!obj)
            return -1;
    }
    // position is only a hint and counts when the member there has the right name; otherwise the
    // member is looked up.
    const bool atPosition = position >= 0 && position < int64_t(jo_count(obj))
                            && std::strcmp(jo_name_at(obj, uint32_t(position)), name) == 0;
    const int64_t index = atPosition ? position : jo_index_of(obj, name);
    if (index < 0)
        return -1;
    const DocUnit unit = unitOf(path, name);
    const bool isUnit = isUnitMember(path);
    // A unit is the member itself: its value is at hand, with no lookup in a large section.
    if (isUnit)
        touch(unit, jo_value_at(obj, uint32_t(index)), true);
    else
        touch(unit);
    // Recorded before the removal, while index is still the member's place, and after touch(),
    // which may have opened the part it goes into.
    if (isUnit)
        noteStructure(false, unit, static_cast<uint32_t>(index), ordered);
    if (ordered)
        jo_remove_at_keeping_order(obj, static_cast<uint32_t>(index));
    else
        jo_remove(obj, name);
    // Has to follow touch(), which takes the unit out of m_removed.
    if (isUnit)
        m_removed.insert(unitKey(unit));
    if (changes)
        changes->push_back({unit, isUnit ? DocChange::Removed : DocChange::Changed});
    return 0;
}

DocumentEdit DocumentWriter::takeEdit()
{
    closePart();
    DocumentEdit edit;
    edit.parts = std::move(m_parts);
    m_parts.clear();
    return edit;
}

// Structure steps run first and put empty objects where units come back; the unit texts then
// replace these. A step's index is valid only in the member order it was recorded in, so going
// backwards undoes the steps last to first.
static bool applyPart(JsonObject *root, const EditPart &part, bool forward)
{
    bool ok = true;
    const size_t n = part.structure.size();
    for (size_t k = 0; k < n; ++k) {
        const EditPart::Structure &s = part.structure[forward ? k : n - 1 - k];
        JsonObject *parent = unitParent(root, s.unit);
        const char *name = s.unit.name.c_str();
        // Appending and removing again where the edit appended it; re-appending and moving back
        // to where it stood where the edit removed it (removal moved the last member there).
        if (s.add == forward) {
            JsonValue *placeholder = jv_init_object();
            if (!parent || jo_has(parent, name) == 1 || jo_set_value(parent, name, placeholder)) {
                jv_free(placeholder);
                ok = false;
                continue;
            }
            // Taking b from a, b, c, d leaves a, d, c. Going back, b is appended as a, d, c, b,
            // and swapping 1 with 3 restores the order. After an ordered removal, a, c, d, b needs
            // its last member moved to 1 instead.
            if (!forward) {
                const uint32_t last = jo_count(parent) - 1;
                if (s.index < last
                    && (s.ordered ? jo_move_member(parent, last, s.index)
                                  : jo_swap_members(parent, s.index, last))
                           != 0)
                    ok = false;
            }
        } else {
            const int64_t at = parent ? jo_index_of(parent, name) : -1;
            // For an ordered step the member is moved to the end first, so that jo_remove() has no
            // gap to fill with the last member.
            if (at < 0 || (s.ordered && jo_move_member(parent, uint32_t(at), jo_count(parent) - 1))
                || jo_remove(parent, name) != 0)
                ok = false;
        }
    }
    for (const EditPart::Unit &u : part.units) {
        if (!(forward ? u.after : u.before))
            continue;
        JsonObject *parent = unitParent(root, u.unit);
        const std::string &text = forward ? u.afterText : u.beforeText;
        JsonValue *v = jv_parse_n(text.data(), text.size());
        if (!parent || !v || jo_set_value(parent, u.unit.name.c_str(), v) != 0) {
            jv_free(v);
            ok = false;
        }
    }
    return ok;
}

bool applyDocumentEdit(JsonObject *root, const DocumentEdit &edit, bool forward)
{
    if (!root)
        return false;
    bool ok = true;
    const size_t n = edit.parts.size();
    // Later parts build on the result of earlier ones, so undo takes them last to first. A failed
    // part does not stop the others, and nothing is rolled back when the result is false.
    for (size_t k = 0; k < n; ++k)
        ok = applyPart(root, edit.parts[forward ? k : n - 1 - k], forward) && ok;
    return ok;
}
