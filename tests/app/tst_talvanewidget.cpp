// The main window driven as a user would: toolbar buttons, clicks on the canvas, the zoom box,
// the item commands and closing, over an in-memory document.

#include "app/scriptsearch.h"
#include "app/talvaneapp.h"
#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "base/serversettings.h"
#include "diagram/arrow.h"
#include "diagram/diagramitem.h"
#include "diagram/diagramscene.h"
#include "model/json.h"
#include "productnames.h"
#include "properties/flowactionitemmodel.h"
#include "scriptedprompts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Start -> F1 -> F2, F1 overlapping nothing; positions given so the start placement stays away.
const char *const kLinkedFlow = R"({
  "flow": {
    "Start": {"action": "start", "position": {"x": 1000, "y": 1000},
              "subflow": {"F1": {}}},
    "F1": {"action": "cti_play_and_detect_speech", "position": {"x": 1000, "y": 1200},
           "subflow": {"F2": {"priority": "1"}}},
    "F2": {"action": "hangup", "position": {"x": 1000, "y": 1400}}
  },
  "lock": false
})";

// The server fields' settings store, read afresh.
bool storeHas(const QString &key)
{
    // The path and INI format are given outright, so this opens the same file ServerSettings names
    // instead of the platform's default store. contains() also tells an entry with an empty value
    // from no entry at all, which storeText() cannot do, so the tests that want nothing written
    // ask here.
    return QSettings(ServerSettings::fileName(), QSettings::IniFormat).contains(key);
}

QString storeText(const QString &key)
{
    // An entry that is absent reads back as an empty string, because an invalid QVariant converts
    // to one; ask storeHas() when the difference matters. Numbers come back as their text, which
    // is why windowStateIsRemembered() compares a column width with "210".
    return QSettings(ServerSettings::fileName(), QSettings::IniFormat).value(key).toString();
}

QString flowText(JsonObject *root)
{
    // Takes the "flow" member alone, so a changed "lock", which closing the window sets, does not
    // disturb a before-and-after comparison. The serializer's buffer belongs to the caller:
    // fromUtf8 copies it into the QString first, and then it goes back through jv_free_text.
    // Comparing the results compares the exact text, so a different order of members counts as a
    // change too.
    char *text = jv_serialize(jo_get_value(root, "flow"));
    const QString out = QString::fromUtf8(text);
    jv_free_text(text);
    return out;
}

// A one-shot HTTP server on a loopback port, in a thread of its own because the window's request
// blocks the GUI thread. It reads one request (head and Content-Length body), answers with the
// given status and body, and closes.
class OneShotServer
{
public:
    // The socket is bound and listening before the thread starts and before the constructor
    // returns. A client may therefore connect at once: its connection waits in the backlog until
    // serve() reaches accept. If a setup step fails, the constructor returns early with the port
    // still 0 and no thread running, which is why the tests check port() > 0 before they use the
    // server.
    OneShotServer(int status, std::string body) : m_status(status), m_body(std::move(body))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so sin_port is 0 and the kernel picks a free port at bind. No fixed
        // port can then clash with another process or with a parallel run of the tests.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The order in this chain matters: bind assigns the port, listen opens the backlog, and
        // getsockname then writes the assigned address back into a, with len as its in-and-out
        // size. The first step that fails ends the chain.
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), len) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        // The kernel reports the port in network byte order. It is stored before the thread
        // exists, so reading port() needs no locking.
        m_port = ntohs(a.sin_port);
        // The thread works on this very object, so the object has to stay at its address until the
        // destructor has joined the thread. The std::thread member and the declared destructor
        // also rule out copying and moving it.
        m_thread = std::thread([this] { serve(); });
    }
    // A test that fails before it sends a request leaves serve() blocked in accept. Shutting the
    // listener down wakes that accept on Linux, serve() sees a negative descriptor and returns,
    // and the join can finish. The descriptor is closed after the join, so the thread never holds
    // a number that the system may already have handed to something else.
    ~OneShotServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // False when setup failed and no thread was started. A thread that was started must be
        // joined here, since destroying a joinable std::thread terminates the program.
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    // 0 means that the socket could not be set up.
    int port() const { return m_port; }
    // The request as received; complete once the window's slot has returned.
    std::string request() const { return m_request; }

private:
    // Runs in the server's thread and handles a single connection. The reply goes out after the
    // last append to m_request; a window whose blocking request has returned has had its reply, so
    // the test can then look at the request as a whole.
    void serve()
    {
        // Blocks until the window connects or the destructor shuts the listener down; in the
        // second case the result is negative and nothing is read or sent.
        const int c = ::accept(m_listener, nullptr, nullptr);
        if (c < 0)
            return;
        char buf[4096];
        // The total number of bytes to expect, head and body together. npos stands for "the end of
        // the head has not been seen yet" and keeps the loop reading whatever the size so far.
        std::size_t want = std::string::npos;
        for (;;) {
            // One recv may deliver any part of the request, so the pieces are collected until the
            // expected size is reached. A result of 0 (the peer closed its side) or below (an
            // error) ends the loop early, and the reply is then sent over whatever has arrived.
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            m_request.append(buf, std::size_t(n));
            // The search runs over everything received and not over the last piece, because the
            // blank line may be split between two reads, for example "\r\n" at the end of one and
            // "\r\n" at the start of the next.
            const std::size_t end = m_request.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                // With the blank line found at offset 100, the head is 104 bytes long; a
                // Content-Length of 20 makes 124 in all. A request without that header, such as
                // the GET of a call, is complete at 104.
                want = end + 4;
                // The position is compared with the end of the head so that the same words inside
                // a body are not taken for the header. 16 is the length of "Content-Length: ", and
                // stoul stops at the carriage return after the digits.
                const std::size_t cl = m_request.find("Content-Length: ");
                if (cl != std::string::npos && cl < end)
                    want += std::stoul(m_request.substr(cl + 16));
            }
            if (want != std::string::npos && m_request.size() >= want)
                break;
        }
        // Content-Length counts the bytes of the body, not its characters, so a UTF-8 body is
        // announced correctly. The reason phrase is a plain "X", as HTTP clients go by the status
        // number. MSG_NOSIGNAL in the send below keeps a client that has already gone from ending
        // the test process with SIGPIPE.
        const std::string reply = "HTTP/1.1 " + std::to_string(m_status)
                                  + " X\r\nContent-Length: " + std::to_string(m_body.size())
                                  + "\r\nConnection: close\r\n\r\n" + m_body;
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(c);
    }

    int m_status = 200;
    std::string m_body;
    int m_listener = -1;
    int m_port = 0;
    std::string m_request;
    std::thread m_thread;
};

} // namespace

// Qt Test runs the private slots in order, with init() before and cleanup() after each test
// function and each row of its _data slot. The window works on the current document root, so
// loadDocument() has to come before makeWindow(). The window is a local of the test and is
// destroyed when the test returns, before cleanup() frees the document; its teardown may still
// touch the script.
class TestTalvaneWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form_data();
    void form();
    void layoutProportions();
    void toolBarCommands();

    void zoomFactorFromText_data();
    void zoomFactorFromText();
    void zoomBoxInitialScale_data();
    void zoomBoxInitialScale();
    void zoomKeepsTranslation();
    void zoomIgnoresTextWithoutNumber();

    void pointerModes();
    void nodeTypeButtonsExcludeEachOther();
    void placingNodeReturnsToPointer_data();
    void placingNodeReturnsToPointer();

    void startNodePlacedAfterOneSecond();
    void startNodeWithPositionStays();

    void deleteNeverRemovesStartNode();
    void deleteNodeTakesItsLinks();
    void deleteLinkOnly();
    void deleteKeyThroughShortcut();
    void deleteKeyWhileEditingProperties_data();
    void deleteKeyWhileEditingProperties();
    void deleteButtonWithListEditorOpen();
    void nodeContextMenu();
    void itemCommandsWithEmptySelection();

    void stacking_data();
    void stacking();

    void pressedNodeFillsPropertyTree();
    void closeKeepsDocument();
    void destroyedWithoutCloseKeepsDocument();

    void emptyAddressOnlyMovesFocus_data();
    void emptyAddressOnlyMovesFocus();

    void serverFieldsReadAtStart();
    void uploadThroughWindow_data();
    void uploadThroughWindow();
    void replyHoldingKeyLeavesFlowName();
    void callThroughWindow_data();
    void callThroughWindow();

    void aboutRunsThroughPrompts();
    void globalConfigOpensNewDialogEachTime();
    void everyControlHasAnAccessibleName();
    void firstStartShowsServerFieldsWhole();
    void windowStateIsRemembered();
    void helpAreaShowsCurrentRowHelp();
    void rubberBandSelectsInPointerMode();
    void escapeReturnsToPointerMode();
    void refusedLinkSaysWhy_data();
    void refusedLinkSaysWhy();
    void linksAreEasierToHit();
    void nodeToolTipShowsIdTypeAndDescription();
    void tabOrderFollowsTheLayout();

private:
    void loadDocument(const char *json);
    std::unique_ptr<TalvaneWidget> makeWindow();
    DiagramItem *node(TalvaneWidget *w, const QString &id) const;
    void showNodeProperties(TalvaneWidget *w);
    // A left-button drag on the canvas as a mouse makes it; midway runs before the release.
    void dragOnCanvas(TalvaneWidget *w, QPointF from, QPointF to,
                      const std::function<void()> &midway = {});
    int linkCount(TalvaneWidget *w) const;
    // Found by object name, as the tests do with most widgets, so renaming a widget in the form
    // makes these lookups return null.
    QGraphicsView *view(TalvaneWidget *w) const
    {
        return w->findChild<QGraphicsView *>(QStringLiteral("graphicsView_flow"));
    }
    // Asked for anew at each use instead of being kept, because loadDocument() replaces the
    // document and a kept pointer would refer to the freed one.
    JsonObject *root() const { return jv_object(m_doc); }

    // Owned by the test. The application sees the same tree through setCurrentDocumentRoot(), so
    // that pointer has to be cleared before this one is freed.
    JsonValue *m_doc = nullptr;
    // Made anew in init(), so the recorded calls and the queued answers of one test or data row do
    // not reach the next.
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

// Runs once, before the first init(). The resource is registered by hand because Qt does not do so
// by itself for one linked from a static library; toolBarCommands() would find null pixmaps
// without the icons. The settings identity is in place before init() opens the settings file for
// the first time.
void TestTalvaneWidget::initTestCase()
{
    Q_INIT_RESOURCE(toolbar);
    TalvaneApp::setSettingsIdentity();
}

// Puts back the state that outlives a window: the settings file, the prompts, the display scale
// and the document. The scale matters after zoomBoxInitialScale(), whose rows change it for the
// whole process; at 1.0 a canvas pixel equals one scene unit, and the pixel distances in the click
// tests rest on that. The document starts with an empty flow, and tests that need nodes load their
// own over it.
void TestTalvaneWidget::init()
{
    QSettings(ServerSettings::fileName(), QSettings::IniFormat).clear();
    m_prompts = std::make_unique<ScriptedPrompts>();
    setCurrentDisplayScale(1.0);
    loadDocument(R"({"flow": {}, "lock": false})");
}

