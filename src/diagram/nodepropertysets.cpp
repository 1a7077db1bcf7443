/*
 * Turns static tables of property rows into maps that describe a node's editable properties: one
 * list for the members of its JSON entry, one for the fields packed into its argument string.
 * tablesOf picks the pair of tables for a node type, describe turns a row into a map without a
 * value, and the two build functions add the value read from the entry. Argument rows are matched
 * to fields by position alone, so their order matters as much as their text. The candidate
 * functions at the end are reached through pointers held in the rows and read the document that is
 * current when they run.
 */
#include "diagram/nodepropertysets.h"

#include "base/documentaccess.h"
#include "base/propertydescriptor.h"
#include "diagram/argumentstring.h"
#include "model/entrytext.h"
#include "model/flowdoc.h"
#include "model/json.h"

#include <cstring>

using namespace descriptor;

namespace {

// Three states, because a row may say nothing about a setting: describe leaves the key out for
// Unset and writes false or true for No and Yes, so Unset and No give different maps.
enum class Flag : unsigned char { Unset, No, Yes };
// The editor a row asks for through "inputtype": none (the choice editor), or one of its values.
enum class Input : unsigned char { Choice, Multiline, Array };

// One row of a property table. Argument rows have no name; their value is a field of "argument".
struct PropertyRow
{
    // Also the member that is read from the entry, so every row of a node table needs one.
    const char *name;
    const char *label;
    Flag editable;
    Input input;
    Flag toolF;
    Flag toolW;
    const char *const *candidates; // null-terminated, or null
    CandidateProvider provider;    // used instead of candidates when set
    const char *help;
};

// A row for free text: editable, with nothing to pick from. The values follow the member order of
// PropertyRow, so a member added in the middle of the struct shifts them here and in the helpers
// below.
PropertyRow text(const char *name, const char *label, const char *help)
{
    return {name,        label,   Flag::Yes, Input::Choice, Flag::Unset,
            Flag::Unset, nullptr, nullptr,   help};
}

// The caller chooses editable, since some lists hold every value that makes sense, as kListY does,
// while others also hold beginnings to be completed by hand.
PropertyRow choice(const char *name, const char *label, Flag editable, const char *const *list,
                   const char *help)
{
    return {name, label, editable, Input::Choice, Flag::Unset, Flag::Unset, list, nullptr, help};
}

// Array input makes buildNodeProperties read the member as a list of strings instead of a single
// text.
PropertyRow sounds(const char *name, const char *label, const char *help)
{
    return {name, label, Flag::Unset, Input::Array, Flag::Yes, Flag::Unset, nullptr, nullptr, help};
}

// There is no name to look up: buildArgumentProperties finds the value by the row's place in its
// table. A null list gives a row without candidates.
PropertyRow field(const char *label, Flag editable, const char *const *list, const char *help)
{
    return {nullptr, label, editable, Input::Choice, Flag::Unset, Flag::Unset, list, nullptr, help};
}

// --- candidate lists ----------------------------------------------------------------------------

const char *const kListY[] = {"0|0:NO", "1|1:YES", nullptr};
// The values are bits that may be added, as the row's help says: text, key and completion branches
// together are 1 + 2 + 4 = 7. Such sums are not in the list, and the row that uses it is editable.
const char *const kListL[] = {"0|0:禁用大模型匹配",
                              "1|1:文本输入分支",
                              "2|2:按键输入分支",
                              "4|4:完成输入分支",
                              "8|8:知识库",
                              "16|16:全局流程",
                              nullptr};
const char *const kListB[] = {"0|0:禁用", "1|1:知识库返回时", "2|2:全局流程返回时",
                              "3|3:知识库和全局流程返回时", nullptr};
const char *const kListM[] = {"0|0:不启动ASR识别", "1|1:放音的同时开启ASR识别",
                              "2|2:放音完成之后才开启ASR识别", nullptr};
// The first entry has nothing before the bar, so its value is empty. From 16 on the values are
// bits that can be combined: 128 and 256 together make 384, which is not listed and has to be
// typed.
const char *const kListI[] = {"|使用默认配置",
                              "0|0:关键词打断",
                              "1|1:检测到声音就打断",
                              "2|2:ASR识别到文字就打断",
                              "3|3:ASR识别到一句话就打断",
                              "16|16:放音结束后识别到一句话就停止等待",
                              "32|32:放音时识别到一句话，放音完成后就不等待",
                              "64|64:放音时检测到声音就暂停放音",
                              "128|128:放音完成时,匹配禁止打断期间的输入",
                              "256|256:放音完成时,匹配放音期间的输入",
                              nullptr};
const char *const kListV[] = {"|使用默认配置", "0|0:本地VAD检测说话开始和停止",
                              "1|1:ASR检测说话开始和停止", "2|2:本地VAD检测说话开始ASR检测说话停止",
                              nullptr};
const char *const kListR[] = {"|使用默认配置", "0|0:不录音", "1|1:检测到声音开始录音",
                              "2|2:全部录音", nullptr};
// These entries and those of the lists below are bare values, without the bar and label used
// above.
const char *const kNoiseFilter[] = {"",    "0",   "0.1", "0.2", "0.3", "0.4",
                                    "0.5", "0.6", "0.7", "0.8", "0.9", nullptr};
const char *const kRecordFormat[] = {"", "wav", "mp3", nullptr};
const char *const kQueuePriority[] = {"", "0", "1", "2", nullptr};
// The entries that end in a colon are prefixes: the text to match is written after them, so the
// row using this list must stay editable.
const char *const kReturnValue[] = {"", "text:", "dtmf:", "complete:", nullptr};
const char *const kSwitchFlow[] = {"", "top", "return", nullptr};
// The last entry is only a beginning and needs a number after it, as in max=16.
const char *const kDtmfFilter[] = {"#", "any", "none", "max=", nullptr};

// --- rows shared by several types ---------------------------------------------------------------

const PropertyRow kPotential = text("potential", "意向",
                                    "意向权重，正数就是有意向节点，负数就是无意向节点，强制设置意向"
                                    "值前面加个等于号，比如=5意向强制设"
                                    "置为5。也可以直接设置意向分类比如A、B、C等");
const PropertyRow kPotentialText =
    text("potential_text", "意向Prompt", "意向提示，用于指导是否进入这个分支");
const PropertyRow kTriggerNotify = choice(
    "triggernotify", "触发通知", Flag::No, kListY,
    "流程执行到这个节点时触发意向通知（按意向设置通知坐席或者HTTP推送）。可选扩展属性："
    "triggernotify_linegroup（线路组），human_answer_stop_robot（人工接听后停止机器人流程），"
    "设置后覆盖全局配置");
const PropertyRow kRepetition = text(
    "repetition", "重复限制",
    "动作最大执行次数，可防止流程进入死循环,不设置或者0，不限制，比如设置1，就是限制只能执行1次");
// Written out in full because sounds() would set toolF to Yes. Here it is No, so describe writes
// that key as false instead of leaving it out.
const PropertyRow kPlaybacksText = {
    "playbacks_text", "放音文本", Flag::Unset,
    Input::Array,     Flag::No,   Flag::Unset,
    nullptr,          nullptr,    "机器人放音的文本描述，重复放音和知识库放音也可以设置文本描述"};
// Copied by value into the tables below, like the other shared rows. Initialization runs from top
// to bottom within a source file, so a shared row must be defined before the tables that use it.
const PropertyRow kPlaybacks = sounds("playbacks", "放音", "机器人播放的声音文件");

// --- Global
// ---------------------------------------------------------------------------------------

const PropertyRow kGlobalRows[] = {
    text("timelimit", "时间限制", "只匹配通话的前多少毫秒的识别结果，不设置或者0无限制，单位毫秒"),
    text("asrcountlimit", "按次限制",
         "只匹配前多少次的识别结果，不设置或者0无限制，一句话算一次，禁止打断时候说话不算"),
    choice("ignoredisablebreak", "忽略禁止打断", Flag::No, kListY,
           "就算配置了禁止打断，也尝试匹配这个全局流程"),
    choice("disablelargemodel", "禁止大模型匹配", Flag::No, kListY, "禁止大模型匹配这个全局流程"),
    choice("iskb", "模拟知识库", Flag::No, kListY, "命中统计为触发知识库"),
};

// --- Play
// -----------------------------------------------------------------------------------------

const PropertyRow kPlayRows[] = {
    kPotential,
    kPotentialText,
    kTriggerNotify,
    kRepetition,
    text("nlpid", "NLPID", "NLP ID,配置了这个值才会把输入事件提交给NLP接口处理"),
    choice("largemodel", "大模型匹配", Flag::Yes, kListL,
           "启用大模型匹配那些分支，1:文本输入分支，2:按键输入分支，4:完成输入分支，8:知识库。"
           "如果匹配多种分支，可以直接相加，比如要匹配所有分支可以设置为7"),
    {"largemodel_prompt", "大模型Prompt", Flag::Yes, Input::Multiline, Flag::Unset, Flag::Unset,
     nullptr, nullptr, "设置大模型的Prompt"},
    kPlaybacksText,
    kPlaybacks,
    sounds("replaybacks", "重复放音",
           "再次进入这个节点时（比如其他流程返回后）播放的声音文件，不设置就使用放音配置；"
           "知识库返回时如果没有设置知识库返回音，也播放重复放音"),
    sounds("thirdplaybacks", "第三次放音",
           "第三次进入这个节点时播放的声音文件，不设置就使用重复放音配置；知识库返回时不使用"),
    sounds(
        "fourplaybacks", "更多次放音",
        "第四次及以后进入这个节点时播放的声音文件，不设置就使用重复放音配置；知识库返回时不使用"),
    text("sourceflowdepth", "原流程层数",
         "输入和原流程(通过知识库切换流程或者全局流程进入时的流程)的子流程条件进行匹配。0：不关联原"
         "流程，大于0：关联原流程的层数"),
    {"globalflow", "全局流程", Flag::No, Input::Array, Flag::Unset, Flag::Unset, nullptr,
     &globalFlowCandidates,
     "设置关联的知全局流程，可以设置多个，all:关联所有全局流程。为了防止死循环，全局流程的子流程，"
     "会自动排除所在的全局流程，即不会关联所在的全局流程。"},
    {"kb", "知识库", Flag::No, Input::Choice, Flag::Unset, Flag::Unset, nullptr,
     &knowledgeBaseCandidates, "设置关联的知识库"},
    choice("kb_priority", "知识库优先", Flag::No, kListY,
           "默认先匹配节点分支的关键词，再匹配知识库的关键词；设置后先匹配知识库的关键词"),
    sounds("kbplaybacks", "知识库返回音", "播放完知识库回答后播放的声音，如果没配置会播放重复放音"),
    sounds("returnplaybacks", "流程返回音",
           "全局流程返回后播放的声音，如果没配置会播放知识库返回音"),
    choice(
        "kbswitchflow", "返回切换流程", Flag::Yes, kSwitchFlow,
        "触发知识库或者全局流程返回后，直接执行切换流程（不播放知识库返回音）,top：返回到最顶级流"
        "程，return：返回到上一级流程，也可以指定流ID。其他参数和return动作的返回值一样"),
    sounds("timeoutplaybacks", "无输入放音",
           "按键超时或者没有识别到说话时播放的声音文件，优先于ANY分支；无输入次数超过限制后执行ANY"
           "分支；没有配置无输入放音但配置了未匹配放音时，播放未匹配放音"),
    choice("timeoutaddplayback", "无输入追加放音", Flag::No, kListY,
           "无输入放音之后是否追加播放默认放音（配置了重复放音就播放重复放音，否则使用放音配置）"),
    text("timeoutrepetition", "无输入限制",
         "无输入放音最大连续执行次数,如果最后一个字符是s,表示使用时间限制代替次数限制，单位秒。比如"
         "10s,表示10秒之内TIMEOUT()输入，都执行无输入放音，10秒之后则执行ANY流程。"),
    sounds("mismatchplaybacks", "未匹配放音",
           "按键或者识别完成的结果没有匹配到关键词时播放的声音文件，优先于ANY分支；未匹配次数超过限"
           "制或者没有配置未匹配放音时执行ANY分支"),
    choice("mismatchaddplayback", "未匹配追加放音", Flag::No, kListY,
           "未匹配放音之后是否追加播放默认放音（配置了重复放音就播放重复放音，否则使用放音配置）"),
    text("mismatchrepetition", "未匹配限制",
         "未匹配放音最大连续执行次数,如果最后一个字符是s,表示使用时间限制代替次数限制，单位秒。比如"
         "10s,表示10秒之内未匹配的输入，都执行未匹配放音，10秒之后则执行ANY流程。"),
    choice("filter.dtmf", "DTMF", Flag::Yes, kDtmfFilter,
           "DTMF终止符，any:任意字符，none:无终止符，max=最大输入DTMF个数,比如max=16,只有设置了DTMF"
           "终止符,才会处理DTMF输入"),
    {"noiserule", "噪音规则", Flag::Yes, Input::Array, Flag::Unset, Flag::Yes, nullptr, nullptr,
     "ASR会把噪音错误的识别成文字，可以通过正则表达式，把一些识别结果判断为噪音过滤掉。"},
    text("disablebreak", "禁止打断",
         "控制是否允许打断，-1：放音的时候都不允许打断。0：放音的时候允许打断，大于0：放音前多少毫"
         "秒内禁止打断。 【禁止打断时说话会执行ASR识别，但是不会执行关键词匹配逻辑，如果需要放音时"
         "说话不执行ASR识别，可以直接修改ASR模式。】"),
    choice("ignoredisablebreak", "忽略禁止打断", Flag::No, kListB,
           "设置知识库返回或者全局返回时忽略禁止打断"),
    choice(
        "quickresponse", "允许抢话", Flag::No, kListY,
        "需要ASR流接口能实时返回识别结果才支持抢话，就是不等用户说完，就开始匹配关键词，让机器人更"
        "快的回答。"),
};

// The order is that of the fields in the argument string: row 0 shows field 0, and so on through
// all 14. A row inserted or moved here makes every row after it show a different field. The name
// in brackets in each help text is for the reader only; no code looks it up.
const PropertyRow kPlayArguments[] = {
    field("模式", Flag::Unset, kListM,
          "【mode】0:不启动ASR识别 1：放音的同时开启ASR识别; 2：放音完成之后才开启ASR识别。"),
    field(
        "打断", Flag::Yes, kListI,
        "打断：【interrupt】0：关键词打断；1：检测到声音就打断； 2：ASR识别到文字就打断； 3：ASR识"
        "别到一句话就打断。【关键词打断的可选功能，可以组合使用，比如要使用128和256，就设置384。16:"
        " "
        "放音结束后识别到一句话就停止等待（执行完成）。32 : 放音时识别到一句话，放音完成后就不等待"
        "（执行完成）(隐含16)。64：放音时检测到声音就暂停放音（只暂停放音，识别结果未匹配到关键词，"
        "还会恢复放音）。128 : 放音时如果有被禁止打断(disablebreak)过滤的识别结果，放音完成时,如果"
        "用户不在说话中,重新尝试关键词匹配（识别结果前面会加一个P）。256 : 放音时如果有未匹配的识别"
        "结果，放音完成时，如果用户不在说话中,再次尝试关键词匹配（识别结果前面会加一个P）。】"),
    field(
        "vad", Flag::Unset, kListV,
        "【vad_mode】0:使用本地VAD检测说话开始和结束 1:等待ASR反馈说开始和结束(需要ASR支持) 2:使用"
        "本地VAD检测检测说话开始，等待ASR反馈说话结束。"),
    field(
        "滤噪", Flag::Unset, kNoiseFilter,
        "【vad_filter】 噪音过滤等级。设置大于0.8 就会启用神经网络的噪音过滤算法,小于0.8根据历史音"
        "量过滤噪音，如果需要防止噪音打断和噪音错误识别成关键词建议设置0.8，否则设置0.2。"),
    field("地址", Flag::Yes, nullptr, "【asrproxy_addr】asr代理地址。"),
    field("开始", Flag::Yes, nullptr,
          "【vad_min_active_time_ms】说话时间大于这个值才开始提交ASR。"),
    field("停止", Flag::Yes, nullptr,
          "【vad_max_end_silence_time_ms】静音时间大于这个值认为说话停止。"),
    field("等待", Flag::Yes, nullptr,
          "【wait_speech_timeout_ms】放音完成后等待用户说话的等待时间。"),
    field("最大", Flag::Yes, nullptr,
          "【max_speech_time_ms】最大说话时间，说话时间超过这个值就停止ASR。"),
    field("热词", Flag::Yes, nullptr, "【hot_word】ASR热词。"),
    field("参数", Flag::Yes, nullptr, "【asr_params】ASR私有参数,JOSN格式{\"变量\"=\"名字\"}。"),
    field("录音", Flag::Unset, kListR, "【record_mode】录音方式。"),
    field("路径", Flag::Yes, nullptr, "【record_template】录音路径模板。"),
    field("格式", Flag::Yes, kRecordFormat, "【record_format】录音格式。"),
};

// --- Hangup, Acd, Transfer, Return
// ----------------------------------------------------------------

const PropertyRow kCommonRows[] = {kPotential,  kPotentialText, kTriggerNotify,
                                   kRepetition, kPlaybacksText, kPlaybacks};

// Starts with the same six rows as kCommonRows, listed again because an array cannot extend
// another. A row added for all node types has to be added here and in kPlayRows as well.
const PropertyRow kReturnRows[] = {
    kPotential,
    kPotentialText,
    kTriggerNotify,
    kRepetition,
    kPlaybacksText,
    kPlaybacks,
    choice(
        "kbreplay", "重放知识库", Flag::No, kListY,
        "返回时如果上一次放音是知识库放音，是否重新播放知识库放音；只在通过关键词进入返回节点时有"
        "效，通过知识库进入返回节点时无效"),
    choice("blockplay", "忽略源流程放音", Flag::No, kListY, "返回源流程后，不播放源流程的放音"),
};

// A table of one row, so splitArguments is asked for a single field.
const PropertyRow kHangupArguments[] = {field("原因", Flag::Yes, nullptr, "挂机原因。")};

// Field 0 is the queue name, field 1 the longest wait and field 2 the priority.
const PropertyRow kAcdArguments[] = {
    field("名字", Flag::Yes, nullptr, "要进入的排队名字。"),
    field("等待", Flag::Yes, nullptr, "最大等待时间，单位秒。默认不限制。不等待：nowait"),
    field("优先级", Flag::Yes, kQueuePriority,
          "总的3个优先级， 0：低优先级 1：中（默认） 2：高优先级别。"),
};

// Three fields again, but with other meanings than for Acd: the same argument text reads
// differently once the node type changes.
const PropertyRow kTransferArguments[] = {
    field("分机", Flag::Yes, nullptr, "extension:拨号方案目的的。"),
    field("拨号方案", Flag::Yes, nullptr, "dialplan:拨号方案类型，默认XML。"),
    field("上下文", Flag::Yes, nullptr, "拨号方案上下文。类如public,default"),
};

const PropertyRow kReturnArguments[] = {field(
    "返回值", Flag::Yes, kReturnValue,
    "空：返回到原流程；流程ID:返回到指定流程(如果找不到流程，则挂机)；top:"
    "返回到第一次切换流程时的当"
    "前流程(也就是最初的流程);\"text:\"：前缀匹配原流程的文本输入；\"dtmf:\"：前缀匹配原流程的DTMF"
    "输入；\"complete:"
    "\"：前缀匹配原流程的完成输入。（如果通过输入匹配不到原流程的子流程，则返回原流"
    "程）")};

// The row tables have no end mark, unlike the candidate lists, so each pointer travels with its
// count. A null pointer comes with a count of 0 and is not indexed.
struct TypeTables
{
    const PropertyRow *nodeRows;
    int nodeCount;
    const PropertyRow *argumentRows;
    int argumentCount;
};

// Takes the length from the array's type, so it follows the table when rows are added. A pointer
// does not match the parameter and fails to compile.
template <typename T, int N> constexpr int countOf(const T (&)[N])
{
    return N;
}

// The one place that ties a node type to its rows. The pointers refer to tables that live as long
// as the program, so the result can be copied and kept freely.
TypeTables tablesOf(DiagramItem::DiagramType type)
{
    switch (type) {
    case DiagramItem::Play:
        return {kPlayRows, countOf(kPlayRows), kPlayArguments, countOf(kPlayArguments)};
    case DiagramItem::Hangup:
        return {kCommonRows, countOf(kCommonRows), kHangupArguments, countOf(kHangupArguments)};
    case DiagramItem::Acd:
        return {kCommonRows, countOf(kCommonRows), kAcdArguments, countOf(kAcdArguments)};
    case DiagramItem::Transfer:
        return {kCommonRows, countOf(kCommonRows), kTransferArguments, countOf(kTransferArguments)};
    // Global nodes have members of their own but no argument fields, which makes
    // buildArgumentProperties return an empty list for them.
    case DiagramItem::Global:
        return {kGlobalRows, countOf(kGlobalRows), nullptr, 0};
    case DiagramItem::Return:
        return {kReturnRows, countOf(kReturnRows), kReturnArguments, countOf(kReturnArguments)};
    // Leaves the switch for the empty result below, which also serves a value that matches no
    // case. There is no default label, so compilers that check switches over enums can point out a
    // new type.
    case DiagramItem::Start:
        break;
    }
    return {nullptr, 0, nullptr, 0};
}

// Stops at the null that ends the list, so items itself must not be null and the list must have
// that end mark; describe checks the pointer first.
QStringList stringList(const char *const *items)
{
    QStringList out;
    for (; *items != nullptr; ++items)
        out.append(QString::fromUtf8(*items));
    return out;
}

// Gives the member as a list even when it holds one item, the form that rows with array input
// need.
QStringList readStringArray(const JsonObject *entry, const char *path)
{
    QStringList out;
    for (const std::string &s : entryTextList(entry, path))
        out.append(QString::fromStdString(s));
    return out;
}

// Everything about a row except its value, which the callers add because node rows and argument
// rows find it in different ways.
QVariantMap describe(const PropertyRow &row)
{
    QVariantMap d;
    d.insert(kDisplay, QString::fromUtf8(row.label));
    d.insert(kHelp, QString::fromUtf8(row.help));
    // Argument rows have no name, and their maps therefore have no name key.
    if (row.name != nullptr)
        d.insert(kName, QString::fromLatin1(row.name));
    if (row.editable != Flag::Unset)
        d.insert(kEditable, row.editable == Flag::Yes);
    // Choice writes no key at all, so a missing input type means the choice editor.
    if (row.input == Input::Multiline)
        d.insert(kInputType, kMultiline);
    else if (row.input == Input::Array)
        d.insert(kInputType, kArray);
    if (row.toolF != Flag::Unset)
        d.insert(kToolF, row.toolF == Flag::Yes);
    if (row.toolW != Flag::Unset)
        d.insert(kToolW, row.toolW == Flag::Yes);
    // A provider wins over a fixed list. The function itself is handed on, not a list made from it
    // here, and a row with neither has no candidate key.
    if (row.provider != nullptr)
        d.insert(kCandidate, candidateProviderVariant(row.provider));
    else if (row.candidates != nullptr)
        d.insert(kCandidate, stringList(row.candidates));
    return d;
}

QString readString(const JsonObject *entry, const char *name)
{
    return QString::fromStdString(entryText(entry, name));
}

} // namespace

