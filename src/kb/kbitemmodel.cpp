#include "kb/kbitemmodel.h"

#include "base/documentaccess.h"
#include "kb/kballclassiteminfo.h"
#include "kb/kbclassiteminfo.h"
#include "kb/kbpromptiteminfo.h"
#include "kb/kbrootiteminfo.h"

namespace {

const char *const kHeaders[KBPromptItemInfo::ColumnCount] = {
    "名称", "关键词", "放音文本",   "放音",     "忽略返回音", "切换流程",
    "重复", "意向",   "意向Pormpt", "触发通知", "去除前缀",   "描述"};

} // namespace

KBItemModel::KBItemModel(QObject *parent) : KBItemModel(currentDocumentRoot(), parent) {}

KBItemModel::KBItemModel(JsonObject *documentRoot, QObject *parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<KBRootItemInfo>(documentRoot))
{
    m_root->setListener(this);
}

KBItemModel::~KBItemModel()
{
    m_root->setListener(nullptr);
}

void KBItemModel::reload()
{
    beginResetModel();
    JsonObject *documentRoot = m_root->rootObject();
    m_root->setListener(nullptr);
    m_root = std::make_unique<KBRootItemInfo>(documentRoot);
    m_root->setListener(this);
    endResetModel();
}

KBAllClassItemInfo *KBItemModel::allItems() const
{
    return m_root->allItems();
}

KBItemInfo *KBItemModel::itemFor(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<KBItemInfo *>(index.internalPointer()) : m_root.get();
}

QModelIndex KBItemModel::indexFor(KBItemInfo *item, int column) const
{
    if (item == nullptr || item == m_root.get() || item->parent() == nullptr)
        return QModelIndex();
    return createIndex(item->parent()->rowOf(item), column, item);
}

QModelIndex KBItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    KBItemInfo *child = itemFor(parent)->child(row);
    return child != nullptr ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex KBItemModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    return indexFor(itemFor(index)->parent());
}

int KBItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return itemFor(parent)->childCount();
}

int KBItemModel::columnCount(const QModelIndex &) const
{
    return KBPromptItemInfo::ColumnCount;
}

QVariant KBItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return itemFor(index)->data(index.column(), role);
}

bool KBItemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    KBItemInfo *item = itemFor(index);
    if (!item->setData(index.column(), value, role))
        return false;
    // One prompt object is shown by several rows, and "playbacks" also rewrites the prompt
    // texts: every row of the prompt is told, across all its columns.
    if (auto *prompt = dynamic_cast<KBPromptItemInfo *>(item))
        promptChanged(prompt->entry());
    else
        itemChanged(item);
    return true;
}

Qt::ItemFlags KBItemModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | itemFor(index)->flags(index.column());
}

QVariant KBItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= KBPromptItemInfo::ColumnCount)
        return QVariant();
    return QString::fromUtf8(kHeaders[section]);
}

bool KBItemModel::insertRows(int row, int, const QModelIndex &parent)
{
    // The items announce the rows they insert (a new prompt also appears under the all-items
    // node) through the listener, at the moment they insert them.
    return itemFor(parent)->insertChild(row);
}

bool KBItemModel::removeRows(int row, int, const QModelIndex &parent)
{
    return itemFor(parent)->removeChild(row);
}

void KBItemModel::copyPromptToClass(const QModelIndex &promptIndex, int classRow)
{
    auto *cls = dynamic_cast<KBClassItemInfo *>(m_root->child(classRow));
    const auto *prompt =
        promptIndex.isValid() ? dynamic_cast<KBPromptItemInfo *>(itemFor(promptIndex)) : nullptr;
    if (cls == nullptr || prompt == nullptr)
        return;
    cls->linkPrompt(prompt->id());
}

void KBItemModel::rowAboutToBeInserted(KBItemInfo *parent, int row)
{
    beginInsertRows(indexFor(parent), row, row);
}

void KBItemModel::rowInserted()
{
    endInsertRows();
}

void KBItemModel::rowAboutToBeRemoved(KBItemInfo *parent, int row)
{
    beginRemoveRows(indexFor(parent), row, row);
}

void KBItemModel::rowRemoved()
{
    endRemoveRows();
}

void KBItemModel::promptChanged(const JsonObject *entry)
{
    const int last = KBPromptItemInfo::ColumnCount - 1;
    for (int r = 0; r < m_root->childCount(); ++r) {
        KBItemInfo *group = m_root->child(r);
        const QModelIndex groupIndex = createIndex(r, 0, group);
        const int n = group->childCount();
        for (int i = 0; i < n; ++i) {
            if (static_cast<KBPromptItemInfo *>(group->child(i))->entry() == entry)
                emit dataChanged(index(i, 0, groupIndex), index(i, last, groupIndex));
        }
    }
}

void KBItemModel::itemChanged(KBItemInfo *item)
{
    emit dataChanged(indexFor(item, 0), indexFor(item, KBPromptItemInfo::ColumnCount - 1));
}
