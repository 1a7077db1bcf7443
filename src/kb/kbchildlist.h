#pragma once
// The owned children of a knowledge-base item. Each child knows its own row, renumbered on every
// insertion and removal, so finding a child's row costs the same however many siblings it has
// (the views ask for it on every parent() of every painted row). Insertions and removals are
// announced to the tree's listener around the change, one announcement for a run of rows.

#include <QVector>
#include <utility>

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
    void insert(int row, KBItemInfo *item) { insert(row, QVector<KBItemInfo *>{item}); }
    // Takes ownership of items and puts them at row on, announcing them as one run.
    void insert(int row, const QVector<KBItemInfo *> &items);
    void append(KBItemInfo *item) { insert(count(), item); }
    // Takes the item at row out (announcing the removal) and hands it to the caller.
    KBItemInfo *take(int row) { return take(row, 1).value(0); }
    // Takes count items from row on out as one run and hands them to the caller.
    QVector<KBItemInfo *> take(int row, int count);
    // As append, without announcing: for building a tree nobody shows yet.
    void appendSilently(KBItemInfo *item);

    QVector<KBItemInfo *>::const_iterator begin() const { return m_items.cbegin(); }
    QVector<KBItemInfo *>::const_iterator end() const { return m_items.cend(); }

private:
    void renumberFrom(int row);

    KBItemInfo *m_owner = nullptr; // not owned
    QVector<KBItemInfo *> m_items; // owned
};

// How many rows a list of have rows shares with a wanted list of wanted items at the start and at
// the end (the two runs never overlap); same(row, i) tells whether that row shows item i. The
// rows between are the ones to replace: for one item come or gone, exactly that one.
template <typename Same> std::pair<int, int> kbCommonEnds(int have, int wanted, const Same &same)
{
    int head = 0;
    while (head < have && head < wanted && same(head, head))
        ++head;
    int tail = 0;
    while (tail < have - head && tail < wanted - head && same(have - 1 - tail, wanted - 1 - tail))
        ++tail;
    return {head, tail};
}
