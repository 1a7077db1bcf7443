#include "base/redaction.h"

#include "base/serverops.h"
#include "net/vx_url.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

static QString everyPercentEscaped(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::vector<char> area(static_cast<size_t>(utf8.size()) * 3 + 1);
    const unsigned n = vx_url_escape(utf8.constData(), nullptr, area.data(),
                                     static_cast<unsigned>(area.size()), 1);
    return QString::fromLatin1(area.data(), static_cast<int>(n));
}

namespace {
struct Form
{
    QString text;
    bool anyCase;
};
} // namespace

// The forms the secret may take in a reply, longest first, none empty.
static std::vector<Form> secretForms(const QString &secret)
{
    const QString sent = QString::fromLatin1(urlEscaped(secret));
    QStringList escapedForms{sent, everyPercentEscaped(secret)};
    if (sent.contains(QLatin1String("%20")))
        escapedForms << QString(sent).replace(QLatin1String("%20"), QLatin1String("+"));
    QStringList plainForms{secret,
                           QString::fromUtf8(QByteArray::fromPercentEncoding(sent.toLatin1()))};
    plainForms.removeDuplicates();
    escapedForms.removeDuplicates();
    for (const QString &form : plainForms)
        escapedForms.removeAll(form);

    std::vector<Form> forms;
    for (const QString &f : plainForms)
        if (!f.isEmpty())
            forms.push_back({f, false});
    for (const QString &f : escapedForms)
        if (!f.isEmpty())
            forms.push_back({f, true});
    std::stable_sort(forms.begin(), forms.end(),
                     [](const Form &a, const Form &b) { return a.text.size() > b.text.size(); });
    return forms;
}

// The length of the longest end of text (before position end) that is a proper beginning of one
// of forms; 0 when there is none.
static int cutFormLength(const QString &text, int end, const std::vector<Form> &forms)
{
    int longest = 0;
    for (const Form &f : forms) {
        const Qt::CaseSensitivity cs = f.anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        for (int k = std::min(f.text.size() - 1, end); k > longest; --k) {
            if (QStringRef(&text, end - k, k).compare(f.text.leftRef(k), cs) == 0) {
                longest = k;
                break;
            }
        }
    }
    return longest;
}

QString redactSecret(const QString &text, const QString &secret, TextEnd end)
{
    if (secret.isEmpty() || text.isEmpty())
        return text;
    const std::vector<Form> forms = secretForms(secret);
    if (forms.empty())
        return text;

    // One pass over the text with the longest form first, so a form that holds another is
    // replaced whole and a "*" in the secret cannot match inside a replacement.
    QStringList alternatives;
    for (const Form &f : forms) {
        const QString pattern = QRegularExpression::escape(f.text);
        alternatives << (f.anyCase ? QStringLiteral("(?i:%1)").arg(pattern) : pattern);
    }
    const QRegularExpression any(alternatives.join(QLatin1Char('|')));
    QString shown = QString(text).replace(any, QStringLiteral("***"));
    if (end == TextEnd::Cut) {
        // A cut in the middle of a multi-byte character leaves replacement characters after
        // the part of the secret that did arrive.
        int before = shown.size();
        while (before > 0 && shown.at(before - 1) == QChar(QChar::ReplacementCharacter))
            --before;
        const int k = cutFormLength(shown, before, forms);
        if (k > 0)
            shown.replace(before - k, shown.size() - (before - k), QStringLiteral("***"));
    }
    return shown;
}
