// The global configuration dialog driven through its object names, offscreen: the form, the
// loading and saving of the "global", "intentionrule" and "largemodel" sections, the voice list
// and the recording-directory chooser.

#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "config/globalconfigdlg.h"
#include "model/flowdoc.h"
#include "model/json.h"
#include "scriptedprompts.h"
#include "testdocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// TALVANE_SOURCE_DIR is joined to the path at compile time, so the fixtures are found from
// whatever directory the test is started in. A file that cannot be opened gives an empty array
// rather than a failure, so callers should check what they parse from it.
QByteArray readFixture(const char *name)
{
    QFile f(QStringLiteral(TALVANE_SOURCE_DIR "/tests/config/data/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Compact text of v, or "<none>".
QByteArray compact(const JsonValue *v)
{
    char *t = jv_serialize(v);
    const QByteArray out = t ? QByteArray(t) : QByteArray("<none>");
    jv_free_text(t);
    return out;
}

// Serialization works on values while root() hands out an object, hence the step through
// jo_wrapping_value. The comparisons before and after an accept, cancel or undo use this text, so
// a change in the order of members shows as well.
QByteArray pretty(const JsonObject *root)
{
    char *t = jv_serialize_pretty(jo_wrapping_value(root));
    const QByteArray out(t);
    jv_free_text(t);
    return out;
}

// The object need not be the document's root: the voice list tests pass "global" to get at
// "voicelist".
QByteArray section(const JsonObject *root, const char *name)
{
    return compact(jo_get_value(root, name));
}

// What a field's widget shows, as one text: a line edit's or combo box's text, a spin box's value,
// a check box's state.
QString shown(QWidget *w)
{
    // The casts try one widget class after the other. The classes do not derive from each other,
    // so the order of the tests has no effect on the result.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *s = qobject_cast<QSpinBox *>(w))
        return QString::number(s->value());
    // QString::number ignores the locale and uses six significant digits, so a box at 0.3 gives
    // "0.3" and one at 0.0 gives "0".
    if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
        return QString::number(d->value());
    if (auto *b = qobject_cast<QCheckBox *>(w))
        return b->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return p->toPlainText();
    return QStringLiteral("<unknown widget>");
}

} // namespace

// Each test registers a document, opens the dialog over it, works the widgets by object name and
// then reads the document or m_written. The shared members are set up by init() and the loading
// helpers and taken down by cleanup(), which Qt Test runs around every test and every data row.
class TestGlobalConfigDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frame();
    void slotsInOrder();
    void pages_data();
    void pages();
    void texts_data();
    void texts();
    void toolTips_data();
    void toolTips();
    void comboItems_data();
    void comboItems();
    void ranges();
    void validators_data();
    void validators();

    void newDocumentDefaults();
    void acceptKeepsDocumentByteForByte_data();
    void acceptKeepsDocumentByteForByte();
    void cancelKeepsSections();
    void acceptWithoutDocument();
    void acceptWritesEditedSectionOnly_data();
    void acceptWritesEditedSectionOnly();
    void undoOfAcceptRestoresBytes();

    void shows_data();
    void shows();
    void editedFieldsWritten_data();
    void editedFieldsWritten();
    void choosingShownItemWritesIt();
    void integerFieldsTakeOnlyIntegers_data();
    void integerFieldsTakeOnlyIntegers();
    void blockedSectionSkipped();

    void voiceListLoads();
    void addAndDeleteVoices();
    void clearedVoiceDropped();
    void defaultVoiceItemsFixedAtOpening();

    void directoryChosen();
    void directoryChooserCancelled();

private:
    void loadDocument(const QByteArray &json);
    // The document registered, then a dialog over it.
    std::unique_ptr<GlobalConfigDlg> open(const QByteArray &json);
    // Finds a widget by both name and class, so the right name on another class also gives null.
    // The warning puts the name into the log, because callers such as ranges() use the pointer at
    // once.
    template <class T> T *child(const char *name)
    {
        T *w = m_dlg->findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("no widget %s", name);
        return w;
    }
    // Needs a loaded document; acceptWithoutDocument() has none and must not call this.
    JsonObject *root() const { return m_doc->root(); }

    // Members are destroyed from the bottom up, so the listener goes first, then the dialog, the
    // document and the prompts. cleanup() follows the same order; keep both in step when adding a
    // member.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TestDocument> m_doc;
    std::unique_ptr<GlobalConfigDlg> m_dlg;
    // The units the document's owner announced written since the document was loaded, as
    // "section/name" ("/global" for a member of the root); cut off with the listener.
    QStringList m_written;
    // Context object of the connection made in loadDocument(). Qt drops the connection when it is
    // deleted, so no change reaches m_written afterwards.
    std::unique_ptr<QObject> m_listener;
};

// Fresh prompts for each test, so queued answers and recorded calls do not carry over from the one
// before.
void TestGlobalConfigDlg::init()
{
    m_prompts = std::make_unique<ScriptedPrompts>();
}

// Takes things down against the order of building: first the listener, so the teardown itself is
// not recorded, then the dialog before the document it was opened over.
void TestGlobalConfigDlg::cleanup()
{
    m_listener.reset();
    m_dlg.reset();
    m_doc.reset();
    m_prompts.reset();
}

// Replaces the current document and starts recording what is written to it. It opens no dialog, so
// a test can take the text beforehand and see whether opening alone changes it.
void TestGlobalConfigDlg::loadDocument(const QByteArray &json)
{
    // An open dialog still works on the previous document, so it has to go first.
    m_dlg.reset();
    m_doc = std::make_unique<TestDocument>(json.constData());
    if (!m_doc->root())
        qWarning("fixture is not JSON");
    // Recording starts after the document is registered, so m_written holds only what happens from
    // then on.
    m_written.clear();
    // Replacing the previous listener also ends its connection; otherwise a change could be
    // recorded twice.
    m_listener = std::make_unique<QObject>();
    connect(currentDocument(), &ScriptDocument::changed, m_listener.get(),
            [this](const std::vector<DocChange> &changes) {
                for (const DocChange &c : changes)
                    m_written << QString::fromStdString(c.unit.section + "/" + c.unit.name);
            });
}

// The document has to be registered before the dialog is built, because the constructor fills the
// widgets from it. Callers keep the result in m_dlg, which child() searches.
std::unique_ptr<GlobalConfigDlg> TestGlobalConfigDlg::open(const QByteArray &json)
{
    loadDocument(json);
    return std::make_unique<GlobalConfigDlg>();
}

// Checks the window itself: name, title, size, buttons in the title bar and how it is closed.
void TestGlobalConfigDlg::frame()
{
    m_dlg = open("{}");
    QCOMPARE(m_dlg->objectName(), QStringLiteral("GlobalConfigDlg"));
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("GlobalConfigDlg"));
    QCOMPARE(m_dlg->size(), QSize(664, 608));
    QVERIFY(m_dlg->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(m_dlg->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!(m_dlg->windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!m_dlg->parentWidget());
    auto *tabs = child<QTabWidget>("tabWidget");
    // The dialog opens on the large model page, which is the last of the six. Tests that need
    // another page in front have to switch to it.
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_largemodel"));
    QCOMPARE(child<QPushButton>("pushButton_ok")->text(), QStringLiteral("确定"));
    QCOMPARE(child<QPushButton>("pushButton_cancel")->text(), QStringLiteral("取消"));
    QCOMPARE(child<QLineEdit>("lineEdit_largemodel_apikey")->echoMode(), QLineEdit::Password);

    // The dialog is neither shown nor run through exec(), and closing does not delete it. One
    // object can thus take Cancel and then OK, and finished is counted once for each.
    QSignalSpy finished(m_dlg.get(), &QDialog::finished);
    QTest::mouseClick(child<QPushButton>("pushButton_cancel"), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QTest::mouseClick(child<QPushButton>("pushButton_ok"), Qt::LeftButton);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.at(1).at(0).toInt(), int(QDialog::Accepted));
}

// Reads the names that moc recorded for the class. methodOffset() skips the methods inherited from
// QDialog, and moc lists slots in the order of declaration, so moving, renaming or adding one in
// the header changes this list.
void TestGlobalConfigDlg::slotsInOrder()
{
    const QMetaObject *mo = &GlobalConfigDlg::staticMetaObject;
    QStringList names;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        names << QString::fromLatin1(mo->method(i).name());
    QCOMPARE(names, (QStringList{"addvoice", "delvoice", "selectvoicedir", "accept", "reject",
                                 "addsynonymgroup", "addsynonymword", "delsynonym",
                                 "addcategoryname", "addcategoryrule", "delcategory"}));
}

void TestGlobalConfigDlg::pages_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("0") << 0 << "tab_tts"
                       << "TTS";
    QTest::newRow("1") << 1 << "tab_asr"
                       << "ASR";
    QTest::newRow("2") << 2 << "tab_nlp"
                       << "NLP";
    QTest::newRow("3") << 3 << "tab_intention" << QStringLiteral("意向");
    QTest::newRow("4") << 4 << "tab_classify" << QStringLiteral("分类");
    QTest::newRow("5") << 5 << "tab_largemodel" << QStringLiteral("大模型");
}

// The page count is checked in every row, so an extra page fails even if the six listed ones keep
// their places.
void TestGlobalConfigDlg::pages()
{
    QFETCH(int, index);
    m_dlg = open("{}");
    auto *tabs = child<QTabWidget>("tabWidget");
    QCOMPARE(tabs->count(), 6);
    QTEST(tabs->widget(index)->objectName(), "name");
    QTEST(tabs->tabText(index), "title");
}

void TestGlobalConfigDlg::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // A plain array keeps the long list compact. The row name is the object name, so a failure
    // says which widget is wrong.
    const struct
    {
        const char *name;
        const char *text;
    } rows[] = {
        {"label", "发音人列表："},
        {"toolButton_addvoice", "+"},
        {"toolButton_delvoice", "-"},
        {"label_3", "默认发音人："},
        {"label_13", "TTS接口："},
        {"label_4", "TTS配置："},
        {"label_14", "TTS音量："},
        {"label_15", "TTS语速："},
        {"label_16", "TTS语调："},
        {"label_17", "TTS引擎："},
        {"label_2", "录音路径："},
        {"toolButton_select_voicedir", "..."},
        {"label_31", "共享录音："},
        {"checkBox_voiceshare", "多个发音人使用相同的录音"},
        {"label_12", "打断:"},
        {"label_19", "VAD:"},
        {"label_20", "滤噪"},
        {"label_11", "地址:"},
        {"label_5", "开始:"},
        {"label_6", "停止:"},
        {"label_7", "等待:"},
        {"label_8", "最大:"},
        {"label_9", "热词:"},
        {"label_10", "参数:"},
        {"label_21", "录音："},
        {"label_22", "路径："},
        {"label_23", "格式："},
        {"label_18", "接口地址："},
        {"toolButton_add_synonymgroup", "添加组"},
        {"toolButton_add_synonym_word", "添加词"},
        {"toolButton_del_synonym", "删除"},
        {"label_24", "意向分类等于："},
        {"label_32", "意向权重大于："},
        {"label_25", "通话时间大于："},
        {"label_28", "通知规则："},
        {"label_26", "通知到http:"},
        {"label_27", "通知到坐席组："},
        {"label_29", "滴声时间："},
        {"label_30", "话后休息时间："},
        {"checkBox_human_answer_stop_robot", "坐席接通后机器人自动停止对话"},
        {"toolButton_add_category_name", "添加分类"},
        {"toolButton_add_category_rule", "添加规则"},
        {"toolButton_del_category", "删除"},
        {"label_36", "类型"},
        {"label_33", "地址："},
        {"label_34", "API KEY："},
        {"label_35", "模型："},
        {"label_37", "记录对话轮次："},
    };
    // Object names are ASCII, but the labels are UTF-8 literals and have to be decoded with
    // fromUtf8.
    for (const auto &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromUtf8(r.text);
}

void TestGlobalConfigDlg::texts()
{
    QFETCH(QString, name);
    m_dlg = open("{}");
    // The lookup goes by QWidget because the rows mix labels, tool buttons and check boxes.
    QWidget *w = m_dlg->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    // What is not a label is read as a QAbstractButton, the common base of tool buttons and check
    // boxes. Rows may therefore name only labels and buttons.
    const QString text = qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text()
                                                   : qobject_cast<QAbstractButton *>(w)->text();
    QTEST(text, "text");
}

// The tips are compared as stored, not as rendered, so the markup and the line-joined literals
// have to match to the character.
void TestGlobalConfigDlg::toolTips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    const struct
    {
        const char *name;
        const char *tip;
    } rows[] = {
        {"listWidget_voicelist", "用于实现一个话术多个发音人，电话接通后循环选择发音人。"},
        {"comboBox_default_voice",
         "如果不设置默认发音人，会随机使用发音人列表的发音人。每个通话的发音人不会变化。"},
        {"checkBox_voiceshare",
         "如果没配置默认发音人，使用发音人列表发音人，多个发音人，要使用一样的"
         "录音，就需要勾选共享"},
        {"label_12", "【interrupt】0：不打断； 1：检测到声音打断； 2：有识别结果打断； "
                     "3：识别到一句话打断。"},
        {"lineEdit_interrupt",
         "<html><head/><body><p>打断：【interrupt】0：关键词打断；1：检测到声音就打断； "
         "2：ASR识别到文字就打断； 3：ASR识别到一句话就打断。</p>"
         "<p>【关键词打断的可选功能，可以组合使用，比如要使用128和256，就设置384。</p>"
         "<p>16: 放音结束后识别到一句话就停止等待（执行完成）。</p>"
         "<p>32: 放音时识别到一句话，放音完成后就不等待（执行完成）(隐含16)。</p>"
         "<p>64：放音时检测到声音就暂停放音（只暂停放音，识别结果未匹配到关键词，还会恢复放音）。</"
         "p>"
         "<p>128: "
         "放音时如果有被禁止打断(disablebreak)过滤的识别结果，放音完成时,如果用户不在说话中,"
         "重新尝试关键词匹配（识别结果前面会加一个P）。</p>"
         "<p>256: "
         "放音时如果有未匹配的识别结果，放音完成时，如果用户不在说话中,"
         "再次尝试关键词匹配（识别结果前面会加一个P）。</p>"
         "<p>】</p>"
         "</body></html>"},
        {"comboBox_vad_mode", "0:使用本地VAD算法检测说话开始和停止 "
                              "1:等待ASR反馈说话开始和停止（需要ASR支持VAD才可以） 2: "
                              "本地VAD检测说话开始，等待ASR反馈说话结束。"},
        {"doubleSpinBox_vad_filter",
         "【vad_filter】噪音过滤等级。设置大于0.8 "
         "就会启用神经网络的噪音过滤算法,小于0.8根据历史音量过滤噪音，如果需要防止噪音打断和噪音"
         "错误识别成关键词建议设置0.8，否则设置0.2。"},
        {"label_11", "【asrproxy_addr】asr代理地址。"},
        {"label_5", "【vad_min_active_time_ms】说话时间大于这个值才开始提交ASR。"},
        {"lineEdit_vad_min_active_time_ms",
         "【vad_min_active_time_ms】说话时间大于这个值才开始提交ASR。"},
        {"label_6", "【vad_max_end_silence_time_ms】静音时间大于这个值认为说话停止。"},
        {"lineEdit_vad_max_end_silence_time_ms",
         "【vad_max_end_silence_time_ms】静音时间大于这个值认为说话停止。"},
        {"label_7", "【wait_speech_timeout_ms】放音完成后等待用户说话的等待时间。"},
        {"lineEdit_wait_speech_timeout_ms",
         "【wait_speech_timeout_ms】放音完成后等待用户说话的等待时间。"},
        {"label_8", "【max_speech_time_ms】最大说话时间，说话时间超过这个值就停止ASR。"},
        {"lineEdit_max_speech_time_ms",
         "【max_speech_time_ms】最大说话时间，说话时间超过这个值就停止ASR。"},
        {"label_9", "【hot_word】ASR热词。"},
        {"label_10", "【asr_params】ASR参数。"},
        {"lineEdit_asr_params", "【asr_params】ASR私有参数,JOSN格式{\"变量\"=\"名字\"}。"},
        {"comboBox_record_mode",
         "【record_mode】录音方式。0:不录音，1:检测到声音开始录音，2:全部录音。"},
        {"lineEdit_record_template", "【record_template】录音路径模板"},
        {"lineEdit_calltime_threshold", "单位秒"},
        {"lineEdit_beep_time", "坐席通话前听到的滴声时间，单位毫秒。"},
        {"lineEdit_rest_time", "坐席接听完一个电话的休息时间，如果大于线路的休息时间，就会使用这个"
                               "休息时间覆盖线路设置。"},
    };
    // The row is named after the widget, as in texts_data(), so the log points to the tip that
    // differs.
    for (const auto &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromUtf8(r.tip);
}

void TestGlobalConfigDlg::toolTips()
{
    QFETCH(QString, name);
    m_dlg = open("{}");
    // Tips sit on labels as well as on input fields, so the lookup again goes by the common base
    // class.
    QWidget *w = m_dlg->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QTEST(w->toolTip(), "tip");
}

// Whether a box is editable decides what happens to a stored text outside its list. An editable
// one shows it, as with the record format "ogg" in shows_data(); a fixed one stays on its first
// item, as with the VAD mode "5".
void TestGlobalConfigDlg::comboItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("editable");
    QTest::newRow("tts config") << "comboBox_tts_config"
                                << QStringList{"default", "baidu", "aliyun", "xfyun"} << true;
    QTest::newRow("vad mode") << "comboBox_vad_mode" << QStringList{"0", "1", "2"} << false;
    QTest::newRow("record mode") << "comboBox_record_mode" << QStringList{"0", "1", "2"} << false;
    QTest::newRow("record format") << "comboBox_record_format" << QStringList{"wav", "mp3"} << true;
    QTest::newRow("notify condition")
        << "comboBox_notify_condition"
        << QStringList{QStringLiteral("意向和通话时间任意一个满足就触发通知"),
                       QStringLiteral("意向和通话时间2个同时满足才触发通知"),
                       QStringLiteral("使用分类规则实时计算意向")}
        << false;
    QTest::newRow("large model type")
        << "comboBox_largemodel_type" << QStringList{"openai"} << true;
    // This box takes its items from the document's voice list, which is empty for "{}".
    QTest::newRow("default voice") << "comboBox_default_voice" << QStringList() << true;
}

