// The knowledge-base tree over a large knowledge base (10,000 prompts in 200 classes, each prompt
// in one to three classes, Chinese names and texts), side by side with a QStandardItemModel that
// holds the same rows and texts read from the same document: building the model, expanding every
// row in a tree view set up as the main window's and painting it once, and scrolling from the top
// to the bottom. Argument 0 runs the reference, 1 the knowledge-base model.

#include "base/stringlists.h"
#include "kb/kbitemmodel.h"
#include "kb/kbpromptiteminfo.h"
#include "model/json.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBrush>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <memory>
#include <string>

namespace {

constexpr int kPrompts = 10000;
constexpr int kClasses = 200;

const char16_t kSyllables[] = u"您好请问价格退货售后多少钱快递地址电话时间优惠活动会员积分账户";

QString chinese(QRandomGenerator &rng, int minLen, int maxLen)
{
    const int n = minLen + int(rng.bounded(maxLen - minLen + 1));
    QString s;
    for (int i = 0; i < n; ++i)
        s.append(QChar(kSyllables[rng.bounded(int(std::size(kSyllables)) - 1)]));
    return s;
}

// The document text, made once; every run parses its own copy.
const std::string &documentText()
{
    static const std::string text = [] {
        QRandomGenerator rng(4711);
        JsonValue *doc = jv_init_object();
        JsonObject *root = jv_object(doc);
        JsonValue *poolValue = jv_init_object();
        jo_set_value(root, "prompt", poolValue);
        JsonObject *pool = jv_object(poolValue);
        std::vector<QStringList> classPrompts(kClasses);
        for (int p = 1; p <= kPrompts; ++p) {
            const QByteArray id = "P" + QByteArray::number(p);
            JsonValue *v = jv_init_object();
            JsonObject *o = jv_object(v);
            jo_set_string(o, "name", chinese(rng, 2, 6).toUtf8().constData());
            setJsonStringList(o, "keywords", {chinese(rng, 2, 4), chinese(rng, 2, 4)});
            const QString said = chinese(rng, 8, 30);
            setJsonStringList(o, "playbacks", {QStringLiteral("voice/%1.wav").arg(p), said});
            setJsonStringList(o, "playbacks_text", {said});
            jo_set_string(o, "repetition", "0");
            jo_set_string(o, "triggernotify", rng.bounded(2) ? "true" : "false");
            jo_set_string(o, "description", chinese(rng, 4, 12).toUtf8().constData());
            jo_set_value(pool, id.constData(), v);
            const int in = 1 + int(rng.bounded(3));
            for (int k = 0; k < in; ++k)
                classPrompts[rng.bounded(kClasses)].append(QString::fromLatin1(id));
        }
        JsonValue *kbValue = jv_init_object();
        jo_set_value(root, "kb", kbValue);
        for (int c = 0; c < kClasses; ++c) {
            JsonValue *v = jv_init_object();
            JsonObject *o = jv_object(v);
            jo_set_string(o, "name", chinese(rng, 2, 5).toUtf8().constData());
            classPrompts[c].removeDuplicates();
            setJsonStringList(o, "prompts", classPrompts[c]);
            jo_set_value(jv_object(kbValue), ("C" + QByteArray::number(c + 1)).constData(), v);
        }
        char *t = jv_serialize(doc);
        std::string out(t);
        jv_free_text(t);
        jv_free(doc);
        return out;
    }();
    return text;
}

struct Document
{
    Document() : value(jv_parse(documentText().c_str())) {}
    ~Document() { jv_free(value); }
    JsonObject *root() const { return jv_object(value); }
    JsonValue *value = nullptr;
};

// One reference row: the twelve cells as the knowledge-base model shows them.
QList<QStandardItem *> referenceRow(const QString &id, const JsonObject *prompt, bool red)
{
    QList<QStandardItem *> row;
    row.reserve(KBPromptItemInfo::ColumnCount);
    for (int column = 0; column < KBPromptItemInfo::ColumnCount; ++column) {
        QString text;
        if (column == 0) {
            text =
                QStringLiteral("%1 [%2]").arg(QString::fromUtf8(jo_get_string(prompt, "name")), id);
        } else if (column <= 3) {
            const char *keys[] = {"", "keywords", "playbacks_text", "playbacks"};
            text = KBPromptItemInfo::listDisplayText(jsonStringList(prompt, keys[column]));
        } else {
            text = QString::fromUtf8(jo_get_string(prompt, KBPromptItemInfo::textKey(column)));
        }
        auto *item = new QStandardItem(text);
        if (red)
            item->setForeground(QBrush(Qt::red));
        row.append(item);
    }
    return row;
}

std::unique_ptr<QAbstractItemModel> buildReference(JsonObject *root)
{
    auto model = std::make_unique<QStandardItemModel>(0, KBPromptItemInfo::ColumnCount);
    const JsonObject *pool = jo_get_object(root, "prompt");
    const JsonObject *kb = jo_get_object(root, "kb");
    QHash<QByteArray, int> uses;
    for (uint32_t c = 0; c < jo_count(kb); ++c) {
        const JsonArray *ids = jo_get_array(jv_object(jo_value_at(kb, c)), "prompts");
        for (uint32_t i = 0; i < ja_count(ids); ++i)
            ++uses[ja_get_string(ids, i)];
    }
    auto *all = new QStandardItem(QStringLiteral("所有"));
    QList<QStandardItem *> allRow{all};
    for (int column = 1; column < KBPromptItemInfo::ColumnCount; ++column)
        allRow.append(new QStandardItem(column == 11 ? QStringLiteral("所有项目") : QString()));
    model->appendRow(allRow);
    QHash<QByteArray, const JsonObject *> byId;
    for (uint32_t i = 0; i < jo_count(pool); ++i) {
        const char *id = jo_name_at(pool, i);
        const JsonObject *prompt = jv_object(jo_value_at(pool, i));
        byId.insert(id, prompt);
        all->appendRow(referenceRow(QString::fromUtf8(id), prompt, uses.value(id) == 0));
    }
    for (uint32_t c = 0; c < jo_count(kb); ++c) {
        const JsonObject *cls = jv_object(jo_value_at(kb, c));
        const QString label = QStringLiteral("%1 [%2]").arg(
            QString::fromUtf8(jo_get_string(cls, "name")), QString::fromUtf8(jo_name_at(kb, c)));
        auto *classItem = new QStandardItem(label);
        QList<QStandardItem *> classRow{classItem};
        for (int column = 1; column < KBPromptItemInfo::ColumnCount; ++column)
            classRow.append(new QStandardItem(
                column == 11 ? QString::fromUtf8(jo_get_string(cls, "description")) : QString()));
        model->appendRow(classRow);
        const JsonArray *ids = jo_get_array(cls, "prompts");
        for (uint32_t i = 0; i < ja_count(ids); ++i) {
            const char *id = ja_get_string(ids, i);
            classItem->appendRow(referenceRow(QString::fromUtf8(id), byId.value(id), false));
        }
    }
    return model;
}

std::unique_ptr<QAbstractItemModel> build(bool kb, JsonObject *root)
{
    if (kb)
        return std::make_unique<KBItemModel>(root, nullptr);
    return buildReference(root);
}

// The tree view as the main window sets it up.
std::unique_ptr<QTreeView> makeView()
{
    auto view = std::make_unique<QTreeView>();
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->header()->setStretchLastSection(false);
    view->header()->setMinimumSectionSize(100);
    view->resize(1400, 900);
    return view;
}

void paint(QTreeView *view, QImage *img)
{
    QPainter p(img);
    view->viewport()->render(&p);
}

void BM_KBBuild(benchmark::State &state)
{
    const bool kb = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<Document>();
        state.ResumeTiming();
        auto model = build(kb, doc->root());
        benchmark::DoNotOptimize(model.get());
        state.PauseTiming();
        model.reset();
        doc.reset();
        state.ResumeTiming();
    }
}

