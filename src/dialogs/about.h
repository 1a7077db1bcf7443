#pragma once
// The about box: product name with version, the maker's contact lines and QR code.

#include <QDialog>
#include <memory>

namespace Ui {
class about;
}

class about : public QDialog
{
    Q_OBJECT

public:
    explicit about(QWidget *parent = nullptr);
    ~about() override;

private:
    std::unique_ptr<Ui::about> m_ui;
};