// The root pointer is cleared first, so the application is not left pointing into freed memory
// between tests. m_doc is set to null because the next loadDocument() frees m_doc again before it
// parses, and it must find null there and not the old address.
void TestTalvaneWidget::cleanup()
{
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = nullptr;
    m_prompts.reset();
}

// Replaces the document of the test, in the same order as cleanup(): forget the root, free the old
// tree, parse, publish the new root. It must not be called while a window exists, since the
// window's nodes work on the tree that is freed here.
void TestTalvaneWidget::loadDocument(const char *json)
{
    setCurrentDocumentRoot(nullptr);
    jv_free(m_doc);
    m_doc = jv_parse(json);
    QVERIFY(m_doc);
    setCurrentDocumentRoot(jv_object(m_doc));
}

// Hands the window to the caller, whose unique_ptr closes its life at the end of the test. Waiting
// for the exposure gives the widgets their real sizes, which the clicks and the geometry checks
// depend on. If the wait times out there is a warning and the test goes on, so that checks which
// need no exposed window can still pass.
std::unique_ptr<TalvaneWidget> TestTalvaneWidget::makeWindow()
{
    auto w = std::make_unique<TalvaneWidget>();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

// Walks all items of the scene, links and child items included, so the type is checked before the
// cast. The result is borrowed from the scene and is no longer valid once the node has been
// deleted; null means that no node has this id, and the deletion tests use it for that.
DiagramItem *TestTalvaneWidget::node(TalvaneWidget *w, const QString &id) const
{
    for (QGraphicsItem *item : w->scene()->items()) {
        if (item->type() == DiagramItem::Type) {
            auto *n = qgraphicsitem_cast<DiagramItem *>(item);
            if (n->nodeId() == id)
                return n;
        }
    }
    return nullptr;
}

// Pairs object names of the form with their visible texts. The names are the form's own, so the
// plain "pushButton" is the call button, and callThroughWindow() finds it under that name. A new
// row has to name a button or a label, because form() treats whatever is not a button as a QLabel.
void TestTalvaneWidget::form_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("global config") << "toolButton_global_config" << QStringLiteral("全局配置");
    QTest::newRow("save") << "toolButton_save" << QStringLiteral("保存");
    QTest::newRow("save as") << "toolButton_saveas" << QStringLiteral("另存为");
    QTest::newRow("about") << "toolButton_about" << QStringLiteral("关于");
    QTest::newRow("addr label") << "label_2"
                                << "addr";
    QTest::newRow("key label") << "label"
                               << "key:";
    QTest::newRow("number label") << "label_4"
                                  << "number:";
    QTest::newRow("upload") << "pushButton_upload" << QStringLiteral("上传");
    QTest::newRow("name label") << "label_5"
                                << "name:";
    QTest::newRow("extension label") << "label_3" << QStringLiteral("分机：");
    QTest::newRow("call") << "pushButton" << QStringLiteral("呼叫");
}

// text() is not virtual on QWidget, so the widget is first tried as a button, which covers both
// QToolButton and QPushButton, and otherwise read as a label.
void TestTalvaneWidget::form()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    auto w = makeWindow();
    QWidget *widget = w->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    if (auto *b = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(b->text(), text);
    else
        QCOMPARE(qobject_cast<QLabel *>(widget)->text(), text);
}

void TestTalvaneWidget::layoutProportions()
{
    auto w = makeWindow();
    // The name comes from the form, and so do the other names looked up below.
    QCOMPARE(w->objectName(), QStringLiteral("talvanewidgetClass"));
    // The script's name (none saved yet here), the unsaved-changes placeholder, then the form's
    // title and the version the settings identity set.
    QCOMPARE(w->windowTitle(), QStringLiteral("新流程[*] - ") + productText().application
                                   + QLatin1Char('-') + productText().productName
                                   + QStringLiteral("  ") + productText().version);
    QCOMPARE(w->findChild<QLineEdit *>("lineEdit_key")->echoMode(), QLineEdit::Password);
    QCOMPARE(w->findChild<QToolButton *>("toolButton_saveas")->font().family(), "Arial");
    QVERIFY(w->findChild<QToolButton *>("toolButton_global_config")->isEnabled());

    auto *tabs = w->findChild<QTabWidget *>("tabWidget");
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("流程"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("知识库"));

    auto *splitter = w->findChild<QSplitter *>("splitter");
    auto *attr = w->findChild<QTreeView *>("treeView_flowattr");
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->widget(0), view(w.get()));
    QCOMPARE(splitter->widget(1), attr);
    // The stretch factors give the canvas one part and the property tree two when the splitter
    // shares out extra width. They work together with the Expanding policies checked below.
    QCOMPARE(view(w.get())->sizePolicy().horizontalStretch(), 1);
    QCOMPARE(attr->sizePolicy().horizontalStretch(), 2);
    QCOMPARE(attr->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(view(w.get())->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // CurrentChanged makes a single click on a value cell open its editor, since the click makes
    // the cell current. openEditor() relies on this when it clicks once and then looks for the
    // editor.
    QCOMPARE(attr->editTriggers(), QAbstractItemView::CurrentChanged
                                       | QAbstractItemView::DoubleClicked
                                       | QAbstractItemView::EditKeyPressed);
    QVERIFY(attr->header()->stretchLastSection());
    QVERIFY(attr->itemDelegateForColumn(1));

    auto *kb = w->findChild<QTreeView *>("treeView_kb");
    QCOMPARE(kb->header()->minimumSectionSize(), 100);
    QVERIFY(!kb->header()->stretchLastSection());
    QCOMPARE(kb->contextMenuPolicy(), Qt::CustomContextMenu);

    // The toolbar sits above the splitter inside the flow tab.
    QToolBar *bar = w->flowToolBar();
    // geometry() is relative to the parent widget, so the toolbar's parent is pinned down before
    // its rectangle is compared with the splitter's.
    QCOMPARE(bar->parentWidget(), w->findChild<QWidget *>("tab_flow"));
    QVERIFY(bar->geometry().bottom() <= splitter->geometry().top());
    QVERIFY(bar->isVisible());
}

void TestTalvaneWidget::toolBarCommands()
{
    auto w = makeWindow();
    struct Expected
    {
        QAction *action;
        QString text, shortcut, tip;
    };
    const QList<Expected> expected = {
        {w->toFrontAction(), "Bring to &Front", "Ctrl+F", "Bring item to front"},
        {w->sendBackAction(), "Send to &Back", "Ctrl+T", "Send item to back"},
        {w->deleteAction(), "&Delete", "Del", "Delete item from diagram"},
    };
    for (const Expected &e : expected) {
        QCOMPARE(e.action->text(), e.text);
        QCOMPARE(e.action->shortcut().toString(), e.shortcut);
        QCOMPARE(e.action->statusTip(), e.tip);
        // A null pixmap here would mean that the icon's file was not found in the resource
        // registered by initTestCase().
        QVERIFY(!e.action->icon().pixmap(24).isNull());
    }
    // The three commands close the toolbar in this order, after the node types.
    const QList<QAction *> barActions = w->flowToolBar()->actions();
    // Counted from the end, so tools added earlier in the bar do not upset this check, while one
    // added after the three commands does.
    QCOMPARE(barActions.mid(barActions.size() - 3),
             (QList<QAction *>{w->toFrontAction(), w->sendBackAction(), w->deleteAction()}));

    const QList<QAction *> menu = w->itemMenu()->actions();
    // Eight commands and four separators, at 1, 4, 8 and 10. nodeContextMenu() sees the same menu
    // through the prompts, where just the eight commands are listed.
    QCOMPARE(menu.size(), 12);
    QCOMPARE(menu.at(0), w->deleteAction());
    QVERIFY(menu.at(1)->isSeparator());
    QCOMPARE(menu.at(2), w->toFrontAction());
    QCOMPARE(menu.at(3), w->sendBackAction());
    // Then the clipboard's entries.
    QVERIFY(menu.at(4)->isSeparator());
    QCOMPARE(menu.at(5)->objectName(), QStringLiteral("action_copy"));
    QCOMPARE(menu.at(6)->objectName(), QStringLiteral("action_cut"));
    QCOMPARE(menu.at(7)->objectName(), QStringLiteral("action_paste"));
    // Then listening to the node, and what names it.
    QVERIFY(menu.at(8)->isSeparator());
    QCOMPARE(menu.at(9)->objectName(), QStringLiteral("action_listenNode"));
    QVERIFY(menu.at(10)->isSeparator());
    QCOMPARE(menu.at(11), w->scriptSearch()->referencesAction());
    QCOMPARE(menu.at(11)->text(), QStringLiteral("查找引用"));

    // Button 3 puts the scene in MoveItems and button 1 in InsertLink, as pointerModes() shows by
    // clicking them. The window starts with the pointer chosen.
    QCOMPARE(w->pointerModeGroup()->button(3)->isChecked(), true);
    QCOMPARE(w->pointerModeGroup()->button(1)->isChecked(), false);
    QVERIFY(!w->pointerModeGroup()->button(3)->icon().pixmap(24).isNull());
    QVERIFY(!w->pointerModeGroup()->button(1)->icon().pixmap(24).isNull());
    QStringList typeTexts;
    // The ids run from 1 to 6 and are the DiagramItem types, so the other tests can ask the group
    // for button(DiagramItem::Acd) and the like.
    for (int id = 1; id <= 6; ++id)
        typeTexts << w->nodeTypeGroup()->button(id)->text();
    QCOMPARE(typeTexts, (QStringList{"Play", "Hangup", "Acd", "Transfer", "Global", "Return"}));
    // An exclusive QButtonGroup does not let its checked button be unchecked, but after a node has
    // been placed no type button is checked. The window therefore keeps the buttons apart itself,
    // which nodeTypeButtonsExcludeEachOther() tests.
    QVERIFY(!w->nodeTypeGroup()->exclusive());

    QStringList zoomItems;
    for (int i = 0; i < w->zoomBox()->count(); ++i)
        zoomItems << w->zoomBox()->itemText(i);
    // Other tests pick by index from this list, 0 for 25% and 6 for 200%, so a changed order
    // breaks them as well. The last entry, which fits the diagram to the window, holds no number.
    QCOMPARE(zoomItems, (QStringList{"25%", "50%", "75%", "100%", "125%", "150%", "200%", "300%",
                                     "400%", "500%", "适应窗口"}));
}

void TestTalvaneWidget::zoomFactorFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("factor");
    QTest::newRow("percent") << "300%" << true << 3.0;
    QTest::newRow("no percent sign") << "50" << true << 0.5;
    QTest::newRow("fraction") << "12.5%" << true << 0.125;
    QTest::newRow("text after the sign") << "150%abc" << true << 1.5;
    QTest::newRow("blanks") << " 80 %" << true << 0.8;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("sign alone") << "%" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("zero") << "0%" << false << 0.0;
    QTest::newRow("negative") << "-50%" << false << 0.0;
    QTest::newRow("infinite") << "inf%" << false << 0.0;
    QTest::newRow("comma decimal") << "1,5%" << false << 0.0;
}

