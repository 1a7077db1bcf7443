/*
 * Shows an editable cell's boolean as a check box and flips it in place, without opening an editor
 * widget. Painting and mouse handling both take the box's position from checkBoxRect, so the area
 * that reacts is the area drawn. Both also ask isEditable first and leave other cells to the base
 * delegate. The value is read from the display role and written to the edit role, so the model has
 * to reflect an edit in both for the next toggle to reverse it.
 */
#include "properties/checkboxdelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

CheckBoxDelegate::CheckBoxDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QRect CheckBoxDelegate::checkBoxRect(const QRect &cell)
{
    QStyleOptionButton button;
    // The style option is left empty because only the indicator's size is used. A 16 pixel box in
    // a cell starting at 10 and 100 wide begins at 10 + 50 - 8 = 52.
    const QRect indicator =
        QApplication::style()->subElementRect(QStyle::SE_CheckBoxIndicator, &button);
    const int left = cell.left() + cell.width() / 2 - indicator.width() / 2;
    const int top = cell.top() + cell.height() / 2 - indicator.height() / 2;
    return QRect(left, top, indicator.width(), indicator.height());
}

static bool isEditable(const QModelIndex &index)
{
    return index.isValid() && (index.flags() & Qt::ItemIsEditable);
}

void CheckBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    if (!isEditable(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool checked = index.data(Qt::DisplayRole).toBool();
    QStyle *style = QApplication::style();
    // Draws the cell's background and selection. The option is used as the view passed it, without
    // initStyleOption, so the value's text is not painted under the box.
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);
    QStyleOptionButton box;
    box.rect = checkBoxRect(option.rect);
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style->drawControl(QStyle::CE_CheckBox, &box, painter);
}

bool CheckBoxDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // A cell that is not editable is drawn as plain text; a click must not change it either.
    if (!isEditable(index) || model == nullptr)
        return QStyledItemDelegate::editorEvent(event, model, option, index);

    bool toggle = false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return true;
        // A double click is consumed but does not toggle by itself; the release that follows it
        // does. Releases outside the box are consumed too.
        toggle = event->type() == QEvent::MouseButtonRelease
                 && checkBoxRect(option.rect).contains(mouse->pos());
        if (!toggle)
            return true;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning false leaves other keys to the view, for example for moving between cells.
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        toggle = true;
        break;
    }
    default:
        return false;
    }
    const bool checked = index.data(Qt::DisplayRole).toBool();
    return model->setData(index, !checked, Qt::EditRole);
}
