/*
 * Passes the program's modal questions through one decision before a window opens. The asking
 * functions pack their texts into a Request and hand it to answeredWithoutPerson, which tries the
 * installed responder first and the automatic answer second. Only when neither applies does the Qt
 * dialog run. The responder and the permission flag are shared by the whole process and have no
 * locking.
 */
#include "widgets/dialogs.h"

#include "widgets/confirmbox.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <cstdio>

namespace Dialogs {

namespace {

// A local static is built on first use, so callers need not care about initialisation order
// between files. It stays empty until setResponder fills it.
Responder& installedResponder() {
    static Responder responder;
    return responder;
}

bool& autoAnswerAllowed() {
    static bool allowed = false;
    return allowed;
}

bool autoAnswerRequested() {
    // The variable is read again on each call and must be exactly "1"; "true" leaves the real
    // dialogs running.
    return autoAnswerAllowed() && qEnvironmentVariable("KELVANE_AUTO_ANSWER") == QLatin1String("1");
}

Answer autoAnswer(const Request& request) {
    std::fprintf(stderr, "auto-answer: %s: %s\n", qUtf8Printable(request.title),
                 qUtf8Printable(request.text));
    std::fflush(stderr);
    // The value is empty even when accepted. A file request therefore returns an empty name, just
    // as after a cancel, while getPassword reports *ok as true with an empty text.
    return Answer{request.kind != Kind::Menu, QString()};
}

// The responder's or the automatic answer; false when the real dialog has to run.
bool answeredWithoutPerson(const Request& request, Answer* answer) {
    // A responder's word is final: a declined answer also counts as answered, so the real dialog
    // does not open.
    if (installedResponder()) {
        *answer = installedResponder()(request);
        return true;
    }
    if (autoAnswerRequested()) {
        *answer = autoAnswer(request);
        return true;
    }
    return false;
}

} // namespace

void allowAutoAnswer() {
    autoAnswerAllowed() = true;
}

bool autoAnswering() {
    return autoAnswerRequested();
}

void setResponder(Responder responder) {
    installedResponder() = std::move(responder);
}

void warning(QWidget* parent, const QString& text, const QString& title) {
    Answer answer;
    if (!answeredWithoutPerson({Kind::Warning, title, text, nullptr}, &answer))
        QMessageBox::warning(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void information(QWidget* parent, const QString& title, const QString& text) {
    Answer answer;
    if (!answeredWithoutPerson({Kind::Information, title, text, nullptr}, &answer))
        QMessageBox::information(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

bool question(QWidget* parent, const QString& text) {
    Answer answer;
    if (answeredWithoutPerson({Kind::Question, QString(), text, nullptr}, &answer))
        return answer.accepted;
    ConfirmBox box(parent, text);
    box.exec();
    return box.goOn();
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter) {
    Answer answer;
    // The request carries the caption as title and the filter as text; a responder does not see
    // the starting directory.
    if (answeredWithoutPerson({Kind::OpenFile, caption, filter, nullptr}, &answer))
        return answer.accepted ? answer.value : QString();
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter) {
    Answer answer;
    if (answeredWithoutPerson({Kind::SaveFile, caption, filter, nullptr}, &answer))
        return answer.accepted ? answer.value : QString();
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

// `ok` is written on both paths and must not be null. It is also the only way to tell an empty
// password from a cancelled input.
QString getPassword(QWidget* parent, const QString& title, const QString& label, bool* ok,
                    const QString& okText, const QString& cancelText) {
    Answer answer;
    if (answeredWithoutPerson({Kind::Text, title, label, nullptr}, &answer)) {
        *ok = answer.accepted;
        return answer.accepted ? answer.value : QString();
    }
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(QLineEdit::Password);
    if (!okText.isEmpty())
        dialog.setOkButtonText(okText);
    if (!cancelText.isEmpty())
        dialog.setCancelButtonText(cancelText);
    *ok = dialog.exec() == QDialog::Accepted;
    return *ok ? dialog.textValue() : QString();
}

void openLater(QObject* context, std::function<void()> open) {
    // The queued connection posts the call even when the caller is already in the context's
    // thread. If the context is destroyed first, the call is dropped.
    QMetaObject::invokeMethod(context, std::move(open), Qt::QueuedConnection);
}

int exec(QDialog& dialog) {
    Answer answer;
    // The dialog goes along in the request, so a responder can fill in or inspect its fields
    // before answering. It is not executed here, and the result comes from the answer alone.
    if (answeredWithoutPerson({Kind::Dialog, dialog.windowTitle(), QString(), &dialog}, &answer))
        return answer.accepted ? QDialog::Accepted : QDialog::Rejected;
    return dialog.exec();
}

QAction* popup(QMenu& menu, const QPoint& globalPos) {
    Answer answer;
    if (!answeredWithoutPerson({Kind::Menu, menu.title(), QString(), &menu}, &answer))
        return menu.exec(globalPos);
    const QList<QAction*> actions = menu.actions();
    for (QAction* action : actions) {
        // The match is on the exact text, including a mnemonic's ampersand, among the menu's own
        // entries and not those of submenus. The first match wins. The test for an empty value
        // keeps it from choosing an entry without text, such as a separator.
        if (!answer.value.isEmpty() && action->text() == answer.value) {
            // menu.exec() would have triggered the chosen entry itself; here it must be done by
            // hand so that connected slots run.
            action->trigger();
            return action;
        }
    }
    return nullptr;
}

} // namespace Dialogs
