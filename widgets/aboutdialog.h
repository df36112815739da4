#pragma once

#include <QDialog>

namespace Ui {
class AboutDialog;
}

// The product logo, name and version; both buttons close it.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent);
    ~AboutDialog() override;

    Ui::AboutDialog* ui;
};
