#include "config/globalconfigdlg.h"
#include "ui_globalconfigdlg.h"

#include "base/documentaccess.h"
#include "base/prompts.h"
#include "base/scriptdocument.h"
#include "config/classifyrules.h"
#include "config/configrules.h"
#include "config/configstage.h"
#include "config/synonymgroups.h"
#include "config/synonymreferences.h"
#include "dialogs/tabkeys.h"
#include "model/json.h"
#include "properties/comboboxdelegate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// How a field's widget shows its document value and what the write stores.
enum class Kind {
    Text,       // line edit; text / text
    NumberInt,  // line edit; number shown as text / text stored as an integer number
    ComboText,  // editable combo box; its current text
    ComboItem,  // fixed combo box; the item with the stored text / the current text
    ComboIndex, // fixed combo box; the stored number as index / the index as a number
    Spin,       // spin box; number as int / int
    Check,      // check box; boolean / boolean
    Filter,     // double spin box; text read as a double / the value as text
    Plain,      // plain-text editor; text / text
    VoiceList,  // the voice list (and the default voice's items)
    Synonyms,   // the synonym groups
    Categories, // the intent categories
    Validators, // a loading step only: the validators of the line edits
};

struct Field
{
    const char *path; // document path, or a name for the steps that are not one value
    Kind kind;
    const char *widget; // object name of the widget
};

// Every field, in the order accepting writes them.
const Field kFields[] = {
    {"global.voicelist", Kind::VoiceList, "listWidget_voicelist"},
    {"global.defaultvoice", Kind::ComboText, "comboBox_default_voice"},
    {"global.voicedir", Kind::Text, "lineEdit_voicedir"},
    {"global.voiceshare", Kind::Check, "checkBox_voiceshare"},
    {"global.ttsurl", Kind::Text, "lineEdit_tts_url"},
    {"global.ttsengine", Kind::Text, "lineEdit_tts_engine"},
    {"global.ttsconfig", Kind::ComboText, "comboBox_tts_config"},
    {"global.ttsvolume", Kind::Spin, "spinBox_tts_volume"},
    {"global.ttsspeechrate", Kind::Spin, "spinBox_tts_speechrate"},
    {"global.ttspitchrate", Kind::Spin, "spinBox_tts_pitchrate"},
    {"global.interrupt", Kind::Text, "lineEdit_interrupt"},
    {"global.vad_mode", Kind::ComboItem, "comboBox_vad_mode"},
    {"global.vad_filter", Kind::Filter, "doubleSpinBox_vad_filter"},
    {"global.asrproxy_addr", Kind::Text, "lineEdit_asrproxy_addr"},
    {"global.vad_min_active_time_ms", Kind::Text, "lineEdit_vad_min_active_time_ms"},
    {"global.vad_max_end_silence_time_ms", Kind::Text, "lineEdit_vad_max_end_silence_time_ms"},
    {"global.wait_speech_timeout_ms", Kind::Text, "lineEdit_wait_speech_timeout_ms"},
    {"global.max_speech_time_ms", Kind::Text, "lineEdit_max_speech_time_ms"},
    {"global.hot_word", Kind::Text, "lineEdit_hot_word"},
    {"global.asr_params", Kind::Text, "lineEdit_asr_params"},
    {"global.record_mode", Kind::ComboItem, "comboBox_record_mode"},
    {"global.record_template", Kind::Text, "lineEdit_record_template"},
    {"global.record_format", Kind::ComboText, "comboBox_record_format"},
    {"global.nlpurl", Kind::Text, "lineEdit_nlp_url"},
    {"synonym", Kind::Synonyms, "treeWidget_synonym"},
    {"intentionrule.intention_threshold", Kind::NumberInt, "lineEdit_intention_threshold"},
    {"intentionrule.intention_label", Kind::Text, "lineEdit_intention_label"},
    {"intentionrule.calltime_threshold", Kind::NumberInt, "lineEdit_calltime_threshold"},
    {"intentionrule.notify_http", Kind::Text, "lineEdit_notify_http"},
    {"intentionrule.notify_linegroup", Kind::Text, "lineEdit_notify_linegroup"},
    {"intentionrule.human_answer_stop_robot", Kind::Check, "checkBox_human_answer_stop_robot"},
    {"intentionrule.notify_condition", Kind::ComboIndex, "comboBox_notify_condition"},
    {"intentionrule.beep_time", Kind::NumberInt, "lineEdit_beep_time"},
    {"intentionrule.rest_time", Kind::NumberInt, "lineEdit_rest_time"},
    {"classify", Kind::Categories, "treeWidget_classify"},
    {"largemodel.type", Kind::ComboText, "comboBox_largemodel_type"},
    {"largemodel.url", Kind::Text, "lineEdit_largemodel_url"},
    {"largemodel.apikey", Kind::Text, "lineEdit_largemodel_apikey"},
    {"largemodel.name", Kind::Text, "lineEdit_largemodel_name"},
    {"largemodel.prompt", Kind::Plain, "plainTextEdit_largemodel_prompt"},
    {"largemodel.recordround", Kind::Spin, "spinBox_largemodel_recordround"},
};

