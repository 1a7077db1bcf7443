/*
 * Fills the about box from its form: the application's version is appended to the name label, and
 * a clicked link is handed to the desktop's handler.
 */
#include "dialogs/about.h"

#include "ui_about.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

about::about(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::about>())
{
    m_ui->setupUi(this);
    m_ui->label_appname->setText(QStringLiteral("%1 %2").arg(
        m_ui->label_appname->text(), QCoreApplication::applicationVersion()));
    connect(m_ui->label_about_url, &QLabel::linkActivated, this,
            [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });
    connect(m_ui->pushButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because unique_ptr needs the complete Ui::about to delete it.
about::~about() = default;
