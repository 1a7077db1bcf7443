#include "properties/listeditwidget.h"
#include "ui_listeditwidget.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/propertydescriptor.h"
#include "model/json.h"
#include "voice/voiceimport.h"
#include "voicefiles/listen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QMenu>

ListEditWidget::ListEditWidget(bool showWord, bool showFile, QStringList candidates,
                               QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ListEditWidget>()),
      m_candidates(std::move(candidates))
{
    m_ui->setupUi(this);
    m_ui->toolButton_word->setVisible(showWord);
    m_ui->toolButton_file->setVisible(showFile);
    m_ui->toolButton_listen->setVisible(showFile);
    m_ui->toolButton_help->setVisible(!m_candidates.isEmpty());

    connect(m_ui->toolButton_add, &QToolButton::clicked, this, &ListEditWidget::add);
    connect(m_ui->toolButton_del, &QToolButton::clicked, this, &ListEditWidget::del);
    connect(m_ui->toolButton_help, &QToolButton::clicked, this, &ListEditWidget::help);
    connect(m_ui->toolButton_file, &QToolButton::clicked, this, &ListEditWidget::file);
    connect(m_ui->toolButton_word, &QToolButton::clicked, this, &ListEditWidget::word);
    connect(m_ui->toolButton_listen, &QToolButton::clicked, this, &ListEditWidget::listen);
    connect(m_ui->toolButton_down, &QToolButton::clicked, this, &ListEditWidget::down);
    connect(m_ui->toolButton_up, &QToolButton::clicked, this, &ListEditWidget::up);
    connect(m_ui->toolButton_cancel, &QToolButton::clicked, this, &ListEditWidget::cancel);
    connect(m_ui->toolButton_ok, &QToolButton::clicked, this, &ListEditWidget::save);
    connect(m_ui->listWidget, &QListWidget::itemDoubleClicked, this, &ListEditWidget::editList);
    // The tool buttons take no focus; their two main commands have keys, which their tool tips
    // tell, for whoever edits the list from the keyboard.
    installEventFilter(this);
    m_ui->listWidget->installEventFilter(this);
}

