#include "kb/kbrootiteminfo.h"

#include "base/scriptdocument.h"
#include "kb/kballclassiteminfo.h"
#include "kb/kbclassiteminfo.h"
#include "kb/kbids.h"
#include "kb/kbmembers.h"
#include "kb/kbpromptiteminfo.h"
#include "kb/kbtreelistener.h"
#include "model/json.h"
#include "model/jsonedit.h"

#include <algorithm>

namespace {

// Below this many changed counts, or a quarter of the pool, each count is written on its own;
// above, writing the whole pool once costs less than finding each prompt in it.
constexpr size_t kBulkReferences = 256;

} // namespace

// Marks the tree's own writes, so their change notices are not followed as someone else's.
class KBRootItemInfo::Writing
{
public:
    explicit Writing(KBRootItemInfo *root) : m_root(root) { ++m_root->m_writing; }
    ~Writing() { --m_root->m_writing; }
    Writing(const Writing &) = delete;
    Writing &operator=(const Writing &) = delete;

private:
    KBRootItemInfo *m_root;
};

KBRootItemInfo::KBRootItemInfo(JsonObject *rootObject, ScriptDocument *document)
    : KBItemInfo(nullptr, QString()), m_rootObject(rootObject), m_document(document)
{
    if (document != nullptr) {
        m_following = QObject::connect(document, &ScriptDocument::changed,
                                       [this](const std::vector<DocChange> &c) { follow(c); });
    }
    if (kbObject() == nullptr && m_rootObject != nullptr && canWrite()) {
        Writing w(this);
        m_document->ensureObject({"kb"});
    }
    m_allItems = new KBAllClassItemInfo(this, promptPool());
    m_children.appendSilently(m_allItems);
    const JsonObject *kb = kbObject();
    const uint32_t n = jo_count(kb);
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = jo_name_at(kb, i);
        classCounter = qMax(classCounter, kbIdNumber(name));
        JsonObject *entry = jv_object(jo_value_at(kb, i));
        m_children.appendSilently(new KBClassItemInfo(this, QString::fromUtf8(name), entry));
    }
    // Recounted from the rows: one for the all-items row, one for each class row.
    std::vector<std::pair<KBPromptRecord *, double>> refs;
    for (int row = 0; row < m_allItems->childCount(); ++row) {
        KBPromptRecord *record = static_cast<KBPromptItemInfo *>(m_allItems->child(row))->record();
        const double counted = record->rows.size();
        const JsonValue *stored = jo_get_value(record->entry, "ref");
        if (jv_kind(stored) != JV_NUMBER || jv_number(stored) != counted)
            refs.emplace_back(record, counted);
    }
    writeReferences(refs);
}

KBRootItemInfo::~KBRootItemInfo()
{
    QObject::disconnect(m_following);
    m_tearingDown = true;
}

JsonObject *KBRootItemInfo::kbObject() const
{
    return jo_get_object(m_rootObject, "kb");
}

JsonObject *KBRootItemInfo::promptPool() const
{
    return jo_get_object(m_rootObject, "prompt");
}

// --- records ------------------------------------------------------------------------------------

KBPromptRecord *KBRootItemInfo::record(const std::string &id) const
{
    const auto it = m_records.find(id);
    return it != m_records.end() ? const_cast<KBPromptRecord *>(&it->second) : nullptr;
}

KBPromptRecord *KBRootItemInfo::addRecord(const std::string &id, JsonObject *entry)
{
    KBPromptRecord &r = m_records[id];
    r.id = id;
    r.entry = entry;
    return &r;
}

KBPromptRecord *KBRootItemInfo::addRecord(const std::string &id)
{
    JsonObject *entry = jo_get_object(promptPool(), id.c_str());
    return entry != nullptr ? addRecord(id, entry) : nullptr;
}

void KBRootItemInfo::releaseRow(KBPromptItemInfo *row)
{
    if (m_tearingDown)
        return;
    KBPromptRecord *r = row->record();
    r->rows.removeOne(row);
    if (r->rows.isEmpty()) {
        const std::string id = r->id;
        m_records.erase(id);
    }
}

void KBRootItemInfo::removeClassRows(KBPromptRecord *record)
{
    const QVector<KBPromptItemInfo *> rows = record->rows;
    for (KBPromptItemInfo *row : rows) {
        if (row->parent() != m_allItems)
            static_cast<KBClassItemInfo *>(row->parent())->dropRow(row);
    }
}

void KBRootItemInfo::announcePrompt(const KBPromptRecord *record)
{
    if (m_listener != nullptr)
        m_listener->promptChanged(record);
}