const char kValidators[] = "validators";

// The order in which the constructor fills the widgets.
const char *const kLoadOrder[] = {
    "global.voicelist",
    "global.defaultvoice",
    "global.voicedir",
    "global.voiceshare",
    "global.ttsurl",
    "global.ttsvolume",
    "global.ttsspeechrate",
    "global.ttspitchrate",
    "global.ttsengine",
    "global.ttsconfig",
    kValidators,
    "global.interrupt",
    "global.vad_mode",
    "global.vad_filter",
    "global.asrproxy_addr",
    "global.vad_min_active_time_ms",
    "global.vad_max_end_silence_time_ms",
    "global.wait_speech_timeout_ms",
    "global.max_speech_time_ms",
    "global.hot_word",
    "global.asr_params",
    "global.record_mode",
    "global.record_template",
    "global.record_format",
    "global.nlpurl",
    "synonym",
    "intentionrule.intention_threshold",
    "intentionrule.intention_label",
    "intentionrule.calltime_threshold",
    "intentionrule.notify_http",
    "intentionrule.notify_linegroup",
    "intentionrule.human_answer_stop_robot",
    "intentionrule.notify_condition",
    "intentionrule.beep_time",
    "intentionrule.rest_time",
    "classify",
    "largemodel.type",
    "largemodel.url",
    "largemodel.apikey",
    "largemodel.name",
    "largemodel.prompt",
    "largemodel.recordround",
};