bool ListEditWidget::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == this || watched == m_ui->listWidget) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
            add();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && mods == Qt::ControlModifier) {
            save();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

ListEditWidget::~ListEditWidget() = default;

void ListEditWidget::setList(const QStringList &list)
{
    // The view sets the list again when the cell's value changes while the editor is open; the
    // entries shown are then the new value's, never the old ones followed by the new.
    m_ui->listWidget->clear();
    m_ui->listWidget->addItems(list);
    m_stored = list;
}

QStringList ListEditWidget::collectEntries() const
{
    QStringList out;
    for (int i = 0; i < m_ui->listWidget->count(); ++i) {
        const QString text = m_ui->listWidget->item(i)->text();
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

// The tool buttons take no focus, so an entry may still be open for in-place editing when one of
// them is pressed; its text is committed first so that the button sees what the user typed.
void ListEditWidget::finishInPlaceEdit()
{
    QListWidget *list = m_ui->listWidget;
    QAbstractItemDelegate *delegate = list->itemDelegate();
    for (int i = 0; i < list->count(); ++i) {
        QWidget *editor = list->indexWidget(list->model()->index(i, 0));
        if (editor != nullptr) {
            emit delegate->commitData(editor);
            emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
}

QStringList ListEditWidget::resultList()
{
    if (!m_decided) {
        finishInPlaceEdit();
        const QStringList entries = collectEntries();
        // Empty entries are never committed, so a list that held some (as a file may) and was
        // left as it stands has no change to ask about.
        QStringList stored = m_stored;
        stored.removeAll(QString());
        if (entries != stored) {
            if (Prompts::current().question(this, QStringLiteral("输入框提示"),
                                            QStringLiteral("是否要提交输入框的修改？")))
                m_stored = entries;
            m_decided = true;
        }
    }
    return m_stored;
}

void ListEditWidget::add()
{
    QListWidget *list = m_ui->listWidget;
    const int row = list->currentItem() != nullptr ? list->currentRow() + 1 : 0;
    auto *item = new QListWidgetItem();
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    list->insertItem(row, item);
    list->setCurrentItem(item);
    list->editItem(item);
}

void ListEditWidget::del()
{
    QListWidget *list = m_ui->listWidget;
    if (list->currentItem() == nullptr)
        return;
    delete list->takeItem(list->currentRow());
}

void ListEditWidget::up()
{
    QListWidget *list = m_ui->listWidget;
    const int row = list->currentRow();
    if (list->currentItem() == nullptr || row <= 0)
        return;
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(row - 1, item);
    list->setCurrentItem(item);
}

void ListEditWidget::down()
{
    QListWidget *list = m_ui->listWidget;
    const int row = list->currentRow();
    if (list->currentItem() == nullptr || row >= list->count() - 1)
        return;
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(row + 1, item);
    list->setCurrentItem(item);
}

void ListEditWidget::editList(QListWidgetItem *item)
{
    if (item != nullptr)
        item->setFlags(item->flags() | Qt::ItemIsEditable);
}

void ListEditWidget::save()
{
    finishInPlaceEdit();
    m_decided = true;
    m_stored = collectEntries();
    emit commitData(this);
    keepFocusForTheView();
    emit closeEditor(this);
}

void ListEditWidget::cancel()
{
    m_decided = true;
    keepFocusForTheView();
    emit closeEditor(this);
}

// A view gives itself the focus again when the editor it closes had it; with the focus in the
// list inside, it would pass on to whatever widget comes next.
void ListEditWidget::keepFocusForTheView()
{
    if (QWidget *focus = QApplication::focusWidget()) {
        if (isAncestorOf(focus))
            setFocus(Qt::OtherFocusReason);
    }
}

bool ListEditWidget::runMenu(QMenu &menu, QToolButton *below, QString *chosenText)
{
    const QAction *chosen =
        Prompts::current().menu(&menu, below->mapToGlobal(QPoint(0, below->height())));
    if (chosen == nullptr)
        return false;
    *chosenText = chosen->data().isValid() ? chosen->data().toString() : chosen->text();
    return true;
}

void ListEditWidget::help()
{
    QMenu menu(this);
    for (const MenuEntry &e : menuEntries(m_candidates)) {
        QAction *a = menu.addAction(e.shown);
        if (e.inserted != e.shown)
            a->setData(e.inserted);
    }
    QString text;
    if (runMenu(menu, m_ui->toolButton_help, &text))
        insertChosen(text);
}

void ListEditWidget::word()
{
    QMenu menu(this);
    JsonObject *synonym = jo_get_object(currentDocumentRoot(), "synonym");
    for (uint32_t i = 0; i < jo_count(synonym); ++i) {
        QAction *a = menu.addAction(QString::fromUtf8(jo_name_at(synonym, i)));
        a->setData(a->text());
    }
    // A group named by the empty text is still a group, so the choice is told apart from a menu
    // closed without one by the action, not by the text.
    QString group;
    if (runMenu(menu, m_ui->toolButton_word, &group))
        insertChosen(QStringLiteral("W.") + group);
}

void ListEditWidget::placeText(const QString &text, int row)
{
    QListWidgetItem *target = m_ui->listWidget->item(row);
    if (target != nullptr)
        target->setText(text);
    else
        m_ui->listWidget->addItem(text);
}

void ListEditWidget::insertChosen(const QString &text)
{
    for (int i = 0; i < m_ui->listWidget->count(); ++i) {
        if (m_ui->listWidget->item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return;
    }
    placeText(text, m_ui->listWidget->currentRow());
}

void ListEditWidget::listen()
{
    // The entry the user is on; with none, the whole list in order, as the node plays it.
    const QListWidgetItem *item = m_ui->listWidget->currentItem();
    listenTo(this, item ? QStringList{item->text()} : collectEntries());
}

void ListEditWidget::file()
{
    // Focusing a list without a current entry makes its first entry current (without showing it
    // as selected), so the entry the user had chosen is taken before the focus moves; otherwise
    // the file name would silently overwrite the first entry.
    QListWidget *list = m_ui->listWidget;
    const int row = list->currentItem() != nullptr ? list->currentRow() : -1;
    list->setFocus();
    finishInPlaceEdit();
    const QString path = Prompts::current().openFile(nullptr, QString(), QString(),
                                                     QStringLiteral("wave file (*.wav)"));
    if (path.isEmpty())
        return;
    const QByteArray local = QFile::encodeName(path);
    const VoiceTarget target = voiceTarget(path, currentScriptFolder());
    // A file the importer refuses is not asked about: the refusal below says why, and nothing
    // is written.
    VoiceWaveInfo info;
    if (voiceProbeFile(local.constData(), &info) == 0) {
        if (target.inPlace) {
            if (!Prompts::current().question(
                    this, QStringLiteral("提醒"),
                    inPlaceQuestion(QFileInfo(path).fileName(), info.sampleRate, info.channels)))
                return;
        } else if (QFileInfo::exists(target.path)) {
            if (!Prompts::current().question(
                    this, QStringLiteral("提醒"),
                    QStringLiteral("话术文件夹中已有 %1，是否用转换后的文件替换它？")
                        .arg(target.entry)))
                return;
        }
    }
    VoiceImportResult outcome = VoiceImportRefused;
    if (!importVoiceFileTo(local.constData(), QFile::encodeName(target.path).constData(),
                           &outcome)) {
        // A file that was converted but not written back is not what the server can play, so
        // its name must not go into the list as if it were.
        // A refusal says what would have been taken.
        const QString text =
            outcome == VoiceImportWriteFailed
                ? QStringLiteral("文件写入失败！")
                : QStringLiteral("文件格式不支持！\n") + QString::fromUtf8(voiceImportFormats());
        Prompts::current().warning(this, QString(), text);
        return;
    }
    placeText(target.entry, row);
}

ListEditWidget::VoiceTarget ListEditWidget::voiceTarget(const QString &chosen,
                                                        const QString &scriptFolder)
{
    const QFileInfo file(chosen);
    const QString name = file.fileName();
    if (scriptFolder.isEmpty())
        return {chosen, name, true};
    // Folders are compared as the file system resolves them; the file itself is not, so a link
    // in the script's folder counts as being there.
    const QString folder = QDir(scriptFolder).canonicalPath();
    if (!folder.isEmpty() && QDir(file.absolutePath()).canonicalPath() == folder)
        return {chosen, name, true};
    const QString copy = QDir(scriptFolder).filePath(name);
    // A name in the script's folder that leads to the chosen file (a link) would overwrite it.
    const QString copyTarget = QFileInfo(copy).canonicalFilePath();
    if (!copyTarget.isEmpty() && copyTarget == file.canonicalFilePath())
        return {chosen, name, true};
    return {copy, name, false};
}

QString ListEditWidget::inPlaceQuestion(const QString &fileName, unsigned rate, unsigned channels)
{
    const QString layout = channels == 1   ? QStringLiteral("单声道")
                           : channels == 2 ? QStringLiteral("立体声")
                                           : QStringLiteral("%1 声道").arg(channels);
    return QStringLiteral("将转换为 8000 Hz 单声道 16 位 PCM 并去掉首尾的静音，覆盖 %1"
                          "（现为 %2 Hz %3）。原来的采样率、声道和首尾的录音无法恢复。\n"
                          "是否继续？")
        .arg(fileName)
        .arg(rate)
        .arg(layout);
}
