#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class LinkSession;

// One command of kelvane-cli. run() returns the process exit status; it prints its result on
// stdout and its one-line failure on stderr.
struct CliCommand {
    const char* name;
    const char* arguments;
    const char* summary;
    int argumentCount;
    int (*run)(LinkSession& session, const QStringList& arguments);
};

const QList<CliCommand>& cliCommands();
const CliCommand* findCliCommand(const QString& name);

namespace exitcode {
constexpr int OK = 0;
constexpr int FAILED = 1;
constexpr int USAGE = 2;
} // namespace exitcode

int runVersion(LinkSession& session, const QStringList& arguments);
int runReadEeprom(LinkSession& session, const QStringList& arguments);