void TestGlobalConfigDlg::comboItems()
{
    QFETCH(QString, name);
    m_dlg = open("{}");
    auto *combo = m_dlg->findChild<QComboBox *>(name);
    QVERIFY2(combo, qPrintable(name));
    QStringList items;
    // The items are collected in order, so a reordered list fails too; for the fixed boxes the
    // position also decides the fallback, which is item 0.
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QTEST(items, "items");
    QTEST(combo->isEditable(), "editable");
}

// The limits matter beyond typing: a stored value outside them is shown at the nearest limit, a
// volume of 150 as 100 and 120 recorded rounds as 99.
void TestGlobalConfigDlg::ranges()
{
    m_dlg = open("{}");
    for (const char *name :
         {"spinBox_tts_volume", "spinBox_tts_speechrate", "spinBox_tts_pitchrate"}) {
        QCOMPARE(child<QSpinBox>(name)->minimum(), 0);
        QCOMPARE(child<QSpinBox>(name)->maximum(), 100);
    }
    QCOMPARE(child<QSpinBox>("spinBox_largemodel_recordround")->minimum(), 0);
    QCOMPARE(child<QSpinBox>("spinBox_largemodel_recordround")->maximum(), 99);
    auto *filter = child<QDoubleSpinBox>("doubleSpinBox_vad_filter");
    // One decimal is why a stored "0.27" shows as 0.3. The dialog must not save the rounded number
    // unless the user edits the field.
    QCOMPARE(filter->decimals(), 1);
    QCOMPARE(filter->minimum(), 0.0);
    QCOMPARE(filter->maximum(), 1.0);
    QCOMPARE(filter->singleStep(), 0.1);

    auto *synonyms = child<QTreeWidget>("treeWidget_synonym");
    QCOMPARE(synonyms->columnCount(), 1);
    QVERIFY(synonyms->isHeaderHidden());
    // The title is read through the property system, which spares an include of the group box
    // class.
    QCOMPARE(child<QWidget>("groupBox")->property("title").toString(), QStringLiteral("同义词"));
    auto *classify = child<QTreeWidget>("treeWidget_classify");
    QCOMPARE(classify->columnCount(), 4);
    // The trailing spaces of the second header are part of the expected text.
    const QStringList headers{QStringLiteral("名字"), QStringLiteral("变量             "),
                              QStringLiteral("比较"), QStringLiteral("值")};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(classify->headerItem()->text(i), headers.at(i));
        QCOMPARE(classify->header()->sectionResizeMode(i), QHeaderView::ResizeToContents);
    }
    // A stretched last section would override ResizeToContents for the last column.
    QVERIFY(!classify->header()->stretchLastSection());
}

