/*
 * Keeps one row for each prompt object in the pool, with the records behind the rows held by the
 * root. Rows change in two ways: user actions (removeChild, appendPrompt) go on to the root, while
 * syncRows, insertPrompt and dropRow only follow a document that has already changed.
 * promptCounter rises with the ids seen and is not lowered here when a prompt goes.
 */
#include "kb/kballclassiteminfo.h"

#include "base/prompts.h"
#include "kb/kbids.h"
#include "kb/kbpromptiteminfo.h"
#include "kb/kbrootiteminfo.h"
#include "model/json.h"
#include "model/jsonedit.h"

#include <unordered_set>

KBAllClassItemInfo::KBAllClassItemInfo(KBRootItemInfo *parent, const JsonObject *pool)
    : KBItemInfo(parent, QString())
{
    const uint32_t n = jo_count(pool);
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = jo_name_at(pool, i);
        // The number counts even when the member is no object and gets no row, so a new id will
        // not collide with it.
        promptCounter = qMax(promptCounter, kbIdNumber(name));
        JsonObject *prompt = jv_object(jo_value_at(pool, i));
        if (prompt == nullptr)
            continue;
        m_children.appendSilently(new KBPromptItemInfo(this, parent->addRecord(name, prompt)));
    }
}

KBAllClassItemInfo::~KBAllClassItemInfo() = default;

KBRootItemInfo *KBAllClassItemInfo::root() const
{
    return static_cast<KBRootItemInfo *>(parent());
}

QVariant KBAllClassItemInfo::data(int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    if (column == 0)
        return QStringLiteral("所有");
    if (column == 11)
        return QStringLiteral("所有项目");
    return QVariant();
}

bool KBAllClassItemInfo::removeChild(int row)
{
    // Write permission is asked first, so a refused deletion leaves the row in place.
    if (row < 0 || row >= m_children.count() || !root()->canWrite())
        return false;
    auto *item = static_cast<KBPromptItemInfo *>(m_children.at(row));
    // The stored count decides, as the user sees it in the row's colour; the rows themselves are
    // checked as well, since a class row must never show a prompt the pool no longer has.
    if (item->references() > 1 || item->record()->rows.size() > 1) {
        Prompts::current().warning(nullptr, QStringLiteral("错误"),
                                   QStringLiteral("已关联分类，不能删除。"));
        return false;
    }
    // The id is copied while the row still gives access to the record; the root needs it
    // afterwards.
    const std::string id = item->record()->id;
    delete m_children.take(row);
    root()->removeInOrder("prompt", id, row);
    return true;
}

void KBAllClassItemInfo::appendPrompt(KBPromptRecord *record)
{
    m_children.append(new KBPromptItemInfo(this, record));
    root()->announcePrompt(record);
}

void KBAllClassItemInfo::syncRows()
{
    KBRootItemInfo *r = root();
    const JsonObject *pool = r->promptPool();
    std::vector<std::pair<std::string, JsonObject *>> want;
    const uint32_t n = jo_count(pool);
    want.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = jo_name_at(pool, i);
        promptCounter = qMax(promptCounter, kbIdNumber(name));
        if (JsonObject *prompt = jv_object(jo_value_at(pool, i)))
            want.emplace_back(name, prompt);
    }
    const int have = m_children.count();
    const int wanted = int(want.size());
    // Rows that agree at both ends are left alone and only the middle is replaced. Rows A B C
    // against a pool of A X C give head 1, tail 1 and gone 1, so B's row makes way for X at row 1.
    const auto [head, tail] = kbCommonEnds(have, wanted, [&](int row, int i) {
        const auto *shown = static_cast<const KBPromptItemInfo *>(m_children.at(row));
        return shown->record()->id == want[size_t(i)].first;
    });
    const int gone = have - head - tail;
    // A prompt of the replaced rows that is still in the pool keeps its record and its class
    // rows; a class row must never show one that left it.
    std::unordered_set<std::string> staying;
    for (int i = head; i < wanted - tail; ++i)
        staying.insert(want[size_t(i)].first);
    for (int row = head; row < head + gone; ++row) {
        KBPromptRecord *record = static_cast<KBPromptItemInfo *>(m_children.at(row))->record();
        if (staying.count(record->id) == 0)
            r->removeClassRows(record);
    }
    // The loop above reaches the records through these rows, so they can be deleted only now.
    qDeleteAll(m_children.take(head, gone));
    QVector<KBItemInfo *> fresh;
    fresh.reserve(wanted - head - tail);
    for (int i = head; i < wanted - tail; ++i) {
        const auto &[id, prompt] = want[size_t(i)];
        fresh.append(new KBPromptItemInfo(this, r->addRecord(id, prompt)));
    }
    m_children.insert(head, fresh);
}

void KBAllClassItemInfo::insertPrompt(KBPromptRecord *record)
{
    const JsonObject *pool = root()->promptPool();
    const int64_t at = jo_index_of(pool, record->id.c_str());
    int row = 0;
    // Pool positions and rows differ when the pool has members that are no objects. For a prompt
    // at position 3 after two objects and a string the row is 2. The qMin below keeps the row
    // within the list if it is shorter than the pool suggests.
    for (int64_t i = 0; i < at; ++i)
        row += jv_kind(jo_value_at(pool, uint32_t(i))) == JV_OBJECT ? 1 : 0;
    m_children.insert(qMin(row, m_children.count()), new KBPromptItemInfo(this, record));
    promptCounter = qMax(promptCounter, kbIdNumber(record->id.c_str()));
}

void KBAllClassItemInfo::dropRow(KBItemInfo *row)
{
    // A row that is not in the list gives a negative index and is left untouched.
    const int at = m_children.rowOf(row);
    if (at >= 0)
        delete m_children.take(at);
}
