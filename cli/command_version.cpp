#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"

#include <algorithm>

namespace {

// Data byte 0 counts the characters that follow, one Latin-1 character per byte.
QString versionText(const uint8_t* data) {
    constexpr int MAX_CHARACTERS = protocol::EEPROM_BLOCK_SIZE - 1;
    const int count = std::min<int>(data[0], MAX_CHARACTERS);
    return QString::fromLatin1(reinterpret_cast<const char*>(data) + 1, count);
}

} // namespace

int runVersion(LinkSession& session, const QStringList&) {
    QString text;
    bool answered = false;
    session.link().ReadVersion(session.address());
    const LinkSession::Outcome outcome = session.run([&](uint8_t cmd, const uint8_t* reply) {
        if (cmd != CMD_READ_VERSION)
            return;
        text = versionText(reply);
        answered = true;
    });
    if (outcome != LinkSession::Outcome::Done) {
        printError(session.describe(outcome));
        return exitcode::FAILED;
    }
    if (!answered) {
        printError(QStringLiteral("the board's version reply was malformed"));
        return exitcode::FAILED;
    }
    printResult(text);
    return exitcode::OK;
}
