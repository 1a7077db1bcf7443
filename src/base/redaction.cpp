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

QString redactSecret(const QString &text, const QString &secret)
{
    if (secret.isEmpty() || text.isEmpty())
        return text;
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

    // One pass over the text with the longest form first, so a form that holds another is
    // replaced whole and a "*" in the secret cannot match inside a replacement.
    struct Form
    {
        QString text;
        bool anyCase;
    };
    std::vector<Form> forms;
    for (const QString &f : plainForms)
        forms.push_back({f, false});
    for (const QString &f : escapedForms)
        forms.push_back({f, true});
    std::stable_sort(forms.begin(), forms.end(),
                     [](const Form &a, const Form &b) { return a.text.size() > b.text.size(); });
    QStringList alternatives;
    for (const Form &f : forms) {
        if (f.text.isEmpty())
            continue;
        const QString pattern = QRegularExpression::escape(f.text);
        alternatives << (f.anyCase ? QStringLiteral("(?i:%1)").arg(pattern) : pattern);
    }
    if (alternatives.isEmpty())
        return text;
    const QRegularExpression any(alternatives.join(QLatin1Char('|')));
    return QString(text).replace(any, QStringLiteral("***"));
}