void TestTalvaneWidget::zoomFactorFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, factor);
    // No row expects -1, so finding it again after a refusal shows that the function leaves the
    // caller's value alone when it returns false.
    double got = -1;
    QCOMPARE(TalvaneWidget::zoomFactorFromText(text, &got), ok);
    if (ok)
        QCOMPARE(got, factor);
    else
        QCOMPARE(got, -1.0);
}

// The last row shows the rounding: 100/96 is 1.0416667, which makes 104.16667 percent, shown with
// six digits as 104.167%. Read back, that gives 1.04167, and the view has to use this value and
// not the unrounded ratio.
void TestTalvaneWidget::zoomBoxInitialScale_data()
{
    QTest::addColumn<double>("displayScale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("factor");
    QTest::newRow("96 dpi") << 1.0 << "100%" << 1.0;
    QTest::newRow("144 dpi") << 1.5 << "150%" << 1.5;
    QTest::newRow("120 dpi") << 1.25 << "125%" << 1.25;
    // The zoom applied is the one the box shows, rounded to six digits.
    QTest::newRow("100 dpi") << 100.0 / 96.0 << "104.167%" << 1.04167;
}

// The scale is set before the window is built, because the initial zoom is taken from it at that
// time. init() puts it back to 1.0 for the next row.
void TestTalvaneWidget::zoomBoxInitialScale()
{
    QFETCH(double, displayScale);
    QFETCH(QString, text);
    QFETCH(double, factor);
    setCurrentDisplayScale(displayScale);
    auto w = makeWindow();
    QCOMPARE(w->zoomBox()->currentText(), text);
    QLineEdit *edit = w->zoomBox()->lineEdit();
    // Compares the text's width with the line edit inside the combo box, so the longest case,
    // "104.167%", has to fit as well.
    QVERIFY2(edit->fontMetrics().horizontalAdvance(text) < edit->width(), "zoom text clipped");
    const QTransform t = view(w.get())->transform();
    QCOMPARE(t.m11(), factor);
    QCOMPARE(t.m22(), factor);
    QCOMPARE(t.dx(), 0.0);
}

void TestTalvaneWidget::zoomKeepsTranslation()
{
    auto w = makeWindow();
    QGraphicsView *v = view(w.get());
    QCOMPARE(v->transform(), QTransform());
    // x
    v->setTransform(QTransform::fromTranslate(7, -3).scale(2, 2));

    // All text is selected first, so the typed keys replace the old zoom instead of being inserted
    // into it.
    QLineEdit *edit = w->zoomBox()->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "300%");
    QCOMPARE(w->zoomBox()->currentText(), QStringLiteral("300%"));
    const QTransform t = v->transform();
    // The scale was 2 before, so 3.0 shows that a zoom replaces the scale and is not multiplied
    // with it, which would give 6. The shift of 7 and -3 set above has to come through unchanged.
    QCOMPARE(t.m11(), 3.0);
    QCOMPARE(t.m22(), 3.0);
    QCOMPARE(t.m12(), 0.0);
    QCOMPARE(t.dx(), 7.0);
    QCOMPARE(t.dy(), -3.0);

    // Picking from the list goes the same way.
    w->zoomBox()->setCurrentIndex(0);
    // Index 0 is the 25% entry.
    QCOMPARE(v->transform().m11(), 0.25);
    QCOMPARE(v->transform().dx(), 7.0);
}

// While a user types, the box passes through texts that are no zoom at all, among them the empty
// one. The view has to keep its last good scale through these; a scale of 0 would make the
// transform impossible to invert, and mapping clicks to the scene needs the inverse.
void TestTalvaneWidget::zoomIgnoresTextWithoutNumber()
{
    auto w = makeWindow();
    QGraphicsView *v = view(w.get());
    w->zoomBox()->setCurrentIndex(6); // 200%
    QCOMPARE(v->transform().m11(), 2.0);
    QLineEdit *edit = w->zoomBox()->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "abc");
    QCOMPARE(v->transform().m11(), 2.0);
    edit->clear();
    QCOMPARE(v->transform().m11(), 2.0);
    QVERIFY(v->transform().isInvertible());
}

// The scene's mode and the checked buttons are checked together after each click, because the two
// buttons and the mode must not drift apart. The last part covers the one case where they differ
// on purpose: while a node is being placed the mode is InsertNode, and the pointer group still
// shows the line tool.
void TestTalvaneWidget::pointerModes()
{
    auto w = makeWindow();
    DiagramScene *scene = w->scene();
    QCOMPARE(scene->mode(), DiagramScene::MoveItems);
    QTest::mouseClick(w->pointerModeGroup()->button(1), Qt::LeftButton);
    QCOMPARE(scene->mode(), DiagramScene::InsertLink);
    QVERIFY(!w->pointerModeGroup()->button(3)->isChecked());
    QTest::mouseClick(w->pointerModeGroup()->button(3), Qt::LeftButton);
    QCOMPARE(scene->mode(), DiagramScene::MoveItems);
    QVERIFY(!w->pointerModeGroup()->button(1)->isChecked());

    // Choosing a node type leaves the pointer buttons as they were.
    QTest::mouseClick(w->pointerModeGroup()->button(1), Qt::LeftButton);
    QTest::mouseClick(w->nodeTypeGroup()->button(DiagramItem::Acd), Qt::LeftButton);
    QCOMPARE(scene->mode(), DiagramScene::InsertNode);
    QVERIFY(w->pointerModeGroup()->button(1)->isChecked());
}

void TestTalvaneWidget::nodeTypeButtonsExcludeEachOther()
{
    auto w = makeWindow();
    QButtonGroup *types = w->nodeTypeGroup();
    QTest::mouseClick(types->button(DiagramItem::Play), Qt::LeftButton);
    QTest::mouseClick(types->button(DiagramItem::Hangup), Qt::LeftButton);
    QTest::mouseClick(types->button(DiagramItem::Return), Qt::LeftButton);
    // Return was clicked last, so it is the one button of the six that may still be checked; Play
    // and Hangup have to have been released by the clicks after them.
    for (int id = 1; id <= 6; ++id)
        QCOMPARE(types->button(id)->isChecked(), id == DiagramItem::Return);
    QCOMPARE(w->scene()->mode(), DiagramScene::InsertNode);

    // The placed node is of the last chosen type.
    QGraphicsView *v = view(w.get());
    // Brings the point into the visible part of the canvas. mapFromScene() would otherwise give a
    // position outside the viewport and the click would miss.
    v->centerOn(2000, 2000);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(QPointF(2000, 2000)));
    QCOMPARE(QString::fromUtf8(jo_path_get_string(root(), "flow.F1.action")),
             QStringLiteral("return"));
}

// The expected ids show the two ways of naming: a global node counts under G, the other types
// under F. Both begin at 1 here because each row starts from an empty flow.
void TestTalvaneWidget::placingNodeReturnsToPointer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("action");
    QTest::newRow("Play") << int(DiagramItem::Play) << "F1"
                          << "cti_play_and_detect_speech";
    QTest::newRow("Hangup") << int(DiagramItem::Hangup) << "F1"
                            << "hangup";
    QTest::newRow("Acd") << int(DiagramItem::Acd) << "F1"
                         << "cti_acd";
    QTest::newRow("Transfer") << int(DiagramItem::Transfer) << "F1"
                              << "transfer";
    QTest::newRow("Global") << int(DiagramItem::Global) << "G1"
                            << "global";
    QTest::newRow("Return") << int(DiagramItem::Return) << "F1"
                            << "return";
}

// The line tool is chosen first, so the return to the pointer at the end is a real change and not
// simply the window's starting state. One click on the canvas has to create the item, write its
// entry into the document, release the type button and go back to MoveItems.
void TestTalvaneWidget::placingNodeReturnsToPointer()
{
    QFETCH(int, type);
    QFETCH(QString, id);
    QFETCH(QString, action);
    auto w = makeWindow();
    QGraphicsView *v = view(w.get());
    const QPointF at(1800, 900);
    v->centerOn(at);
    QTest::mouseClick(w->pointerModeGroup()->button(1), Qt::LeftButton);
    QTest::mouseClick(w->nodeTypeGroup()->button(type), Qt::LeftButton);
    QVERIFY(w->nodeTypeGroup()->button(type)->isChecked());

    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(at));

    DiagramItem *placed = node(w.get(), id);
    QVERIFY(placed);
    QCOMPARE(int(placed->diagramType()), type);
    // The scene point is rounded to a whole pixel for the click and mapped back by the window, so
    // the node may land a little beside the point. At scale 1.0 a pixel is one scene unit, and 1.5
    // leaves room for that rounding.
    QVERIFY(qAbs(placed->pos().x() - at.x()) < 1.5 && qAbs(placed->pos().y() - at.y()) < 1.5);
    const QByteArray path = "flow." + id.toLatin1();
    QCOMPARE(QString::fromUtf8(jo_path_get_string(root(), path + ".action")), action);
    QVERIFY(jo_path_has(root(), path + ".position.x"));

    QVERIFY(w->pointerModeGroup()->button(3)->isChecked());
    QVERIFY(!w->pointerModeGroup()->button(1)->isChecked());
    QVERIFY(!w->nodeTypeGroup()->button(type)->isChecked());
    QCOMPARE(w->scene()->mode(), DiagramScene::MoveItems);

    // A second click places nothing more: the window is back in the pointer mode.
    const uint32_t members = jo_count(jo_get_object(root(), "flow"));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(at + QPointF(300, 0)));
    QCOMPARE(jo_count(jo_get_object(root(), "flow")), members);
}

// The loaded flow is empty, yet the scene has a start node: the window supplies it, first without
// a position in the document. The default place, x 2500 and y 50, is written when the timer fires,
// and the view is then centred on that x.
void TestTalvaneWidget::startNodePlacedAfterOneSecond()
{
    auto w = makeWindow();
    DiagramItem *start = w->scene()->startNode();
    QVERIFY(start);
    QVERIFY(!jo_path_has(root(), "flow.Start.position"));
    QVERIFY(w->startNodePending());
    // The one test that lets the interval run out; the others take the placing when they want.
    QTest::qWait(600);
    QVERIFY2(!jo_path_has(root(), "flow.Start.position"), "placed before one second");
    // Checks again and again for up to two seconds after the 600 ms above, so the test passes as
    // soon as the placing has happened and does not depend on the exact moment.
    QTRY_VERIFY_WITH_TIMEOUT(jo_path_has(root(), "flow.Start.position"), 2000);
    QVERIFY(!w->startNodePending());
    QCOMPARE(jo_path_get_number(root(), "flow.Start.position.x"), 2500.0);
    QCOMPARE(jo_path_get_number(root(), "flow.Start.position.y"), 50.0);
    QCOMPARE(start->pos(), QPointF(2500, 50));
    QGraphicsView *v = view(w.get());
    const QPointF centre = v->mapToScene(v->viewport()->rect().center());
    QVERIFY2(qAbs(centre.x() - 2500) < 2, qPrintable(QString::number(centre.x())));
}

