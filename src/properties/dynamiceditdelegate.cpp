/*
 * Chooses a cell's editor from the descriptor map that the model returns under Qt::UserRole: a
 * multi-line text field, a list editor, or a combo box inside a container for any other input
 * type. createEditor tags the first two with their kind, and the later calls read that tag to pick
 * the matching cast and data format. Text and choice changes are committed at once through
 * commitData, which makes the view call setModelData. The model's change then returns through
 * setEditorData, which avoids disturbing the open editor.
 */
#include "properties/dynamiceditdelegate.h"

#include "base/prompts.h"
#include "base/propertydescriptor.h"
#include "properties/delegateeditor.h"
#include "properties/listeditwidget.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>

using namespace descriptor;

namespace {
// Each editor carries the "inputtype" it was made for as a property of that name.
const QByteArray kEditorKind = kInputType.toLatin1();
} // namespace

// Empty for the combo box container, which gets no tag; callers treat whatever is neither
// multi-line nor array as that container.
static QString editorKind(const QWidget *editor)
{
    return editor->property(kEditorKind.constData()).toString();
}

DynamicEditDelegate::DynamicEditDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QWidget *DynamicEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                           const QModelIndex &index) const
{
    if (!index.isValid() || index.model() == nullptr)
        return nullptr;
    const QVariantMap d = index.data(Qt::UserRole).toMap();
    const QString inputType = d.value(kInputType).toString();

    if (inputType == kMultiline) {
        auto *edit = new QPlainTextEdit(parent);
        edit->setProperty(kEditorKind.constData(), kMultiline);
        // Stays 200 high whatever the row's height, so the field can cover the rows below its
        // cell.
        edit->setFixedHeight(200);
        connect(edit, &QPlainTextEdit::textChanged, this,
                &DynamicEditDelegate::multilineTextChanged);
        return edit;
    }
    if (inputType == kArray) {
        auto *list = new ListEditWidget(d.value(kToolW).toBool(), d.value(kToolF).toBool(),
                                        descriptorCandidates(d), parent);
        // The list editor decides itself when to commit and close; its signals are passed on as
        // this delegate's own, which the view listens to.
        connect(list, &ListEditWidget::commitData, this, &DynamicEditDelegate::commitData);
        connect(list, &ListEditWidget::closeEditor, this, &DynamicEditDelegate::closeEditor);
        list->setProperty(kEditorKind.constData(), kArray);
        return list;
    }
    return createChoiceEditor(parent, d);
}

// Builds the container with its combo box and, if the descriptor asks for it, a file button. The
// order matters: the box must be editable before a mask can be set, and filled before its change
// signal is connected.
QWidget *DynamicEditDelegate::createChoiceEditor(QWidget *parent, const QVariantMap &d) const
{
    auto *container = new QWidget(parent);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *combo = new QComboBox(container);
    layout->addWidget(combo);

    if (d.value(kSelectable).toBool()) {
        auto *button = new QToolButton(container);
        button->setText(QStringLiteral("..."));
        button->setFocusProxy(combo);
        layout->addWidget(button);
        const QString filter = d.value(kFilter).toString();
        connect(button, &QToolButton::clicked, combo, [combo, filter]() {
            const QString path = Prompts::current().openFile(nullptr, QString(), QString(), filter);
            // Keeps only the name, so choosing /data/img/a.png enters "a.png".
            combo->setEditText(QFileInfo(path).fileName());
        });
    }

    const bool editable = d.value(kEditable).toBool();
    if (editable)
        combo->setEditable(true);

    const QVariant candidate = d.value(kCandidate);
    if (candidate.isValid()) {
        auto *model = new QStandardItemModel(combo);
        for (const ChoiceEntry &e : splitChoiceEntries(descriptorCandidates(d))) {
            // An entry with value "1" and label "One" appears as "1" in an editable box and as
            // "One" in a fixed one. Both store "1": the first through its text, the second through
            // Qt::UserRole.
            auto *item = new QStandardItem(editable ? e.value : e.label);
            item->setData(e.value, Qt::UserRole);
            if (e.hasBar)
                item->setToolTip(e.label);
            model->appendRow(item);
        }
        combo->setModel(model);
    }

    const QString mask = d.value(kInputMask).toString();
    // A combo box has a line edit only when it is editable, so a mask has no effect on a fixed
    // list.
    if (combo->lineEdit() != nullptr && !mask.isEmpty())
        combo->lineEdit()->setInputMask(mask);

    // Connected last, so that filling the box above does not commit its first entry to the model.
    connect(combo, &QComboBox::currentTextChanged, this, &DynamicEditDelegate::currentTextChanged);
    // Focus given to the container goes to the combo box, so the user can type or choose at once.
    container->setFocusProxy(combo);
    return container;
}

void DynamicEditDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    destroyEditorAndRepaint(this, editor, index);
}

// The editors commit while the user types, and the model announces each commit, which brings the
// view back here with the editor still open: an editor that already holds the value is left as
// it is, so its cursor stays where the user is typing.
void DynamicEditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant v = index.data(Qt::EditRole);
    const QString kind = editorKind(editor);
    if (kind == kMultiline) {
        auto *edit = static_cast<QPlainTextEdit *>(editor);
        if (edit->toPlainText() == v.toString())
            return;
        // Without the blocker, loading the model's text would count as typing and be committed
        // straight back.
        const QSignalBlocker block(edit);
        edit->setPlainText(v.toString());
        return;
    }
    if (kind == kArray) {
        auto *list = static_cast<ListEditWidget *>(editor);
        if (list->storedList() != v.toStringList())
            list->setList(v.toStringList());
        return;
    }
    auto *combo = editor->findChild<QComboBox *>();
    if (combo == nullptr)
        return;
    const QSignalBlocker block(combo);
    if (combo->isEditable()) {
        if (combo->currentText() != v.toString())
            combo->setCurrentText(v.toString());
        return;
    }
    // A value missing from the list gives index -1, which shows no selection; setModelData then
    // writes nothing, so the stored value is kept.
    combo->setCurrentIndex(
        combo->findData(v.toString(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void DynamicEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                       const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    const QString kind = editorKind(editor);
    if (kind == kMultiline) {
        model->setData(index, static_cast<QPlainTextEdit *>(editor)->toPlainText(), Qt::EditRole);
        return;
    }
    if (kind == kArray) {
        // The array is stored as a string list, the form setEditorData reads back.
        const QStringList list = static_cast<ListEditWidget *>(editor)->resultList();
        model->setData(index, list, Qt::EditRole);
        return;
    }
    auto *combo = editor->findChild<QComboBox *>();
    if (combo == nullptr)
        return;
    if (combo->isEditable()) {
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    if (combo->currentIndex() < 0)
        return;
    model->setData(index, combo->itemData(combo->currentIndex(), Qt::UserRole), Qt::EditRole);
}

void DynamicEditDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    const QRect r = option.rect;
    const QString kind = editorKind(editor);
    if (kind == kMultiline) {
        // The fixed height set in createEditor still holds here: in a row 30 high the field takes
        // the cell's width and position but remains 200 high.
        editor->setGeometry(r);
        editor->move(r.topLeft());
        return;
    }
    if (kind == kArray && index.isValid()) {
        editor->move(listEditorPosition(editor, r));
        // Only the width follows the cell; the list editor's height is left to the widget, which
        // may open above or below the cell.
        editor->setFixedWidth(r.width());
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

void DynamicEditDelegate::currentTextChanged(const QString &)
{
    // The signal carries only the text, so the combo box is found through the sender.
    auto *combo = qobject_cast<QWidget *>(sender());
    // The view knows the container that createEditor returned, not the box inside it, so the
    // parent is what must be announced.
    if (combo != nullptr && combo->parentWidget() != nullptr)
        emit commitData(combo->parentWidget());
}

void DynamicEditDelegate::multilineTextChanged()
{
    // The signal carries nothing, so the editor is found through the sender.
    if (auto *edit = qobject_cast<QWidget *>(sender()))
        emit commitData(edit);
}
