#pragma once
// The user agreement shown at start-up until it has been accepted with "don't show again"
// ticked. The acceptance lives in the platform's native settings store under the provider's short
// name and the product name, apart from the application's own settings.

#include <QDialog>
#include <memory>

namespace Ui {
class LicenseAgreementDlg;
}

class LicenseAgreementDlg : public QDialog
{
    Q_OBJECT

public:
    LicenseAgreementDlg(const QString &productName, const QString &providerFullName,
                        const QString &providerShortName, QWidget *parent = nullptr);
    ~LicenseAgreementDlg() override;

public slots:
    // Remembers the acceptance when "don't show again" is ticked, then closes as accepted.
    void accept() override;
    // 1 at once when the agreement was accepted for good and force_show is false; otherwise runs
    // the dialog (without the check box when force_show is true): 1 accepted, 0 rejected.
    int exec(bool force_show);
    int exec() override;

private:
    std::unique_ptr<Ui::LicenseAgreementDlg> m_ui;
    QString m_productName;
    QString m_providerShortName;
};
