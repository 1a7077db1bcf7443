// The knowledge-base tree over a large knowledge base (10,000 prompts in 200 classes, each prompt
// in one to three classes, Chinese names and texts), side by side with a QStandardItemModel that
// holds the same rows and texts read from the same document: building the model, expanding every
// row in a tree view set up as the main window's and painting it once, and scrolling from the top
// to the bottom. Argument 0 runs the reference, 1 the knowledge-base model.
//
// Edits and deletions run on larger knowledge bases (12,500 to 50,000 prompts, the second
// argument) whose middle class lists every prompt but one in 500, which no class lists: one cell
// edit taken as one undo step (with the bytes the step keeps), deleting an unlisted prompt from the
// middle of the pool, deleting the class that lists all the others (or an ordinary one), and
// undoing each of them. Their references are QStandardItemModels holding the rows the operation
// touches: the all-items node's rows for a cell edit or a prompt's deletion, the deleted class's
// rows for its deletion.

#include "base/documentaccess.h"
#include "base/scriptdocument.h"
#include "base/stringlists.h"
#include "kb/kbids.h"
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

#include <chrono>
#include <map>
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

// The compact text of doc, which is freed.
std::string takeText(JsonValue *doc)
{
    char *t = jv_serialize(doc);
    std::string out(t);
    jv_free_text(t);
    jv_free(doc);
    return out;
}

// Prompt number p with Chinese texts, and its "ref" when ref is above 0.
JsonValue *generatedPrompt(QRandomGenerator &rng, int p, int ref)
{
    JsonValue *v = jv_init_object();
    JsonObject *o = jv_object(v);
    jo_set_string(o, "name", chinese(rng, 2, 6).toUtf8().constData());
    if (ref > 0)
        jo_set_number(o, "ref", ref);
    setJsonStringList(o, "keywords", {chinese(rng, 2, 4), chinese(rng, 2, 4)});
    const QString said = chinese(rng, 8, 30);
    setJsonStringList(o, "playbacks", {QStringLiteral("voice/%1.wav").arg(p), said});
    setJsonStringList(o, "playbacks_text", {said});
    jo_set_string(o, "repetition", "0");
    jo_set_string(o, "triggernotify", rng.bounded(2) ? "true" : "false");
    jo_set_string(o, "description", chinese(rng, 4, 12).toUtf8().constData());
    return v;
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
            jo_set_value(pool, id.constData(), generatedPrompt(rng, p, 0));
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
        return takeText(doc);
    }();
    return text;
}

// The same document once the tree has written every prompt's "ref", as the editor saves it.
const std::string &countedText()
{
    static const std::string text = [] {
        JsonValue *doc = jv_parse(documentText().c_str());
        {
            KBItemModel counting(jv_object(doc), nullptr);
        }
        return takeText(doc);
    }();
    return text;
}

