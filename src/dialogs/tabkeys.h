#pragma once
// The Tab key in a multi-line text box: a form's boxes hand the focus on with Tab and Shift+Tab,
// as every other field does, so the keyboard can leave them; Ctrl+Tab puts a tab character in.

class QPlainTextEdit;

// Makes box take Tab and Shift+Tab as a change of focus and Ctrl+Tab as a tab character.
void takeTabAsFocusChange(QPlainTextEdit *box);