// The four times have a range starting at 0. The other four accept the whole range of int,
// negative numbers included, which editedFieldsWritten() relies on when it types "-3".
void TestGlobalConfigDlg::validators_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("top");
    QTest::newRow("start") << "lineEdit_vad_min_active_time_ms" << 0 << 5000;
    QTest::newRow("stop") << "lineEdit_vad_max_end_silence_time_ms" << 0 << 10000;
    QTest::newRow("wait") << "lineEdit_wait_speech_timeout_ms" << 0 << 60000;
    QTest::newRow("maximum") << "lineEdit_max_speech_time_ms" << 0 << 100000;
    QTest::newRow("intention threshold") << "lineEdit_intention_threshold" << INT_MIN << INT_MAX;
    QTest::newRow("call time") << "lineEdit_calltime_threshold" << INT_MIN << INT_MAX;
    QTest::newRow("beep time") << "lineEdit_beep_time" << INT_MIN << INT_MAX;
    QTest::newRow("rest time") << "lineEdit_rest_time" << INT_MIN << INT_MAX;
}

void TestGlobalConfigDlg::validators()
{
    QFETCH(QString, name);
    m_dlg = open("{}");
    auto *edit = m_dlg->findChild<QLineEdit *>(name);
    QVERIFY2(edit, qPrintable(name));
    // validator() returns a pointer to const, so the cast has to name the const type.
    auto *v = qobject_cast<const QIntValidator *>(edit->validator());
    QVERIFY(v);
    QTEST(v->bottom(), "bottom");
    QTEST(v->top(), "top");
    // Digits only: no group separators, whatever the locale.
    edit->clear();
    // The comma is refused and the digits stay. 1000 lies within the smallest upper limit of the
    // table, 5000, so one text serves for each row.
    QTest::keyClicks(edit, "1,000");
    QCOMPARE(edit->text(), QStringLiteral("1000"));

    auto *interrupt = qobject_cast<const QRegularExpressionValidator *>(
        child<QLineEdit>("lineEdit_interrupt")->validator());
    QVERIFY(interrupt);
    // The pattern allows an empty field and any number of digits, but no sign; unlike the integer
    // validators it sets no upper limit.
    QCOMPARE(interrupt->regularExpression().pattern(), QStringLiteral("\\d*"));
    // These fields take free text; a validator would refuse characters typed into them.
    for (const char *plain :
         {"lineEdit_tts_url", "lineEdit_intention_label", "lineEdit_notify_http",
          "lineEdit_notify_linegroup", "lineEdit_asrproxy_addr", "lineEdit_largemodel_url"})
        QVERIFY2(!child<QLineEdit>(plain)->validator(), plain);
}

