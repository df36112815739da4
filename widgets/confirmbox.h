#pragma once

#include <QMessageBox>
#include <QPushButton>

// The yes/no question asked before an action that changes the board's switches: "确定" goes on,
// "取消", Escape or the close button do not.
class ConfirmBox : public QMessageBox {
    Q_OBJECT
public:
    ConfirmBox(QWidget* parent, const QString& text);

    bool goOn() const { return clickedButton() == okButton; }

private:
    QPushButton* okButton = nullptr;
};
