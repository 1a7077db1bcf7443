#pragma once
// The owned children of a knowledge-base item. Each child knows its own row, renumbered on every
// insertion and removal, so finding a child's row costs the same however many siblings it has
// (the views ask for it on every parent() of every painted row). Insertions and removals are
// announced to the tree's listener around the change.

#include <QVector>

class KBItemInfo;

class KBChildList
{
public:
    explicit KBChildList(KBItemInfo *owner) : m_owner(owner) {}
    ~KBChildList();
    KBChildList(const KBChildList &) = delete;
    KBChildList &operator=(const KBChildList &) = delete;

    int count() const { return m_items.size(); }
    KBItemInfo *at(int row) const;
    int rowOf(const KBItemInfo *child) const;

    // Takes ownership of item and puts it at row (0 <= row <= count), announcing the new row.
    void insert(int row, KBItemInfo *item);
    void append(KBItemInfo *item) { insert(count(), item); }
    // Takes the item at row out (announcing the removal) and hands it to the caller.
    KBItemInfo *take(int row);
    // As append, without announcing: for building a tree nobody shows yet.
    void appendSilently(KBItemInfo *item);

    QVector<KBItemInfo *>::const_iterator begin() const { return m_items.cbegin(); }
    QVector<KBItemInfo *>::const_iterator end() const { return m_items.cend(); }

private:
    void renumberFrom(int row);

    KBItemInfo *m_owner = nullptr; // not owned
    QVector<KBItemInfo *> m_items; // owned
};