// The list opens with the description and the ID, followed by the type's rows in table order: a
// Return node gets 2 + 8 = 10 maps, a Start node just the first two.
QList<QVariantMap> buildNodeProperties(DiagramItem::DiagramType type, const QString &id,
                                       const JsonObject *entry)
{
    const TypeTables t = tablesOf(type);
    QList<QVariantMap> list;
    list.reserve(2 + t.nodeCount);

    QVariantMap description;
    description.insert(kDisplay, QStringLiteral("描述"));
    description.insert(kHelp, QStringLiteral("给动作取一个名字"));
    description.insert(kName, QStringLiteral("description"));
    description.insert(kEditable, true);
    // A Start node shows a fixed text instead of its entry's description. As it has no node rows
    // either, entry is not read for this type.
    if (type == DiagramItem::Start) {
        description.insert(kValue, QStringLiteral("系统入口"));
        // Added beside the editable key, which stays true; the ID row below carries the same pair.
        description.insert(kReadonly, true);
    } else {
        description.insert(kValue, readString(entry, "description"));
    }
    list.append(description);

    // The ID is passed in by the caller rather than read from the entry, and the row has no name
    // key since it is not a member of the entry.
    QVariantMap idRow;
    idRow.insert(kDisplay, QStringLiteral("ID"));
    idRow.insert(kHelp, QStringLiteral("唯一ID"));
    idRow.insert(kValue, id);
    idRow.insert(kEditable, true);
    idRow.insert(kReadonly, true);
    list.append(idRow);

    for (int i = 0; i < t.nodeCount; ++i) {
        const PropertyRow &row = t.nodeRows[i];
        QVariantMap d = describe(row);
        // This test must agree with describe, which marks the same rows as arrays: their value is
        // a QStringList, while all others, multiline ones included, hold a QString.
        if (row.input == Input::Array)
            d.insert(kValue, readStringArray(entry, row.name));
        else
            d.insert(kValue, readString(entry, row.name));
        list.append(d);
    }
    return list;
}