// placeStartNodeNow() carries out the pending placing at once, which saves this test the
// one-second wait. A position already in the document wins over the default place: the node stays
// at 1200, 3000, and the view goes to it.
void TestTalvaneWidget::startNodeWithPositionStays()
{
    loadDocument(R"({"flow": {"Start": {"action": "start",
                                       "position": {"x": 1200, "y": 3000}}}, "lock": false})");
    auto w = makeWindow();
    QGraphicsView *v = view(w.get());
    QVERIFY(w->startNodePending());
    w->placeStartNodeNow();
    QVERIFY(!w->startNodePending());
    // The centre is polled, so a view that settles after further events still passes. Scrolling
    // goes in whole pixels, hence a tolerance of 2 instead of an exact comparison.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(v->mapToScene(v->viewport()->rect().center()).y() - 3000) < 2,
                             3000);
    const QPointF centre = v->mapToScene(v->viewport()->rect().center());
    QVERIFY2(qAbs(centre.x() - 1200) < 2, qPrintable(QString::number(centre.x())));
    QCOMPARE(w->scene()->startNode()->pos(), QPointF(1200, 3000));
    QCOMPARE(jo_path_get_number(root(), "flow.Start.position.x"), 1200.0);
}

// First the start node alone is selected, and the text of the whole flow has to stay the same.
// Then F2 is selected with it: F2 goes, with its entry and the link entry F1 holds for it, while
// Start keeps its entry and its link to F1.
void TestTalvaneWidget::deleteNeverRemovesStartNode()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    const QString before = flowText(root());
    w->scene()->startNode()->setSelected(true);
    w->deleteAction()->trigger();
    QCOMPARE(flowText(root()), before);
    QVERIFY(node(w.get(), "Start"));

    // With the start node in a larger selection only the others go.
    w->scene()->startNode()->setSelected(true);
    node(w.get(), "F2")->setSelected(true);
    w->deleteAction()->trigger();
    QVERIFY(node(w.get(), "Start"));
    QVERIFY(jo_path_has(root(), "flow.Start"));
    QVERIFY(jo_path_has(root(), "flow.Start.subflow.F1"));
    QVERIFY(!node(w.get(), "F2"));
    QVERIFY(!jo_path_has(root(), "flow.F2"));
    QVERIFY(!jo_path_has(root(), "flow.F1.subflow.F2"));
}

// A link is stored in the subflow of its source node. Deleting F1 therefore has to change Start's
// entry as well, or the document would still name a node that is gone. F1 stood in both links of
// the flow, so no arrow is left in the scene, while F2 itself stays.
void TestTalvaneWidget::deleteNodeTakesItsLinks()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    node(w.get(), "F1")->setSelected(true);
    w->deleteAction()->trigger();
    QVERIFY(!node(w.get(), "F1"));
    QVERIFY(!jo_path_has(root(), "flow.F1"));
    QVERIFY(!jo_path_has(root(), "flow.Start.subflow.F1"));
    QVERIFY(jo_path_has(root(), "flow.F2"));
    int arrows = 0;
    for (QGraphicsItem *item : w->scene()->items())
        arrows += item->type() == Arrow::Type;
    QCOMPARE(arrows, 0);
}

// Deleting a link removes the target's member from the source's subflow and nothing else; both
// nodes and the other link have to survive.
void TestTalvaneWidget::deleteLinkOnly()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    Arrow *link = nullptr;
    for (QGraphicsItem *item : w->scene()->items()) {
        if (item->type() == Arrow::Type) {
            auto *a = qgraphicsitem_cast<Arrow *>(item);
            // The flow has two arrows, Start to F1 and F1 to F2; the source node tells them apart.
            if (a->sourceNode()->nodeId() == QLatin1String("F1"))
                link = a;
        }
    }
    QVERIFY(link);
    link->setSelected(true);
    w->deleteAction()->trigger();
    QVERIFY(!jo_path_has(root(), "flow.F1.subflow.F2"));
    QVERIFY(jo_path_has(root(), "flow.F1"));
    QVERIFY(jo_path_has(root(), "flow.F2"));
    QVERIFY(jo_path_has(root(), "flow.Start.subflow.F1"));
    QVERIFY(node(w.get(), "F1") && node(w.get(), "F2"));
}

// Goes through the real key instead of triggering the action. Qt delivers shortcuts to the active
// window alone, so the test waits for the activation first; without it the key press would do
// nothing.
void TestTalvaneWidget::deleteKeyThroughShortcut()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QGraphicsView *v = view(w.get());
    DiagramItem *f2 = node(w.get(), "F2");
    v->centerOn(f2);
    // Selecting by a click, as a user does, then the Delete key on the canvas.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(f2->pos()));
    QVERIFY(f2->isSelected());
    QTest::keyClick(v->viewport(), Qt::Key_Delete);
    QVERIFY(!node(w.get(), "F2"));
    QVERIFY(!jo_path_has(root(), "flow.F2"));
}

namespace {

// The row of the property tree whose label is label, looked for among all rows.
QModelIndex rowLabelled(const QAbstractItemModel *model, const QString &label,
                        const QModelIndex &parent = QModelIndex())
{
    // Depth first: a row's children are searched before its next sibling, so if a label occurs
    // twice, the one shown higher in the expanded tree is found. An invalid index means there is
    // no such row.
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        if (i.data().toString() == label)
            return i;
        const QModelIndex inner = rowLabelled(model, label, i);
        if (inner.isValid())
            return inner;
    }
    return QModelIndex();
}

// Opens the value editor of the row labelled label, as a click on its value cell does.
QWidget *openEditor(QTreeView *tree, const QString &label)
{
    // The tree needs a model at this point, so a node has to have been pressed before. Null is
    // returned when the label is not there, and the callers check for it.
    const QModelIndex row = rowLabelled(tree->model(), label);
    if (!row.isValid())
        return nullptr;
    // Column 1 holds the value. Scrolling to the cell first is needed because a row outside the
    // visible area has its rectangle outside the viewport too, and the click would miss it.
    const QModelIndex value = row.sibling(row.row(), 1);
    tree->scrollTo(value);
    // A single click is enough, since the cell becomes current and the tree edits on
    // CurrentChanged. The editor is then the widget the tree keeps for that index; if it has none
    // there, the widget that has taken the focus is used.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(value).center());
    return tree->indexWidget(value) != nullptr ? tree->indexWidget(value)
                                               : QApplication::focusWidget();
}

} // namespace

// With the focus in the property tree or one of its editors, the Delete key belongs to them:
// the selected node stays, with its links and its entry.
void TestTalvaneWidget::deleteKeyWhileEditingProperties_data()
{
    // One row for the tree itself, one for a widget nested inside an editor, and one for an editor
    // that does not take text. In each of them the focus decides who gets the key.
    QTest::addColumn<QString>("focus");
    QTest::newRow("property tree") << "tree";
    QTest::newRow("list editor's list") << "list";
    QTest::newRow("fixed-choice box") << "choice";
}

// The node is selected on the canvas throughout, so the delete command would have something to
// delete. The test passes when the focused widget keeps the key from reaching that command, and
// its last part shows that the key still works once the canvas has the focus again.
void TestTalvaneWidget::deleteKeyWhileEditingProperties()
{
    QFETCH(QString, focus);
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QGraphicsView *v = view(w.get());
    auto *tree = w->findChild<QTreeView *>(QStringLiteral("treeView_flowattr"));
    DiagramItem *f1 = node(w.get(), "F1");
    v->centerOn(f1);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(f1->pos()));
    QVERIFY(f1->isSelected());
    // Makes sure that the tree shows F1's own properties before the labels are looked up, so a
    // wrong model fails here and not later as a missing row.
    QCOMPARE(tree->model(), static_cast<QAbstractItemModel *>(f1->propertyModel()));

    QWidget *target = nullptr;
    if (focus == QLatin1String("tree")) {
        const QModelIndex id = rowLabelled(tree->model(), QStringLiteral("ID"));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(id).center());
        target = tree;
    } else if (focus == QLatin1String("list")) {
        QWidget *editor = openEditor(tree, QStringLiteral("放音"));
        QVERIFY(editor);
        auto *list = editor->findChild<QListWidget *>(QStringLiteral("listWidget"));
        QVERIFY(list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        target = list;
    } else {
        QWidget *editor = openEditor(tree, QStringLiteral("触发通知"));
        QVERIFY(editor);
        auto *box = qobject_cast<QComboBox *>(editor);
        // The delegate may hand out the combo box itself or a widget that contains it; both are
        // accepted.
        if (box == nullptr)
            box = editor->findChild<QComboBox *>();
        QVERIFY2(box, editor->metaObject()->className());
        // In an editable box the Delete key would be ordinary text editing; this row is about a
        // box that has no use for the key as text.
        QVERIFY(!box->isEditable());
        target = box;
    }
    target->setFocus(Qt::MouseFocusReason);
    // The focus may arrive after further events, so it is waited for. The key press is meaningful
    // only when the target really has it.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Delete);

    QCOMPARE(node(w.get(), "F1"), f1);
    QVERIFY(jo_path_has(root(), "flow.F1"));
    QVERIFY(jo_path_has(root(), "flow.Start.subflow.F1"));
    QVERIFY(jo_path_has(root(), "flow.F1.subflow.F2"));
    // The link from Start and the link to F2, counted at the node as well as in the document
    // above.
    QCOMPARE(f1->links().size(), 2);
    QVERIFY(!m_prompts->kinds().contains(QStringLiteral("question")));

    // Back on the canvas the key deletes the node again.
    v->setFocus(Qt::MouseFocusReason);
    // The click makes sure that F1 is selected before the key is pressed again.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(f1->pos()));
    QTest::keyClick(v->viewport(), Qt::Key_Delete);
    QVERIFY(!node(w.get(), "F1"));
    QVERIFY(!jo_path_has(root(), "flow.F1"));
}

