/*
 * Counts replies against the batch's limit and keeps the bar's text in step, count/limit first and
 * a translated completion text once the limit is reached.
 */
#include "monitor/batch_progress.h"

#include <QCoreApplication>
#include <algorithm>

void BatchProgress::start(int replies) {
    count = 0;
    limit = replies;
    setCountText();
}

void BatchProgress::reset() {
    start(IDLE_MAXIMUM);
}

BatchProgress::Step BatchProgress::advance(int mode) {
    if (mode == MODE_IDLE)
        return Ignored;
    ++count;
    if (count < limit) {
        setCountText();
        return Counted;
    }
    text = QCoreApplication::translate("UIDemo01", "操作完成");
    return Completed;
}

QString BatchProgress::portClosedText() {
    return QCoreApplication::translate("UIDemo01", "串口未打开");
}

QString BatchProgress::failedText() {
    return QCoreApplication::translate("UIDemo01", "操作失败");
}

int BatchProgress::value() const {
    // Late replies still raise count: after four replies to a batch of 3 this stays 3.
    return std::min(count, limit);
}

void BatchProgress::setCountText() {
    text = QStringLiteral("%1/%2").arg(count).arg(limit);
}
