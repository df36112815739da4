/*
 * Exercises the two hand-made windows by showing and clicking them, then the Dialogs functions,
 * whose requests are answered without a person. Answers come either from a responder function or
 * from an environment variable combined with a permission given in code. Both are process-wide, so
 * cleanup() resets the responder and the variable after each test. It has no call that withdraws
 * the permission, so the order of the last two tests matters.
 */
#include "widgets/aboutdialog.h"
#include "widgets/confirmbox.h"
#include "widgets/dialogs.h"

#include "ui_aboutdialog.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void confirmBoxLooksAsAsked();
    void confirmBoxAnswers_data();
    void confirmBoxAnswers();
    void aboutDialogShowsNameAndVersion();
    void aboutDialogCloses_data();
    void aboutDialogCloses();
    void responderAnswersEveryKind();
    void autoAnswerActsOnlyWhereAllowed();
    void autoAnswerAcceptsWithoutShowing();
};

void DialogsTest::initTestCase() {
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));
}

// Runs after each test and each data row, failed ones included. The responder set below captures a
// local list by reference, so it must not outlive its test.
void DialogsTest::cleanup() {
    Dialogs::setResponder({});
    qunsetenv("KELVANE_AUTO_ANSWER");
}

void DialogsTest::confirmBoxLooksAsAsked() {
    ConfirmBox box(nullptr, QStringLiteral("确定要进行此操作吗?"));
    QCOMPARE(box.text(), QStringLiteral("确定要进行此操作吗?"));
    const QList<QAbstractButton*> buttons = box.buttons();
    QCOMPARE(buttons.size(), 2);
    QStringList texts;
    // Buttons are told apart by caption, not by index, so the order in which the box lists them
    // does not matter.
    for (QAbstractButton* button : buttons)
        texts << button->text();
    QVERIFY(texts.contains(QStringLiteral("确定")) && texts.contains(QStringLiteral("取消")));
    for (QAbstractButton* button : buttons)
        QCOMPARE(box.buttonRole(button), button->text() == QStringLiteral("确定") ? QMessageBox::AcceptRole
                                                                                  : QMessageBox::RejectRole);
    QCOMPARE(box.iconPixmap().size(), QSize(40, 40));
    QVERIFY(!box.windowIcon().isNull());
    // This is the object name QMessageBox itself gives to its text label, so the lookup rests on
    // Qt's own naming.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
}

// The action is either a button caption or one of the words "escape" and "close", which
// confirmBoxAnswers() tests for first.
void DialogsTest::confirmBoxAnswers_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("goOn");

    QTest::newRow("ok") << "确定" << true;
    QTest::newRow("cancel") << "取消" << false;
    QTest::newRow("escape") << "escape" << false;
    QTest::newRow("close button") << "close" << false;
}

void DialogsTest::confirmBoxAnswers() {
    QFETCH(QString, action);
    QFETCH(bool, goOn);

    ConfirmBox box(nullptr, QStringLiteral("确定要进行此操作吗?"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    if (action == QLatin1String("escape")) {
        QTest::keyClick(&box, Qt::Key_Escape);
    } else if (action == QLatin1String("close")) {
        box.close();
    } else {
        // A caption that matches no button clicks nothing; the box then stays open and the wait
        // below runs into its timeout.
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == action)
                button->click();
        }
    }
    QTRY_VERIFY(!box.isVisible());
    QCOMPARE(box.goOn(), goOn);
}

void DialogsTest::aboutDialogShowsNameAndVersion() {
    AboutDialog dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Kelvane"));
    QCOMPARE(dialog.ui->label->text(), QStringLiteral("Kelvane software 1.0.0.10"));
    QCOMPARE(dialog.size(), QSize(395, 322));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(dialog.ui->label_3->styleSheet().contains(QStringLiteral("border-image: url(:/image/logo.png)")));
    // Go by the captions here, not the object names: btnChangeLog is the OK button.
    QCOMPARE(dialog.ui->btnChangeLog->text(), QStringLiteral("确定"));
    QCOMPARE(dialog.ui->closeBtn->text(), QStringLiteral("取消"));
}

void DialogsTest::aboutDialogCloses_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("ok") << "ok";
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("escape") << "escape";
}