// Maps come out in field order and carry no name, so a map's index in the list is what identifies
// its field.
QList<QVariantMap> buildArgumentProperties(DiagramItem::DiagramType type, const JsonObject *entry)
{
    const TypeTables t = tablesOf(type);
    QList<QVariantMap> list;
    // Start and Global nodes end here, before the argument text is read.
    if (t.argumentCount == 0)
        return list;
    const QStringList fields = splitArguments(readString(entry, "argument"), t.argumentCount);
    list.reserve(t.argumentCount);
    for (int i = 0; i < t.argumentCount; ++i) {
        QVariantMap d = describe(t.argumentRows[i]);
        // A row beyond the fields that were found is still listed, but without a value key. With
        // two fields for an Acd node, the priority row is such a row.
        if (i < fields.size())
            d.insert(kValue, fields.at(i));
        list.append(d);
    }
    return list;
}

// Gives the same count that buildArgumentProperties splits by, for instance 3 for Transfer and 0
// for Global.
int argumentFieldCount(DiagramItem::DiagramType type)
{
    return tablesOf(type).argumentCount;
}

// "%1|%1:%2" for a member name and a text that may be null.
static QString candidateEntry(const char *name, const char *text)
{
    // A null text becomes an empty QString, so the entry ends after the colon. The name "a1" with
    // the text "Intro" gives "a1|a1:Intro", and with null it gives "a1|a1:".
    const QString id = QString::fromUtf8(name);
    return id + QLatin1Char('|') + id + QLatin1Char(':') + QString::fromUtf8(text);
}

