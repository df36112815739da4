#pragma once

#include "history/record_rows.h"

#include <QObject>
#include <QStringList>
#include <memory>

class QThread;

// Writes the history workbook on a thread of its own, from a copy of the rows taken when it starts,
// so the caller's thread goes on working and recording meanwhile. Progress comes as queued signals,
// at most one every PROGRESS_INTERVAL_MS and always for the last row. One export at a time; the
// destructor waits for a running export to finish its file.
class WorkbookExport : public QObject {
    Q_OBJECT
public:
    static constexpr int PROGRESS_INTERVAL_MS = 50;

    explicit WorkbookExport(QObject* parent = nullptr);
    ~WorkbookExport() override;

    bool isRunning() const { return worker != nullptr; }
    // Ignored while an export runs.
    void start(const QString& path, const QStringList& headers, const RecordRows& rows);

signals:
    void progressed(int rowsWritten);
    void finished(bool saved);

private:
    void write(const QString& path, const QStringList& headers, const RecordRows& rows);
    void onWorkerFinished();

    std::unique_ptr<QThread> worker;
    bool saved = false; // written by the worker, read once it has finished
};
