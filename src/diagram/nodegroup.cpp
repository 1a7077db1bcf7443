/*
 * Makes an item that paints nothing and accepts no mouse buttons.
 */
#include "diagram/nodegroup.h"

NodeGroup::NodeGroup(quint64 first) : m_first(first)
{
    setFlag(ItemHasNoContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void NodeGroup::paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) {}
