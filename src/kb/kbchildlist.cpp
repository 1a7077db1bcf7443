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

void KBChildList::insert(int row, KBItemInfo *item)
{
    KBTreeListener *l = m_owner->listener();
    if (l != nullptr)
        l->rowAboutToBeInserted(m_owner, row);
    m_items.insert(row, item);
    renumberFrom(row);
    if (l != nullptr)
        l->rowInserted();
}

KBItemInfo *KBChildList::take(int row)
{
    KBTreeListener *l = m_owner->listener();
    if (l != nullptr)
        l->rowAboutToBeRemoved(m_owner, row);
    KBItemInfo *item = m_items.takeAt(row);
    item->m_row = -1;
    renumberFrom(row);
    if (l != nullptr)
        l->rowRemoved();
    return item;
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