// Follows a new document through the dialog: defaults, display, accept and the saved sections. It
// builds m_doc directly, without a listener, because filling in the defaults is itself a series of
// writes.
void TestGlobalConfigDlg::newDocumentDefaults()
{
    // A new document: the nine strings of its "global" section and its up-to-date members.
    m_doc = std::make_unique<TestDocument>("{}");
    // Both steps have to come before the dialog is built, since it reads the document when it
    // opens.
    QCOMPARE(applyNewDocumentDefaults(root()), 0);
    QCOMPARE(updateLoadedDocument(root()), 0);
    m_dlg = std::make_unique<GlobalConfigDlg>();

    QCOMPARE(child<QLineEdit>("lineEdit_tts_url")->text(),
             QStringLiteral("http://127.0.0.1:9989/tts"));
    QCOMPARE(child<QLineEdit>("lineEdit_interrupt")->text(), QStringLiteral("0"));
    QCOMPARE(child<QComboBox>("comboBox_vad_mode")->currentText(), QStringLiteral("0"));
    QCOMPARE(child<QDoubleSpinBox>("doubleSpinBox_vad_filter")->value(), 0.2);
    QCOMPARE(child<QLineEdit>("lineEdit_asrproxy_addr")->text(), QStringLiteral("127.0.0.1:9988"));
    QCOMPARE(child<QLineEdit>("lineEdit_vad_min_active_time_ms")->text(), QStringLiteral("120"));
    QCOMPARE(child<QLineEdit>("lineEdit_vad_max_end_silence_time_ms")->text(),
             QStringLiteral("800"));
    QCOMPARE(child<QLineEdit>("lineEdit_wait_speech_timeout_ms")->text(), QStringLiteral("3000"));
    QCOMPARE(child<QLineEdit>("lineEdit_max_speech_time_ms")->text(), QStringLiteral("15000"));
    // The number fields show "0" for a stored 0 and for an absent value alike, so this text does
    // not tell which of the two the document has.
    QCOMPARE(child<QLineEdit>("lineEdit_intention_threshold")->text(), QStringLiteral("0"));
    QCOMPARE(child<QComboBox>("comboBox_notify_condition")->currentIndex(), 0);
    QVERIFY(!child<QCheckBox>("checkBox_voiceshare")->isChecked());
    QCOMPARE(child<QSpinBox>("spinBox_largemodel_recordround")->value(), 0);
    QCOMPARE(child<QListWidget>("listWidget_voicelist")->count(), 0);
    QCOMPARE(child<QTreeWidget>("treeWidget_synonym")->topLevelItemCount(), 0);
    QCOMPARE(child<QTreeWidget>("treeWidget_classify")->topLevelItemCount(), 0);
    // Opening writes nothing.
    QCOMPARE(section(root(), "synonym"), QByteArray("<none>"));

    m_dlg->accept();
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    // The expected sections come from a fixture file. It is parsed and serialized in the same
    // compact form, so the file's own layout does not matter.
    JsonValue *expected = jv_parse(readFixture("newdocument-accepted.json").constData());
    QVERIFY(expected);
    for (const char *name : {"global", "intentionrule", "largemodel"})
        QCOMPARE(section(root(), name), compact(jo_get_value(jv_object(expected), name)));
    jv_free(expected);
    QCOMPARE(section(root(), "synonym"), QByteArray("{}"));
    QCOMPARE(section(root(), "classify"), QByteArray("[]"));
    // The order of the root members is checked on its own, because comparing sections one by one
    // cannot see it. "synonym", absent until the accept, stands behind "lock".
    QStringList order;
    for (uint32_t i = 0; i < jo_count(root()); ++i)
        order << QString::fromUtf8(jo_name_at(root(), i));
    QCOMPARE(order, (QStringList{"global", "version", "lock", "synonym", "intentionrule",
                                 "classify", "largemodel"}));
}

// A widget may show less than is stored, such as 0.3 for "0.27" or 100 for 150. Saving what the
// widgets show would alter such values, and these rows make sure that an accept without edits does
// not.
void TestGlobalConfigDlg::acceptKeepsDocumentByteForByte_data()
{
    QTest::addColumn<QByteArray>("fixture");
    QTest::newRow("every key set") << QByteArray("everykey.json");
    QTest::newRow("values the widgets cannot show") << QByteArray("oddvalues.json");
}

void TestGlobalConfigDlg::acceptKeepsDocumentByteForByte()
{
    QFETCH(QByteArray, fixture);
    loadDocument(readFixture(fixture.constData()));
    // Stops if the fixture is missing or broken; two empty documents would otherwise compare
    // equal.
    QVERIFY(root());
    const QByteArray before = pretty(root());
    m_dlg = std::make_unique<GlobalConfigDlg>();
    // Compared once before the click as well, so a change made by opening is told from one made by
    // accepting.
    QCOMPARE(pretty(root()), before);
    QTest::mouseClick(child<QPushButton>("pushButton_ok"), Qt::LeftButton);
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    QCOMPARE(pretty(root()), before);
    // Not a single write: no undo step, and the document is as saved.
    QCOMPARE(m_written, QStringList());
    QVERIFY(!currentDocument()->editOpen());
    QVERIFY(!currentDocument()->isModified());
}

