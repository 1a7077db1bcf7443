/*
 * Stores a parent's children in a vector and mirrors each position in the child's m_row, which
 * rowOf checks instead of searching. insert and the run form of take put the change between two
 * listener calls. They renumber before the second call, so a view that then asks for rows gets the
 * new numbers.
 */
#include "kb/kbchildlist.h"

#include "kb/kbiteminfo.h"
#include "kb/kbtreelistener.h"

KBChildList::~KBChildList()
{
    qDeleteAll(m_items);
}

KBItemInfo *KBChildList::at(int row) const
{
    return row >= 0 && row < m_items.size() ? m_items.at(row) : nullptr;
}

int KBChildList::rowOf(const KBItemInfo *child) const
{
    if (child == nullptr || child->m_parent != m_owner)
        return -1;
    const int row = child->m_row;
    return row >= 0 && row < m_items.size() && m_items.at(row) == child ? row : -1;
}

void KBChildList::insert(int row, const QVector<KBItemInfo *> &items)
{
    if (items.isEmpty())
        return;
    KBTreeListener *l = m_owner->listener();
    if (l != nullptr)
        l->rowsAboutToBeInserted(m_owner, row, row + items.size() - 1);
    m_items.insert(row, items.size(), nullptr);
    std::copy(items.cbegin(), items.cend(), m_items.begin() + row);
    renumberFrom(row);
    if (l != nullptr)
        l->rowsInserted();
}

QVector<KBItemInfo *> KBChildList::take(int row, int count)
{
    if (count <= 0)
        return {};
    KBTreeListener *l = m_owner->listener();
    if (l != nullptr)
        l->rowsAboutToBeRemoved(m_owner, row, row + count - 1);
    // Copied while the pointers are still in the list. The items keep m_parent and lose only their
    // row number.
    QVector<KBItemInfo *> out(m_items.cbegin() + row, m_items.cbegin() + row + count);
    m_items.remove(row, count);
    for (KBItemInfo *item : out)
        item->m_row = -1;
    // Taking rows 1 and 2 of five moves old row 3 to row 1, so numbering restarts there.
    renumberFrom(row);
    if (l != nullptr)
        l->rowsRemoved();
    return out;
}

void KBChildList::appendSilently(KBItemInfo *item)
{
    item->m_row = m_items.size();
    m_items.append(item);
}

void KBChildList::renumberFrom(int row)
{
    for (int i = row; i < m_items.size(); ++i)
        m_items.at(i)->m_row = i;
}
