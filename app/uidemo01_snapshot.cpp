#include "app/uidemo01.h"

#include "app/log_handler.h"
#include "diagnostics/log_tail.h"
#include "diagnostics/snapshot_file.h"
#include "session/board_session.h"
#include "session/port_choice.h"
#include "session/support_snapshot_job.h"
#include "widgets/dialogs.h"
#include "widgets/toast.h"

#include <QDateTime>
#include <QDebug>

namespace {

const char* const SNAPSHOT_FILTER = "*.json";

// The address is written as at least two hex digits: 22 gives a name that begins with
// snapshot-0x16-, followed by the local date and time.
QString proposedName(int address) {
    return QStringLiteral("snapshot-0x%1-%2.json")
        .arg(address, 2, 16, QLatin1Char('0'))
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
}

} // namespace

void UIDemo01::saveSupportSnapshot() {
    const QString path = Dialogs::getSaveFileName(this, tr("保存诊断快照"), proposedName(batteryAddress),
                                                  QLatin1String(SNAPSHOT_FILTER));
    // Tested before stopReading, so a cancelled dialog leaves the reading running.
    if (path.isEmpty())
        return;
    stopReading();
    auto* job = new SupportSnapshotJob;
    runJob(job, [this, job, path](const JobResult& result) { writeSupportSnapshot(*job, result, path); });
}

void UIDemo01::writeSupportSnapshot(const SupportSnapshotJob& job, const JobResult& result,
                                    const QString& path) {
    if (result.status == JobResult::Cancelled)
        return;
    if (!result.ok()) {
        qWarning() << "support snapshot not taken:" << result.status << result.message;
        Dialogs::warning(this, tr("诊断快照保存失败"));
        return;
    }
    SupportSnapshot snapshot = job.snapshot();
    const ConnectionSettings stored = ConnectionSettings::load();
    snapshot.settings = {session->portName(), SerialParameters::fromSettings(stored),
                         settingsstore::pollSeconds(stored), static_cast<uint8_t>(batteryAddress)};
    snapshot.logSource = LogFile::instance().filePath();
    snapshot.logLines = logtail::lastLines(snapshot.logSource, supportsnapshot::LOG_LINES);
    QString error;
    if (!snapshotfile::save(path, snapshot, &error)) {
        qWarning().noquote() << error;
        Dialogs::warning(this, tr("文件保存失败"));
        return;
    }
    qInfo().noquote() << "support snapshot saved to" << path;
    Toast::popUp(this, tr("诊断快照已保存"));
}
