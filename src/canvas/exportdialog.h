#pragma once
// The choices of a picture export: the whole flow or the selection, and the scale.

#include <QDialog>

#include <memory>

namespace Ui {
class ExportDialog;
}

class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExportDialog(QWidget *parent = nullptr);
    ~ExportDialog() override;

    // Offers "所选内容" only when something is selected.
    void setSelectionAvailable(bool available);
    bool selectionOnly() const;
    double scale() const;

private:
    std::unique_ptr<Ui::ExportDialog> m_ui;
};
