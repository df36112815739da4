/*
 * Drives a Toast on a real parent widget through its life: placement, slide, self-deletion after
 * its rest, and early death with its parent. The slide is checked against a table of parent sizes
 * with a toast of 180 x 40. Each toast is created with new and left to its own timers or its
 * parent to delete, so tests that outlive one hold it in a QPointer.
 */
#include "widgets/toast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

class ToastTest : public QObject {
    Q_OBJECT
private slots:
    void slidesFromBottomToMiddle_data();
    void slidesFromBottomToMiddle();
    void deletesItselfAfterItsRest();
    void longTextKeepsTheFixedSize();
    void goesWithItsParent();
};

void ToastTest::slidesFromBottomToMiddle_data() {
    QTest::addColumn<QSize>("parentSize");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");

    // The end x is (800 - 180) / 2 = 310 and the end y is half the parent's height, 600 / 2 = 300,
    // for the toast's top edge. The start y equals the parent's height, just below its visible
    // area.
    QTest::newRow("800 x 600") << QSize(800, 600) << QPoint(310, 600) << QPoint(310, 300);
    QTest::newRow("odd sizes truncate") << QSize(801, 601) << QPoint(310, 601) << QPoint(310, 300);
    // (100 - 180) / 2 = -40: x goes negative, so the toast overhangs both sides equally.
    QTest::newRow("narrower than the toast") << QSize(100, 200) << QPoint(-40, 200) << QPoint(-40, 100);
}

void ToastTest::slidesFromBottomToMiddle() {
    QFETCH(QSize, parentSize);
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);

    QWidget parent;
    parent.resize(parentSize);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    auto* toast = new Toast(&parent, QStringLiteral("保存成功"), 180, 40);
    QVERIFY(!toast->isVisible());
    QCOMPARE(toast->size(), QSize(180, 40));
    toast->showAnimated();
    QVERIFY(toast->isVisible());
    // No events have run since showAnimated(), so the toast must still be at its start.
    QCOMPARE(toast->pos(), start);
    QTRY_COMPARE(toast->pos(), end);
}

void ToastTest::deletesItselfAfterItsRest() {
    QWidget parent;
    parent.resize(800, 600);
    QPointer<Toast> toast = new Toast(&parent, QStringLiteral("无串口"), 180, 40);
    QSignalSpy destroyed(toast.data(), &QObject::destroyed);
    QElapsedTimer shown;
    shown.start();
    toast->showAnimated();

    // The wait runs the event loop that drives the toast, and its limit has to stay above SLIDE_MS
    // + REST_MS.
    QVERIFY(destroyed.wait(15000));
    QVERIFY(toast.isNull());
    QVERIFY2(shown.elapsed() >= Toast::SLIDE_MS + Toast::REST_MS - 50, "deleted before its rest was over");
}

void ToastTest::longTextKeepsTheFixedSize() {
    QWidget parent;
    parent.resize(800, 600);
    auto* toast = new Toast(&parent, QString(200, QChar(0x5BC6)), 180, 40);
    QCOMPARE(toast->size(), QSize(180, 40));
    QVERIFY(toast->wordWrap());
    QCOMPARE(toast->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    QVERIFY(toast->graphicsEffect());
}

void ToastTest::goesWithItsParent() {
    auto parent = std::make_unique<QWidget>();
    parent->resize(800, 600);
    QPointer<Toast> toast = new Toast(parent.get(), QStringLiteral("x"), 180, 40);
    toast->showAnimated();
    // Waiting for the end position puts the parent's deletion after the slide, while the toast
    // still exists.
    QTRY_COMPARE(toast->pos(), QPoint(310, 300));
    parent.reset();
    QVERIFY(toast.isNull());
    // Its timers went with it: nothing of it is left to run.
    QCoreApplication::sendPostedEvents();
    QVERIFY(QApplication::allWidgets().isEmpty());
}

QTEST_MAIN(ToastTest)
#include "tst_toast.moc"
