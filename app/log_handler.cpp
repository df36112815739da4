/*
 * Appends Qt's messages to a text file. The handler hands each message to one shared LogFile,
 * which formats it, discards an oversized file and appends the line.
 */
#include "app/log_handler.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTextStream>

LogFile::LogFile(QString path, Clock clock) : path(std::move(path)), clock(std::move(clock)) {}

LogFile& LogFile::instance() {
    static LogFile file;
    return file;
}

QString LogFile::levelWord(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug:");
    case QtWarningMsg:
        return QStringLiteral("Warning:");
    case QtCriticalMsg:
        return QStringLiteral("Critical:");
    case QtFatalMsg:
        return QStringLiteral("Fatal:");
    case QtInfoMsg:
        return QStringLiteral("Info:");
    }
    return QString();
}

QString LogFile::formatLine(QtMsgType type, const QString& message) const {
    const QString time =
        QStringLiteral("(%1)").arg(clock().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    return QStringLiteral("%1 %2 %3").arg(levelWord(type), time, message);
}

void LogFile::write(QtMsgType type, const QString& message) {
    // Messages can come from several threads. The lock covers the time stamp, the size check and
    // the append, so lines neither mix nor get stamped out of turn.
    QMutexLocker lock(&mutex);
    const QString line = formatLine(type, message);
    const QFileInfo info(path);
    // Checked before the line is added, so the file can pass the limit: at exactly 52428800 bytes
    // it still grows, and the next message deletes it.
    if (info.exists() && info.size() > SIZE_LIMIT)
        QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << line << '\n';
    stream.flush();
    file.close();
}

void outputMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    LogFile::instance().write(type, message);
}