// --- writes -------------------------------------------------------------------------------------

bool KBRootItemInfo::canWrite() const
{
    return m_document != nullptr && !m_document->applying() && m_rootObject != nullptr
           && m_document->root() == m_rootObject;
}

bool KBRootItemInfo::setMember(const DocPath &path, const char *name, JsonValue *value)
{
    if (!canWrite()) {
        jv_free(value);
        return false;
    }
    Writing w(this);
    return m_document->setValue(path, name, value);
}

bool KBRootItemInfo::removeMember(const DocPath &path, const char *name)
{
    if (!canWrite())
        return false;
    Writing w(this);
    return m_document->remove(path, name);
}

bool KBRootItemInfo::removeInOrder(const char *section, const std::string &id, int64_t position)
{
    if (!canWrite())
        return false;
    Writing w(this);
    return m_document->removeKeepingOrder({section}, id.c_str(), position);
}

void KBRootItemInfo::migrateKeywords(KBPromptRecord *record)
{
    JsonObject *entry = record->entry;
    if (m_inFollow || !jo_has(entry, "keyworks") || jo_has(entry, "keywords") || !canWrite())
        return;
    JsonValue *keywords = kbDetachedCopy(jo_get_value(entry, "keyworks"));
    const DocPath path{"prompt", record->id};
    if (keywords == nullptr || !removeMember(path, "keyworks")) {
        jv_free(keywords);
        return;
    }
    setMember(path, "keywords", keywords);
}

void KBRootItemInfo::writeReferences(const std::vector<std::pair<KBPromptRecord *, double>> &refs)
{
    if (refs.empty() || !canWrite())
        return;
    const JsonObject *pool = promptPool();
    if (refs.size() < kBulkReferences || refs.size() * 4 < jo_count(pool)) {
        for (const auto &[record, ref] : refs)
            setMember({"prompt", record->id}, "ref", jv_init_number(ref));
        return;
    }
    std::unordered_map<std::string, double> wanted;
    wanted.reserve(refs.size());
    for (const auto &[record, ref] : refs)
        wanted.emplace(record->id, ref);
    JsonValue *copy = kbDetachedCopy(jo_wrapping_value(pool));
    JsonObject *c = jv_object(copy);
    const uint32_t n = jo_count(c);
    for (uint32_t i = 0; i < n; ++i) {
        const auto it = wanted.find(jo_name_at(c, i));
        if (it != wanted.end())
            jo_set_number(jv_object(jo_value_at(c, i)), "ref", it->second);
    }
    setMember({}, "prompt", copy);
}

void KBRootItemInfo::refreshPromptEntries()
{
    for (auto &pair : m_records)
        pair.second.entry = nullptr;
    const JsonObject *pool = promptPool();
    const uint32_t n = jo_count(pool);
    for (uint32_t i = 0; i < n; ++i) {
        const auto it = m_records.find(jo_name_at(pool, i));
        if (it != m_records.end())
            it->second.entry = jv_object(jo_value_at(pool, i));
    }
}

void KBRootItemInfo::refreshClassEntries()
{
    std::unordered_map<std::string, KBClassItemInfo *> rows;
    for (int r = 1; r < m_children.count(); ++r) {
        auto *cls = static_cast<KBClassItemInfo *>(m_children.at(r));
        cls->setEntry(nullptr);
        rows.emplace(cls->key(), cls);
    }
    const JsonObject *kb = kbObject();
    const uint32_t n = jo_count(kb);
    for (uint32_t i = 0; i < n; ++i) {
        const auto it = rows.find(jo_name_at(kb, i));
        if (it != rows.end())
            it->second->setEntry(jv_object(jo_value_at(kb, i)));
    }
}

// --- rows ---------------------------------------------------------------------------------------

bool KBRootItemInfo::insertChild(int row)
{
    // Row 0 belongs to the all-items node.
    const JsonObject *kb = kbObject();
    if (row < 1 || row > m_children.count() || kb == nullptr || !canWrite())
        return false;
    JsonValue *v = jv_init_object();
    if (jo_set_string(jv_object(v), "name", "newcategory") != 0) {
        jv_free(v);
        return false;
    }
    const QByteArray id = kbNextFreeId('C', &classCounter, kb);
    if (!setMember({"kb"}, id.constData(), v))
        return false;
    JsonObject *entry = jo_get_object(kbObject(), id.constData());
    m_children.insert(row, new KBClassItemInfo(this, QString::fromUtf8(id), entry));
    return true;
}

