/*
 * Picks a caption's layout, stopping at the first character that needs rich text.
 */
#include "diagram/captionformat.h"

Qt::TextFormat captionFormat(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('&') || c == QLatin1Char('>'))
            return Qt::RichText;
        // A lone blank between words passes; a tab or two blanks do not.
        if (c.isSpace()
            && (c != QLatin1Char(' ') || i == 0 || i + 1 == text.size()
                || text.at(i + 1).isSpace()))
            return Qt::RichText;
    }
    return Qt::PlainText;
}