// The root members the fields live in, in the order accepting first writes them; each is written
// to the document as a whole, or not at all when accepting leaves it as it was.
std::vector<std::string> sectionNames()
{
    std::vector<std::string> names;
    for (const Field &f : kFields) {
        const char *dot = std::strchr(f.path, '.');
        std::string name = dot ? std::string(f.path, dot) : std::string(f.path);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

const Field *findField(const char *path)
{
    for (const Field &f : kFields) {
        if (qstrcmp(f.path, path) == 0)
            return &f;
    }
    return nullptr;
}

constexpr Qt::ItemFlags kItemFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
// Where a group item keeps the name it was last accepted under, to undo a refused rename.
constexpr int kGroupNameRole = Qt::UserRole;
// Where a group item read from the document keeps its stored name's bytes.
constexpr int kStoredNameRole = Qt::UserRole + 1;
// Where a category or rule item read from the document keeps its position in the stored array.
constexpr int kOriginRole = Qt::UserRole;

// Integers as the voice server reads them: plain digits, no group separators.
QIntValidator *integerValidator(int bottom, int top, QObject *parent)
{
    auto *validator = new QIntValidator(bottom, top, parent);
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(locale);
    return validator;
}

// The line edit inside a spin box, where the user types.
QLineEdit *spinEditor(QAbstractSpinBox *spin)
{
    return spin->findChild<QLineEdit *>();
}

} // namespace

// The groups as the tree shows them, each with the stored name it was read under.
static QList<SynonymGroup> groupsOf(const QTreeWidget *tree);

GlobalConfigDlg::GlobalConfigDlg(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::GlobalConfigDlg>())
{
    m_ui->setupUi(this);
    setUpWidgets();

    connect(m_ui->toolButton_addvoice, &QToolButton::clicked, this, &GlobalConfigDlg::addvoice);
    connect(m_ui->toolButton_delvoice, &QToolButton::clicked, this, &GlobalConfigDlg::delvoice);
    connect(m_ui->toolButton_select_voicedir, &QToolButton::clicked, this,
            &GlobalConfigDlg::selectvoicedir);
    connect(m_ui->pushButton_ok, &QPushButton::clicked, this, &GlobalConfigDlg::accept);
    connect(m_ui->pushButton_cancel, &QPushButton::clicked, this, &GlobalConfigDlg::reject);
    connect(m_ui->toolButton_add_synonymgroup, &QToolButton::clicked, this,
            &GlobalConfigDlg::addsynonymgroup);
    connect(m_ui->toolButton_add_synonym_word, &QToolButton::clicked, this,
            &GlobalConfigDlg::addsynonymword);
    connect(m_ui->toolButton_del_synonym, &QToolButton::clicked, this,
            &GlobalConfigDlg::delsynonym);
    connect(m_ui->toolButton_add_category_name, &QToolButton::clicked, this,
            &GlobalConfigDlg::addcategoryname);
    connect(m_ui->toolButton_add_category_rule, &QToolButton::clicked, this,
            &GlobalConfigDlg::addcategoryrule);
    connect(m_ui->toolButton_del_category, &QToolButton::clicked, this,
            &GlobalConfigDlg::delcategory);
    connect(m_ui->treeWidget_synonym, &QTreeWidget::itemChanged, this,
            &GlobalConfigDlg::synonymItemChanged);

    load(currentDocumentRoot());
    trackEdits();
}

GlobalConfigDlg::~GlobalConfigDlg() = default;

void GlobalConfigDlg::setUpWidgets()
{
    setWindowFlags((windowFlags() | Qt::WindowMinMaxButtonsHint)
                   & ~Qt::WindowContextHelpButtonHint);
    QHeaderView *header = m_ui->treeWidget_classify->header();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(false);
    // The prompt is long text, yet the keyboard must be able to leave it like any other field.
    takeTabAsFocusChange(m_ui->plainTextEdit_largemodel_prompt);
}

void GlobalConfigDlg::load(const JsonObject *root)
{
    for (const char *path : kLoadOrder) {
        if (qstrcmp(path, kValidators) == 0) {
            m_ui->lineEdit_interrupt->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("\\d*")), m_ui->lineEdit_interrupt));
            const struct
            {
                QLineEdit *edit;
                int top;
            } times[] = {{m_ui->lineEdit_vad_min_active_time_ms, 5000},
                         {m_ui->lineEdit_vad_max_end_silence_time_ms, 10000},
                         {m_ui->lineEdit_wait_speech_timeout_ms, 60000},
                         {m_ui->lineEdit_max_speech_time_ms, 100000}};
            for (const auto &t : times)
                t.edit->setValidator(integerValidator(0, t.top, t.edit));
            // The fields stored as integer numbers take only what can be stored as typed.
            for (QLineEdit *edit :
                 {m_ui->lineEdit_intention_threshold, m_ui->lineEdit_calltime_threshold,
                  m_ui->lineEdit_beep_time, m_ui->lineEdit_rest_time})
                edit->setValidator(integerValidator(INT_MIN, INT_MAX, edit));
            continue;
        }
        const Field *f = findField(path);
        QWidget *w = findChild<QWidget *>(QLatin1String(f->widget));
        switch (f->kind) {
        case Kind::Text:
            static_cast<QLineEdit *>(w)->setText(readTextRule(root, f->path));
            // Show a long address from its start.
            static_cast<QLineEdit *>(w)->setCursorPosition(0);
            break;
        case Kind::NumberInt:
            static_cast<QLineEdit *>(w)->setText(readNumberTextRule(root, f->path));
            break;
        case Kind::ComboText:
            static_cast<QComboBox *>(w)->setCurrentText(readTextRule(root, f->path));
            break;
        case Kind::ComboItem: {
            auto *combo = static_cast<QComboBox *>(w);
            const int index = combo->findText(readTextRule(root, f->path));
            if (index >= 0)
                combo->setCurrentIndex(index);
            break;
        }
        case Kind::ComboIndex:
            static_cast<QComboBox *>(w)->setCurrentIndex(readIntRule(root, f->path));
            break;
        case Kind::Spin:
            static_cast<QSpinBox *>(w)->setValue(readIntRule(root, f->path));
            break;
        case Kind::Check:
            static_cast<QCheckBox *>(w)->setChecked(readBooleanRule(root, f->path));
            break;
        case Kind::Filter:
            static_cast<QDoubleSpinBox *>(w)->setValue(readDoubleTextRule(root, f->path));
            break;
        case Kind::Plain:
            static_cast<QPlainTextEdit *>(w)->setPlainText(readTextRule(root, f->path));
            break;
        case Kind::VoiceList: {
            const QStringList voices = readVoiceList(root);
            for (const QString &voice : voices) {
                auto *item = new QListWidgetItem(voice, m_ui->listWidget_voicelist);
                item->setFlags(item->flags() | Qt::ItemIsEditable);
            }
            // Filled here only: voices added while the dialog is open can still be typed in.
            m_ui->comboBox_default_voice->addItems(voices);
            break;
        }
        case Kind::Synonyms:
            loadSynonymGroups(root);
            break;
        case Kind::Categories:
            loadCategories(root);
            break;
        case Kind::Validators:
            break;
        }
    }
}

