#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class LinkSession;
struct CliOptions;

// One command of kelvane-cli. Its run function returns the process exit status; it prints its
// result on stdout and its one-line failure on stderr. Only a repeatable command takes --every,
// only one with JSON output --json.
struct CliCommand {
    const char* name;
    const char* arguments;
    const char* summary;
    int argumentCount; // or CHECKS_OWN_ARGUMENTS: the command checks them before it sends anything
    bool repeatable;
    bool json;
    // Exactly one is set: a command that talks to the board gets the open link.
    int (*run)(LinkSession& session, const CliOptions& options);
    int (*runWithoutPort)(const CliOptions& options);
    // Arguments that may follow the required ones.
    int optionalArguments = 0;
    bool takesDryRun = false;
    bool takesConfig = false;
    bool takesCycles = false;
};

const QList<CliCommand>& cliCommands();
const CliCommand* findCliCommand(const QString& name);

constexpr int CHECKS_OWN_ARGUMENTS = -1;

namespace exitcode {
constexpr int OK = 0;
constexpr int FAILED = 1;
constexpr int USAGE = 2;
} // namespace exitcode

int runVersion(LinkSession& session, const CliOptions& options);
int runReadEeprom(LinkSession& session, const CliOptions& options);
int runRead(LinkSession& session, const CliOptions& options);
int runPorts(const CliOptions& options);
int runParams(const CliOptions& options);
int runWriteEeprom(LinkSession& session, const CliOptions& options);
int runUpgrade(LinkSession& session, const CliOptions& options);
int runSetAccessCode(const CliOptions& options);
int runCalibrate(LinkSession& session, const CliOptions& options);
int runScan(LinkSession& session, const CliOptions& options);
int runBridge(const CliOptions& options);
int runHealth(const CliOptions& options);
int runSnapshot(LinkSession& session, const CliOptions& options);
int runSwitch(LinkSession& session, const CliOptions& options);
int runSet(LinkSession& session, const CliOptions& options);