// Edits fields of several kinds through keys, clicks and setters, so that an edit written straight
// into the document would show up after the cancel.
void TestGlobalConfigDlg::cancelKeepsSections()
{
    m_dlg = open(readFixture("everykey.json"));
    const QByteArray before = pretty(root());
    // An edit on every page, then cancel.
    QTest::keyClicks(child<QLineEdit>("lineEdit_tts_url"), "/x");
    QTest::mouseClick(child<QCheckBox>("checkBox_voiceshare"), Qt::LeftButton);
    child<QSpinBox>("spinBox_tts_volume")->setValue(3);
    QTest::keyClicks(child<QLineEdit>("lineEdit_hot_word"), ",x");
    QTest::keyClick(child<QComboBox>("comboBox_vad_mode"), Qt::Key_Up);
    QTest::keyClicks(child<QLineEdit>("lineEdit_nlp_url"), "/x");
    QTest::keyClicks(child<QLineEdit>("lineEdit_beep_time"), "0");
    QTest::keyClicks(child<QLineEdit>("lineEdit_largemodel_name"), "-max");
    child<QPlainTextEdit>("plainTextEdit_largemodel_prompt")->setPlainText("new");
    // Deleting a QListWidgetItem also takes it out of its list, so this stands for a removed
    // voice.
    delete child<QListWidget>("listWidget_voicelist")->item(0);
    QTest::mouseClick(child<QPushButton>("pushButton_cancel"), Qt::LeftButton);
    QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
    QCOMPARE(pretty(root()), before);
    // The text alone could miss a write that was later taken back; the list of announced units
    // would still show it.
    QCOMPARE(m_written, QStringList());
    QVERIFY(!currentDocument()->editOpen());
}

// No document is loaded here, so the dialog finds none when it opens. Its fields are then empty,
// and OK still closes it as accepted.
void TestGlobalConfigDlg::acceptWithoutDocument()
{
    m_dlg = std::make_unique<GlobalConfigDlg>();
    QCOMPARE(child<QLineEdit>("lineEdit_tts_url")->text(), QString());
    m_dlg->accept();
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
}

// One row for each section the dialog saves. The first three are edited in a field; a group or
// category has to be entered into its tree with a button, and an empty button name means no click.
void TestGlobalConfigDlg::acceptWritesEditedSectionOnly_data()
{
    QTest::addColumn<QString>("edit"); // the line edit typed into
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button"); // clicked afterwards, when not empty
    QTest::addColumn<QString>("member");
    QTest::newRow("global") << "lineEdit_tts_url"
                            << "/v2" << QString() << "global";
    QTest::newRow("intentionrule") << "lineEdit_notify_http"
                                   << "/x" << QString() << "intentionrule";
    QTest::newRow("largemodel") << "lineEdit_largemodel_name"
                                << "-max" << QString() << "largemodel";
    QTest::newRow("synonym: a group added") << "lineEdit_synonymgroup"
                                            << "ok"
                                            << "toolButton_add_synonymgroup"
                                            << "synonym";
    QTest::newRow("classify: a category added") << "lineEdit_category_name"
                                                << "C"
                                                << "toolButton_add_category_name"
                                                << "classify";
}

void TestGlobalConfigDlg::acceptWritesEditedSectionOnly()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, member);
    loadDocument(readFixture("everykey.json"));
    QVERIFY(root());
    const QByteArray before = pretty(root());
    // Remembers the compact text of each root member by name, so that each can be compared on its
    // own after the accept.
    QMap<QString, QByteArray> members;
    for (uint32_t i = 0; i < jo_count(root()); ++i)
        members[QString::fromUtf8(jo_name_at(root(), i))] = compact(jo_value_at(root(), i));
    m_dlg = std::make_unique<GlobalConfigDlg>();

    // The table holds QString names while child() takes a C string; the temporary from toLatin1()
    // lives until the call has returned.
    QTest::keyClicks(child<QLineEdit>(edit.toLatin1().constData()), typed);
    if (!button.isEmpty())
        QTest::mouseClick(child<QToolButton>(button.toLatin1().constData()), Qt::LeftButton);
    // Typing and adding change only the dialog. The document is first written when OK is clicked.
    QVERIFY(m_written.isEmpty());
    QTest::mouseClick(child<QPushButton>("pushButton_ok"), Qt::LeftButton);

    // One write, of the member the edit is in; every other member as it was.
    QCOMPARE(m_written, QStringList{QLatin1Char('/') + member});
    // The fixture already has the edited member, so the accept may replace one but not add any.
    QCOMPARE(jo_count(root()), uint32_t(members.size()));
    for (auto m = members.cbegin(); m != members.cend(); ++m) {
        const QByteArray now = section(root(), m.key().toUtf8().constData());
        // One comparison checks both directions: the edited member must differ from its old text,
        // and the others must equal theirs.
        QCOMPARE(now == m.value(), m.key() != member);
    }
    const QByteArray accepted = pretty(root());

    const DocumentEdit step = currentDocument()->takeEdit();
    // The accept forms a single undo step with one change in it.
    QCOMPARE(step.changes(true).size(), size_t(1));
    // false applies the step backwards and true applies it forwards again, so both undo and redo
    // have to reproduce the exact text.
    QVERIFY(currentDocument()->apply(step, false));
    QCOMPARE(pretty(root()), before);
    QVERIFY(!currentDocument()->isModified());
    QVERIFY(currentDocument()->apply(step, true));
    QCOMPARE(pretty(root()), accepted);
}

