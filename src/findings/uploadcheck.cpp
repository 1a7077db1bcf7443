/*
 * Turns the errors among the findings into an upload question and asks it only when there are any.
 */
#include "findings/uploadcheck.h"

#include "base/prompts.h"

#include <QCoreApplication>

#include <cstring>

static QString tr(const char *text)
{
    return QCoreApplication::translate("UploadCheck", text);
}

QString uploadQuestionText(const std::vector<LintFinding> &findings)
{
    constexpr int kShown = 10;
    int errors = 0;
    QString list;
    for (const LintFinding &f : findings) {
        if (f.severity != LintSeverity::Error)
            continue;
        // The prefix is cut off by length, so lintFindingLine must start an error with it.
        // Counting goes on past the limit: 12 errors give ten lines and a closing line about 2
        // more.
        if (++errors <= kShown)
            list += QString::fromStdString(lintFindingLine(f).substr(std::strlen("error: ")))
                    + QLatin1Char('\n');
    }
    QString text = tr("脚本检查发现%1个错误，上线后通话可能出错：\n").arg(errors) + list;
    if (errors > kShown)
        text += tr("……还有%1个错误，见检查结果。\n").arg(errors - kShown);
    return text + tr("\n仍然上传吗？");
}

bool confirmUploadDespiteErrors(QWidget *parent, const std::vector<LintFinding> &findings)
{
    if (!lintHasErrors(findings))
        return true;
    return Prompts::current().question(parent, tr("上传"), uploadQuestionText(findings));
}