void GlobalConfigDlg::trackEdits()
{
    for (const Field &f : kFields) {
        const char *path = f.path;
        auto mark = [this, path] { markEdited(path); };
        QWidget *w = findChild<QWidget *>(QLatin1String(f.widget));
        switch (f.kind) {
        case Kind::Text:
        case Kind::NumberInt:
            connect(static_cast<QLineEdit *>(w), &QLineEdit::textEdited, this, mark);
            break;
        case Kind::ComboText:
            connect(static_cast<QComboBox *>(w), &QComboBox::currentTextChanged, this, mark);
            connect(static_cast<QComboBox *>(w), qOverload<int>(&QComboBox::activated), this, mark);
            break;
        case Kind::ComboItem:
        case Kind::ComboIndex:
            // A choice counts even when it is the item already shown: choosing "0" over a stored
            // "5" that showed as "0" is what the user wants stored.
            connect(static_cast<QComboBox *>(w), qOverload<int>(&QComboBox::currentIndexChanged),
                    this, mark);
            connect(static_cast<QComboBox *>(w), qOverload<int>(&QComboBox::activated), this, mark);
            break;
        case Kind::Spin:
            connect(static_cast<QSpinBox *>(w), qOverload<int>(&QSpinBox::valueChanged), this,
                    mark);
            connect(spinEditor(static_cast<QSpinBox *>(w)), &QLineEdit::textEdited, this, mark);
            break;
        case Kind::Filter:
            connect(static_cast<QDoubleSpinBox *>(w),
                    qOverload<double>(&QDoubleSpinBox::valueChanged), this, mark);
            connect(spinEditor(static_cast<QDoubleSpinBox *>(w)), &QLineEdit::textEdited, this,
                    mark);
            break;
        case Kind::Check:
            connect(static_cast<QCheckBox *>(w), &QCheckBox::toggled, this, mark);
            break;
        case Kind::Plain:
            connect(static_cast<QPlainTextEdit *>(w), &QPlainTextEdit::textChanged, this, mark);
            break;
        case Kind::VoiceList: {
            QAbstractItemModel *model = static_cast<QListWidget *>(w)->model();
            connect(model, &QAbstractItemModel::rowsInserted, this, mark);
            connect(model, &QAbstractItemModel::rowsRemoved, this, mark);
            connect(model, &QAbstractItemModel::dataChanged, this, mark);
            break;
        }
        case Kind::Categories: {
            QAbstractItemModel *model = static_cast<QTreeWidget *>(w)->model();
            connect(model, &QAbstractItemModel::rowsInserted, this, mark);
            connect(model, &QAbstractItemModel::rowsRemoved, this, mark);
            connect(model, &QAbstractItemModel::dataChanged, this, mark);
            break;
        }
        case Kind::Synonyms: // always written: the tree is the whole section, kept bytes and all
        case Kind::Validators:
            break;
        }
    }
}

