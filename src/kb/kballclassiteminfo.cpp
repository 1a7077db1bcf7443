#include "kb/kballclassiteminfo.h"

#include "base/prompts.h"
#include "kb/kbids.h"
#include "kb/kbmembers.h"
#include "kb/kbpromptiteminfo.h"
#include "kb/kbrootiteminfo.h"
#include "kb/kbtreelistener.h"
#include "model/json.h"

#include <QCoreApplication>

KBAllClassItemInfo::KBAllClassItemInfo(KBRootItemInfo *parent, JsonObject *pool,
                                       KBClassItemInfo::PromptIndex *index)
    : KBItemInfo(parent, QString())
{
    const uint32_t n = jo_count(pool);
    index->reserve(int(n));
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = jo_name_at(pool, i);
        promptCounter = qMax(promptCounter, kbIdNumber(name));
        JsonObject *prompt = jv_object(jo_value_at(pool, i));
        if (prompt == nullptr)
            continue;
        // Recounted from scratch: one for this row, one for each class row added later.
        jo_set_number(prompt, "ref", 1);
        m_children.appendSilently(new KBPromptItemInfo(this, QString::fromUtf8(name), prompt));
        index->insert(QByteArray(name), prompt);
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
    if (column == KBPromptItemInfo::NameColumn)
        return QStringLiteral("所有");
    if (column == KBPromptItemInfo::DescriptionColumn)
        return QStringLiteral("所有项目");
    return QVariant();
}

bool KBAllClassItemInfo::removeChild(int row)
{
    if (row < 0 || row >= m_children.count())
        return false;
    auto *item = static_cast<KBPromptItemInfo *>(m_children.at(row));
    // The stored count decides, as the user sees it in the row's colour; the rows themselves are
    // checked as well, since freeing an object a class row still shows would leave it dangling.
    if (item->references() > 1 || root()->listedByClass(item->entry())) {
        Prompts::current().warning(nullptr, QStringLiteral("错误"),
                                   QStringLiteral("已关联分类，不能删除。"));
        return false;
    }
    m_children.take(row);
    item->addReference(-1);
    const QByteArray id = item->id().toUtf8();
    delete item;
    kbRemoveMemberInOrder(root()->promptPool(false), id.constData());
    return true;
}

void KBAllClassItemInfo::appendPrompt(const QString &id, JsonObject *entry)
{
    auto *item = new KBPromptItemInfo(this, id, entry);
    item->addReference(1);
    m_children.append(item);
    if (KBTreeListener *l = listener())
        l->promptChanged(entry);
}
