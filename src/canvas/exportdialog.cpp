/*
 * The dialog keeps no copy of the choices: each getter reads its widget when called, and the
 * button box merely ends the dialog as accepted or rejected.
 */
#include "canvas/exportdialog.h"
#include "ui_exportdialog.h"

#include <QDialogButtonBox>

ExportDialog::ExportDialog(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ExportDialog>())
{
    m_ui->setupUi(this);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::setSelectionAvailable(bool available)
{
    // Disabling a radio button leaves its check in place, so the choice is moved to the whole flow
    // as well.
    m_ui->radioButton_selection->setEnabled(available);
    if (!available)
        m_ui->radioButton_whole->setChecked(true);
}

bool ExportDialog::selectionOnly() const
{
    return m_ui->radioButton_selection->isChecked();
}

double ExportDialog::scale() const
{
    return m_ui->doubleSpinBox_scale->value();
}