// Unlike the fixture with every key, this document lacks four sections, so undo has to remove
// whole members and not just restore old values.
void TestGlobalConfigDlg::undoOfAcceptRestoresBytes()
{
    // Accepting a sparse document adds the sections it lacked, after the members it has.
    loadDocument(R"({"flow": {}, "global": {"ttsurl": "http://tts"}, "lock": false})");
    const QByteArray before = pretty(root());
    m_dlg = std::make_unique<GlobalConfigDlg>();
    QTest::keyClicks(child<QLineEdit>("lineEdit_tts_url"), "x");
    m_dlg->accept();
    // The edited section is written first, followed by the four that were missing.
    QCOMPARE(m_written,
             (QStringList{"/global", "/synonym", "/intentionrule", "/classify", "/largemodel"}));
    QStringList order;
    for (uint32_t i = 0; i < jo_count(root()); ++i)
        order << QString::fromUtf8(jo_name_at(root(), i));
    // "global" keeps its place between "flow" and "lock" although it was written, and the new
    // sections follow in the order of their writes.
    QCOMPARE(order, (QStringList{"flow", "global", "lock", "synonym", "intentionrule", "classify",
                                 "largemodel"}));
    QCOMPARE(QString::fromUtf8(jo_path_get_string(root(), "global.ttsurl")),
             QStringLiteral("xhttp://tts"));
    const QByteArray accepted = pretty(root());

    // The five writes share one step, so a single undo takes them back together.
    const DocumentEdit step = currentDocument()->takeEdit();
    QVERIFY(!step.empty());
    QVERIFY(currentDocument()->apply(step, false));
    QCOMPARE(pretty(root()), before);
    QVERIFY(currentDocument()->apply(step, true));
    QCOMPARE(pretty(root()), accepted);
}

// What each kind of widget shows for a stored value, including values of the wrong kind or out of
// range. The readers behind this are the ones tested in tst_configrules.cpp, so a value of another
// kind shows like an absent one.
void TestGlobalConfigDlg::shows_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, const char *json, const char *widget, const char *expected) {
        QTest::newRow(name) << QByteArray(json) << QString::fromLatin1(widget)
                            << QString::fromUtf8(expected);
    };
    row("text", R"({"global": {"ttsurl": "http://t"}})", "lineEdit_tts_url", "http://t");
    row("text absent", R"({})", "lineEdit_tts_url", "");
    row("text of another kind", R"({"global": {"ttsurl": 5}})", "lineEdit_tts_url", "");
    // A validator limits what is typed, not what setText() puts in. A stored text that breaks the
    // rule is still shown in full.
    row("text breaking its validator", R"({"global": {"interrupt": "abc"}})", "lineEdit_interrupt",
        "abc");
    // 99999 lies above the field's limit of 5000 and is shown unchanged for the same reason.
    row("time beyond its range", R"({"global": {"vad_min_active_time_ms": "99999"}})",
        "lineEdit_vad_min_active_time_ms", "99999");
    // The number is cut, not rounded: 55.9 shows as 55.
    row("spin box number", R"({"global": {"ttsvolume": 55.9}})", "spinBox_tts_volume", "55");
    // The spin box holds the value at its maximum, so 150 shows as 100 while the document keeps
    // 150 until the field is edited.
    row("spin box above range", R"({"global": {"ttsvolume": 150}})", "spinBox_tts_volume", "100");
    row("spin box from text", R"({"global": {"ttsvolume": "50"}})", "spinBox_tts_volume", "0");
    row("vad mode listed", R"({"global": {"vad_mode": "2"}})", "comboBox_vad_mode", "2");
    // "5" is not in the fixed list, so the box stays on its first item.
    row("vad mode 5", R"({"global": {"vad_mode": "5"}})", "comboBox_vad_mode", "0");
    // The mode is read as text. The number 2 is of another kind, so the box shows "0" although "2"
    // is in its list.
    row("vad mode as number", R"({"global": {"vad_mode": 2}})", "comboBox_vad_mode", "0");
    row("record mode", R"({"global": {"record_mode": "1"}})", "comboBox_record_mode", "1");
    row("record format unlisted", R"({"global": {"record_format": "ogg"}})",
        "comboBox_record_format", "ogg");
    row("tts config absent", R"({})", "comboBox_tts_config", "");
    // The default voice need not be in the voice list; the box is editable and shows the stored
    // name.
    row("default voice", R"({"global": {"voicelist": ["a"], "defaultvoice": "b"}})",
        "comboBox_default_voice", "b");
    // With one decimal, 0.27 is rounded to 0.3.
    row("vad filter 0.27", R"({"global": {"vad_filter": "0.27"}})", "doubleSpinBox_vad_filter",
        "0.3");
    row("vad filter not a number", R"({"global": {"vad_filter": "abc"}})",
        "doubleSpinBox_vad_filter", "0");
    // The filter is stored as text, so the number 0.5 is not read and the box shows 0.
    row("vad filter as number", R"({"global": {"vad_filter": 0.5}})", "doubleSpinBox_vad_filter",
        "0");
    // The field shows the number with its fraction, although its validator would not let the point
    // be typed.
    row("threshold 0.5", R"({"intentionrule": {"intention_threshold": 0.5}})",
        "lineEdit_intention_threshold", "0.5");
    row("call time 60", R"({"intentionrule": {"calltime_threshold": 60}})",
        "lineEdit_calltime_threshold", "60");
    // Number text is limited to six significant digits, so 1234567 shows in exponent form.
    row("beep time seven digits", R"({"intentionrule": {"beep_time": 1234567}})",
        "lineEdit_beep_time", "1.23457e+06");
    // The reverse of the filter: this field wants a number, so the text "12" shows as "0".
    row("rest time as text", R"({"intentionrule": {"rest_time": "12"}})", "lineEdit_rest_time",
        "0");
    // The stored number is the index of the item: 2 selects the third.
    row("notify condition", R"({"intentionrule": {"notify_condition": 2}})",
        "comboBox_notify_condition", "使用分类规则实时计算意向");
    // 1.9 is cut to 1 and selects the second item.
    row("notify condition fraction", R"({"intentionrule": {"notify_condition": 1.9}})",
        "comboBox_notify_condition", "意向和通话时间2个同时满足才触发通知");
    row("check box true", R"({"intentionrule": {"human_answer_stop_robot": true}})",
        "checkBox_human_answer_stop_robot", "checked");
    // Only the JSON value true checks the box; 1 and the text "true" leave it unchecked.
    row("check box one", R"({"intentionrule": {"human_answer_stop_robot": 1}})",
        "checkBox_human_answer_stop_robot", "unchecked");
    row("check box text", R"({"global": {"voiceshare": "true"}})", "checkBox_voiceshare",
        "unchecked");
    row("record rounds above range", R"({"largemodel": {"recordround": 120}})",
        "spinBox_largemodel_recordround", "99");
    // The JSON is a raw string, so its \n reaches the parser as an escape and becomes the line
    // break of the expected text.
    row("prompt", R"({"largemodel": {"prompt": "第一行\n第二行"}})",
        "plainTextEdit_largemodel_prompt", "第一行\n第二行");
    row("large model type", R"({"largemodel": {"type": "openai"}})", "comboBox_largemodel_type",
        "openai");
    row("api key", R"({"largemodel": {"apikey": "sk-1"}})", "lineEdit_largemodel_apikey", "sk-1");
    // With a string in place of the section there is no path to the field's value, so the field is
    // empty.
    row("section of another kind", R"({"global": "x"})", "lineEdit_nlp_url", "");
}

void TestGlobalConfigDlg::shows()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, widget);
    m_dlg = open(json);
    QWidget *w = m_dlg->findChild<QWidget *>(widget);
    QVERIFY2(w, qPrintable(widget));
    // shown() turns the widget's state into text, which lets one column serve for fields, boxes
    // and spin boxes.
    QTEST(shown(w), "expected");
}

