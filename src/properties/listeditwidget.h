#pragma once
// An in-cell editor for a list of strings: entries can be added, deleted, moved and edited in
// place, picked from candidates ("H"), synonym groups ("W") or an imported voice file ("F"). The
// list is delivered only when confirmed, or after a question when the editor is left otherwise.

#include <QAbstractItemDelegate>
#include <QStringList>
#include <QWidget>
#include <memory>

class QListWidgetItem;
class QMenu;
class QToolButton;

namespace Ui {
class ListEditWidget;
}

class ListEditWidget : public QWidget
{
    Q_OBJECT

public:
    ListEditWidget(bool showWord, bool showFile, QStringList candidates, QWidget *parent = nullptr);
    ~ListEditWidget() override;

    // Appends the strings as entries after the existing ones and makes list the stored list.
    void setList(const QStringList &list);
    // The list to commit; asks whether to submit unsaved changes when nothing has settled it yet.
    QStringList resultList();
    // The list last set or confirmed, without asking anything.
    const QStringList &storedList() const { return m_stored; }

signals:
    void commitData(QWidget *editor);
    void closeEditor(QWidget *editor,
                     QAbstractItemDelegate::EndEditHint hint = QAbstractItemDelegate::NoHint);

public slots:
    void add();
    void del();
    void file();
    void word();
    void help();
    void up();
    void down();
    void save();
    void cancel();
    void editList(QListWidgetItem *item);

protected:
    // Insert adds an entry, Ctrl+Enter confirms the list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepFocusForTheView();
    QStringList collectEntries() const;
    void finishInPlaceEdit();
    // Shows the menu below the button; false when it was closed without a choice.
    bool runMenu(QMenu &menu, QToolButton *below, QString *chosenText);
    // Puts text into the entry at row, or appends it as a new last entry when row is no entry.
    void placeText(const QString &text, int row);
    void insertChosen(const QString &text);

    std::unique_ptr<Ui::ListEditWidget> m_ui;
    QStringList m_stored;
    bool m_decided = false;
    QStringList m_candidates;
};
