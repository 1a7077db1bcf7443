/*
 * Gives items their defaults, no data and no edits, and finds the listener by climbing the parents
 * until an override answers or none is left.
 */
#include "kb/kbiteminfo.h"

KBItemInfo::KBItemInfo(KBItemInfo *parent, QString id) : m_parent(parent), m_id(std::move(id)) {}

KBItemInfo::~KBItemInfo() = default;

QVariant KBItemInfo::data(int, int) const
{
    return QVariant();
}

bool KBItemInfo::setData(int, const QVariant &, int)
{
    return false;
}

Qt::ItemFlags KBItemInfo::flags(int) const
{
    return Qt::NoItemFlags;
}

KBTreeListener *KBItemInfo::listener() const
{
    return m_parent != nullptr ? m_parent->listener() : nullptr;
}
