/*
 * Runs a BusScan to its end and prints the boards it found. The scan works asynchronously, so
 * runScan waits in an event loop of its own, which the finished signal leaves after storing the
 * result. Addresses with only damaged answers are reported through printError but do not change
 * the exit code.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "session/bus_scan.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Two lower-case digits with a leading zero: 5 becomes 0x05 and 26 becomes 0x1a.
QString addressText(uint8_t address) {
    return QStringLiteral("0x%1").arg(address, 2, 16, QLatin1Char('0'));
}

// Version and serial number are text sent by a board, so they are escaped before being shown on a
// terminal. The JSON form passes them on unchanged and leaves the quoting to QJsonDocument.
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

void reportDamagedAnswers(const QVector<uint8_t>& addresses) {
    if (addresses.isEmpty())
        return;
    QStringList texts;
    for (uint8_t address : addresses)
        texts.append(addressText(address));
    printError(
        QStringLiteral("%1 %2 answered only with damaged frames (%3): check the baud rate and the line")
            .arg(addresses.size())
            .arg(addresses.size() == 1 ? "address" : "addresses", texts.join(", ")));
}

} // namespace

// Every address of the bus asked once; a board that answers has its identity read too.
int runScan(LinkSession& session, const CliOptions& options) {
    BusScan scan(session.board());
    QEventLoop loop;
    JobResult result;
    // The result arrives as a reference that belongs to the signal, so it is copied before the
    // loop is left.
    QObject::connect(&scan, &BusScan::finished, &loop, [&](const JobResult& ended) {
        result = ended;
        loop.quit();
    });
    scan.start();
    loop.exec();
    if (!result.ok()) {
        printError(session.describe(result));
        return exitcode::FAILED;
    }
    printBoards(scan.boards(), options.json);
    reportDamagedAnswers(scan.addressesWithOnlyDamagedAnswers());
    return exitcode::OK;
}
