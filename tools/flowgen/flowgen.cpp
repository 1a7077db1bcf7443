/*
 * Builds a flow document as a JSON tree and returns it as indented text, with all variation drawn
 * from one small random generator. generateFlowDocument makes the root and the generator, and
 * build fills the sections in a fixed order, calling addNode for each node and addCondition for
 * each link. The one Rng is passed by reference through all of these, so adding, removing or
 * reordering a single draw changes everything generated after it. A new value is attached to its
 * parent as soon as possible; from then on the tree owns it, and freeing the root releases it even
 * when building stops halfway.
 */
#include "flowgen.h"

#include "model/flowdoc.h"
#include "model/json.h"

#include <string>
#include <vector>

namespace {

// Small deterministic generator; the standard engines differ in their distributions between
// library versions, this one gives the same document everywhere.
struct Rng
{
    // Must not be zero: shifts and XORs of zero give zero, so every later draw would be zero too.
    uint32_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Gives 0 to n-1; n must not be zero. Each call uses up one draw, even when n is 1.
    uint32_t below(uint32_t n) { return next() % n; }
};

// Repeated entries act as weights: an even draw over the seven gives the speech action three times
// in seven.
const char *const kActions[] = {"cti_play_and_detect_speech",
                                "cti_play_and_detect_speech",
                                "cti_play_and_detect_speech",
                                "hangup",
                                "cti_acd",
                                "transfer",
                                "return"};

const char *const kPhrases[] = {
    "您好，这里是客户服务中心，请问有什么可以帮您？",
    "请问您方便现在通话吗？",
    "好的，我们稍后再联系您，祝您生活愉快。",
    "抱歉，我没有听清楚，请您再说一遍。",
    "正在为您转接人工坐席，请稍候。",
    "请按1确认，按2取消。",
    "感谢您的耐心等待。",
    "您的账单已经生成，请及时查看。",
};

const char *const kWords[] = {"是", "好的", "可以", "不需要", "没时间", "再见", "人工", "多少钱"};

// n must not exceed the length of list, which the pointer does not carry. Callers write it out (8
// for kWords and kPhrases, 10 for kCaptions), so a table that shrinks needs its calls changed too.
std::string pick(Rng &rng, const char *const *list, uint32_t n)
{
    return list[rng.below(n)];
}

const char *const kCaptions[] = {"问候",     "确认身份", "介绍业务", "询问意向", "处理异议",
                                 "再次确认", "报价",     "预约回访", "结束语",   "转人工"};

// A Play node's argument: fourteen single-quoted fields separated by blanks, as the editor
// writes them.
std::string playArgument(Rng &rng, int id)
{
    // mode, interrupt, vad mode, noise filter, ASR proxy, min active, max end silence, wait,
    // max speech, hot words, ASR parameters, record mode, record path, record format
    const std::string fields[14] = {std::to_string(rng.below(3)),
                                    std::to_string(rng.below(4)),
                                    "0",
                                    rng.below(2) ? "0.2" : "",
                                    "",
                                    "120",
                                    std::to_string(600 + rng.below(5) * 100),
                                    std::to_string(3000 + rng.below(5) * 1000),
                                    "15000",
                                    rng.below(3) == 0 ? pick(rng, kWords, 8) : "",
                                    "",
                                    rng.below(2) ? "1" : "",
                                    rng.below(2) ? "record/F" + std::to_string(id) + ".wav" : "",
                                    ""};
    std::string a;
    for (int f = 0; f < 14; ++f) {
        // Blanks go between fields only. Empty fields still appear as '' so that each later field
        // keeps its position.
        if (f)
            a += ' ';
        a += '\'' + fields[f] + '\'';
    }
    return a;
}

bool addCondition(JsonObject *link, Rng &rng)
{
    JsonValue *text = jv_init_array();
    JsonValue *dtmf = jv_init_array();
    bool ok = text && dtmf;
    // One to four words, drawn independently, so the same word can occur twice in one condition.
    int words = 1 + int(rng.below(4));
    for (int w = 0; ok && w < words; ++w)
        ok = ja_append_string(jv_array(text), kWords[rng.below(8)]) == 0;
    if (ok && rng.below(2))
        ok = ja_append_string(jv_array(dtmf), std::to_string(rng.below(10)).c_str()) == 0;
    // Once the link holds text, the pointer is cleared so that the cleanup below cannot free a
    // value the tree owns. dtmf needs no such step, because its success returns at once.
    if (ok && jo_path_set_value(link, "condition.text", text) == 0) {
        text = nullptr;
        if (jo_path_set_value(link, "condition.dtmf", dtmf) == 0)
            return true;
    }
    jv_free(text);
    jv_free(dtmf);
    return false;
}

// Designers lay a flow out top-down in rows; links mostly go to nearby nodes of the next row.
struct Layout
{
    // Starts at 1 and is only ever raised, so the divisions and remainders by it are always
    // defined.
    int columns = 1;
    double x(int number) const
    {
        if (number == 0)
            return 2500;
        // Node 0 stands alone on top and the rest fill rows from node 1, centred on x 2500. With 4
        // columns, node 6 has col 1, so x is 2500 + (1 - 1.5) * 170 = 2415, and y is 50 + (1 + 5 /
        // 4) * 130 = 310.
        int col = (number - 1) % columns;
        return 2500 + (col - (columns - 1) / 2.0) * 170;
    }
    double y(int number) const
    {
        return number == 0 ? 50 : 50 + (1 + (number - 1) / columns) * 130;
    }
};

// Returns a candidate only: it may be 0, the node itself or past the last node, and addNode drops
// those.
int linkTarget(const Layout &layout, int number, Rng &rng)
{
    if (number == 0)
        return layout.columns / 2 + int(rng.below(3));
    // A multiple of columns is the last node of its row and has no right-hand neighbour; for it
    // the one-in-six draw is not made.
    if (number % layout.columns != 0 && rng.below(6) == 0)
        return number + 1; // the right-hand neighbour in the same row
    // number + columns lies directly below, so this picks it or a node beside it. With 4 columns,
    // node 6 can reach 9, 10 or 11.
    return number + layout.columns - 1 + int(rng.below(3));
}

bool addNode(JsonObject *flow, const std::vector<std::string> &ids, const char *action, int number,
             const Layout &layout, Rng &rng)
{
    const std::string &id = ids[size_t(number)];
    const int total = int(ids.size());
    JsonValue *node = jv_init_object();
    JsonObject *n = jv_object(node);
    // The node is attached while still empty. After this a failure just returns false, since
    // freeing the root frees the node with it.
    if (!n || jo_set_value(flow, id.c_str(), node) != 0) {
        jv_free(node);
        return false;
    }
    bool ok = jo_set_string(n, "action", action) == 0
              && jo_path_set_number(n, "position.x", layout.x(number)) == 0
              && jo_path_set_number(n, "position.y", layout.y(number)) == 0;
    std::string act = action;
    if (ok && act == "cti_play_and_detect_speech") {
        ok = jo_set_string(n, "argument", playArgument(rng, number).c_str()) == 0;
        JsonValue *playbacks = jv_init_array();
        int count = 1 + int(rng.below(3));
        for (int k = 0; ok && playbacks && k < count; ++k) {
            std::string file = "voice/" + id + "_" + std::to_string(k) + ".wav";
            ok = ja_append_string(jv_array(playbacks), file.c_str()) == 0;
        }
        // Attached even if an append failed: the tree then owns the array, and ok stays false to
        // stop the build.
        if (!playbacks || jo_set_value(n, "playbacks", playbacks) != 0) {
            jv_free(playbacks);
            ok = false;
        }
        JsonValue *texts = jv_init_array();
        ok = ok && texts && ja_append_string(jv_array(texts), pick(rng, kPhrases, 8).c_str()) == 0
             && jo_set_value(n, "playbacks_text", texts) == 0;
        // Attaching is the last step of the chain above, so a false ok means texts is still ours
        // to free. The description must be set after this check, or its failure would free an
        // array the node already holds.
        if (!ok)
            jv_free(texts);
        ok = ok && jo_set_string(n, "description", pick(rng, kCaptions, 10).c_str()) == 0;
    } else if (ok && act == "transfer") {
        ok = jo_set_string(n, "argument", "'95588' 'XML' 'default'") == 0;
    } else if (ok && act == "cti_acd") {
        ok = jo_set_string(n, "argument", "'queue1' '60' '1'") == 0;
    } else if (ok && act == "global") {
        ok = jo_set_string(n, "keyword", pick(rng, kWords, 8).c_str()) == 0
             && jo_set_string(n, "description", ("全局：" + pick(rng, kWords, 8)).c_str()) == 0;
    }
    // Links to later nodes keep the graph mostly forward, as designers draw it.
    bool branches = act == "start" || act == "cti_play_and_detect_speech" || act == "global";
    int links = branches ? 1 + int(rng.below(3)) : 0;
    // links is an upper limit: a skipped target is not drawn again, so a node may end with fewer
    // links, and the priorities, taken from k, may have gaps.
    for (int k = 0; ok && k < links && total > 1; ++k) {
        int target = linkTarget(layout, number, rng);
        if (target == number || target < 1 || target >= total)
            continue;
        std::string path = "subflow." + ids[size_t(target)];
        // Links are keyed by target id, so a second draw of the same target would replace the
        // first link.
        if (jo_path_has(n, path.c_str()))
            continue;
        JsonValue *link = jv_init_object();
        if (!link || jo_path_set_value(n, path.c_str(), link) != 0) {
            jv_free(link);
            return false;
        }
        ok = addCondition(jv_object(link), rng)
             && jo_set_string(jv_object(link), "priority", std::to_string(k).c_str()) == 0;
    }
    return ok;
}

bool build(JsonObject *root, int nodes, Rng &rng)
{
    if (applyNewDocumentDefaults(root) != 0 || updateLoadedDocument(root) != 0)
        return false;
    if (jo_path_set_string(root, "global.tts_voice", "xiaoyan") != 0
        || jo_path_set_string(root, "global.record", "1") != 0)
        return false;

    // 100 nodes give 6 classes. Class c names prompts P(3c) to P(3c+2), so class 1 has P3 to P5
    // and class 2 has P6 to P8, without overlap. The prompt loop at the end must use the same
    // formula.
    int classes = 1 + nodes / 20;
    for (int c = 1; c <= classes; ++c) {
        std::string base = "kb.C" + std::to_string(c);
        if (jo_path_set_string(root, (base + ".name").c_str(), ("分类" + std::to_string(c)).c_str())
            != 0)
            return false;
        JsonValue *prompts = jv_init_array();
        for (int p = 0; prompts && p < 3; ++p)
            ja_append_string(jv_array(prompts), ("P" + std::to_string(c * 3 + p)).c_str());
        if (!prompts || jo_path_set_value(root, (base + ".prompts").c_str(), prompts) != 0) {
            jv_free(prompts);
            return false;
        }
    }

    JsonValue *flowValue = jv_init_object();
    if (!flowValue || jo_set_value(root, "flow", flowValue) != 0) {
        jv_free(flowValue);
        return false;
    }
    JsonObject *flow = jv_object(flowValue);
    Layout layout;
    // Finds the smallest square of at least one and a half times the node count: 100 nodes need
    // 150, so 13 columns, which makes the drawing wider than it has rows.
    while (layout.columns * layout.columns < nodes * 3 / 2)
        ++layout.columns;
    // Both lists are completed before any node is written, because links name nodes that come
    // later. Index i means the same node in both and in Layout.
    std::vector<std::string> ids{"Start"};
    std::vector<const char *> actions{"start"};
    int globals = 0;
    for (int i = 1; i < nodes; ++i) {
        bool global = rng.below(25) == 0;
        // Global nodes have a counter of their own while the others use their index: if node 2 is
        // global, the ids run F1, G1, F3.
        ids.push_back(global ? "G" + std::to_string(++globals) : "F" + std::to_string(i));
        actions.push_back(global ? "global" : kActions[rng.below(7)]);
    }
    for (int i = 0; i < nodes; ++i) {
        if (!addNode(flow, ids, actions[size_t(i)], i, layout, rng))
            return false;
    }

    for (int c = 1; c <= classes; ++c) {
        for (int p = 0; p < 3; ++p) {
            std::string base = "prompt.P" + std::to_string(c * 3 + p);
            JsonValue *keywords = jv_init_array();
            for (int k = 0; keywords && k < 4; ++k)
                ja_append_string(jv_array(keywords), kWords[rng.below(8)]);
            if (!keywords || jo_path_set_value(root, (base + ".keyword").c_str(), keywords) != 0) {
                jv_free(keywords);
                return false;
            }
            // substr(7) cuts off "prompt.", so prompt.P3 gets voice/P3.wav.
            if (jo_path_set_string(root, (base + ".text").c_str(), pick(rng, kPhrases, 8).c_str())
                    != 0
                || jo_path_set_string(root, (base + ".voice").c_str(),
                                      ("voice/" + base.substr(7) + ".wav").c_str())
                       != 0)
                return false;
        }
    }
    return true;
}

} // namespace

std::string generateFlowDocument(int nodes, uint32_t seed)
{
    // Seed 0 would leave the generator stuck at zero, so it is replaced by a fixed value.
    Rng rng{seed ? seed : 0x9E3779B9u};
    if (nodes < 1)
        nodes = 1;
    JsonValue *doc = jv_init_object();
    std::string out;
    if (doc && build(jv_object(doc), nodes, rng)) {
        char *text = jv_serialize_pretty(doc);
        // A std::string must not be assigned a null pointer. The text is copied here, before its
        // buffer is released.
        if (text)
            out = text;
        jv_free_text(text);
    }
    jv_free(doc);
    return out;
}
