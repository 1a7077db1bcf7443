/*
 * Turns edits of a class row into document writes through the root and keeps the child rows
 * matching the class's "prompts" array. insertChild, removeChild and linkPrompt change both sides
 * and adjust the prompt's "ref" number by the rows gained or lost. syncRows and dropRow work the
 * other way: they change only the rows, after the document has changed. listedIds decides which
 * prompts get a row, both at construction and in syncRows.
 */
#include "kb/kbclassiteminfo.h"

#include "kb/kballclassiteminfo.h"
#include "kb/kbids.h"
#include "kb/kbmembers.h"
#include "kb/kbpromptiteminfo.h"
#include "kb/kbrootiteminfo.h"
#include "model/json.h"

#include <cstring>

// The id parameter is moved into the base first, so m_key has to be read back through this->id().
KBClassItemInfo::KBClassItemInfo(KBRootItemInfo *parent, QString id, JsonObject *entry)
    : KBItemInfo(parent, std::move(id)), m_key(this->id().toStdString()), m_entry(entry)
{
    // listedIds reads m_entry and the parent, both set by now, and returns only ids with a record,
    // so record() is not null here.
    for (const std::string &promptId : listedIds())
        m_children.appendSilently(new KBPromptItemInfo(this, parent->record(promptId)));
}

KBClassItemInfo::~KBClassItemInfo() = default;

KBRootItemInfo *KBClassItemInfo::root() const
{
    return static_cast<KBRootItemInfo *>(parent());
}

std::vector<std::string> KBClassItemInfo::listedIds() const
{
    std::vector<std::string> out;
    const JsonArray *ids = jo_get_array(m_entry, "prompts");
    const uint32_t n = ja_count(ids);
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Looked up by plain member name: an id holding a '.' names no nested member.
        const char *promptId = ja_get_string(ids, i);
        if (promptId != nullptr && root()->record(promptId) != nullptr)
            out.emplace_back(promptId);
    }
    return out;
}

QVariant KBClassItemInfo::data(int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (column == KBPromptItemInfo::NameColumn) {
        const QString name = QString::fromUtf8(jo_get_string(m_entry, "name"));
        // Class C3 named "Sales" is displayed as "Sales [C3]", but an editor gets plain "Sales";
        // otherwise setData would write the bracketed id into the name.
        return role == Qt::DisplayRole ? QStringLiteral("%1 [%2]").arg(name, id()) : name;
    }
    if (column == KBPromptItemInfo::DescriptionColumn)
        return QString::fromUtf8(jo_get_string(m_entry, "description"));
    return QVariant();
}

bool KBClassItemInfo::setData(int column, const QVariant &value, int role)
{
    if (role != Qt::EditRole || m_entry == nullptr)
        return false;
    const char *key = column == KBPromptItemInfo::NameColumn          ? "name"
                      : column == KBPromptItemInfo::DescriptionColumn ? "description"
                                                                      : nullptr;
    if (key == nullptr)
        return false;
    return root()->setMember({"kb", m_key}, key,
                             jv_init_string(value.toString().toUtf8().constData()));
}

