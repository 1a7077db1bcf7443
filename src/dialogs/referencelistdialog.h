#pragma once
// The list of "查找引用": every place of the script that names one flow, class or group
// (lint/scriptreferences.h), with its element and field. A click on a row asks for its element
// to be shown.

#include "lint/scriptreferences.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class ReferenceListDialog;
}

class ReferenceListDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReferenceListDialog(QWidget *parent = nullptr);
    ~ReferenceListDialog() override;

    // Lists references under the title ("引用 F3 的位置").
    void setReferences(const QString &title, std::vector<ScriptReference> references);
    const std::vector<ScriptReference> &references() const { return m_references; }

signals:
    void referenceActivated(const ScriptReference &reference);

private:
    std::unique_ptr<Ui::ReferenceListDialog> m_ui;
    std::vector<ScriptReference> m_references;
};
