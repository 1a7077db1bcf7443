#pragma once
// The last look before a script goes to the voice server: with errors among the findings the user
// sees them and chooses between cancelling and uploading anyway (through Prompts); warnings alone
// never hold an upload up.

#include "lint/lint.h"

#include <QString>

#include <vector>

class QWidget;

// The question shown for the errors among findings: how many there are, the first ones (up to
// ten) one a line as the findings panel names them, and whether to upload anyway.
QString uploadQuestionText(const std::vector<LintFinding> &findings);
// True when the upload may go ahead: no errors, or the user chose to upload anyway.
bool confirmUploadDespiteErrors(QWidget *parent, const std::vector<LintFinding> &findings);