// The toolbar button deletes the node whose list editor is open, and the editor's entries go
// with the node: nothing asks whether to commit them.
void TestTalvaneWidget::deleteButtonWithListEditorOpen()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QGraphicsView *v = view(w.get());
    auto *tree = w->findChild<QTreeView *>(QStringLiteral("treeView_flowattr"));
    DiagramItem *f1 = node(w.get(), "F1");
    v->centerOn(f1);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(f1->pos()));
    QWidget *editor = openEditor(tree, QStringLiteral("放音"));
    QVERIFY(editor);
    auto *add = editor->findChild<QToolButton *>(QStringLiteral("toolButton_add"));
    QVERIFY(add);
    // Adds an entry to the list and leaves its editor focused, so the keys below go into text that
    // has not been committed when the button is clicked.
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("new.wav"));
    m_prompts->answers.enqueue(true); // what a question would get, were one asked

    auto *bar = w->findChild<QToolBar *>();
    QVERIFY(bar);
    // The click goes to the widget the toolbar made for the action, not to trigger(), so the
    // editor sees what it would see under a real mouse click.
    QWidget *button = bar->widgetForAction(w->deleteAction());
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);

    QVERIFY(!node(w.get(), "F1"));
    QVERIFY(!jo_path_has(root(), "flow.F1"));
    QVERIFY(!jo_path_has(root(), "flow.Start.subflow.F1"));
    // Besides the missing node, this is the main point: the queued answer was never asked for.
    QCOMPARE(m_prompts->kinds(), QStringList());
    // Lets pending events run first, so a tree that gives up the node's model a little later also
    // passes.
    QCoreApplication::processEvents();
    QVERIFY(tree->model() == nullptr);
}

void TestTalvaneWidget::nodeContextMenu()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    QGraphicsView *v = view(w.get());
    DiagramItem *f1 = node(w.get(), "F1");
    DiagramItem *f2 = node(w.get(), "F2");
    v->centerOn(f2);
    f1->setSelected(true);
    const QPoint at = v->mapFromScene(f2->pos());
    const QPoint global = v->viewport()->mapToGlobal(at);
    // The context menu event is sent by hand, because QTest's mouse functions deliver press and
    // release events and do not produce the menu event a platform would add.
    auto rightClick = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, global);
        QApplication::sendEvent(v->viewport(), &event);
    };

    // The menu is closed without a choice: only the selection has moved to the node.
    rightClick();
    // The prompts record the menu instead of showing it, so nothing blocks here. With no choice
    // queued it counts as closed without one.
    QCOMPARE(m_prompts->kinds(), QStringList{"menu"});
    QCOMPARE(m_prompts->calls.at(0).entries,
             (QStringList{"&Delete", "Bring to &Front", "Send to &Back", "复制", "剪切", "粘贴",
                          "试听本节点", "查找引用"}));
    QCOMPARE(m_prompts->calls.at(0).pos, global);
    // F1 was selected and F2 was right-clicked; the selection has to follow the pointer, so that a
    // command acts on the node the user pointed at.
    QVERIFY(f2->isSelected());
    QVERIFY(!f1->isSelected());
    QVERIFY(jo_path_has(root(), "flow.F2"));

    // Delete from the menu takes the node under the pointer, and only that one.
    f1->setSelected(true);
    // F1 is selected again here in addition to F2. The right click on F2 has to narrow the
    // selection to F2 before the chosen entry runs, or the delete would take F1 as well.
    m_prompts->menuChoices.enqueue(QStringLiteral("&Delete"));
    rightClick();
    // The recorded calls add up over the test, so the second menu is listed after the first, and
    // no question came in between.
    QCOMPARE(m_prompts->kinds(), (QStringList{"menu", "menu"}));
    QVERIFY(!node(w.get(), "F2"));
    QVERIFY(!jo_path_has(root(), "flow.F2"));
    QVERIFY(node(w.get(), "F1"));
    QVERIFY(jo_path_has(root(), "flow.F1"));
}

// The three actions can be triggered with nothing selected. Then neither the scene nor the
// document may change, and the nodes keep the stacking value 0 they started with.
void TestTalvaneWidget::itemCommandsWithEmptySelection()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    const QString before = flowText(root());
    const int items = w->scene()->items().size();
    w->deleteAction()->trigger();
    w->toFrontAction()->trigger();
    w->sendBackAction()->trigger();
    QCOMPARE(w->scene()->items().size(), items);
    QCOMPARE(flowText(root()), before);
    for (QGraphicsItem *item : w->scene()->items()) {
        if (item->type() == DiagramItem::Type)
            QCOMPARE(item->zValue(), 0.0);
    }
}

void TestTalvaneWidget::stacking_data()
{
    QTest::addColumn<QList<qreal>>("others");
    QTest::addColumn<qreal>("front");
    QTest::addColumn<qreal>("back");
    QTest::newRow("no overlap") << QList<qreal>{} << 0.0 << 0.0;
    QTest::newRow("one at 0") << QList<qreal>{0.0} << 0.1 << -0.1;
    QTest::newRow("0.5 and 0.2") << QList<qreal>{0.5, 0.2} << 0.6 << 0.0;
    QTest::newRow("below and above") << QList<qreal>{-0.3, 0.4} << 0.5 << -0.4;
}

void TestTalvaneWidget::stacking()
{
    QFETCH(QList<qreal>, others);
    QFETCH(qreal, front);
    QFETCH(qreal, back);
    auto w = makeWindow();
    QGraphicsView *v = view(w.get());
    const QPointF at(3000, 3000);
    v->centerOn(at);
    // The node under test, overlapped by the others, plus a far node and a link from the start
    // node running under it: neither counts.
    QList<QPointF> places{at, at + QPointF(2000, 1500)};
    for (int i = 0; i < others.size(); ++i)
        places << at + QPointF(20 + 10 * i, 10);
    // The nodes get their ids in the order of placing: F1 is the node under test, F2 the far one,
    // and F3 onwards the overlapping ones. The type button is clicked again for each node, because
    // the window returns to the pointer after every placing.
    for (const QPointF &p : places) {
        QTest::mouseClick(w->nodeTypeGroup()->button(DiagramItem::Play), Qt::LeftButton);
        v->centerOn(p);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(p));
    }
    DiagramItem *subject = node(w.get(), "F1");
    QVERIFY(subject);
    // Higher than any value among the overlapping nodes. If the far node were counted, the front
    // value would come out as 3.1.
    node(w.get(), "F2")->setZValue(3.0);
    // Entry 0 of others belongs to F3, hence the 3.
    for (int i = 0; i < others.size(); ++i)
        node(w.get(), QStringLiteral("F%1").arg(i + 3))->setZValue(others.at(i));

    w->scene()->clearSelection();
    subject->setSelected(true);
    w->toFrontAction()->trigger();
    // qFuzzyCompare works on relative differences and is of no use when one side is 0, which
    // happens in some rows. Adding 1 to both sides moves the values away from 0.
    QVERIFY2(qFuzzyCompare(1 + subject->zValue(), 1 + front),
             qPrintable(QString::number(subject->zValue())));
    // Back to the starting value, so the result of the front command does not enter into the
    // second calculation.
    subject->setZValue(0);
    w->sendBackAction()->trigger();
    QVERIFY2(qFuzzyCompare(1 + subject->zValue(), 1 + back),
             qPrintable(QString::number(subject->zValue())));
}

// Pressing a node puts its property model into the tree, where row 1 holds the id in the value
// column. A press on the empty canvas beside it takes the properties away again, either by
// removing the model or by leaving it without rows.
void TestTalvaneWidget::pressedNodeFillsPropertyTree()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    QGraphicsView *v = view(w.get());
    auto *attr = w->findChild<QTreeView *>("treeView_flowattr");
    DiagramItem *f1 = node(w.get(), "F1");
    v->centerOn(f1);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(f1->pos()));
    QVERIFY(attr->model());
    QCOMPARE(attr->model()->index(1, 1).data().toString(), QStringLiteral("F1"));
    // The value column edits through the window's delegate.
    QVERIFY(attr->itemDelegateForColumn(1) != attr->itemDelegate());

    QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                      v->mapFromScene(f1->pos() + QPointF(300, 0)));
    QVERIFY(!attr->model() || attr->model()->rowCount() == 0);
}

void TestTalvaneWidget::closeKeepsDocument()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    // The nodes complete their entries as they are built; what counts is what is there now.
    const QString before = flowText(root());
    // Guards the comparison: the text must contain the links to begin with, or a document already
    // stripped of them would compare equal to itself and prove nothing.
    QVERIFY(before.contains("\"F2\":{\"priority\""));
    node(w.get(), "F1")->setSelected(true);
    QVERIFY(w->close());
    // The document was loaded with lock false, so the value 1 comes from closing. flowText()
    // leaves this member out, and the comparison below is not affected by it.
    QCOMPARE(jo_get_boolean(root(), "lock"), 1);
    // The text is compared after the destruction as well as after the close, because the items are
    // torn down here and deleting them must not take their entries out of the document.
    w.reset();
    QCOMPARE(flowText(root()), before);
}

// The main loop can end without the window being closed (a quit from the session manager at
// logout); the window's teardown must still leave the script whole for the exit save.
void TestTalvaneWidget::destroyedWithoutCloseKeepsDocument()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    const QString before = flowText(root());
    QVERIFY(before.contains("\"F2\":{\"priority\""));
    node(w.get(), "F1")->setSelected(true);
    // What main does once the loop has ended: the window goes without a close event.
    w.reset();
    QCOMPARE(flowText(root()), before);
}

// Each row leaves out one field a command needs and names the field that should get the focus. In
// the last row the address is filled in, and the missing extension alone stops the call.
void TestTalvaneWidget::emptyAddressOnlyMovesFocus_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("exten");
    QTest::addColumn<QString>("focus");
    QTest::newRow("upload without address") << "pushButton_upload"
                                            << ""
                                            << "1001"
                                            << "lineEdit_addr";
    QTest::newRow("call without address") << "pushButton"
                                          << ""
                                          << "1001"
                                          << "lineEdit_addr";
    QTest::newRow("call without extension") << "pushButton"
                                            << "127.0.0.1:9"
                                            << ""
                                            << "lineEdit_exten";
}

// The focus starts in the number field, which none of the rows expects, so a button that did
// nothing would be noticed. A refused command shows no prompt and stores nothing, not even the
// key, which is filled in here.
void TestTalvaneWidget::emptyAddressOnlyMovesFocus()
{
    QFETCH(QString, button);
    QFETCH(QString, addr);
    QFETCH(QString, exten);
    QFETCH(QString, focus);
    auto w = makeWindow();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto *number = w->findChild<QLineEdit *>("lineEdit_number");
    w->findChild<QLineEdit *>("lineEdit_addr")->setText(addr);
    w->findChild<QLineEdit *>("lineEdit_exten")->setText(exten);
    w->findChild<QLineEdit *>("lineEdit_key")->setText("secret");
    number->setFocus();
    QVERIFY(number->hasFocus());

    QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
    QTRY_VERIFY(w->findChild<QLineEdit *>(focus)->hasFocus());
    QVERIFY2(m_prompts->calls.isEmpty(), qPrintable(m_prompts->kinds().join(',')));
    QVERIFY(!storeHas("addr"));
    QVERIFY(!storeHas("key"));
    QVERIFY(!storeHas("exten"));
}

