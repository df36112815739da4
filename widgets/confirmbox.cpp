/*
 * Builds a two-button question and keeps the accepting button, because goOn() compares the clicked
 * one with it.
 */
#include "widgets/confirmbox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

ConfirmBox::ConfirmBox(QWidget* parent, const QString& text) : QMessageBox(parent) {
    setWindowIcon(QIcon(QStringLiteral(":/image/logo.png")));
    setText(text);
    setIconPixmap(QPixmap(QStringLiteral(":/image/about.png"))
                      .scaled(40, 40, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    okButton = addButton(QCoreApplication::translate("UIDemo01", "确定"), QMessageBox::AcceptRole);
    // As the only button with the reject role, this is the one Escape stands for.
    addButton(QCoreApplication::translate("UIDemo01", "取消"), QMessageBox::RejectRole);
    // The label is found by Qt's internal name; without a match the default alignment stays.
    if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setAlignment(Qt::AlignCenter);
}
