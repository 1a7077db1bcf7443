#pragma once
// The main window's title: which script is open, whether it has unsaved changes, and the product.

#include <QString>

// "<file name>[*] - <product title>", the file name of filePath or "新流程" for a script not
// saved yet; "[*]" is where QWidget::setWindowModified shows its "*".
QString editorWindowTitle(const QString &filePath, const QString &productTitle);
