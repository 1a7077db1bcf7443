#pragma once
// Answers the next popup menu a test opens (the list editor runs its menus modally): records the
// texts the menu shows and picks the entry showing the chosen text, or closes the menu when no
// entry shows it. Polls briefly for the menu, so a menu that never opens cannot block the test.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

class MenuAnswer : public QObject
{
public:
    QStringList shown;
    bool opened = false;

    void arm(const QString &choice)
    {
        shown.clear();
        opened = false;
        QTimer::singleShot(0, this, [this, choice]() { answer(choice, 100); });
    }

private:
    void answer(const QString &choice, int triesLeft)
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            if (triesLeft > 0)
                QTimer::singleShot(5, this,
                                   [this, choice, triesLeft]() { answer(choice, triesLeft - 1); });
            return;
        }
        opened = true;
        const QList<QAction *> actions = menu->actions();
        for (QAction *a : actions)
            shown.append(a->text());
        for (QAction *a : actions) {
            if (a->text() == choice) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
    }
};