// Each row edits a single field and gives the JSON stored for it afterwards. "path" is the
// member's name within its section. The kind that is saved depends on the field and not on what
// was stored before: 5 becomes "tts.local", and the text "50" becomes the number 40.
void TestGlobalConfigDlg::editedFieldsWritten_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("typed"); // typed after clearing; "" for the actions below
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("stored");
    auto row = [](const char *name, const char *json, const char *widget, const char *typed,
                  const char *path, const char *stored) {
        QTest::newRow(name) << QByteArray(json) << QString::fromLatin1(widget)
                            << QString::fromUtf8(typed) << QByteArray(path) << QByteArray(stored);
    };
    row("text", R"({"global": {"ttsurl": 5}})", "lineEdit_tts_url", "tts.local", "ttsurl",
        R"("tts.local")");
    row("time text", R"({"global": {"vad_min_active_time_ms": "99999"}})",
        "lineEdit_vad_min_active_time_ms", "300", "vad_min_active_time_ms", R"("300")");
    // A cleared text field is stored as an empty string; the member is not removed.
    row("barge-in cleared", R"({"global": {"interrupt": "abc"}})", "lineEdit_interrupt", "",
        "interrupt", R"("")");
    row("threshold", R"({"intentionrule": {"intention_threshold": 0.5}})",
        "lineEdit_intention_threshold", "70", "intention_threshold", "70");
    row("threshold negative", R"({"intentionrule": {"intention_threshold": 0.5}})",
        "lineEdit_intention_threshold", "-3", "intention_threshold", "-3");
    // An emptied number field is stored as 0, which is what integerFromText() gives for an empty
    // text.
    row("beep time emptied", R"({"intentionrule": {"beep_time": 500}})", "lineEdit_beep_time", "",
        "beep_time", "0");
    row("vad filter typed", R"({"global": {"vad_filter": "0.27"}})", "doubleSpinBox_vad_filter",
        "0.8", "vad_filter", R"("0.8")");
    // Typing the value already on display still counts as an edit, so "0.27" gives way to "0.3".
    row("vad filter retyped as shown", R"({"global": {"vad_filter": "0.27"}})",
        "doubleSpinBox_vad_filter", "0.3", "vad_filter", R"("0.3")");
    row("volume typed", R"({"global": {"ttsvolume": "50"}})", "spinBox_tts_volume", "40",
        "ttsvolume", "40");
    row("tts config typed", R"({"global": {"ttsconfig": "custom"}})", "comboBox_tts_config",
        "baidu", "ttsconfig", R"("baidu")");
    // The text "yes" shows as unchecked, so one press of Space checks the box and stores true.
    row("check box clicked", R"({"global": {"voiceshare": "yes"}})", "checkBox_voiceshare", "",
        "voiceshare", "true");
    row("prompt typed", R"({"largemodel": {"prompt": 12}})", "plainTextEdit_largemodel_prompt",
        "hello", "prompt", R"("hello")");
    row("record rounds typed", R"({"largemodel": {"recordround": 120}})",
        "spinBox_largemodel_recordround", "5", "recordround", "5");
}

// Works on a visible dialog with key events, as the edits have to arrive the way a user makes
// them. The branches cover check box, text area and the fields that have a line edit.
void TestGlobalConfigDlg::editedFieldsWritten()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, widget);
    QFETCH(QString, typed);
    QFETCH(QByteArray, path);
    m_dlg = open(json);
    // Focus needs a visible widget, so the dialog is shown before the page is switched and keys
    // are sent.
    m_dlg->show();
    QWidget *w = m_dlg->findChild<QWidget *>(widget);
    QVERIFY2(w, qPrintable(widget));
    // The page that holds the widget in front, as the user would have it.
    auto *tabs = child<QTabWidget>("tabWidget");
    // Climbs from the widget through its parents until one of them is a page of the tab widget;
    // for other widgets indexOf() gives -1.
    for (QWidget *p = w; p; p = p->parentWidget()) {
        if (tabs->indexOf(p) >= 0)
            tabs->setCurrentWidget(p);
    }
    if (auto *box = qobject_cast<QCheckBox *>(w)) {
        // Space toggles the box, so the result depends on the state it was loaded with.
        QTest::keyClick(box, Qt::Key_Space);
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(w)) {
        // With the whole text selected, the first key typed replaces it.
        text->selectAll();
        QTest::keyClicks(text, typed);
    } else {
        QWidget *target = w;
        // An editable combo box and a spin box take their text in an inner line edit, so the keys
        // are sent there.
        if (auto *combo = qobject_cast<QComboBox *>(w))
            target = combo->lineEdit();
        else if (qobject_cast<QAbstractSpinBox *>(w))
            target = w->findChild<QLineEdit *>();
        target->setFocus();
        // Select all and Backspace arrive as key events, so the line edit reports a user's edit.
        // Calling clear() would change the text without emitting textEdited.
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Backspace);
        QTest::keyClicks(target, typed);
    }
    m_dlg->accept();
    // Only the edited field changes; "global", "intentionrule" or "largemodel" alike.
    const JsonObject *sections[] = {jo_get_object(root(), "global"),
                                    jo_get_object(root(), "intentionrule"),
                                    jo_get_object(root(), "largemodel")};
    // The member is looked up by name in the three sections, and the last one that has it wins. A
    // row's name must therefore not occur in more than one of them.
    QByteArray stored = "<none>";
    for (const JsonObject *s : sections) {
        if (jo_has(s, path.constData()))
            stored = compact(jo_get_value(s, path.constData()));
    }
    QTEST(stored, "stored");
}

// Comparing the shown item before and after cannot detect this edit, because both are "0" while
// the document has "5". The dialog has to remember that the user touched the box.
void TestGlobalConfigDlg::choosingShownItemWritesIt()
{
    // A stored "5" shows as "0"; the user picks another item and goes back to "0", and "0" it is.
    m_dlg = open(R"({"global": {"vad_mode": "5", "record_mode": "9"}})");
    auto *vad = child<QComboBox>("comboBox_vad_mode");
    // Down moves to "1" and Up back to "0", so the index changes twice although it ends where it
    // began.
    QTest::keyClick(vad, Qt::Key_Down);
    QTest::keyClick(vad, Qt::Key_Up);
    QCOMPARE(vad->currentText(), QStringLiteral("0"));
    m_dlg->accept();
    QCOMPARE(QString::fromUtf8(jo_path_get_string(root(), "global.vad_mode")), QStringLiteral("0"));
    // The untouched one keeps its text.
    QCOMPARE(QString::fromUtf8(jo_path_get_string(root(), "global.record_mode")),
             QStringLiteral("9"));
}

void TestGlobalConfigDlg::integerFieldsTakeOnlyIntegers_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("threshold") << "lineEdit_intention_threshold"
                               << QByteArray("intentionrule.intention_threshold");
    QTest::newRow("call time") << "lineEdit_calltime_threshold"
                               << QByteArray("intentionrule.calltime_threshold");
    QTest::newRow("beep time") << "lineEdit_beep_time" << QByteArray("intentionrule.beep_time");
    QTest::newRow("rest time") << "lineEdit_rest_time" << QByteArray("intentionrule.rest_time");
}

// Covers the fields stored as numbers. Together with the validator, the text on display and the
// stored number cannot drift apart while typing.
void TestGlobalConfigDlg::integerFieldsTakeOnlyIntegers()
{
    QFETCH(QString, widget);
    QFETCH(QByteArray, path);
    m_dlg = open("{}");
    auto *edit = m_dlg->findChild<QLineEdit *>(widget);
    QVERIFY(edit);
    // An absent number shows as "0", which would otherwise stay next to the typed digits.
    edit->clear();
    // The point and the letters are refused as they are typed: what stays is what is stored.
    QTest::keyClicks(edit, "12.5x");
    QCOMPARE(edit->text(), QStringLiteral("125"));
    m_dlg->accept();
    // Read as a number: the text "125" is converted on saving, not stored as a string.
    QCOMPARE(jo_path_get_number(root(), path.constData()), 125.0);
}

// One blocked section must not make the accept fail or stop the sections that come after it.
void TestGlobalConfigDlg::blockedSectionSkipped()
{
    // "intentionrule" is not an object: its values cannot be written, the others still are.
    m_dlg = open(R"({"intentionrule": "x"})");
    m_dlg->accept();
    QCOMPARE(section(root(), "intentionrule"), QByteArray(R"("x")"));
    QCOMPARE(QString::fromUtf8(jo_path_get_string(root(), "largemodel.type")), QString());
    // The document had no "global" at all, so finding one of its members shows that the accept
    // created and filled it.
    QVERIFY(jo_path_has(root(), "global.nlpurl"));
}

