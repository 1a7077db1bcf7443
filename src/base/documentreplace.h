#pragma once
// Carrying out a replace (lint/scriptreplace.h) on the open script through its owner, so that the
// edit history takes it as one step once the caller ends the edit.

#include "lint/scriptreplace.h"

#include <vector>

class ScriptDocument;

// Writes through doc what matches (found over doc's tree, all or some of them) change, one write
// per member. Returns how many members were written; 0 without a document or when no match fits
// the document as it is now.
int applyReplacements(ScriptDocument &doc, const std::vector<ReplaceMatch> &matches);