// The settings are written before the window exists, because the fields are filled while it is
// being built. The number and the flow name are expected to be empty, as they are not among the
// stored fields.
void TestTalvaneWidget::serverFieldsReadAtStart()
{
    ServerSettings::setAddress("10.1.2.3:8080");
    QVERIFY(ServerSettings::setKey(QStringLiteral("密钥-1")));
    ServerSettings::setExtension("sofia/gateway/x/1001");
    auto w = makeWindow();
    QCOMPARE(w->findChild<QLineEdit *>("lineEdit_addr")->text(), QStringLiteral("10.1.2.3:8080"));
    QCOMPARE(w->findChild<QLineEdit *>("lineEdit_key")->text(), QStringLiteral("密钥-1"));
    QCOMPARE(w->findChild<QLineEdit *>("lineEdit_exten")->text(),
             QStringLiteral("sofia/gateway/x/1001"));
    QVERIFY(w->findChild<QLineEdit *>("lineEdit_number")->text().isEmpty());
    QVERIFY(w->findChild<QLineEdit *>("lineEdit_flowname")->text().isEmpty());
    // The key is never kept in the clear.
    QVERIFY(!storeText("key").contains(QStringLiteral("密钥")));
}

// A server that accepts the upload and answers with the key in its text (an echo of the request)
// names no flow: the field keeps its name and the message hides the key.
void TestTalvaneWidget::replyHoldingKeyLeavesFlowName()
{
    loadDocument(kLinkedFlow);
    OneShotServer server(200, "flow-for-S3cr3tK3y");
    QVERIFY(server.port() > 0);
    auto w = makeWindow();
    w->findChild<QLineEdit *>("lineEdit_flowname")->setText("old-name");
    // The port is known only at run time, so the address is put together from it.
    QTest::keyClicks(w->findChild<QLineEdit *>("lineEdit_addr"),
                     QStringLiteral("127.0.0.1:%1").arg(server.port()));
    QTest::keyClicks(w->findChild<QLineEdit *>("lineEdit_key"), "S3cr3tK3y");
    QTest::mouseClick(w->findChild<QPushButton *>("pushButton_upload"), Qt::LeftButton);
    QCOMPARE(w->findChild<QLineEdit *>("lineEdit_flowname")->text(), QStringLiteral("old-name"));
    QCOMPARE(m_prompts->kinds(), QStringList{"information"});
    // The key's part of the reply is replaced by three asterisks and the rest stays readable:
    // "flow-for-" followed by the key becomes "flow-for-***". The added sentence says that the
    // reply contains the access key and cannot serve as a flow name.
    QCOMPARE(m_prompts->calls.at(0).text,
             QStringLiteral("code:200\n result:flow-for-***\n"
                            "服务器的回复中含有访问密钥，不能用作流程名称。"));
}

void TestTalvaneWidget::uploadThroughWindow_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("flowName");
    QTest::addColumn<QString>("blank"); // typed before and after the address
    QTest::newRow("accepted") << 200 << "flow-7"
                              << "";
    QTest::newRow("refused") << 403 << "old-name"
                             << "";
    QTest::newRow("blanks around the address are ignored") << 200 << "flow-7"
                                                           << "  ";
}

// The server is running before the button is clicked, and the click returns after the reply has
// been handled, so all checks can follow directly. With status 200 the reply becomes the new flow
// name; with 403 the old name stays, and the message shows the code and the reply in both cases.
void TestTalvaneWidget::uploadThroughWindow()
{
    QFETCH(int, status);
    QFETCH(QString, flowName);
    QFETCH(QString, blank);
    loadDocument(kLinkedFlow);
    OneShotServer server(status, status == 200 ? "flow-7" : "denied");
    QVERIFY(server.port() > 0);
    auto w = makeWindow();
    w->findChild<QLineEdit *>("lineEdit_flowname")->setText("old-name");
    QTest::keyClicks(w->findChild<QLineEdit *>("lineEdit_addr"),
                     blank + QStringLiteral("127.0.0.1:%1").arg(server.port()) + blank);
    QTest::keyClicks(w->findChild<QLineEdit *>("lineEdit_key"), "k1");
    QTest::keyClicks(w->findChild<QLineEdit *>("lineEdit_number"), "42");

    QTest::mouseClick(w->findChild<QPushButton *>("pushButton_upload"), Qt::LeftButton);

    QCOMPARE(w->findChild<QLineEdit *>("lineEdit_flowname")->text(), flowName);
    QCOMPARE(m_prompts->kinds(), QStringList{"information"});
    QCOMPARE(
        m_prompts->calls.at(0).text,
        QStringLiteral("code:%1\n result:%2").arg(status).arg(status == 200 ? "flow-7" : "denied"));
    const QString request = QString::fromStdString(server.request());
    // The address typed with or without blanks has to lead to the same request. The parameters
    // come in a fixed order, and the number is the last one before the protocol version.
    QVERIFY2(request.startsWith("POST /upload?type=flow&key=k1&name="), qPrintable(request));
    QVERIFY(request.contains("&number=42 HTTP/1.1\r\n"));
    // The body is the document as it stands, nodes and links included.
    char *doc = jv_serialize(m_doc);
    const QString body = QString::fromUtf8(doc);
    jv_free_text(doc);
    // Checked before the comparison, so that two texts both lacking the links could not pass.
    QVERIFY(body.contains("\"F2\":{\"priority\":\"1\"}"));
    QVERIFY2(request.endsWith("\r\n\r\n" + body), qPrintable(request));
    // Stored without the blanks: in the third row the two spaces on either side of the typed
    // address are gone.
    QCOMPARE(ServerSettings::address(), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    QCOMPARE(ServerSettings::key(), QStringLiteral("k1"));
}

// The server answers 200 in all rows, so the outcome is read from the reply's text: "+OK" passes
// without any prompt, and "-ERR" brings up a warning.
void TestTalvaneWidget::callThroughWindow_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QString>("blank"); // typed before and after the extension and the address
    QTest::newRow("placed") << "+OK Job-UUID: 1" << QStringList{} << "";
    QTest::newRow("failed") << "-ERR USER_BUSY" << QStringList{"warning"} << "";
    QTest::newRow("blanks around the fields are ignored")
        << "+OK Job-UUID: 1" << QStringList{} << " ";
}

// The address carries its scheme here, while uploadThroughWindow() types it without one; both
// forms have to work. Undoing the percent encoding, the argument reads originate
// {park_timeout=60000000}user/1001 cti_robot:flow-7,park inline, so the extension 1001 has become
// user/1001 and the flow name comes from its field.
void TestTalvaneWidget::callThroughWindow()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, prompts);
    QFETCH(QString, blank);
    OneShotServer server(200, reply.toStdString());
    QVERIFY(server.port() > 0);
    auto w = makeWindow();
    w->findChild<QLineEdit *>("lineEdit_addr")
        ->setText(blank + QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + blank);
    w->findChild<QLineEdit *>("lineEdit_key")->setText("k1");
    w->findChild<QLineEdit *>("lineEdit_flowname")->setText("flow-7");
    QTest::keyClicks(w->findChild<QLineEdit *>("lineEdit_exten"), blank + "1001" + blank);

    QTest::mouseClick(w->findChild<QPushButton *>("pushButton"), Qt::LeftButton);

    QCOMPARE(m_prompts->kinds(), prompts);
    if (!prompts.isEmpty())
        QCOMPARE(m_prompts->calls.at(0).text, "code:200\n result:" + reply);
    const QString request = QString::fromStdString(server.request());
    QVERIFY2(request.startsWith("GET /cli?key=k1&cmd=bgapi&arg=originate%20%7Bpark_timeout%3D"
                                "60000000%7Duser/1001%20cti_robot%3Aflow-7,park%20inline "),
             qPrintable(request));
    // The extension is stored as it was typed, without the blanks around it and without the
    // "user/" that the request puts in front.
    QCOMPARE(ServerSettings::extension(), QStringLiteral("1001"));
    // The call stores only the extension.
    QVERIFY(!storeHas("addr"));
}

// The dialog is handed to the prompts, which record it as an "exec" call, so no modal loop holds
// up the test.
void TestTalvaneWidget::aboutRunsThroughPrompts()
{
    auto w = makeWindow();
    QTest::mouseClick(w->findChild<QToolButton *>("toolButton_about"), Qt::LeftButton);
    QCOMPARE(m_prompts->kinds(), QStringList{"exec"});
    QCOMPARE(m_prompts->calls.at(0).text, QStringLiteral("about"));
    QVERIFY(!m_prompts->calls.at(0).hasParent);
}

