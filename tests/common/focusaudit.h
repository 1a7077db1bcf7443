#pragma once
// What a keyboard and a screen reader find in a window: every visible, enabled control is walked
// with the Tab key and with Shift+Tab as a user presses them, its focus chain is followed with
// QWidget::nextInFocusChain, and its accessible interface is asked for its name and its
// shortcut. A control is unnamed when its interface has no name, unreachable when neither key
// walk gets to it and it announces no shortcut, and trapped when a walk stays in it (or in a few
// controls) for good, or when its focus chain never leads back to the window.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

struct FocusAudit
{
    QStringList unnamed;
    QStringList unreachable;
    QStringList trapped;
    int controls = 0;

    bool clean() const { return unnamed.isEmpty() && unreachable.isEmpty() && trapped.isEmpty(); }
    QString report() const
    {
        return QStringLiteral("unnamed: %1; unreachable: %2; trapped: %3")
            .arg(unnamed.join(QLatin1String(", ")), unreachable.join(QLatin1String(", ")),
                 trapped.join(QLatin1String(", ")));
    }
};

namespace focusaudit {

// The class and object name, for the report.
inline QString describe(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
}

// A part of a combo box, a spin box or a line edit (its line edit, its icon button), which the
// control itself names and takes the focus for.
inline bool insideCompositeControl(const QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<QComboBox *>(p) || qobject_cast<QLineEdit *>(p)
            || qobject_cast<QAbstractSpinBox *>(p))
            return true;
    }
    return false;
}

// Something a user operates, as opposed to a label, a frame or a scroll bar (which the mouse
// works and the view's own keys stand in for).
inline bool isControl(const QWidget *w)
{
    if (qobject_cast<const QScrollBar *>(w) || qobject_cast<const QHeaderView *>(w))
        return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QGraphicsView *>(w)
           || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QTabBar *>(w);
}

inline QString accessibleText(QWidget *w, QAccessible::Text t)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(t) : QString();
}

// A key sequence the control announces: its accelerator text, or a key binding of one of its
// actions.
inline bool announcesShortcut(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (iface == nullptr)
        return false;
    if (!iface->text(QAccessible::Accelerator).isEmpty())
        return true;
    // A checkable button's interface offers a toggle, which carries no key binding: its key is
    // announced in its description (the tool tip) instead.
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        const QString key = button->shortcut().toString(QKeySequence::NativeText);
        if (!key.isEmpty() && iface->text(QAccessible::Description).contains(key))
            return true;
    }
    if (QAccessibleActionInterface *actions = iface->actionInterface()) {
        for (const QString &action : actions->actionNames()) {
            for (const QString &key : actions->keyBindingsForAction(action)) {
                if (!key.isEmpty())
                    return true;
            }
        }
    }
    return false;
}

// The widget that stands for the one with the focus: the control it belongs to.
inline QWidget *owner(QWidget *w, const QSet<QWidget *> &controls)
{
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (controls.contains(p))
            return p;
    }
    return w;
}

// Presses the key (Tab, or Shift+Tab) from start as a user does, at most presses times; the
// widgets the focus went to, in order. Stops once the focus is back at start.
inline QList<QWidget *> walk(QWidget *start, bool forward, int presses)
{
    QList<QWidget *> seen;
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < presses; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (focus == nullptr)
            break;
        QTest::keyClick(focus, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget *now = QApplication::focusWidget();
        if (now == nullptr)
            break;
        seen.append(now);
        if (now == start || now->focusProxy() == start)
            break;
    }
    return seen;
}

// Exclusive radio buttons are one stop of the Tab key, and the arrow keys go from one to the
// next: one of them reached reaches them all.
inline bool reachedThroughSiblings(QWidget *w, const QSet<QWidget *> &reached)
{
    auto *radio = qobject_cast<QRadioButton *>(w);
    if (radio == nullptr || !radio->autoExclusive())
        return false;
    for (QWidget *r : reached) {
        auto *other = qobject_cast<QRadioButton *>(r);
        if (other && other->autoExclusive() && other->parentWidget() == w->parentWidget())
            return true;
    }
    return false;
}

} // namespace focusaudit

// Audits the window as it shows now (its current tab pages only). The window must be shown and
// active.
inline FocusAudit auditFocus(QWidget *window)
{
    using namespace focusaudit;
    FocusAudit audit;
    QList<QWidget *> controls;
    QSet<QWidget *> controlSet;
    for (QWidget *c : window->findChildren<QWidget *>()) {
        if (!isControl(c) || !c->isVisibleTo(window) || !c->isEnabled()
            || insideCompositeControl(c))
            continue;
        controls.append(c);
        controlSet.insert(c);
    }
    audit.controls = controls.size();
    // A line edit's own buttons (an icon, a clear button) are worked by the mouse, the keys
    // doing the same in the field itself; a screen reader still reads them.
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (qobject_cast<QLineEdit *>(b->parentWidget()) && b->isVisibleTo(window)
            && accessibleText(b, QAccessible::Name).trimmed().isEmpty())
            audit.unnamed << describe(b) + QStringLiteral(" in ") + describe(b->parentWidget());
    }

    for (QWidget *c : controls) {
        if (accessibleText(c, QAccessible::Name).trimmed().isEmpty())
            audit.unnamed << describe(c);
        // The focus chain is one ring through the window: a widget whose chain does not lead
        // back to the window is in a ring of its own, which the Tab key cannot leave.
        if (c->focusPolicy() & Qt::TabFocus) {
            QWidget *n = c->nextInFocusChain();
            int steps = 0;
            while (n != window && n != c && steps < 100000) {
                n = n->nextInFocusChain();
                ++steps;
            }
            if (n != window)
                audit.trapped << describe(c) + QStringLiteral(" (focus chain)");
        }
    }

    QWidget *start = nullptr;
    for (QWidget *c : controls) {
        if ((c->focusPolicy() & Qt::TabFocus) && !c->focusProxy()) {
            start = c;
            break;
        }
    }
    QSet<QWidget *> reached;
    if (start != nullptr) {
        // Room for every control, and for a control that walks through parts of its own (the
        // canvas walks its nodes) before the key leaves it.
        const int presses = 4 * controls.size() + 60;
        for (bool forward : {true, false}) {
            const QList<QWidget *> seen = walk(start, forward, presses);
            for (QWidget *w : seen)
                reached.insert(owner(w, controlSet));
            if (seen.isEmpty() || (seen.last() != start && seen.last()->focusProxy() != start)) {
                const QString where = seen.isEmpty() ? describe(start) : describe(seen.last());
                audit.trapped << where
                                     + (forward ? QStringLiteral(" (Tab)")
                                                : QStringLiteral(" (Shift+Tab)"));
            }
        }
        reached.insert(start);
    }
    for (QWidget *c : controls) {
        QWidget *stands = c->focusProxy() ? c->focusProxy() : c;
        if (!reached.contains(c) && !reached.contains(stands) && !announcesShortcut(c)
            && !reachedThroughSiblings(c, reached))
            audit.unreachable << describe(c);
    }
    return audit;
}