void GlobalConfigDlg::save(JsonObject *root)
{
    // root holds copies of the sections (ConfigStage), so the rules below may write into it
    // freely. A write that fails (a path through a value that is not an object) is skipped; the
    // others still go in.
    for (const Field &f : kFields) {
        if (f.kind == Kind::Synonyms) {
            saveSynonymGroups(root);
            continue;
        }
        if (f.kind == Kind::Categories) {
            // Rewritten only when the page was edited (or holds no list the page could show):
            // the voice server may read keys and variables the page does not know.
            if (edited(f.path) || !jo_get_array(root, f.path))
                saveCategories(root);
            continue;
        }
        if (!fieldNeedsWrite(root, f.path, edited(f.path)))
            continue;
        QWidget *w = findChild<QWidget *>(QLatin1String(f.widget));
        switch (f.kind) {
        case Kind::Text:
            writeTextRule(root, f.path, static_cast<QLineEdit *>(w)->text());
            break;
        case Kind::NumberInt:
            writeTextToIntRule(root, f.path, static_cast<QLineEdit *>(w)->text());
            break;
        case Kind::ComboText:
        case Kind::ComboItem:
            writeTextRule(root, f.path, static_cast<QComboBox *>(w)->currentText());
            break;
        case Kind::ComboIndex:
            writeIntRule(root, f.path, static_cast<QComboBox *>(w)->currentIndex());
            break;
        case Kind::Spin:
            writeIntRule(root, f.path, static_cast<QSpinBox *>(w)->value());
            break;
        case Kind::Check:
            writeBooleanRule(root, f.path, static_cast<QCheckBox *>(w)->isChecked());
            break;
        case Kind::Filter:
            writeTextRule(root, f.path,
                          generalNumberText(static_cast<QDoubleSpinBox *>(w)->value()));
            break;
        case Kind::Plain:
            writeTextRule(root, f.path, static_cast<QPlainTextEdit *>(w)->toPlainText());
            break;
        case Kind::VoiceList: {
            QStringList voices;
            for (int i = 0; i < m_ui->listWidget_voicelist->count(); ++i)
                voices << m_ui->listWidget_voicelist->item(i)->text();
            writeVoiceList(root, voices);
            break;
        }
        case Kind::Synonyms:
        case Kind::Categories:
        case Kind::Validators:
            break;
        }
    }
}

void GlobalConfigDlg::addvoice()
{
    QListWidget *list = m_ui->listWidget_voicelist;
    const int row = list->currentRow() < 0 ? 0 : list->currentRow() + 1;
    auto *item = new QListWidgetItem();
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    list->insertItem(row, item);
    list->setCurrentRow(row);
    list->editItem(item);
}

void GlobalConfigDlg::delvoice()
{
    QListWidget *list = m_ui->listWidget_voicelist;
    if (list->currentRow() >= 0)
        delete list->takeItem(list->currentRow());
}

void GlobalConfigDlg::selectvoicedir()
{
    const QString dir =
        Prompts::current().directory(this, QString(), m_ui->lineEdit_voicedir->text());
    // A cancelled chooser answers with an empty text; the field keeps what it had.
    if (dir.isEmpty())
        return;
    m_ui->lineEdit_voicedir->setText(dir);
    markEdited("global.voicedir");
}