void TestTalvaneWidget::globalConfigOpensNewDialogEachTime()
{
    loadDocument(R"({"flow": {}, "global": {"ttsurl": "http://tts"}, "lock": false})");
    auto w = makeWindow();
    auto *button = w->findChild<QToolButton *>("toolButton_global_config");
    // The first opening is accepted after an edit, the second shows that edit: each opening builds
    // a dialog of its own over the document as it is then. The result is not looked at.
    QString shownSecondTime;
    m_prompts->dialogs.enqueue([](QDialog *d) {
        auto *url = d->findChild<QLineEdit *>("lineEdit_tts_url");
        QTest::keyClick(url, Qt::Key_End);
        QTest::keyClicks(url, "/v2");
        d->accept();
        return int(QDialog::Accepted);
    });
    // Captures a local by reference, which is fine because the clicks that run it happen below,
    // before the function returns. Rejected here means that the second opening leaves the document
    // as it is.
    m_prompts->dialogs.enqueue([&shownSecondTime](QDialog *d) {
        shownSecondTime = d->findChild<QLineEdit *>("lineEdit_tts_url")->text();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_prompts->kinds(), (QStringList{"exec", "exec"}));
    for (const ScriptedPrompts::Call &c : qAsConst(m_prompts->calls)) {
        QCOMPARE(c.text, QStringLiteral("GlobalConfigDlg"));
        QVERIFY(!c.hasParent);
    }
    QCOMPARE(shownSecondTime, QStringLiteral("http://tts/v2"));
    QCOMPARE(QString::fromUtf8(jo_path_get_string(root(), "global.ttsurl")),
             QStringLiteral("http://tts/v2"));
}

namespace {

// What assistive technology reads for w: the name of its accessibility interface.
QString accessibleName(QWidget *w)
{
    // Null when Qt has no accessibility interface for the widget. The empty string then fails the
    // check in the same way as a missing name.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// A part of a combo box or of a line edit (its line edit, its icon button), which the control
// itself names and takes the focus for.
bool insideCompositeControl(QWidget *w)
{
    // Starts at the parent, so a combo box or line edit does not count as a part of itself. The
    // accessibility test and the tab order test both use this to skip the inner widgets.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<QComboBox *>(p) || qobject_cast<QLineEdit *>(p))
            return true;
    }
    return false;
}

} // namespace

void TestTalvaneWidget::everyControlHasAnAccessibleName()
{
    auto w = makeWindow();
    int checked = 0;
    for (QWidget *c : w->findChildren<QWidget *>()) {
        // The kinds of widget a user can operate. Item views and the canvas count too; plain
        // labels and containers do not need a name of their own here.
        const bool control = qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c)
                             || qobject_cast<QComboBox *>(c) || qobject_cast<QAbstractItemView *>(c)
                             || qobject_cast<QGraphicsView *>(c);
        // Headers belong to their views, which carry the name.
        if (!control || !c->isVisibleTo(w.get()) || insideCompositeControl(c)
            || qobject_cast<QHeaderView *>(c))
            continue;
        // Counts the controls that were really examined. The lower limit of 25 below keeps the
        // test from passing with an empty or nearly empty selection, for example after a change to
        // the filter.
        ++checked;
        QVERIFY2(!accessibleName(c).isEmpty(),
                 qPrintable(c->metaObject()->className() + QStringLiteral(" ") + c->objectName()));
    }
    QVERIFY(checked >= 25);

    // The server fields are named by their labels, which are their buddies.
    const QList<QPair<QString, QString>> fields{{"lineEdit_addr", "addr"},
                                                {"lineEdit_key", "key:"},
                                                {"lineEdit_number", "number:"},
                                                {"lineEdit_flowname", "name:"},
                                                {"lineEdit_exten", "分机："}};
    for (const auto &field : fields)
        QCOMPARE(accessibleName(w->findChild<QLineEdit *>(field.first)), field.second);
    // The two icon-only pointer buttons are named; their tool tips add their keys.
    QAbstractButton *pointer = w->pointerModeGroup()->button(DiagramScene::MoveItems);
    QAbstractButton *line = w->pointerModeGroup()->button(DiagramScene::InsertLink);
    // The key is part of the tool tip but not of the accessible name, so the two texts are checked
    // separately.
    QCOMPARE(pointer->toolTip(), QStringLiteral("选择和移动 (Alt+1)"));
    QCOMPARE(line->toolTip(), QStringLiteral("连线 (Alt+2)"));
    QCOMPARE(accessibleName(pointer), QStringLiteral("选择和移动"));
    QCOMPARE(accessibleName(line), QStringLiteral("连线"));
    QCOMPARE(accessibleName(view(w.get())), QStringLiteral("流程图"));
}

// Follows Qt's focus chain instead of pressing Tab dozens of times, and keeps the widgets at which
// the key would stop. The focus chain is a ring, so the walk ends when it comes back to the first
// button.
void TestTalvaneWidget::tabOrderFollowsTheLayout()
{
    auto w = makeWindow();
    // The walk starts at the button after the global configuration button, which it reaches
    // last. Widgets that hand their focus to another (a tab widget to
    // its bar, a view's viewport to the view) are passed over by the Tab key as well.
    QWidget *first = w->findChild<QWidget *>("toolButton_save");
    QStringList order;
    QWidget *c = first;
    do {
        // The conditions match what the Tab key itself looks at: the policy, visible, enabled and
        // no focus proxy. Parts of combo boxes and line edits are left out, as the control around
        // them is the stop.
        if ((c->focusPolicy() & Qt::TabFocus) && c->isVisibleTo(w.get()) && c->isEnabled()
            && !c->focusProxy() && !insideCompositeControl(c))
            order << c->objectName();
        c = c->nextInFocusChain();
    } while (c != first && order.size() < 100);
    // The note tool right after the line tool.
    QCOMPARE(order.indexOf("toolButton_note"), order.indexOf("toolButton_linepointer") + 1);
    order.removeOne("toolButton_note");
    // Every tool of the flow toolbar is a stop, in the toolbar's order (the server row's
    // controls make the window wide enough here for all of them to show).
    QCOMPARE(order, (QStringList{"toolButton_save",        "toolButton_saveas",
                                 "toolButton_about",       "toolButton_compare",
                                 "toolButton_uploads",     "comboBox_profile",
                                 "checkBox_live",          "lineEdit_addr",
                                 "lineEdit_key",           "lineEdit_number",
                                 "pushButton_upload",      "lineEdit_flowname",
                                 "lineEdit_exten",         "pushButton",
                                 "qt_tabwidget_tabbar",    "toolButton_pointer",
                                 "toolButton_linepointer", "comboBox_zoom",
                                 "toolButton_fit",         "toolButton_export",
                                 "toolButton_autolayout",  "toolButton_overview",
                                 "toolButton_play",        "toolButton_hangup",
                                 "toolButton_acd",         "toolButton_transfer",
                                 "toolButton_global",      "toolButton_return",
                                 "toolButton_copy",        "toolButton_cut",
                                 "toolButton_paste",       "lineEdit_find",
                                 "toolButton_replace",     "toolButton_tofront",
                                 "toolButton_toback",      "toolButton_delete",
                                 "graphicsView_flow",      "treeView_flowattr",
                                 "qt_tabwidget_tabbar",    "toolButton_recheck",
                                 "treeView_findings",      "toolButton_global_config"}));
    // The Tab key itself walks the same way through the top row.
    w->findChild<QLineEdit *>("lineEdit_addr")->setFocus();
    // Sent to whichever widget holds the focus, which is the address field after the line above.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("lineEdit_key"));
}

void TestTalvaneWidget::firstStartShowsServerFieldsWhole()
{
    auto w = makeWindow();
    auto *addr = w->findChild<QLineEdit *>("lineEdit_addr");
    addr->setText(QStringLiteral("192.168.100.200:8099"));
    // The whole address fits in the field's text area, not only its end.
    QStyleOptionFrame option;
    // Builds the option by hand, since the style needs the palette, rectangle and frame width to
    // work out the area left for text. A field without a frame uses a width of 0.
    option.initFrom(addr);
    option.lineWidth =
        addr->hasFrame() ? addr->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QRect inside = addr->style()->subElementRect(QStyle::SE_LineEditContents, &option, addr);
    QVERIFY2(inside.width() >= addr->fontMetrics().horizontalAdvance(addr->text()),
             qPrintable(QStringLiteral("%1 < %2")
                            .arg(inside.width())
                            .arg(addr->fontMetrics().horizontalAdvance(addr->text()))));
    QVERIFY(w->width() >= 857);
    QVERIFY(w->width() >= w->minimumSizeHint().width());
}

// Presses node F1 of kLinkedFlow, which shows its properties in the tree.
void TestTalvaneWidget::showNodeProperties(TalvaneWidget *w)
{
    // Works for documents that contain a node F1; the caller has to have loaded one before it made
    // the window.
    DiagramItem *f1 = node(w, "F1");
    QVERIFY(f1);
    view(w)->centerOn(f1);
    QTest::mouseClick(view(w)->viewport(), Qt::LeftButton, {}, view(w)->mapFromScene(f1->pos()));
    QVERIFY(w->findChild<QTreeView *>("treeView_flowattr")->model());
}

void TestTalvaneWidget::windowStateIsRemembered()
{
    loadDocument(kLinkedFlow);
    QSize size;
    QList<int> split;
    {
        // The first window lives in this block alone. It is closed and destroyed before the second
        // one is built, so what the second shows can only have come from the settings file.
        auto w = makeWindow();
        w->resize(w->width() + 40, 650);
        auto *splitter = w->findChild<QSplitter *>("splitter");
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        // A quarter to the canvas and the rest to the tree. Taking the rest as total - total / 4
        // keeps the sum exact despite the integer division: 803 gives 200 and 603.
        splitter->setSizes({total / 4, total - total / 4});
        showNodeProperties(w.get());
        w->findChild<QTreeView *>("treeView_flowattr")->header()->resizeSection(0, 210);
        QCoreApplication::processEvents();
        // Read back after the events have run instead of using the numbers asked for, because the
        // window and the splitter may adjust them to their minimum sizes.
        size = w->size();
        split = splitter->sizes();
        QVERIFY(w->close());
    }
    auto w = makeWindow();
    QCOMPARE(w->size(), size);
    QCOMPARE(w->findChild<QSplitter *>("splitter")->sizes(), split);
    // The header has no sections until the tree has a model, so the stored column width can only
    // be seen once a node's properties are shown.
    showNodeProperties(w.get());
    QCOMPARE(w->findChild<QTreeView *>("treeView_flowattr")->header()->sectionSize(0), 210);
    // Kept beside the server fields, in the same settings file.
    QVERIFY(storeHas("window/geometry"));
    QCOMPARE(storeText("window/nameColumn"), QStringLiteral("210"));
}

void TestTalvaneWidget::helpAreaShowsCurrentRowHelp()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    auto *attr = w->findChild<QTreeView *>("treeView_flowattr");
    auto *help = attr->findChild<QLabel *>("label_help");
    QVERIFY(help);
    showNodeProperties(w.get());
    QCOMPARE(help->text(), QString());

    // Rows with help, found through the model's tool tips (which stay).
    QAbstractItemModel *model = attr->model();
    // The rows are found by their tool tips and not by fixed numbers, so the test goes on working
    // when properties are added or reordered. Two such rows are needed, to see the help change
    // from one to the other.
    QList<int> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (!model->index(row, 0).data(Qt::ToolTipRole).toString().isEmpty())
            rows << row;
    }
    QVERIFY(rows.size() >= 2);
    const QModelIndex first = model->index(rows.at(0), 0);
    QTest::mouseClick(attr->viewport(), Qt::LeftButton, {}, attr->visualRect(first).center());
    QCOMPARE(attr->currentIndex().row(), first.row());
    QCOMPARE(help->text(), first.data(Qt::ToolTipRole).toString());
    QCOMPARE(help->text(), attr->currentIndex().data(Qt::ToolTipRole).toString());

    // The keyboard moves the current row, and the help with it.
    attr->setCurrentIndex(model->index(rows.at(1), 0));
    // The current row is moved without a mouse click, so the help has to follow the change of the
    // current index and not the click.
    QCOMPARE(help->text(), model->index(rows.at(1), 0).data(Qt::ToolTipRole).toString());
    QVERIFY(help->text() != first.data(Qt::ToolTipRole).toString());

    // Under the rows, never over them.
    QVERIFY(help->isVisible());
    QVERIFY(!help->geometry().intersects(attr->viewport()->geometry()));
    // The help takes its space from the rows: it starts below the viewport's bottom edge and ends
    // within the tree, at least three text lines high.
    QVERIFY(help->geometry().top() > attr->viewport()->geometry().bottom());
    QVERIFY(help->geometry().bottom() <= attr->rect().bottom());
    QVERIFY(help->height() >= help->fontMetrics().lineSpacing() * 3);
    // Also after the window changes its size.
    w->resize(w->width() + 30, w->height() - 60);
    // The new layout is applied while events are processed; the geometries read before that would
    // still be the old ones.
    QCoreApplication::processEvents();
    QVERIFY(help->geometry().top() > attr->viewport()->geometry().bottom());
    QVERIFY(help->geometry().bottom() <= attr->rect().bottom());
    QCOMPARE(help->width(), attr->viewport()->width());

    // Another element's properties start without help.
    QTest::mouseClick(view(w.get())->viewport(), Qt::LeftButton, {},
                      view(w.get())->mapFromScene(node(w.get(), "F2")->pos()));
    QCOMPARE(help->text(), QString());
}

