#pragma once
// Qt's own texts (file dialogs, message box buttons, the line edits' context menu) in Chinese,
// like the rest of the window.

class QCoreApplication;

// Loads Qt's Chinese translations from Qt's translations folder and installs them in app, which
// owns them. False when they are not installed (Debian's qttranslations5-l10n).
bool installQtTranslations(QCoreApplication *app);