struct Document
{
    explicit Document(bool counted = false)
        : value(jv_parse(counted ? countedText().c_str() : documentText().c_str()))
    {
    }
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

// Argument 2: the knowledge-base model over the document whose counts are written already.
void BM_KBBuild(benchmark::State &state)
{
    const bool kb = state.range(0) != 0;
    const bool counted = state.range(0) == 2;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<Document>(counted);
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

// --- edits and deletions on larger knowledge bases ------------------------------------------

constexpr int kEditClasses = 200;
constexpr int kBigClass = 100; // the position in "kb" of the class listing every listed prompt

bool unlisted(int p)
{
    return p % 500 == 250;
}

// The prompt deleted from the pool: the unlisted one nearest the middle.
int middleUnlisted(int prompts)
{
    return (prompts / 2 / 500) * 500 + 250;
}

// A knowledge base of prompts prompts as an editor saves it ("ref" counted), made once per size.
const std::string &largeText(int prompts)
{
    static std::map<int, std::string> texts;
    auto found = texts.find(prompts);
    if (found != texts.end())
        return found->second;
    QRandomGenerator rng(911);
    JsonValue *doc = jv_init_object();
    JsonObject *root = jv_object(doc);
    std::vector<QStringList> classPrompts(kEditClasses + 1);
    std::vector<int> refs(size_t(prompts) + 1, 1);
    for (int p = 1; p <= prompts; ++p) {
        if (unlisted(p))
            continue;
        const QString id = QStringLiteral("P%1").arg(p);
        const int in = 1 + int(rng.bounded(3));
        for (int k = 0; k < in; ++k) {
            QStringList &list = classPrompts[rng.bounded(kEditClasses)];
            if (list.isEmpty() || list.last() != id) {
                list.append(id);
                ++refs[size_t(p)];
            }
        }
        classPrompts[kEditClasses].append(id);
        ++refs[size_t(p)];
    }
    JsonValue *kbValue = jv_init_object();
    jo_set_value(root, "kb", kbValue);
    for (int c = 0; c <= kEditClasses; ++c) {
        // The big class sits in the middle of "kb", so its deletion keeps the order of the rest.
        const int list = c < kBigClass ? c : c == kBigClass ? kEditClasses : c - 1;
        JsonValue *v = jv_init_object();
        JsonObject *o = jv_object(v);
        jo_set_string(o, "name", chinese(rng, 2, 5).toUtf8().constData());
        setJsonStringList(o, "prompts", classPrompts[size_t(list)]);
        jo_set_value(jv_object(kbValue), ("C" + QByteArray::number(c + 1)).constData(), v);
    }
    JsonValue *poolValue = jv_init_object();
    jo_set_value(root, "prompt", poolValue);
    JsonObject *pool = jv_object(poolValue);
    for (int p = 1; p <= prompts; ++p) {
        jo_set_value(pool, ("P" + QByteArray::number(p)).constData(),
                     generatedPrompt(rng, p, refs[size_t(p)]));
    }
    jo_set_value(root, "flow", jv_init_object());
    return texts.emplace(prompts, takeText(doc)).first->second;
}

// A parsed large knowledge base registered as the open script under its owner, and its model.
struct LargeKB
{
    explicit LargeKB(int prompts) : value(jv_parse(largeText(prompts).c_str()))
    {
        document.reset(value, false, true);
        setCurrentDocument(&document);
        model = std::make_unique<KBItemModel>(jv_object(value), nullptr);
        // Building the tree is not an edit of the user's.
        document.discardEdit();
    }
    ~LargeKB()
    {
        model.reset();
        setCurrentDocument(nullptr);
        document.reset(nullptr, false, true);
        jv_free(value);
    }
    JsonObject *root() const { return jv_object(value); }
    JsonValue *value = nullptr;
    ScriptDocument document;
    std::unique_ptr<KBItemModel> model;
};

// A row of twelve cells under parent for each prompt of the pool (onlyListed: those a class lists).
void appendReferenceRows(QStandardItem *parent, const JsonObject *pool, bool onlyListed)
{
    for (uint32_t i = 0; i < jo_count(pool); ++i) {
        const char *id = jo_name_at(pool, i);
        if (onlyListed && unlisted(int(kbIdNumber(id))))
            continue;
        parent->appendRow(
            referenceRow(QString::fromUtf8(id), jv_object(jo_value_at(pool, i)), false));
    }
}

// The rows the operation touches: the all-items node with every prompt (classIndex -1), or the
// class at classIndex in "kb" with its prompts, beside empty rows for the other classes.
std::unique_ptr<QStandardItemModel> buildTouchedReference(const JsonObject *root, int classIndex)
{
    auto model = std::make_unique<QStandardItemModel>(0, KBPromptItemInfo::ColumnCount);
    const JsonObject *pool = jo_get_object(root, "prompt");
    auto *all = new QStandardItem(QStringLiteral("所有"));
    model->appendRow(all);
    if (classIndex < 0) {
        appendReferenceRows(all, pool, false);
        return model;
    }
    const JsonObject *kb = jo_get_object(root, "kb");
    for (uint32_t c = 0; c < jo_count(kb); ++c) {
        auto *cls = new QStandardItem(QString::fromUtf8(jo_name_at(kb, c)));
        model->appendRow(cls);
        if (int(c) == classIndex && c == uint32_t(kBigClass)) {
            appendReferenceRows(cls, pool, true);
        } else if (int(c) == classIndex) {
            const JsonArray *ids = jo_get_array(jv_object(jo_value_at(kb, c)), "prompts");
            for (uint32_t i = 0; i < ja_count(ids); ++i) {
                const char *id = ja_get_string(ids, i);
                cls->appendRow(referenceRow(QString::fromUtf8(id), jo_get_object(pool, id), false));
            }
        }
    }
    return model;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// One cell edit (a prompt's description, alternately two texts) taken as one undo step. Counters:
// the bytes one step keeps, the bytes 1,000 such steps keep, and (knowledge-base model) what the
// document-comparing history of old keeps for the same edit.
void BM_KBCellEdit(benchmark::State &state)
{
    const bool kb = state.range(0) != 0;
    const int prompts = int(state.range(1));
    const int row = prompts / 2;
    const QString texts[2] = {QStringLiteral("售后问题描述"), QStringLiteral("价格问题描述")};
    if (!kb) {
        JsonValue *value = jv_parse(largeText(prompts).c_str());
        auto model = buildTouchedReference(jv_object(value), -1);
        const QModelIndex cell = model->index(row, 11, model->index(0, 0));
        int k = 0;
        for (auto _ : state)
            model->setData(cell, texts[++k % 2]);
        jv_free(value);
        return;
    }
    LargeKB fixture(prompts);
    KBItemModel &model = *fixture.model;
    const QModelIndex cell = model.index(row, 11, model.index(0, 0));
    int k = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        model.setData(cell, texts[++k % 2]);
        const DocumentEdit edit = fixture.document.takeEdit();
        bytes = edit.cost();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["step_bytes"] = double(bytes);
    size_t thousand = 0;
    for (int i = 0; i < 1000; ++i) {
        model.setData(model.index((row + 37 * i) % prompts, 11, model.index(0, 0)),
                      texts[i % 2] + QString::number(i));
        thousand += fixture.document.takeEdit().cost();
    }
    state.counters["steps1000_MB"] = double(thousand) / 1e6;
}

// One row deleted per round from a fresh model: the reference (the rows of referenceClass, -1
// for the all-items node) or the knowledge-base model (removeRows through to the document; then,
// untimed, the step is closed: take_ms, step_MB). The row is row under the all-items node
// (underAll) or a top-level row.
void deleteRow(benchmark::State &state, int referenceClass, bool underAll, int row)
{
    const bool kb = state.range(0) != 0;
    const int prompts = int(state.range(1));
    double take = 0;
    for (auto _ : state) {
        state.PauseTiming();
        JsonValue *value = nullptr;
        std::unique_ptr<QAbstractItemModel> reference;
        std::unique_ptr<LargeKB> fixture;
        if (kb) {
            fixture = std::make_unique<LargeKB>(prompts);
        } else {
            value = jv_parse(largeText(prompts).c_str());
            reference = buildTouchedReference(jv_object(value), referenceClass);
        }
        QAbstractItemModel *model = kb ? fixture->model.get() : reference.get();
        const QModelIndex parent = underAll ? model->index(0, 0) : QModelIndex();
        state.ResumeTiming();
        model->removeRows(row, 1, parent);
        state.PauseTiming();
        if (kb) {
            const auto start = std::chrono::steady_clock::now();
            const DocumentEdit edit = fixture->document.takeEdit();
            take += millisecondsSince(start);
            state.counters["step_MB"] = double(edit.cost()) / 1e6;
        }
        fixture.reset();
        reference.reset();
        jv_free(value);
        state.ResumeTiming();
    }
    if (kb)
        state.counters["take_ms"] = take / double(state.iterations());
}

// Deleting the unlisted prompt nearest the middle of the pool.
void BM_KBDeletePoolPrompt(benchmark::State &state)
{
    deleteRow(state, -1, true, middleUnlisted(int(state.range(1))) - 1);
}

// Deleting the class that lists every listed prompt, or (third argument 0) the first class, one
// of the ordinary ones.
void BM_KBDeleteClass(benchmark::State &state)
{
    const int classIndex = state.range(2) != 0 ? kBigClass : 0;
    deleteRow(state, classIndex, false, 1 + classIndex);
}

// Undoing one of the three operations at 50,000 prompts: the owner puts the document back and the
// tree follows its notice (Redo, untimed, brings the step back for the next round). The reference
// takes the same rows back: the cell's text, a pool row inserted again, the big class's row
// inserted again with its prompts' rows.
enum UndoneOperation { UndoCellEdit, UndoPoolPromptDeletion, UndoClassDeletion };

void BM_KBUndo(benchmark::State &state)
{
    const bool kb = state.range(0) != 0;
    const auto op = UndoneOperation(state.range(1));
    constexpr int prompts = 50000;
    const int promptRow = middleUnlisted(prompts) - 1;
    if (!kb) {
        JsonValue *value = jv_parse(largeText(prompts).c_str());
        const JsonObject *pool = jo_get_object(jv_object(value), "prompt");
        auto model =
            buildTouchedReference(jv_object(value), op == UndoClassDeletion ? kBigClass : -1);
        QStandardItem *all = model->item(0);
        for (auto _ : state) {
            state.PauseTiming();
            if (op == UndoPoolPromptDeletion)
                model->removeRows(promptRow, 1, all->index());
            if (op == UndoClassDeletion)
                model->removeRows(1 + kBigClass, 1);
            state.ResumeTiming();
            if (op == UndoCellEdit) {
                model->setData(model->index(promptRow, 11, all->index()), QStringLiteral("描述"));
            } else if (op == UndoPoolPromptDeletion) {
                const char *id = jo_name_at(pool, uint32_t(promptRow));
                all->insertRow(promptRow,
                               referenceRow(QString::fromUtf8(id),
                                            jv_object(jo_value_at(pool, uint32_t(promptRow))),
                                            true));
            } else {
                auto *cls = new QStandardItem(QStringLiteral("C%1").arg(kBigClass + 1));
                appendReferenceRows(cls, pool, true);
                model->insertRow(1 + kBigClass, cls);
            }
        }
        model.reset();
        jv_free(value);
        return;
    }
    LargeKB fixture(prompts);
    KBItemModel &model = *fixture.model;
    const QModelIndex all = model.index(0, 0);
    if (op == UndoCellEdit)
        model.setData(model.index(promptRow, 11, all), QStringLiteral("售后问题描述"));
    else if (op == UndoPoolPromptDeletion)
        model.removeRows(promptRow, 1, all);
    else
        model.removeRows(1 + kBigClass, 1);
    const DocumentEdit edit = fixture.document.takeEdit();
    for (auto _ : state) {
        fixture.document.apply(edit, false);
        state.PauseTiming();
        fixture.document.apply(edit, true);
        state.ResumeTiming();
    }
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int prompts : {12500, 25000, 50000})
        for (int kb : {0, 1})
            b->Args({kb, prompts});
}

// The big class at each size, then an ordinary one at 50,000 prompts.
void classSizes(benchmark::internal::Benchmark *b)
{
    for (int prompts : {12500, 25000, 50000})
        for (int kb : {0, 1})
            b->Args({kb, prompts, 1});
    b->Args({0, 50000, 0});
    b->Args({1, 50000, 0});
}

} // namespace

BENCHMARK(BM_KBBuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_KBExpandAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_KBScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_KBCellEdit)
    ->Args({0, 50000})
    ->Args({1, 50000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_KBDeletePoolPrompt)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KBDeleteClass)->Apply(classSizes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KBUndo)
    ->ArgsProduct({{0, 1}, {UndoCellEdit, UndoPoolPromptDeletion, UndoClassDeletion}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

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
