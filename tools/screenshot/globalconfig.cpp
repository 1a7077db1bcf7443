// globalconfigshot <out-prefix>: renders pages of the global configuration dialog over a sample
// loan-marketing script at the dialog's initial size and saves <out-prefix>-<page>.png, for the
// documentation. Run through tools/make-globalconfig-screenshots.
#include "base/documentaccess.h"
#include "config/globalconfigdlg.h"
#include "model/json.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <cstdio>

namespace {

// In a raw string the compiler leaves backslashes alone, so \n and \" reach the JSON parser as its
// own escapes. The literal ends at the first closing parenthesis followed directly by a double
// quote, so no value in the script may end in a parenthesis.
const char kScript[] = R"({
  "flow": {"Start": {"action": "start"}},
  "global": {
    "ttsurl": "http://10.1.2.8:9989/tts", "interrupt": "384", "vad_mode": "2",
    "vad_filter": "0.8", "asrproxy_addr": "10.1.2.8:9988", "vad_min_active_time_ms": "200",
    "vad_max_end_silence_time_ms": "700", "wait_speech_timeout_ms": "5000",
    "max_speech_time_ms": "20000", "voicelist": ["xiaoyan", "xiaofeng", "aixia"],
    "defaultvoice": "xiaofeng", "voicedir": "/srv/voices/loan-2026", "voiceshare": true,
    "ttsengine": "neural-v3", "ttsconfig": "aliyun", "ttsvolume": 80, "ttsspeechrate": 55,
    "ttspitchrate": 50, "hot_word": "贷款,利率,额度", "asr_params": "{\"vocab\"=\"loan\"}",
    "record_mode": "2", "record_template": "/srv/rec/${strftime(%Y%m%d)}/${uuid}.wav",
    "record_format": "mp3", "nlpurl": "http://10.1.2.8:9990/nlp"
  },
  "synonym": {"是": ["是的", "对", "嗯", "可以"], "否": ["不是", "不用", "没有"]},
  "intentionrule": {
    "intention_threshold": 60, "intention_label": "A", "calltime_threshold": 30,
    "notify_http": "http://crm.internal/notify", "notify_linegroup": "sales-1",
    "human_answer_stop_robot": true, "notify_condition": 2, "beep_time": 500, "rest_time": 10
  },
  "classify": [
    {"name": "A类：高意向", "id": "A", "rule": [
      {"variable": "talk_time", "compare": ">=", "value": 60},
      {"variable": "positive_respond_count", "compare": ">=", "value": 2},
      {"variable": "intentional_count", "compare": ">", "value": 0}]},
    {"name": "B类：一般", "id": "B", "rule": [
      {"variable": "respond_count", "compare": ">=", "value": 3},
      {"variable": "trigger_kb", "compare": ">", "value": 0}]},
    {"name": "C类：拒绝", "id": "C", "rule": [
      {"variable": "passive_respond_count", "compare": ">=", "value": 2},
      {"variable": "proactively_hangup", "compare": ">", "value": 0}]}
  ],
  "largemodel": {
    "type": "openai", "url": "https://llm.internal/v1", "apikey": "sk-sample-0000",
    "name": "qwen-plus", "recordround": 6,
    "prompt": "你是一名银行贷款顾问，语气礼貌、简洁。\n每次回答不超过两句话。\n客户拒绝时礼貌结束通话。"
  },
  "version": 3, "lock": false
})";

} // namespace

// Returns 2 for wrong usage, 1 when at least one picture could not be written and 0 otherwise.
int main(int argc, char *argv[])
{
    // QApplication removes the options it knows, such as -platform offscreen, from argc and argv,
    // so the count below sees only the program's own arguments.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: globalconfigshot <out-prefix>\n");
        return 2;
    }
    JsonValue *doc = jv_parse(kScript);
    // The dialog takes no document as an argument, so the current root has to be in place before
    // it is constructed. doc stays owned by this function.
    setCurrentDocumentRoot(jv_object(doc));
    int status = 0;
    {
        // The enclosing block destroys the dialog before the root is cleared and the document
        // freed, so it never outlives the data it was opened on.
        GlobalConfigDlg dlg;
        dlg.show();
        auto *tabs = dlg.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        // Pairs the object name of a tab page with the suffix of its picture: with the prefix
        // out/cfg, tab_tts is saved as out/cfg-tts.png. A page renamed in the dialog must be
        // renamed here too.
        const struct
        {
            const char *page;
            const char *file;
        } shots[] = {{"tab_tts", "tts"},
                     {"tab_asr", "asr"},
                     {"tab_classify", "classify"},
                     {"tab_largemodel", "largemodel"}};
        for (const auto &s : shots) {
            tabs->setCurrentWidget(tabs->findChild<QWidget *>(QLatin1String(s.page)));
            // Lets the events queued by the page change run before the dialog is grabbed.
            QApplication::processEvents();
            const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('-')
                                + QLatin1String(s.file) + QStringLiteral(".png");
            if (!dlg.grab().save(out, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
                // A failed write is remembered, and the remaining pages are still tried.
                status = 1;
            }
        }
    }
    // Cleared before the free, so the current root does not point at released memory.
    setCurrentDocumentRoot(nullptr);
    jv_free(doc);
    return status;
}