// The fixed entry for all flows comes first, then one entry for each node of the flow section
// whose action is "global", in the section's order.
QStringList globalFlowCandidates()
{
    QStringList out{QStringLiteral("all|all:所有全局流程")};
    const JsonObject *flow = flowSection(currentDocumentRoot());
    const uint32_t n = jo_count(flow);
    for (uint32_t i = 0; i < n; ++i) {
        const JsonObject *node = jv_object(jo_value_at(flow, i));
        const char *action = jo_get_string(node, "action");
        // The null test has to come first, because strcmp must not be given a null pointer.
        if (action != nullptr && std::strcmp(action, "global") == 0)
            out.append(candidateEntry(jo_name_at(flow, i), jo_get_string(node, "description")));
    }
    return out;
}

// The first entry is blank, so the list has at least one item whatever the document holds.
QStringList knowledgeBaseCandidates()
{
    QStringList out{QString()};
    const JsonObject *kb = jo_get_object(currentDocumentRoot(), "kb");
    const uint32_t n = jo_count(kb);
    // Unlike the flow nodes above, nothing is filtered: a member without a name text is listed
    // too, with its key alone.
    for (uint32_t i = 0; i < n; ++i) {
        const JsonObject *cls = jv_object(jo_value_at(kb, i));
        out.append(candidateEntry(jo_name_at(kb, i), jo_get_string(cls, "name")));
    }
    return out;
}
