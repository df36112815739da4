#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QtGlobal>
#include <functional>

// The diagnostic log: one line per message, "<level word> (<local time>) <text>", appended to a
// plain-text file that is opened and closed for every line. The file is deleted before a line
// is written once it has grown past SIZE_LIMIT, so it starts again from empty.
class LogFile {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 SIZE_LIMIT = 52428800;

    explicit LogFile(QString path = QStringLiteral("log.txt"), Clock clock = &QDateTime::currentDateTime);

    static LogFile& instance();
    static QString levelWord(QtMsgType type);

    const QString& filePath() const { return path; }
    QString formatLine(QtMsgType type, const QString& message) const;
    void write(QtMsgType type, const QString& message);

private:
    QMutex mutex;
    const QString path;
    const Clock clock;
};

// Message handler for qInstallMessageHandler: every message of the process goes to the log file
// "log.txt" in the working directory.
void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