bool KBRootItemInfo::removeChild(int row)
{
    if (row < 1 || row >= m_children.count() || !canWrite())
        return false;
    auto *cls = static_cast<KBClassItemInfo *>(m_children.take(row));
    // Each prompt loses one count per row the class showed it in.
    std::vector<std::pair<KBPromptRecord *, double>> refs;
    std::unordered_map<const KBPromptRecord *, size_t> at;
    for (int i = 0; i < cls->childCount(); ++i) {
        KBPromptRecord *r = static_cast<KBPromptItemInfo *>(cls->child(i))->record();
        const auto [it, fresh] = at.emplace(r, refs.size());
        if (fresh)
            refs.emplace_back(r, jo_get_number(r->entry, "ref"));
        refs[it->second].second -= 1;
    }
    writeReferences(refs);
    // A count is seen only in the all-items row's colour: a prompt a class row shows is counted
    // at least twice. One notice covers the all-items rows of the prompts concerned.
    int first = m_allItems->childCount();
    int last = -1;
    for (const auto &pair : refs) {
        const KBPromptRecord *r = pair.first;
        for (const KBPromptItemInfo *shown : r->rows) {
            if (shown->parent() != m_allItems)
                continue;
            const int row = m_allItems->rowOf(shown);
            first = std::min(first, row);
            last = std::max(last, row);
        }
    }
    const std::string id = cls->key();
    delete cls;
    // The class rows follow the all-items row in the section's order.
    removeInOrder("kb", id, row - 1);
    if (m_listener != nullptr && last >= first)
        m_listener->rowsChanged(m_allItems, first, last);
    return true;
}

// --- following the document ---------------------------------------------------------------------

void KBRootItemInfo::follow(const std::vector<DocChange> &changes)
{
    if (m_document == nullptr || m_document->root() != m_rootObject || m_rootObject == nullptr)
        return;
    bool wholeKb = false;
    bool wholePool = false;
    bool idsChanged = false; // a class or prompt came or went
    std::vector<const DocChange *> prompts;
    std::vector<const DocChange *> classes;
    for (const DocChange &c : changes) {
        if (c.unit.section.empty()) {
            wholeKb = wholeKb || c.unit.name == "kb";
            wholePool = wholePool || c.unit.name == "prompt";
            continue;
        }
        if (c.unit.section == "prompt")
            prompts.push_back(&c);
        else if (c.unit.section == "kb")
            classes.push_back(&c);
        else
            continue;
        idsChanged = idsChanged || c.kind != DocChange::Changed;
    }
    // First the objects the rows show are found again (null for those that went), so that what
    // a view asks while rows come and go reads the document as it is now. The tree's own writes
    // replace an object only with a whole section; their rows are the writer's business.
    if (wholePool)
        refreshPromptEntries();
    if (wholeKb)
        refreshClassEntries();
    if (m_writing > 0)
        return;
    const JsonObject *pool = promptPool();
    for (const DocChange *c : prompts) {
        if (KBPromptRecord *r = record(c->unit.name))
            r->entry = jo_get_object(pool, c->unit.name.c_str());
    }
    const JsonObject *kb = kbObject();
    for (const DocChange *c : classes) {
        if (KBClassItemInfo *cls = classRow(c->unit.name))
            cls->setEntry(jo_get_object(kb, c->unit.name.c_str()));
    }
    if (!wholeKb && !wholePool && prompts.empty() && classes.empty())
        return;
    m_inFollow = true;
    // The pool first: class rows find their prompts through the records.
    if (wholePool) {
        m_allItems->syncRows();
        if (m_listener != nullptr && m_allItems->childCount() > 0)
            m_listener->rowsChanged(m_allItems, 0, m_allItems->childCount() - 1);
    } else if (!prompts.empty()) {
        followPrompts(prompts);
    }
    if (wholeKb) {
        syncClassRows();
    } else {
        for (const DocChange *c : classes)
            followClass(*c);
    }
    // Every prompt object is another one now, whichever class row shows it.
    if (wholePool) {
        for (int r = 1; r < m_children.count(); ++r) {
            auto *cls = static_cast<KBClassItemInfo *>(m_children.at(r));
            cls->syncRows();
            if (m_listener != nullptr && cls->childCount() > 0)
                m_listener->rowsChanged(cls, 0, cls->childCount() - 1);
        }
    }
    if (wholeKb || wholePool || idsChanged)
        recount();
    m_inFollow = false;
}