// Both points have to be visible in the view, as they are mapped to the viewport once, before the
// press. The optional callback runs with the button still down, which lets a test act in the
// middle of a drag.
void TestTalvaneWidget::dragOnCanvas(TalvaneWidget *w, QPointF from, QPointF to,
                                     const std::function<void()> &midway)
{
    QGraphicsView *v = view(w);
    QWidget *port = v->viewport();
    const QPoint a = v->mapFromScene(from);
    const QPoint b = v->mapFromScene(to);
    QTest::mousePress(port, Qt::LeftButton, {}, a);
    // Three moves, at a quarter, at half and at the end: from 0,0 to 40,20 they are 10,5, then
    // 20,10, then 40,20. A single jump to the end would not show how the drag develops.
    for (const QPoint &p : {a + (b - a) / 4, (a + b) / 2, b}) {
        // The event names the left button as held and no button as the cause, which is how a move
        // during a drag looks; code that asks for the held buttons would otherwise take it for
        // plain hovering.
        QMouseEvent move(QEvent::MouseMove, p, port->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(port, &move);
    }
    if (midway)
        midway();
    QTest::mouseRelease(port, Qt::LeftButton, {}, b);
}

int TestTalvaneWidget::linkCount(TalvaneWidget *w) const
{
    // Counts finished links. The line shown while a link is being drawn is of another item type
    // and does not enter into the number.
    int n = 0;
    for (QGraphicsItem *item : w->scene()->items())
        n += item->type() == Arrow::Type;
    return n;
}

void TestTalvaneWidget::rubberBandSelectsInPointerMode()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    view(w.get())->centerOn(1000, 1250);
    QCOMPARE(view(w.get())->dragMode(), QGraphicsView::RubberBandDrag);
    // From the empty canvas left of F1 to the right of F2: both nodes, not the start node.
    dragOnCanvas(w.get(), QPointF(860, 1130), QPointF(1140, 1470));
    QVERIFY(node(w.get(), "F1")->isSelected());
    QVERIFY(node(w.get(), "F2")->isSelected());
    QVERIFY(!node(w.get(), "Start")->isSelected());

    // In the line mode a drag draws a link instead of selecting.
    w->pointerModeGroup()->button(DiagramScene::InsertLink)->click();
    QCOMPARE(view(w.get())->dragMode(), QGraphicsView::NoDrag);
    w->scene()->clearSelection();
    // The same drag as before, so the empty selection is due to the mode and not to a different
    // path.
    dragOnCanvas(w.get(), QPointF(860, 1130), QPointF(1140, 1470));
    QVERIFY(w->scene()->selectedItems().isEmpty());
    // Placing a node: no rubber band either; back to it once the node is placed.
    w->nodeTypeGroup()->button(DiagramItem::Play)->click();
    QCOMPARE(view(w.get())->dragMode(), QGraphicsView::NoDrag);
    QTest::mouseClick(view(w.get())->viewport(), Qt::LeftButton, {},
                      view(w.get())->mapFromScene(QPointF(1300, 1300)));
    QCOMPARE(view(w.get())->dragMode(), QGraphicsView::RubberBandDrag);
}

void TestTalvaneWidget::escapeReturnsToPointerMode()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QGraphicsView *v = view(w.get());
    v->centerOn(1000, 1250);
    // The Escape key is sent to the canvas, so it gets the focus first, in a window that is
    // already active.
    v->setFocus();
    QAbstractButton *pointer = w->pointerModeGroup()->button(DiagramScene::MoveItems);

    // Leaving node placing.
    w->nodeTypeGroup()->button(DiagramItem::Acd)->click();
    QCOMPARE(w->scene()->mode(), DiagramScene::InsertNode);
    QTest::keyClick(v->viewport(), Qt::Key_Escape);
    QTRY_COMPARE(w->scene()->mode(), DiagramScene::MoveItems);
    QVERIFY(pointer->isChecked());
    QVERIFY(!w->nodeTypeGroup()->button(DiagramItem::Acd)->isChecked());
    QCOMPARE(v->dragMode(), QGraphicsView::RubberBandDrag);

    // Cancelling a link half drawn from F1 towards the empty canvas, then leaving the line mode.
    w->pointerModeGroup()->button(DiagramScene::InsertLink)->click();
    const int links = linkCount(w.get());
    const QPointF f1 = node(w.get(), "F1")->pos();
    // Stays at -1 if the callback never runs, and the comparison with 0 below then fails instead
    // of passing by accident.
    int pendingLines = -1;
    dragOnCanvas(w.get(), f1, QPointF(1300, 1300), [&] {
        // Escape arrives while the mouse button is still down. The provisional line has to go at
        // once, and the release that follows finds the scene in MoveItems, where it must neither
        // create a link nor move F1.
        QTest::keyClick(v->viewport(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        pendingLines = 0;
        for (QGraphicsItem *item : w->scene()->items())
            pendingLines += item->type() == QGraphicsLineItem::Type;
    });
    QCOMPARE(pendingLines, 0);
    QCOMPARE(w->scene()->mode(), DiagramScene::MoveItems);
    QVERIFY(pointer->isChecked());
    QCOMPARE(linkCount(w.get()), links);
    // The node under the press stays where it was.
    QCOMPARE(node(w.get(), "F1")->pos(), f1);
}

// The sample flow has the links Start to F1 and F1 to F2, and F2 is a hangup node. Each row breaks
// one rule against that state: the start node takes no incoming link, a hangup no outgoing one,
// the start node has its single link already, two nodes are linked once at most, a node does not
// link to itself, and a link needs a node at both ends.
void TestTalvaneWidget::refusedLinkSaysWhy_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to"); // empty: the canvas beside F1
    QTest::addColumn<QString>("reason");
    QTest::newRow("to the start node") << "F1"
                                       << "Start"
                                       << "不能连线到开始节点。";
    QTest::newRow("from a hangup") << "F2"
                                   << "F1"
                                   << "挂机节点之后不能再连线。";
    QTest::newRow("a second link from the start node") << "Start"
                                                       << "F2"
                                                       << "开始节点只能有一条连线。";
    QTest::newRow("a second link between the same nodes") << "F1"
                                                          << "F2"
                                                          << "这两个节点之间已有连线。";
    QTest::newRow("onto the node itself") << "F1"
                                          << "F1"
                                          << "节点不能连到自己。";
    QTest::newRow("onto the empty canvas") << "F1"
                                           << ""
                                           << "连线要从一个节点拖到另一个节点。";
}

void TestTalvaneWidget::refusedLinkSaysWhy()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, reason);
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    view(w.get())->centerOn(1000, 1200);
    w->pointerModeGroup()->button(DiagramScene::InsertLink)->click();
    const int links = linkCount(w.get());
    const QPointF start = node(w.get(), from)->pos();
    // An empty target means a point 250 units to the right of the source node, on the bare canvas.
    QPointF end = to.isEmpty() ? start + QPointF(250, 0) : node(w.get(), to)->pos();
    // Without this shift the drag onto the node itself would start and end on the same pixel; 10,5
    // gives it a path that still ends near the node's centre.
    if (to == from)
        end += QPointF(10, 5);
    // Removes a tool tip left over from an earlier row, so the text read below belongs to this
    // drag.
    QToolTip::hideText();
    dragOnCanvas(w.get(), start, end);
    QCOMPARE(linkCount(w.get()), links);
    QTRY_COMPARE(QToolTip::text(), reason);
    QVERIFY(QToolTip::isVisible());
}

void TestTalvaneWidget::linksAreEasierToHit()
{
    loadDocument(kLinkedFlow);
    auto w = makeWindow();
    QGraphicsView *v = view(w.get());
    v->centerOn(1000, 1100);
    Arrow *link = nullptr;
    for (QGraphicsItem *item : w->scene()->items())
        if (item->type() == Arrow::Type
            && qgraphicsitem_cast<Arrow *>(item)->targetNode() == node(w.get(), "F1"))
            link = qgraphicsitem_cast<Arrow *>(item);
    QVERIFY(link);
    const QLineF line = link->line();
    // Since the link is vertical, moving the click sideways by 3 or 8 units changes its distance
    // from the line by exactly that much.
    QCOMPARE(line.p1().x(), line.p2().x()); // a vertical link at x 1000
    const qreal x = line.p1().x();
    // Halfway along the line, away from the nodes at both ends, so the click cannot land on one of
    // them.
    const qreal y = (line.p1().y() + line.p2().y()) / 2;
    // 3 pixels beside the 2-pixel line still picks it; 8 pixels beside it does not.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(QPointF(x + 3, y)));
    QVERIFY(link->isSelected());
    w->scene()->clearSelection();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(QPointF(x - 3, y)));
    QVERIFY(link->isSelected());
    w->scene()->clearSelection();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->mapFromScene(QPointF(x + 8, y)));
    QVERIFY(!link->isSelected());
}

void TestTalvaneWidget::nodeToolTipShowsIdTypeAndDescription()
{
    const QString longText = QStringLiteral("欢迎致电，本次通话将被录音。请说出您要办理的业务，"
                                            "例如查询余额、办理转账或者人工服务，我们将为您转接。");
    // The description is put into the JSON text as it is, which works because it holds no
    // quotation marks or backslashes. The temporary byte array lives until loadDocument() has
    // returned, so the pointer into it stays valid for the parse.
    loadDocument(QStringLiteral(R"({"flow": {
        "Start": {"action": "start", "position": {"x": 1000, "y": 1000}},
        "F1": {"action": "cti_play_and_detect_speech", "position": {"x": 1000, "y": 1200},
               "description": "%1"}}, "lock": false})")
                     .arg(longText)
                     .toUtf8()
                     .constData());
    auto w = makeWindow();
    QGraphicsView *v = view(w.get());
    v->centerOn(1000, 1200);
    QToolTip::hideText();
    const QPoint at = v->mapFromScene(node(w.get(), "F1")->pos());
    // Sent directly to the viewport, which spares the test the hover delay after which Qt would
    // send it.
    QHelpEvent help(QEvent::ToolTip, at, v->viewport()->mapToGlobal(at));
    QApplication::sendEvent(v->viewport(), &help);
    // The id and the type's label form the first line, and the description follows in full length,
    // without being shortened.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("F1（放音）\n") + longText);
}

// Supplies main() with a QApplication and runs the slots of the class. The moc file is included
// below because a Q_OBJECT class defined in a source file needs its generated code in the same
// translation unit.
QTEST_MAIN(TestTalvaneWidget)
#include "tst_talvanewidget.moc"