void DialogsTest::aboutDialogCloses() {
    QFETCH(QString, action);
    AboutDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (action == QLatin1String("ok"))
        dialog.ui->btnChangeLog->click();
    else if (action == QLatin1String("cancel"))
        dialog.ui->closeBtn->click();
    else
        QTest::keyClick(&dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog.isVisible());
}

void DialogsTest::responderAnswersEveryKind() {
    QList<Dialogs::Request> asked;
    // Accepts everything but a question and gives the same text each time, so a result of false or
    // the path below must have travelled through the responder.
    Dialogs::setResponder([&asked](const Dialogs::Request& request) {
        asked << request;
        return Dialogs::Answer{request.kind != Dialogs::Kind::Question, QStringLiteral("/tmp/answer.eeprom")};
    });

    Dialogs::warning(nullptr, QStringLiteral("写入失败"));
    QCOMPARE(Dialogs::question(nullptr, QStringLiteral("确定要进行此操作吗?")), false);
    QCOMPARE(Dialogs::getOpenFileName(nullptr, QStringLiteral("open"), QString(), QStringLiteral("*.eeprom")),
             QStringLiteral("/tmp/answer.eeprom"));
    // Starts as false, so the true checked below must have been written by getPassword().
    bool ok = false;
    QCOMPARE(Dialogs::getPassword(nullptr, QStringLiteral("code"), QStringLiteral("label"), &ok),
             QStringLiteral("/tmp/answer.eeprom"));
    QVERIFY(ok);
    // Has to live until the end of the test, because the recorded request holds a pointer to it
    // that is compared below.
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("设置"));
    QCOMPARE(Dialogs::exec(dialog), int(QDialog::Accepted));

    // Requests are recorded in call order, one for each of the five calls above.
    QCOMPARE(asked.size(), 5);
    QCOMPARE(asked[0].kind, Dialogs::Kind::Warning);
    QCOMPARE(asked[0].text, QStringLiteral("写入失败"));
    QCOMPARE(asked[1].kind, Dialogs::Kind::Question);
    QCOMPARE(asked[2].kind, Dialogs::Kind::OpenFile);
    QCOMPARE(asked[3].kind, Dialogs::Kind::Text);
    QCOMPARE(asked[4].kind, Dialogs::Kind::Dialog);
    QCOMPARE(asked[4].widget, &dialog);
    QCOMPARE(asked[4].title, QStringLiteral("设置"));
}

// The variable alone must not switch a real pack's MOSFETs without a person.
void DialogsTest::autoAnswerActsOnlyWhereAllowed() {
    qputenv("KELVANE_AUTO_ANSWER", "1");
    // Holds only while nothing in this process has called allowAutoAnswer(). Qt Test runs slots in
    // the order of their declaration, so this test must stay ahead of
    // autoAnswerAcceptsWithoutShowing().
    QVERIFY(!Dialogs::autoAnswering());
    Dialogs::allowAutoAnswer();
    QVERIFY(Dialogs::autoAnswering());
    // The permission still stands at this point, so the variable has to be looked up again on each
    // call instead of being remembered.
    qunsetenv("KELVANE_AUTO_ANSWER");
    QVERIFY(!Dialogs::autoAnswering());
}

void DialogsTest::autoAnswerAcceptsWithoutShowing() {
    qputenv("KELVANE_AUTO_ANSWER", "1");
    Dialogs::allowAutoAnswer();
    // No responder is set here; a box that really opened would wait for a click and hang the test.
    Dialogs::information(nullptr, QStringLiteral("Warning"), QStringLiteral("Software is running"));
    QVERIFY(Dialogs::question(nullptr, QStringLiteral("确定要进行此操作吗?")));
    QDialog dialog;
    QCOMPARE(Dialogs::exec(dialog), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());

    QMenu menu;
    bool triggered = false;
    menu.addAction(QStringLiteral("关于"), [&triggered] { triggered = true; });
    // Questions and dialogs are accepted automatically, but a menu has no obvious entry to accept:
    // the result is null and no action runs.
    QCOMPARE(Dialogs::popup(menu, QPoint()), static_cast<QAction*>(nullptr));
    QVERIFY(!triggered);
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
