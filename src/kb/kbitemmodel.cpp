/*
 * Adapts the item tree to Qt's model interface. An index carries its item in the internal pointer
 * and an invalid index stands for the root; itemFor and indexFor convert between the two. Row
 * operations are only forwarded: the items change themselves and call back through the listener
 * overrides, which make the begin, end and dataChanged calls Qt needs. setData instead reports the
 * change itself once the item has accepted the value. The constructor and reload both get their
 * tree from build.
 */
#include "kb/kbitemmodel.h"

#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "kb/kballclassiteminfo.h"
#include "kb/kbclassiteminfo.h"
#include "kb/kbpromptiteminfo.h"
#include "kb/kbrootiteminfo.h"
#include "model/json.h"

namespace {

// Indexed by column number, in headerData and promptKeyLabel alike, so the order has to follow the
// columns of KBPromptItemInfo.
const char *const kHeaders[KBPromptItemInfo::ColumnCount] = {
    "名称", "关键词", "放音文本",   "放音",     "忽略返回音", "切换流程",
    "重复", "意向",   "意向Pormpt", "触发通知", "去除前缀",   "描述"};

// The registered owner when it holds root, else null.
ScriptDocument *ownerOf(JsonObject *root)
{
    // Matching the root pointer keeps edits to some other tree from going through the current
    // document's owner.
    ScriptDocument *doc = currentDocument();
    return root != nullptr && doc != nullptr && doc->root() == root ? doc : nullptr;
}

} // namespace

KBItemModel::KBItemModel(QObject *parent) : KBItemModel(currentDocument(), parent) {}

KBItemModel::KBItemModel(ScriptDocument *document, QObject *parent)
    : KBItemModel(document != nullptr ? document->root() : nullptr, document, parent)
{
}

KBItemModel::KBItemModel(JsonObject *documentRoot, QObject *parent)
    : KBItemModel(documentRoot, ownerOf(documentRoot), parent)
{
}

KBItemModel::KBItemModel(JsonObject *documentRoot, ScriptDocument *document, QObject *parent)
    : QAbstractItemModel(parent)
{
    if (document == nullptr && documentRoot != nullptr) {
        m_ownDocument = std::make_unique<ScriptDocument>();
        m_ownDocument->reset(jo_wrapping_value(documentRoot), false, true);
        document = m_ownDocument.get();
    }
    // Has to be set before build, which reads it and hands the owner to the new root.
    m_document = document;
    m_root = build(documentRoot);
}

KBItemModel::~KBItemModel()
{
    // m_root is destroyed after this body has run; without a listener, the dying tree cannot call
    // into a model that is itself being torn down.
    m_root->setListener(nullptr);
}

std::unique_ptr<KBRootItemInfo> KBItemModel::build(JsonObject *documentRoot)
{
    ScriptDocument *doc = m_document.data();
    // Noted before building so that only an edit opened by the build is discarded. One that was
    // already open holds earlier changes and stays open.
    const bool editOpen = doc != nullptr && doc->editOpen();
    auto root = std::make_unique<KBRootItemInfo>(documentRoot, doc);
    // What building writes (an empty "kb", recounted "ref" values) puts the loaded text right;
    // it is no edit of the user's, and an undo must not take it back.
    if (doc != nullptr && !editOpen && doc->editOpen())
        doc->discardEdit();
    root->setListener(this);
    return root;
}

void KBItemModel::reload()
{
    beginResetModel();
    // The document root is read from the old tree before that tree goes, and the old tree is gone
    // before the new one is built on the same document. Its listener is cleared first, so no row
    // notices arrive inside the reset.
    JsonObject *documentRoot = m_root->rootObject();
    m_root->setListener(nullptr);
    m_root.reset();
    m_root = build(documentRoot);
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
    // The root has no index of its own; an invalid one stands for it, which is also how Qt names
    // the parent of top-level rows.
    if (item == nullptr || item == m_root.get() || item->parent() == nullptr)
        return QModelIndex();
    return createIndex(item->parent()->rowOf(item), column, item);
}

