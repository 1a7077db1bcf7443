#pragma once
// A container for a run of nodes placed one after the other. After every change the framework
// walks the scene's top-level items to find what needs repainting, so with every node at the top
// level a click or one step of a drag visits all of them; held by a few hundred of these, it
// visits the groups and the children of the one that changed. The group sits at the canvas's
// origin without a transform, so a node's position in it is its scene position; it draws
// nothing, has no area of its own and takes no mouse button, and the scene's index still files
// every node by its own rectangle.

#include <QGraphicsItem>

class NodeGroup : public QGraphicsItem
{
public:
    enum { Type = UserType + 17 };

    // first: the stacking sequence of the first node the group holds.
    explicit NodeGroup(quint64 first);

    quint64 firstSequence() const { return m_first; }

    int type() const override { return Type; }
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget = nullptr) override;

private:
    quint64 m_first = 0;
};