void GlobalConfigDlg::accept()
{
    if (ScriptDocument *doc = currentDocument()) {
        ConfigStage stage(doc->root(), sectionNames());
        if (JsonObject *staged = stage.root()) {
            save(staged);
            stage.commit(*doc);
            // In the same edit as the groups, so one undo takes back the names and the
            // references together.
            const int references =
                renameSynonymReferences(*doc, renamedGroups(groupsOf(m_ui->treeWidget_synonym)));
            if (references > 0)
                Prompts::current().information(
                    this, QString(), tr("同义词组已改名，%1处引用已随之更新").arg(references));
        }
    }
    QDialog::accept();
}

void GlobalConfigDlg::reject()
{
    QDialog::reject();
}

// --- synonym groups -----------------------------------------------------------------------------

static QList<SynonymGroup> groupsOf(const QTreeWidget *tree)
{
    QList<SynonymGroup> groups;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tree->topLevelItem(i);
        SynonymGroup group;
        group.name = item->text(0);
        const QVariant stored = item->data(0, kStoredNameRole);
        group.stored = stored.isValid();
        group.storedName = stored.toByteArray();
        for (int j = 0; j < item->childCount(); ++j)
            group.words << item->child(j)->text(0);
        groups << group;
    }
    return groups;
}

static QStringList groupNames(const QTreeWidget *tree)
{
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    return names;
}

static QTreeWidgetItem *newItem(const QString &text)
{
    auto *item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(kItemFlags);
    return item;
}

void GlobalConfigDlg::loadSynonymGroups(const JsonObject *root)
{
    m_fillingSynonyms = true;
    const QList<SynonymGroup> groups = readSynonymGroups(root);
    for (const SynonymGroup &group : groups) {
        QTreeWidgetItem *item = newItem(group.name);
        item->setData(0, kGroupNameRole, group.name);
        item->setData(0, kStoredNameRole, group.storedName);
        for (const QString &word : group.words)
            item->addChild(newItem(word));
        m_ui->treeWidget_synonym->addTopLevelItem(item);
    }
    m_fillingSynonyms = false;
    // Groups whose words were not all strings are stored as the texts shown, at once; nothing
    // happens when the section is missing, or when it holds just what is shown.
    ScriptDocument *doc = currentDocument();
    if (!doc || doc->root() != root)
        return;
    ConfigStage stage(root, {"synonym"});
    if (writeSynonymGroups(stage.root(), groups, false) == 0)
        stage.commit(*doc);
}

void GlobalConfigDlg::saveSynonymGroups(JsonObject *root)
{
    // The tree is the whole section: deleted groups go, renamed ones keep their place.
    writeSynonymGroups(root, groupsOf(m_ui->treeWidget_synonym), true);
}

