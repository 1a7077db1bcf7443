/*
 * Shows the user agreement and remembers its acceptance. The constructor puts the provider's names
 * into the form's text; exec(bool) reads the stored acceptance and may answer without showing
 * anything; accept() writes it. Both open the settings with the same provider and product names,
 * so a change to one must be made in the other.
 */
#include "dialogs/licenseagreementdlg.h"

#include "base/prompts.h"
#include "ui_licenseagreementdlg.h"

#include <QSettings>

namespace {
const char *const kAcceptKey = "accept";
} // namespace

LicenseAgreementDlg::LicenseAgreementDlg(const QString &productName,
                                         const QString &providerFullName,
                                         const QString &providerShortName, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::LicenseAgreementDlg>()),
      m_productName(productName), m_providerShortName(providerShortName)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("%1 %2").arg(productName, windowTitle()));

    // The names are replaced in the HTML rather than in plain text, which keeps the formatting of
    // the agreement.
    QString html = m_ui->textBrowser->toHtml();
    html.replace(QStringLiteral("full_provider"), providerFullName);
    html.replace(QStringLiteral("short_provider"), providerShortName);
    m_ui->textBrowser->setHtml(html);

    connect(m_ui->pushButton_2, &QPushButton::clicked, this, &LicenseAgreementDlg::accept);
    connect(m_ui->pushButton, &QPushButton::clicked, this, &QDialog::reject);
}

LicenseAgreementDlg::~LicenseAgreementDlg() = default;

void LicenseAgreementDlg::accept()
{
    // Without the tick nothing is written, so this acceptance counts for the present run alone.
    if (m_ui->checkBox->isChecked()) {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_providerShortName,
                           m_productName);
        settings.setValue(QLatin1String(kAcceptKey), true);
    }
    QDialog::accept();
}

int LicenseAgreementDlg::exec(bool force_show)
{
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_providerShortName,
                           m_productName);
        // A missing key reads as false, so a first start shows the dialog.
        if (!force_show && settings.value(QLatin1String(kAcceptKey), false).toBool())
            return 1;
    }
    if (force_show)
        m_ui->checkBox->hide();
    return Prompts::current().exec(this) == QDialog::Accepted ? 1 : 0;
}

int LicenseAgreementDlg::exec()
{
    return exec(false);
}
