#pragma once
// One row of the knowledge-base tree, wrapping one object of the flow document (or none, for the
// invisible root and the all-items node). Items are owned by their parent item.

#include <QString>
#include <QVariant>
#include <Qt>

class KBChildList;
class KBTreeListener;

class KBItemInfo
{
public:
    KBItemInfo(KBItemInfo *parent, QString id);
    virtual ~KBItemInfo();
    KBItemInfo(const KBItemInfo &) = delete;
    KBItemInfo &operator=(const KBItemInfo &) = delete;

    KBItemInfo *parent() const { return m_parent; }
    // The class or prompt id; empty for the root and the all-items node.
    const QString &id() const { return m_id; }

    virtual int childCount() const = 0;
    virtual KBItemInfo *child(int row) const = 0;
    // The row of child among this item's children; -1 when it is not one of them.
    virtual int rowOf(const KBItemInfo *child) const = 0;
    virtual QVariant data(int column, int role) const;
    virtual bool setData(int column, const QVariant &value, int role);
    virtual Qt::ItemFlags flags(int column) const;
    virtual bool insertChild(int row) = 0;
    virtual bool removeChild(int row) = 0;

    // Who hears of this tree's changes: the root's listener; null when none is set.
    virtual KBTreeListener *listener() const;

private:
    friend class KBChildList;

    KBItemInfo *m_parent = nullptr; // not owned; null for the root
    QString m_id;
    int m_row = -1; // position among the parent's children, kept by the parent's KBChildList
};