Qt::ItemFlags KBClassItemInfo::flags(int column) const
{
    const bool editable = m_entry != nullptr
                          && (column == KBPromptItemInfo::NameColumn
                              || column == KBPromptItemInfo::DescriptionColumn);
    return editable ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

bool KBClassItemInfo::insertChild(int row)
{
    // A class member that is not an object cannot list prompts.
    KBRootItemInfo *r = root();
    // row may equal the child count, which appends; a larger one is refused before anything is
    // written.
    if (row < 0 || row > m_children.count() || m_entry == nullptr || !r->canWrite())
        return false;
    KBAllClassItemInfo *all = r->allItems();
    // The counter is raised in place on the all-items node, so the next call goes on from there:
    // at 12 it gives P13, or P14 when the pool already has a P13.
    const QByteArray id = kbNextFreeId('P', &all->promptCounter, r->promptPool());
    // Shown by this row and the all-items row from the start.
    JsonValue *v = jv_init_object();
    JsonObject *prompt = jv_object(v);
    if (prompt == nullptr || jo_set_string(prompt, "name", "newprompt") != 0
        || jo_set_number(prompt, "ref", 2) != 0 || jo_set_string(prompt, "repetition", "0") != 0) {
        // Nothing else holds the half-built object yet, so it is freed here.
        jv_free(v);
        return false;
    }
    // The pool is made when the document has none.
    if (!r->setMember({"prompt"}, id.constData(), v))
        return false;
    KBPromptRecord *record = r->addRecord(id.toStdString());
    if (record == nullptr)
        return false;
    // The row goes in before rewritePromptIds, which derives the array from the rows; the other
    // way round the new id would be left out.
    m_children.insert(row, new KBPromptItemInfo(this, record));
    rewritePromptIds();
    all->appendPrompt(record);
    return true;
}

bool KBClassItemInfo::removeChild(int row)
{
    if (row < 0 || row >= m_children.count() || !root()->canWrite())
        return false;
    // The item leaves the list here but is deleted only further down, because its record and its
    // reference count are still needed.
    auto *item = static_cast<KBPromptItemInfo *>(m_children.take(row));
    KBPromptRecord *record = item->record();
    const std::string id = record->id;
    const JsonArray *ids = jo_get_array(m_entry, "prompts");
    const uint32_t n = ja_count(ids);
    // The id is searched for because row and array position can differ. With ["P1","P9","P2"] and
    // no P9 in the pool, P2 is row 1 but sits at position 2.
    for (uint32_t i = 0; i < n; ++i) {
        const char *s = ja_get_string(ids, i);
        if (s != nullptr && id == s) {
            // The copy leaves out position i. The loop must stop after the write, since ids and s
            // point into the array that was just replaced.
            root()->setMember({"kb", m_key}, "prompts", kbArrayCopy(ids, i, nullptr));
            break;
        }
    }
    KBRootItemInfo *r = root();
    r->setMember({"prompt", id}, "ref", jv_init_number(item->references() - 1));
    delete item;
    r->announcePrompt(record);
    return true;
}

bool KBClassItemInfo::linkPrompt(const QString &id)
{
    // A class shows a prompt at most once through this path; a repeated link returns before the
    // array or "ref" is touched.
    for (const KBItemInfo *c : m_children) {
        if (c->id() == id)
            return false;
    }
    KBRootItemInfo *r = root();
    const std::string key = id.toStdString();
    KBPromptRecord *record = r->record(key);
    if (record == nullptr || m_entry == nullptr || !r->canWrite())
        return false;
    // A member "prompts" of another kind gives way to the new list in its place.
    if (!r->setMember({"kb", m_key}, "prompts",
                      kbArrayCopy(jo_get_array(m_entry, "prompts"), -1, key.c_str())))
        return false;
    r->setMember({"prompt", key}, "ref", jv_init_number(jo_get_number(record->entry, "ref") + 1));
    m_children.append(new KBPromptItemInfo(this, record));
    r->announcePrompt(record);
    return true;
}

// The "prompts" array follows the rows: ids the pool lacked when the tree was built drop out.
void KBClassItemInfo::rewritePromptIds()
{
    QStringList ids;
    ids.reserve(m_children.count());
    for (const KBItemInfo *c : m_children)
        ids.append(c->id());
    root()->setMember({"kb", m_key}, "prompts", kbStringArray(ids));
}

void KBClassItemInfo::syncRows()
{
    const std::vector<std::string> want = listedIds();
    const int have = m_children.count();
    const int wanted = int(want.size());
    const auto [head, tail] = kbCommonEnds(have, wanted, [&](int row, int i) {
        const auto *shown = static_cast<const KBPromptItemInfo *>(m_children.at(row));
        return shown->record()->id == want[size_t(i)];
    });
    // Rows P1 P2 P3 with P1 P4 P3 wanted give head 1 and tail 1, so only row 1 is deleted and P4
    // goes in there. When nothing differs, take gets a count of 0 and insert an empty list, and
    // neither announces anything.
    qDeleteAll(m_children.take(head, have - head - tail));
    QVector<KBItemInfo *> fresh;
    fresh.reserve(wanted - head - tail);
    KBRootItemInfo *r = root();
    for (int i = head; i < wanted - tail; ++i)
        fresh.append(new KBPromptItemInfo(this, r->record(want[size_t(i)])));
    m_children.insert(head, fresh);
}

void KBClassItemInfo::dropRow(KBItemInfo *row)
{
    // rowOf gives -1 for an item that is not a child of this class, and such an item is left
    // alone.
    const int at = m_children.rowOf(row);
    if (at >= 0)
        delete m_children.take(at);
}
