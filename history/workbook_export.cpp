/*
 * Runs one workbook save on a worker thread and reports back by signals. The existence of the
 * worker marks an export as running; it goes away only in onWorkerFinished, back on this object's
 * thread.
 */
#include "history/workbook_export.h"

#include "history/history_workbook.h"

#include <QElapsedTimer>
#include <QThread>

WorkbookExport::WorkbookExport(QObject* parent) : QObject(parent) {}

WorkbookExport::~WorkbookExport() {
    if (worker)
        worker->wait();
}

void WorkbookExport::start(const QString& path, const QStringList& headers, const RecordRows& rows) {
    if (worker)
        return;
    worker.reset(QThread::create([this, path, headers, rows] { write(path, headers, rows); }));
    connect(worker.get(), &QThread::finished, this, &WorkbookExport::onWorkerFinished);
    worker->start();
}

void WorkbookExport::write(const QString& path, const QStringList& headers, const RecordRows& rows) {
    QElapsedTimer sinceReport;
    sinceReport.start();
    saved = historyworkbook::save(path, headers, rows, [&](int rowsWritten) {
        if (rowsWritten == rows.size() || sinceReport.elapsed() >= PROGRESS_INTERVAL_MS) {
            sinceReport.restart();
            emit progressed(rowsWritten);
        }
    });
}

void WorkbookExport::onWorkerFinished() {
    // Waiting first makes the result safe to read and the thread object ready to delete. The reset
    // comes before the signal, so a slot may start the next export at once.
    worker->wait();
    worker.reset();
    emit finished(saved);
}
