#include "properties/propertytreeview.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>

namespace {
constexpr int kHelpLines = 4;
}

PropertyTreeView::PropertyTreeView(QWidget *parent) : QTreeView(parent)
{
    m_help = new QLabel(this);
    m_help->setObjectName(QStringLiteral("label_help"));
    m_help->setAccessibleName(tr("帮助"));
    m_help->setWordWrap(true);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_help->setTextFormat(Qt::PlainText);
    m_help->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_help->setFrameShape(QFrame::StyledPanel);
    m_help->setMargin(4);
    m_help->setAutoFillBackground(true);
    const int height = fontMetrics().lineSpacing() * kHelpLines + 2 * (4 + m_help->frameWidth());
    m_help->setFixedHeight(height);
}

void PropertyTreeView::setModel(QAbstractItemModel *model)
{
    QTreeView::setModel(model);
    // The header, given the model too, makes one of its own as well and then takes the view's.
    for (QObject *owner : {static_cast<QObject *>(this), static_cast<QObject *>(header())}) {
        const auto models =
            owner->findChildren<QItemSelectionModel *>(QString(), Qt::FindDirectChildrenOnly);
        for (QItemSelectionModel *m : models) {
            if (m != selectionModel() && m != header()->selectionModel())
                delete m;
        }
    }
    showHelpOf(QModelIndex());
}

void PropertyTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    showHelpOf(current);
}

void PropertyTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                   const QVector<int> &roles)
{
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    showHelpOf(currentIndex());
}

void PropertyTreeView::updateGeometries()
{
    // The tree keeps the top margin for its header and resets the others each time; the help
    // area's margin goes back under the rows. Setting it lays the view out again, which comes
    // back here.
    QTreeView::updateGeometries();
    if (m_placing)
        return;
    m_placing = true;
    const QMargins margins = viewportMargins();
    if (margins.bottom() != m_help->height())
        setViewportMargins(margins.left(), margins.top(), margins.right(), m_help->height());
    placeHelpArea();
    m_placing = false;
}

void PropertyTreeView::showHelpOf(const QModelIndex &index)
{
    m_help->setText(index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString());
}

void PropertyTreeView::placeHelpArea()
{
    // In the margin kept free under the rows (a horizontal scroll bar goes below it).
    const QRect area = viewport()->geometry();
    m_help->setGeometry(area.left(), area.bottom() + 1, area.width(), m_help->height());
}