void BM_KBExpandAndPaint(benchmark::State &state)
{
    const bool kb = state.range(0) != 0;
    QImage img(1400, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<Document>();
        auto model = build(kb, doc->root());
        auto view = makeView();
        state.ResumeTiming();
        view->setModel(model.get());
        view->expandAll();
        view->show();
        paint(view.get(), &img);
        state.PauseTiming();
        view.reset();
        model.reset();
        doc.reset();
        state.ResumeTiming();
    }
}

void BM_KBScroll(benchmark::State &state)
{
    const bool kb = state.range(0) != 0;
    Document doc;
    auto model = build(kb, doc.root());
    auto view = makeView();
    view->setModel(model.get());
    view->expandAll();
    view->show();
    QImage img(1400, 900, QImage::Format_ARGB32_Premultiplied);
    paint(view.get(), &img);
    QScrollBar *bar = view->verticalScrollBar();
    int pages = 0;
    for (auto _ : state) {
        pages = 0;
        for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
            bar->setValue(v);
            paint(view.get(), &img);
            ++pages;
        }
        bar->setValue(0);
    }
    state.counters["pages"] = pages;
}

} // namespace

BENCHMARK(BM_KBBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_KBExpandAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_KBScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The offscreen platform reports on every shown window that it cannot pass size hints on; that
// line would bury the results.
static QtMessageHandler g_previousHandler = nullptr;

static void dropPlatformNoise(QtMsgType type, const QMessageLogContext &context,
                              const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, message);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_previousHandler = qInstallMessageHandler(dropPlatformNoise);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