// The child of parent whose id is id; null when none is. The all-items node has no id.
static KBItemInfo *childWithId(const KBItemInfo *parent, const QString &id)
{
    if (parent == nullptr || id.isEmpty())
        return nullptr;
    for (int row = 0; row < parent->childCount(); ++row) {
        KBItemInfo *child = parent->child(row);
        if (child != nullptr && child->id() == id)
            return child;
    }
    return nullptr;
}

QModelIndex KBItemModel::classIndex(const QString &id) const
{
    return indexFor(childWithId(m_root.get(), id));
}

QModelIndex KBItemModel::promptIndex(const QString &id) const
{
    // The all-items node is searched because a prompt may be listed by several classes or by none.
    return indexFor(childWithId(allItems(), id));
}

QModelIndex KBItemModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex checks row and column against rowCount and columnCount, so a stale or negative
    // position gives an invalid index.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    KBItemInfo *child = itemFor(parent)->child(row);
    return child != nullptr ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex KBItemModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    // indexFor defaults to column 0, so cells in any column of a row share one parent index, as
    // rowCount requires.
    return indexFor(itemFor(index)->parent());
}

int KBItemModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only the first column has children; without this, each of the other
    // columns would show the subtree again.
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
        promptChanged(prompt->record());
    else
        itemChanged(item);
    return true;
}

Qt::ItemFlags KBItemModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Selecting and enabling are granted to every valid row; the item only adds to them, for
    // instance the editable flag.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | itemFor(index)->flags(index.column());
}

QVariant KBItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= KBPromptItemInfo::ColumnCount)
        return QVariant();
    return QString::fromUtf8(kHeaders[section]);
}

QString KBItemModel::promptKeyLabel(const QString &key)
{
    const int column = KBPromptItemInfo::columnOfKey(key);
    return column < 0 ? QString() : QString::fromUtf8(kHeaders[column]);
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
    // The cast gives null for the all-items node and for a row that does not exist, so both end in
    // the return below.
    auto *cls = dynamic_cast<KBClassItemInfo *>(m_root->child(classRow));
    const auto *prompt =
        promptIndex.isValid() ? dynamic_cast<KBPromptItemInfo *>(itemFor(promptIndex)) : nullptr;
    if (cls == nullptr || prompt == nullptr)
        return;
    cls->linkPrompt(prompt->id());
}

void KBItemModel::rowsAboutToBeInserted(KBItemInfo *parent, int first, int last)
{
    // When the root is the parent, indexFor gives the invalid index that Qt expects for top-level
    // rows. Qt needs this call before the list changes, which is why KBChildList announces first.
    beginInsertRows(indexFor(parent), first, last);
}

void KBItemModel::rowsInserted()
{
    endInsertRows();
}

void KBItemModel::rowsAboutToBeRemoved(KBItemInfo *parent, int first, int last)
{
    beginRemoveRows(indexFor(parent), first, last);
}

void KBItemModel::rowsRemoved()
{
    endRemoveRows();
}

void KBItemModel::promptChanged(const KBPromptRecord *prompt)
{
    const int last = KBPromptItemInfo::ColumnCount - 1;
    // The rows of one prompt sit under different parents, and a dataChanged range must lie under
    // one parent, so each row gets its own signal.
    for (KBPromptItemInfo *row : prompt->rows)
        emit dataChanged(indexFor(row, 0), indexFor(row, last));
}

void KBItemModel::rowsChanged(KBItemInfo *parent, int first, int last)
{
    // first and last are already rows of parent, so the indexes are made directly from them, and
    // one signal covers the whole run.
    emit dataChanged(createIndex(first, 0, parent->child(first)),
                     createIndex(last, KBPromptItemInfo::ColumnCount - 1, parent->child(last)));
}

void KBItemModel::itemChanged(KBItemInfo *item)
{
    emit dataChanged(indexFor(item, 0), indexFor(item, KBPromptItemInfo::ColumnCount - 1));
}
