#include "base/redaction.h"

#include "base/serverops.h"
#include "net/vx_url.h"
#include "secret/secret.h"

#include <QStringList>

#include <algorithm>
#include <vector>

void wipeSecret(QString &text)
{
    if (text.isDetached() && !text.isEmpty())
        wipeSecretBytes(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text = QString();
}

void wipeSecret(QByteArray &bytes)
{
    if (bytes.isDetached() && !bytes.isEmpty())
        wipeSecretBytes(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes = QByteArray();
}

static QString everyPercentEscaped(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    std::vector<char> area(static_cast<size_t>(utf8.size()) * 3 + 1);
    const unsigned n = vx_url_escape(utf8.constData(), nullptr, area.data(),
                                     static_cast<unsigned>(area.size()), 1);
    QString escaped = QString::fromLatin1(area.data(), static_cast<int>(n));
    wipeSecret(utf8);
    wipeSecretBytes(area.data(), area.size());
    return escaped;
}

namespace {
struct Form
{
    QString text;
    bool anyCase;
};
} // namespace

// The forms the secret may take in a reply, longest first, none empty and none twice. Every
// candidate left out is wiped; the caller wipes the forms.
static std::vector<Form> secretForms(const QString &secret)
{
    QByteArray sentBytes = urlEscaped(secret);
    std::vector<Form> candidates;
    candidates.push_back({secret, false});
    QByteArray decoded = QByteArray::fromPercentEncoding(sentBytes);
    candidates.push_back({QString::fromUtf8(decoded), false});
    wipeSecret(decoded);
    QString sent = QString::fromLatin1(sentBytes);
    wipeSecret(sentBytes);
    candidates.push_back({sent, true});
    candidates.push_back({everyPercentEscaped(secret), true});
    if (sent.contains(QLatin1String("%20")))
        candidates.push_back(
            {QString(sent).replace(QLatin1String("%20"), QLatin1String("+")), true});

    // A text that is a plain form is matched as typed only.
    std::vector<Form> forms;
    for (Form &c : candidates) {
        const bool seen = c.text.isEmpty()
                          || std::any_of(forms.begin(), forms.end(),
                                         [&](const Form &f) { return f.text == c.text; });
        if (seen)
            wipeSecret(c.text);
        else
            forms.push_back({std::move(c.text), c.anyCase});
    }
    wipeSecret(sent); // after the candidates, so whichever holds it last wipes it
    std::stable_sort(forms.begin(), forms.end(),
                     [](const Form &a, const Form &b) { return a.text.size() > b.text.size(); });
    return forms;
}

static void wipeForms(std::vector<Form> &forms)
{
    for (Form &f : forms)
        wipeSecret(f.text);
}

static Qt::CaseSensitivity sensitivity(const Form &f)
{
    return f.anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// The length of the longest end of text (before position end) that is a proper beginning of one
// of forms; 0 when there is none.
static int cutFormLength(const QString &text, int end, const std::vector<Form> &forms)
{
    int longest = 0;
    for (const Form &f : forms) {
        for (int k = std::min(int(f.text.size()) - 1, end); k > longest; --k) {
            if (QStringView(text)
                    .mid(end - k, k)
                    .compare(QStringView(f.text).left(k), sensitivity(f))
                == 0) {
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
    std::vector<Form> forms = secretForms(secret);
    if (forms.empty())
        return text;

    // One pass over the text trying the longest form first, so a form that holds another is
    // replaced whole and a "*" in the secret cannot match inside a replacement. (A regular
    // expression would keep one more copy of every form in its compiled pattern.)
    QString shown;
    shown.reserve(text.size());
    for (int i = 0; i < text.size();) {
        int matched = 0;
        for (const Form &f : forms) {
            if (QStringView(text).mid(i, f.text.size()).compare(QStringView(f.text), sensitivity(f))
                == 0) {
                matched = int(f.text.size());
                break;
            }
        }
        if (matched > 0) {
            shown += QLatin1String("***");
            i += matched;
        } else {
            shown += text.at(i++);
        }
    }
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
    wipeForms(forms);
    return shown;
}
