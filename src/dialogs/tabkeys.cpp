#include "dialogs/tabkeys.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {

// Lives as the box's child, so it goes with the box.
class CtrlTabInserts : public QObject
{
public:
    explicit CtrlTabInserts(QPlainTextEdit *box) : QObject(box), m_box(box) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_box
            || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier)
            return QObject::eventFilter(watched, event);
        // Claimed before a tab widget around the box takes Ctrl+Tab to turn its page.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (!m_box->isReadOnly())
            m_box->insertPlainText(QStringLiteral("\t"));
        return true;
    }

private:
    QPlainTextEdit *m_box = nullptr; // the parent
};

} // namespace

void takeTabAsFocusChange(QPlainTextEdit *box)
{
    box->setTabChangesFocus(true);
    box->installEventFilter(new CtrlTabInserts(box));
}
