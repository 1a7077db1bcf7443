/*
 * Opens a canvas note for editing on a double click, ends editing when focus goes, and reports
 * text, position and scene changes to the diagram scene holding it.
 */
#include "diagram/diagramtextitem.h"

#include "diagram/diagramscene.h"

#include <QTextDocument>

// The scene's views of the whole canvas (the overview) draw notes too.
static void tellScene(QGraphicsScene *scene)
{
    // A null scene or one of another type fails the cast, and nothing is told.
    if (auto *diagram = qobject_cast<DiagramScene *>(scene))
        diagram->notifyNotesChanged();
}

DiagramTextItem::DiagramTextItem(QGraphicsItem *parent) : QGraphicsTextItem(parent)
{
    setFlag(ItemIsMovable);
    setFlag(ItemIsSelectable);
    // Without this flag Qt sends no ItemPositionHasChanged, so moves would go unreported.
    setFlag(ItemSendsGeometryChanges);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { tellScene(scene()); });
}

QVariant DiagramTextItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemSelectedHasChanged)
        emit selectedChange(this);
    else if (change == ItemPositionHasChanged || change == ItemSceneChange
             || change == ItemSceneHasChanged)
        tellScene(scene()); // on ItemSceneChange, the scene it leaves
    return value;
}

void DiagramTextItem::focusOutEvent(QFocusEvent *event)
{
    setTextInteractionFlags(Qt::NoTextInteraction);
    // The base handler still uses the item after this signal, so a directly connected slot must
    // not delete it at once.
    emit lostFocus(this);
    QGraphicsTextItem::focusOutEvent(event);
}

void DiagramTextItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // Set before the base call, so that it handles this same double click with the note already
    // editable.
    if (textInteractionFlags() == Qt::NoTextInteraction)
        setTextInteractionFlags(Qt::TextEditorInteraction);
    QGraphicsTextItem::mouseDoubleClickEvent(event);
}