// The list and the default voice box are both filled from "voicelist" when the dialog opens.
void TestGlobalConfigDlg::voiceListLoads()
{
    m_dlg = open(R"({"global": {"voicelist": ["xiaoyan", 3, "xiaofeng"]}})");
    auto *list = child<QListWidget>("listWidget_voicelist");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("xiaoyan"));
    // The number 3 becomes an empty entry, so the voice after it keeps its position.
    QCOMPARE(list->item(1)->text(), QString());
    QCOMPARE(list->item(2)->text(), QStringLiteral("xiaofeng"));
    // A QListWidgetItem is not editable by default, so the dialog has to set the flag or a voice
    // could not be renamed in place.
    QVERIFY(list->item(0)->flags() & Qt::ItemIsEditable);
    auto *combo = child<QComboBox>("comboBox_default_voice");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(2), QStringLiteral("xiaofeng"));
    // A combo box filled with items selects the first by itself. An absent default voice has to
    // show as empty, or the first voice would appear to be chosen.
    QCOMPARE(combo->currentText(), QString());
}

// Follows the list through adding and deleting. Positions count here, as each step builds on the
// list the previous one left.
void TestGlobalConfigDlg::addAndDeleteVoices()
{
    m_dlg = open(R"({"global": {"voicelist": ["a", "b"]}})");
    m_dlg->show();
    // The entries are edited in place, which takes an exposed window that can have focus.
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    // The voice list is on the first page, while the dialog opens on the last.
    child<QTabWidget>("tabWidget")->setCurrentIndex(0);
    auto *list = child<QListWidget>("listWidget_voicelist");
    // Gives the editor open over a row, or null when there is none; that is how the test sees that
    // adding starts the editing.
    auto editorAt = [list](int row) {
        return qobject_cast<QLineEdit *>(list->indexWidget(list->model()->index(row, 0)));
    };

    // Without a current row the entry goes first, its editor open at once.
    list->setCurrentRow(-1);
    QTest::mouseClick(child<QToolButton>("toolButton_addvoice"), Qt::LeftButton);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->currentRow(), 0);
    QLineEdit *editor = editorAt(0);
    QVERIFY(editor);
    QTest::keyClicks(editor, "first");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits after the key press has been handled.
    QCoreApplication::processEvents();
    // The list is now "first", "a", "b".
    QCOMPARE(list->item(0)->text(), QStringLiteral("first"));

    // Right after the current row; left empty.
    list->setCurrentRow(1);
    QTest::mouseClick(child<QToolButton>("toolButton_addvoice"), Qt::LeftButton);
    // The current row was "a" at 1, so the new entry lands at 2 and "b" moves to 3.
    QCOMPARE(list->currentRow(), 2);
    QVERIFY(editorAt(2));
    // Escape closes the editor without taking over any text, which leaves an empty entry behind.
    QTest::keyClick(editorAt(2), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCOMPARE(list->item(2)->text(), QString());

    // Deleting takes the current row; without one nothing goes.
    list->setCurrentRow(3);
    // The list is now "first", "a", an empty entry and "b", so row 3 is "b".
    QCOMPARE(list->currentItem()->text(), QStringLiteral("b"));
    QTest::mouseClick(child<QToolButton>("toolButton_delvoice"), Qt::LeftButton);
    QCOMPARE(list->count(), 3);
    list->setCurrentRow(-1);
    QTest::mouseClick(child<QToolButton>("toolButton_delvoice"), Qt::LeftButton);
    QCOMPARE(list->count(), 3);

    m_dlg->accept();
    // The new entry left empty is not saved.
    QCOMPARE(section(jo_get_object(root(), "global"), "voicelist"), QByteArray(R"(["first","a"])"));
}

// An entry that had a name and lost it is dropped like a new one left empty; the others move up
// and keep their order.
void TestGlobalConfigDlg::clearedVoiceDropped()
{
    m_dlg = open(R"({"global": {"voicelist": ["a", "b", "c"]}})");
    child<QListWidget>("listWidget_voicelist")->item(1)->setText(QString());
    m_dlg->accept();
    QCOMPARE(section(jo_get_object(root(), "global"), "voicelist"), QByteArray(R"(["a","c"])"));
}

// The default voice box gets its items once, in the constructor. Later changes to the list do not
// reach it, so its count stays at 1 after "b" is added.
void TestGlobalConfigDlg::defaultVoiceItemsFixedAtOpening()
{
    m_dlg = open(R"({"global": {"voicelist": ["a"]}})");
    child<QListWidget>("listWidget_voicelist")->addItem(QStringLiteral("b"));
    QCOMPARE(child<QComboBox>("comboBox_default_voice")->count(), 1);
    // Any name can still be typed in.
    QTest::keyClicks(child<QComboBox>("comboBox_default_voice")->lineEdit(), "b");
    m_dlg->accept();
    QCOMPARE(QString::fromUtf8(jo_path_get_string(root(), "global.defaultvoice")),
             QStringLiteral("b"));
}

// The chosen directory goes into the field and from there, on accept, into the document.
void TestGlobalConfigDlg::directoryChosen()
{
    m_dlg = open(R"({"global": {"voicedir": "/srv/old"}})");
    // The answer has to be queued before the click, because the chooser asks for it while the
    // click is being handled.
    m_prompts->files.enqueue(QStringLiteral("/srv/new"));
    QTest::mouseClick(child<QToolButton>("toolButton_select_voicedir"), Qt::LeftButton);
    QCOMPARE(m_prompts->kinds(), QStringList{"directory"});
    QCOMPARE(m_prompts->calls.at(0).caption, QString());
    // The chooser starts in the directory that the field holds.
    QCOMPARE(m_prompts->calls.at(0).dir, QStringLiteral("/srv/old"));
    QVERIFY(m_prompts->calls.at(0).hasParent);
    QCOMPARE(child<QLineEdit>("lineEdit_voicedir")->text(), QStringLiteral("/srv/new"));
    m_dlg->accept();
    QCOMPARE(QString::fromUtf8(jo_path_get_string(root(), "global.voicedir")),
             QStringLiteral("/srv/new"));
}

// No answer is queued, which stands for a cancelled chooser. The field keeps its text instead of
// being emptied, and the accept leaves the stored path alone.
void TestGlobalConfigDlg::directoryChooserCancelled()
{
    m_dlg = open(R"({"global": {"voicedir": "/srv/old"}})");
    QTest::mouseClick(child<QToolButton>("toolButton_select_voicedir"), Qt::LeftButton);
    // The prompt was asked for, so the unchanged field comes from the cancel and not from a button
    // that does nothing.
    QCOMPARE(m_prompts->kinds(), QStringList{"directory"});
    QCOMPARE(child<QLineEdit>("lineEdit_voicedir")->text(), QStringLiteral("/srv/old"));
    m_dlg->accept();
    QCOMPARE(QString::fromUtf8(jo_path_get_string(root(), "global.voicedir")),
             QStringLiteral("/srv/old"));
}

// The dialog is made of widgets, so a full QApplication is needed here.
QTEST_MAIN(TestGlobalConfigDlg)
#include "tst_globalconfigdlg.moc"
