#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "session/read_cycle_job.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct FoundBoard {
    uint8_t address = 0;
    QString version;
    BoardIdentity identity;
};

QString addressText(uint8_t address) {
    return QStringLiteral("0x%1").arg(address, 2, 16, QLatin1Char('0'));
}

void printBoards(const QVector<FoundBoard>& boards, bool json) {
    if (!json) {
        for (const FoundBoard& board : boards)
            printResult(QStringLiteral("%1  %2  serial %3  %4 cells")
                            .arg(addressText(board.address), escapedForTerminal(board.version),
                                 escapedForTerminal(board.identity.serialNumber))
                            .arg(board.identity.seriesCount));
        return;
    }
    QJsonArray array;
    for (const FoundBoard& board : boards)
        array.append(QJsonObject{{"address", addressText(board.address)},
                                 {"version", board.version},
                                 {"serialNumber", board.identity.serialNumber},
                                 {"seriesCount", board.identity.seriesCount}});
    printResult(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

} // namespace

// Every address of the bus asked once; a board that answers has its identity read too.
int runScan(LinkSession& session, const CliOptions& options) {
    QVector<FoundBoard> boards;
    for (int address = protocol::MIN_ADDRESS; address <= protocol::MAX_ADDRESS; ++address) {
        session.board().setAddress(static_cast<uint8_t>(address));
        ProbeJob probe;
        const JobResult result = session.run(probe);
        if (result.status == JobResult::PortLost || result.status == JobResult::Cancelled) {
            printError(session.describe(result));
            return exitcode::FAILED;
        }
        if (result.ok())
            boards.append({static_cast<uint8_t>(address), probe.versionText(),
                           boardIdentity(session.board().image().bytes())});
    }
    printBoards(boards, options.json);
    return exitcode::OK;
}
