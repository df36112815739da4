#pragma once

#include <QString>
#include <functional>

class QAction;
class QDialog;
class QMenu;
class QObject;
class QPoint;
class QWidget;

// Every modal question the program asks goes through here. Without a responder the real dialogs
// run. A responder (tests) answers instead and sees what was asked, so nothing ever waits for a
// person. Once allowAutoAnswer has been called (the demo against the simulated board, never a real
// port), with the environment variable KELVANE_AUTO_ANSWER=1 and no responder, every dialog is
// accepted at once (and a modal QDialog is not shown) and the question is printed on stderr as
// "auto-answer: <title>: <text>"; menus then choose nothing.
namespace Dialogs {

enum class Kind { Warning, Information, Question, OpenFile, SaveFile, Text, Dialog, Menu };

struct Request {
    Kind kind = Kind::Warning;
    QString title;
    QString text;
    // The dialog or menu about to run, for Kind::Dialog and Kind::Menu; a responder may act on it.
    QWidget* widget = nullptr;
};

struct Answer {
    bool accepted = false;
    // The file name, the typed text, or the text of the menu entry to choose.
    QString value;
};

using Responder = std::function<Answer(const Request&)>;

// Lets KELVANE_AUTO_ANSWER act; only the demo calls it.
void allowAutoAnswer();
// Whether dialogs are answered without a person now.
bool autoAnswering();

// Installs a responder; an empty one restores the real dialogs.
void setResponder(Responder responder);

// Message boxes with one OK button.
void warning(QWidget* parent, const QString& text, const QString& title = QString());
void information(QWidget* parent, const QString& title, const QString& text);
// The confirmation box; true when the user chose to go on.
bool question(QWidget* parent, const QString& text);

// Empty when cancelled.
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter);
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter);
// A text input with hidden echo; *ok tells whether it was accepted. Empty button texts keep the
// standard ones.
QString getPassword(QWidget* parent, const QString& title, const QString& label, bool* ok,
                    const QString& okText = QString(), const QString& cancelText = QString());

// Opens a box from the event loop, once the work under way (a reply the link is still taking)
// has finished: a box runs its own event loop, and timers of that work would run inside it.
void openLater(QObject* context, std::function<void()> open);

// Runs a modal dialog; the result is QDialog::Accepted or QDialog::Rejected.
int exec(QDialog& dialog);
// Pops up a menu at a global position and triggers the chosen entry; nullptr when none was chosen.
QAction* popup(QMenu& menu, const QPoint& globalPos);

} // namespace Dialogs
