#pragma once
// Captions are rich text, but laying out rich text costs a text document per caption; text that
// renders the same either way takes the plain layout, which keeps a large diagram quick to draw.

#include <QString>

// Qt::PlainText when text has no markup and no white space that rich text would collapse,
// otherwise Qt::RichText.
Qt::TextFormat captionFormat(const QString &text);