void GlobalConfigDlg::addsynonymgroup()
{
    QLineEdit *edit = m_ui->lineEdit_synonymgroup;
    const QString name = edit->text();
    if (name.isEmpty()) {
        edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (hasGroupName(groupNames(m_ui->treeWidget_synonym), name)) {
        Prompts::current().warning(this, QString(), tr("已存在同名组"));
        return;
    }
    m_fillingSynonyms = true;
    QTreeWidgetItem *item = newItem(name);
    item->setData(0, kGroupNameRole, name);
    m_ui->treeWidget_synonym->addTopLevelItem(item);
    m_fillingSynonyms = false;
    edit->clear();
}

void GlobalConfigDlg::addsynonymword()
{
    QLineEdit *edit = m_ui->lineEdit_synonymword;
    const QString word = edit->text();
    if (word.isEmpty()) {
        edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    QTreeWidgetItem *current = m_ui->treeWidget_synonym->currentItem();
    if (!current)
        return;
    QTreeWidgetItem *group = current->parent() ? current->parent() : current;
    for (int i = 0; i < group->childCount(); ++i) {
        if (group->child(i)->text(0) == word) {
            Prompts::current().warning(this, QString(), tr("已存在这个词"));
            return;
        }
    }
    group->addChild(newItem(word));
    edit->clear();
    group->setExpanded(true);
}

void GlobalConfigDlg::delsynonym()
{
    // Removed from the tree only: the section follows the tree when the dialog is accepted, and
    // cancelling brings the group back.
    delete m_ui->treeWidget_synonym->currentItem();
}

void GlobalConfigDlg::synonymItemChanged(QTreeWidgetItem *item)
{
    if (m_fillingSynonyms || item->parent())
        return;
    QTreeWidget *tree = m_ui->treeWidget_synonym;
    const QString accepted = item->data(0, kGroupNameRole).toString();
    const QString name = item->text(0);
    if (name == accepted)
        return;
    m_fillingSynonyms = true;
    if (hasGroupName(groupNames(tree), name, tree->indexOfTopLevelItem(item))) {
        item->setText(0, accepted);
        m_fillingSynonyms = false;
        Prompts::current().warning(this, QString(), tr("已存在同名组"));
        return;
    }
    item->setData(0, kGroupNameRole, name);
    m_fillingSynonyms = false;
}

// --- intent categories --------------------------------------------------------------------------

// Items added in the dialog have no origin.
static int originOf(const QTreeWidgetItem *item)
{
    const QVariant origin = item->data(0, kOriginRole);
    return origin.isValid() ? origin.toInt() : -1;
}

void GlobalConfigDlg::loadCategories(const JsonObject *root)
{
    m_variableIds = classifyVariableIds();
    m_variableLabels = classifyVariableLabels();
    m_operators = classifyOperators();
    QTreeWidget *tree = m_ui->treeWidget_classify;
    tree->setItemDelegateForColumn(1, new ComboboxDelegate(m_variableLabels, false, tree));
    tree->setItemDelegateForColumn(2, new ComboboxDelegate(m_operators, false, tree));

    const QList<ClassifyCategoryRow> rows = readCategories(root);
    for (const ClassifyCategoryRow &row : rows) {
        auto *category = new QTreeWidgetItem(QStringList{row.name, QString(), QString(), row.id});
        category->setFlags(kItemFlags);
        category->setData(0, kOriginRole, row.origin);
        for (const ClassifyRuleRow &r : row.rules) {
            auto *rule =
                new QTreeWidgetItem(QStringList{tr("规则"), r.variableLabel, r.compare, r.value});
            rule->setFlags(kItemFlags);
            rule->setData(0, kOriginRole, r.origin);
            category->addChild(rule);
        }
        tree->addTopLevelItem(category);
    }
    tree->expandAll();
}

void GlobalConfigDlg::saveCategories(JsonObject *root)
{
    QList<ClassifyCategoryRow> rows;
    const QTreeWidget *tree = m_ui->treeWidget_classify;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *category = tree->topLevelItem(i);
        ClassifyCategoryRow row{category->text(0), category->text(3), {}, originOf(category)};
        for (int j = 0; j < category->childCount(); ++j) {
            const QTreeWidgetItem *rule = category->child(j);
            row.rules << ClassifyRuleRow{rule->text(1), rule->text(2), rule->text(3),
                                         originOf(rule)};
        }
        rows << row;
    }
    writeCategories(root, rows);
}

void GlobalConfigDlg::addcategoryname()
{
    QLineEdit *edit = m_ui->lineEdit_category_name;
    if (edit->text().isEmpty()) {
        edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    auto *item = new QTreeWidgetItem(QStringList{edit->text()});
    item->setFlags(kItemFlags);
    m_ui->treeWidget_classify->addTopLevelItem(item);
    edit->clear();
    m_ui->treeWidget_classify->setCurrentItem(item);
}

void GlobalConfigDlg::addcategoryrule()
{
    QTreeWidgetItem *current = m_ui->treeWidget_classify->currentItem();
    if (!current)
        return;
    QTreeWidgetItem *category = current->parent() ? current->parent() : current;
    auto *rule = new QTreeWidgetItem(QStringList{tr("规则")});
    rule->setFlags(kItemFlags);
    category->addChild(rule);
    m_ui->treeWidget_classify->setCurrentItem(rule);
}

void GlobalConfigDlg::delcategory()
{
    delete m_ui->treeWidget_classify->currentItem();
}
