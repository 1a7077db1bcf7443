// talvane-kb-screenshot <out.png>: the real main window on its knowledge-base tab over a small
// shop's script (three classes, ten prompts, one of them in no class), every row expanded, saved
// as a picture of the whole window. Run it on a real display server (xvfb-run).

#include "app/talvanewidget.h"
#include "base/documentaccess.h"
#include "model/json.h"
#include "product/version.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <cstdio>

// Classes under "kb" refer to prompts by id, so an id changed under "prompt" must change here too.
// P3 sits in both C1 and C2, giving 4 + 3 + 3 = 10 class entries for nine distinct prompts, while
// P10 is in no class. The raw string ends at the first closing parenthesis followed by a double
// quote, so the JSON text must not contain that pair.
static const char *const kScript = R"({
    "global": {}, "version": 3, "lock": false,
    "kb": {
        "C1": {"name": "售后服务", "description": "退换货与维修",
               "prompts": ["P1", "P2", "P3", "P4"]},
        "C2": {"name": "价格咨询", "description": "报价与优惠", "prompts": ["P5", "P6", "P3"]},
        "C3": {"name": "物流配送", "description": "发货与到货时间", "prompts": ["P7", "P8", "P9"]}
    },
    "prompt": {
        "P1": {"name": "退货", "keywords": ["退货", "不想要了", "W.退货"],
               "playbacks": ["voice/return.wav", "七天内可以无理由退货"],
               "playbacks_text": ["七天内可以无理由退货"], "repetition": "0",
               "triggernotify": "true", "description": "退货政策"},
        "P2": {"name": "换货", "keywords": ["换货", "换一个"],
               "playbacks": ["请提供订单号，我们为您办理换货"],
               "playbacks_text": ["请提供订单号，我们为您办理换货"], "repetition": "1"},
        "P3": {"name": "保修", "keywords": ["保修", "坏了", "维修"],
               "playbacks": ["voice/warranty.wav"], "repetition": "0",
               "ignorereturnplayback": "true", "potential": "B"},
        "P4": {"name": "投诉", "keywords": ["投诉", "不满意"],
               "playbacks": ["非常抱歉，马上为您转接人工"],
               "playbacks_text": ["非常抱歉，马上为您转接人工"], "switchflow": "G1",
               "triggernotify": "true", "cleaninput": "true"},
        "P5": {"name": "多少钱", "keywords": ["多少钱", "价格", "W.价格"],
               "playbacks": ["voice/price.wav", "具体价格以页面为准"],
               "playbacks_text": ["具体价格以页面为准"], "potential": "A",
               "potential_text": "客户关心价格"},
        "P6": {"name": "优惠", "keywords": ["优惠", "打折", "便宜点"],
               "playbacks": ["本月会员享受九折优惠"], "playbacks_text": ["本月会员享受九折优惠"],
               "potential": "A"},
        "P7": {"name": "发货时间", "keywords": ["什么时候发货", "发货"],
               "playbacks": ["下单后四十八小时内发货"],
               "playbacks_text": ["下单后四十八小时内发货"]},
        "P8": {"name": "快递公司", "keywords": ["哪家快递", "快递"],
               "playbacks": ["voice/express.wav"]},
        "P9": {"name": "到货时间", "keywords": ["多久到", "几天到"],
               "playbacks": ["一般三到五天送达"], "playbacks_text": ["一般三到五天送达"]},
        "P10": {"name": "闲聊", "keywords": ["你是谁", "机器人"],
                "playbacks": ["我是智能客服小微"], "playbacks_text": ["我是智能客服小微"],
                "description": "暂未归类"}
    },
    "flow": {"Start": {"action": "start", "position": {"x": 2500, "y": 50}}}
})";

// Exit status is 2 for a missing argument, 1 when the script cannot be built or the picture cannot
// be written, and 0 otherwise.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(toolbar);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(product::kVersion));
    const QStringList args = app.arguments();
    // The program name is the first entry, so a size of 1 means no output path was given.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: talvane-kb-screenshot <out.png>\n");
        return 2;
    }
    JsonValue *doc = jv_parse(kScript);
    if (!doc || !jv_object(doc)) {
        std::fprintf(stderr, "cannot build the script\n");
        jv_free(doc);
        return 1;
    }
    // The root comes out of doc, so doc has to stay allocated for as long as this root is set.
    setCurrentDocumentRoot(jv_object(doc));
    // 96 dots per inch counts as scale 1.0, so a 120 dpi screen gives 1.25.
    setCurrentDisplayScale(app.primaryScreen()->logicalDotsPerInch() / 96.0);

    int status = 0;
    {
        // The inner block destroys the window before the root is cleared and the document freed
        // below.
        TalvaneWidget window;
        window.resize(1500, 720);
        window.show();
        // A timeout here only warns; the run goes on and the status stays 0.
        if (!QTest::qWaitForWindowExposed(&window))
            std::fprintf(stderr, "the window was not shown\n");
        window.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        auto *tree = window.findChild<QTreeView *>(QStringLiteral("treeView_kb"));
        tree->expandAll();
        // Rows count from 0 and no parent is given, so this selects the second top-level row.
        tree->setCurrentIndex(tree->model()->index(1, 0));
        // Keeps the event loop running so pending layout and paint events are handled before the
        // grab.
        QTest::qWait(300);
        // The format is fixed to PNG whatever the file's extension. A failed save sets the status
        // instead of returning, so the cleanup below still runs.
        if (!window.grab().save(args.at(1), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(1)));
            status = 1;
        }
        window.close();
    }
    // Cleared before the free so the shared root never points at released memory.
    setCurrentDocumentRoot(nullptr);
    jv_free(doc);
    return status;
}
