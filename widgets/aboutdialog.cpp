/*
 * Shows the application version in a fixed-size box whose generated form is deleted by hand in the
 * destructor.
 */
#include "widgets/aboutdialog.h"

#include "ui_aboutdialog.h"

#include <QCoreApplication>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(new Ui::AboutDialog) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(395, 322);
    // The version is read once, so it must be set on the application before this constructor runs.
    ui->label->setText(tr("Kelvane software") + QLatin1Char(' ') + QCoreApplication::applicationVersion());
    connect(ui->btnChangeLog, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->closeBtn, &QPushButton::clicked, this, &QDialog::reject);
}

AboutDialog::~AboutDialog() {
    delete ui;
}
