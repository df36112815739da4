/*
 * Installs its own Qt message handler and appends each message to lines. Qt calls a plain function
 * without an object, so the handler finds the living capture through a static pointer, which has
 * room for one capture at a time.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the diagnostic lines written while it lives; the previous handler comes back after.
class LogCapture {
public:
    LogCapture() : previous(qInstallMessageHandler(&LogCapture::handle)) { current = this; }
    ~LogCapture() {
        current = nullptr;
        qInstallMessageHandler(previous);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines;

    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& line : lines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    // The type and context are dropped, and nothing is passed on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (current)
            current->lines << message;
    }

    inline static LogCapture* current = nullptr;
    QtMessageHandler previous;
};