void KBRootItemInfo::followPrompts(const std::vector<const DocChange *> &changes)
{
    const JsonObject *pool = promptPool();
    std::vector<KBPromptRecord *> changed;
    std::vector<std::pair<int64_t, std::string>> added;
    // The records' objects are those of the pool now (follow found them again).
    for (const DocChange *c : changes) {
        const std::string &id = c->unit.name;
        KBPromptRecord *r = record(id);
        if (r != nullptr && r->entry == nullptr) {
            removeClassRows(r);
            // The all-items row is the record's last; the record goes with it.
            m_allItems->dropRow(r->rows.value(0));
        } else if (r != nullptr) {
            changed.push_back(r);
        } else if (jo_get_object(pool, id.c_str()) != nullptr) {
            added.emplace_back(jo_index_of(pool, id.c_str()), id);
        }
    }
    // In the pool's order, so that each goes in beside rows already in their places.
    std::sort(added.begin(), added.end());
    for (const auto &[index, id] : added)
        m_allItems->insertPrompt(addRecord(id));
    for (const KBPromptRecord *r : changed)
        announcePrompt(r);
}

KBClassItemInfo *KBRootItemInfo::classRow(const std::string &id) const
{
    for (int r = 1; r < m_children.count(); ++r) {
        auto *cls = static_cast<KBClassItemInfo *>(m_children.at(r));
        if (cls->key() == id)
            return cls;
    }
    return nullptr;
}

void KBRootItemInfo::followClass(const DocChange &change)
{
    const JsonObject *kb = kbObject();
    const std::string &id = change.unit.name;
    KBClassItemInfo *cls = classRow(id);
    const int64_t at = jo_index_of(kb, id.c_str());
    if (at < 0) {
        if (cls != nullptr)
            delete m_children.take(m_children.rowOf(cls));
        return;
    }
    JsonObject *entry = jv_object(jo_value_at(kb, uint32_t(at)));
    if (cls != nullptr) {
        cls->setEntry(entry);
        cls->syncRows();
        if (m_listener != nullptr)
            m_listener->itemChanged(cls);
        return;
    }
    // Beside the nearest class before it in "kb" that has a row; rows added in the middle of the
    // tree stand where they were put, not where "kb" has them.
    int row = 1;
    for (int64_t i = at - 1; i >= 0; --i) {
        if (const KBClassItemInfo *before = classRow(jo_name_at(kb, uint32_t(i)))) {
            row = m_children.rowOf(before) + 1;
            break;
        }
    }
    m_children.insert(row, new KBClassItemInfo(this, QString::fromStdString(id), entry));
}

void KBRootItemInfo::syncClassRows()
{
    const JsonObject *kb = kbObject();
    std::vector<std::pair<std::string, JsonObject *>> want;
    const uint32_t n = jo_count(kb);
    want.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        want.emplace_back(jo_name_at(kb, i), jv_object(jo_value_at(kb, i)));
    // Rows 1 on against the members of "kb".
    const int have = m_children.count() - 1;
    const int wanted = int(want.size());
    const auto [head, tail] = kbCommonEnds(have, wanted, [&](int row, int i) {
        const auto *cls = static_cast<const KBClassItemInfo *>(m_children.at(1 + row));
        return cls->key() == want[size_t(i)].first;
    });
    qDeleteAll(m_children.take(1 + head, have - head - tail));
    QVector<KBItemInfo *> fresh;
    for (int i = head; i < wanted - tail; ++i) {
        const auto &[id, entry] = want[size_t(i)];
        fresh.append(new KBClassItemInfo(this, QString::fromStdString(id), entry));
    }
    m_children.insert(1 + head, fresh);
    // The rows that stayed show the members as they are now.
    for (int i = 0; i < wanted; ++i) {
        if (i >= head && i < wanted - tail)
            continue;
        auto *cls = static_cast<KBClassItemInfo *>(m_children.at(1 + i));
        cls->setEntry(want[size_t(i)].second);
        cls->syncRows();
    }
    if (m_listener != nullptr && m_children.count() > 1)
        m_listener->rowsChanged(this, 1, m_children.count() - 1);
}

// New ids count on from the highest in the document, as when the tree is built anew.
void KBRootItemInfo::recount()
{
    classCounter = 0;
    const JsonObject *kb = kbObject();
    for (uint32_t i = 0; i < jo_count(kb); ++i)
        classCounter = qMax(classCounter, kbIdNumber(jo_name_at(kb, i)));
    qint64 prompts = 0;
    const JsonObject *pool = promptPool();
    for (uint32_t i = 0; i < jo_count(pool); ++i)
        prompts = qMax(prompts, kbIdNumber(jo_name_at(pool, i)));
    m_allItems->promptCounter = prompts;
}
