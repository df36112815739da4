#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <random>

enum class Fault {
    Drop,
    Corrupt,
    Split,
    Glue,
    Noise,
    Delay,
    RetryOnly,
    Silent,
    Hangup,
    Repeat,
    Late,
    ForgetWrite,
    // The first reply to each command code carries a wrong checksum.
    FirstBadSum,
    // Firmware transfer: the packet just sent is asked for again; a packet past the last is asked
    // for; the request is refused with a status, ending the transfer (next packet 0) or naming
    // the next packet as if it went on.
    OtaAgain,
    OtaBeyond,
    OtaRefuse,
    OtaRefuseNext,
};

// One fault of a plan, as given on the command line: NAME[:p=0.25|:n=5][,ms=1500][,status=3].
// Without p or n it acts on every request from the first on.
struct FaultRule {
    static constexpr int DEFAULT_DELAY_MS = 1500;
    // Past the host's reply timer, so the host writes the request again while the board is busy.
    static constexpr int DEFAULT_LATE_MS = 1300;
    static constexpr int DEFAULT_SPLIT_GAP_MS = 10;
    static constexpr int DEFAULT_OTA_STATUS = 1;

    Fault fault = Fault::Drop;
    double probability = 1.0;        // used when nth is 0
    int nth = 0;                     // 1-based number of the one request it acts on
    int ms = -1;                     // delay, or gap between split chunks; -1 = the fault's default
    int status = DEFAULT_OTA_STATUS; // of a firmware refusal

    int milliseconds() const;

    // Parses one rule; on failure returns false and says why in error.
    static bool parse(const QString& text, FaultRule* rule, QString* error);
};

// Which faults act on one request, with their timing.
struct FaultSelection {
    uint32_t faults = 0;
    int delayMs = 0;
    int splitGapMs = FaultRule::DEFAULT_SPLIT_GAP_MS;
    uint8_t otaStatus = FaultRule::DEFAULT_OTA_STATUS;

    bool has(Fault fault) const { return faults & bit(fault); }
    void add(const FaultRule& rule);
    QStringList names() const;
    static uint32_t bit(Fault fault) { return 1u << static_cast<int>(fault); }
};

// The faults the board commits, decided request by request (requests are the valid frames
// addressed to the board, counted from 1). A silent board stays silent once it has fallen so.
class FaultPlan {
public:
    explicit FaultPlan(uint32_t seed = 1) : rng(seed) {}

    void add(const FaultRule& rule) { rules.append(rule); }
    bool isEmpty() const { return rules.isEmpty(); }
    FaultSelection select(int requestNumber, uint8_t command);

private:
    bool applies(const FaultRule& rule, int requestNumber);

    QList<FaultRule> rules;
    std::mt19937 rng;
    bool silenced = false;
    std::bitset<256> commandsHeard;
};
