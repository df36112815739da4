/*
 * Turns fault rules written as text into FaultRule values and decides for each request which of
 * them act. select() goes through the rules in the order they were added and merges those that
 * apply into one FaultSelection, a bit mask with timings and a status. The plan keeps state
 * between requests: the random generator, the commands already heard and whether the board has
 * gone silent. The outcome therefore depends on the seed and on the whole sequence of requests.
 */
#include "sim/fault_plan.h"

#include <QRegularExpression>

namespace {

struct FaultName {
    Fault fault;
    const char* name;
};

// Read in both directions, by the parser and by names(), which lists faults in the order of this
// table.
constexpr FaultName FAULT_NAMES[] = {
    {Fault::Drop, "drop"},
    {Fault::Corrupt, "corrupt"},
    {Fault::Split, "split"},
    {Fault::Glue, "glue"},
    {Fault::Noise, "noise"},
    {Fault::Delay, "delay"},
    {Fault::RetryOnly, "retry-only"},
    {Fault::Silent, "silent"},
    {Fault::Hangup, "hangup"},
    {Fault::Repeat, "repeat"},
    {Fault::Late, "late"},
    {Fault::ForgetWrite, "forget-write"},
    {Fault::FirstBadSum, "first-bad-sum"},
    {Fault::OtaAgain, "ota-again"},
    {Fault::OtaBeyond, "ota-beyond"},
    {Fault::OtaRefuse, "ota-refuse"},
    {Fault::OtaRefuseNext, "ota-refuse-next"},
};

bool faultNamed(const QString& name, Fault* fault) {
    for (const FaultName& entry : FAULT_NAMES) {
        if (name == QLatin1String(entry.name)) {
            *fault = entry.fault;
            return true;
        }
    }
    return false;
}

bool applyOption(const QString& option, FaultRule* rule, QString* error) {
    const QString key = option.section('=', 0, 0);
    const QString value = option.section('=', 1);
    // Stays false for an unknown key, which is thus refused like a bad number or one out of range.
    bool ok = false;
    if (key == "p") {
        rule->probability = value.toDouble(&ok);
        ok = ok && rule->probability >= 0 && rule->probability <= 1;
    } else if (key == "n") {
        rule->nth = value.toInt(&ok);
        ok = ok && rule->nth >= 1;
    } else if (key == "ms") {
        rule->ms = value.toInt(&ok);
        ok = ok && rule->ms >= 0;
    } else if (key == "status") {
        rule->status = value.toInt(&ok);
        ok = ok && rule->status >= 0 && rule->status <= 0xFF;
    }
    if (!ok)
        *error =
            QStringLiteral("bad fault option \"%1\" (use p=0..1, n>=1, ms>=0, status=0..255)").arg(option);
    return ok;
}

} // namespace

int FaultRule::milliseconds() const {
    // An explicit ms=0 counts as given; only the -1 of an unset option falls through to the
    // default.
    if (ms >= 0)
        return ms;
    switch (fault) {
    case Fault::Split:
        return DEFAULT_SPLIT_GAP_MS;
    case Fault::Late:
        return DEFAULT_LATE_MS;
    default:
        return DEFAULT_DELAY_MS;
    }
}

// "late:p=0.25,ms=500" splits into the name late and the options p=0.25 and ms=500. The result is
// built in a local copy, so rule is untouched on failure. A trailing comma leaves an empty option,
// which is refused.
bool FaultRule::parse(const QString& text, FaultRule* rule, QString* error) {
    const QStringList parts = text.split(QRegularExpression("[:,]"));
    FaultRule parsed;
    if (!faultNamed(parts.first(), &parsed.fault)) {
        *error = QStringLiteral("unknown fault \"%1\"").arg(parts.first());
        return false;
    }
    for (int i = 1; i < parts.size(); ++i) {
        if (!applyOption(parts[i], &parsed, error))
            return false;
    }
    *rule = parsed;
    return true;
}

void FaultSelection::add(const FaultRule& rule) {
    faults |= bit(rule.fault);
    // Delay and Late share delayMs, so when both act on a request the rule added last sets the
    // time. Split gaps and refusal statuses are overwritten in the same way.
    if (rule.fault == Fault::Delay || rule.fault == Fault::Late)
        delayMs = rule.milliseconds();
    if (rule.fault == Fault::Split)
        splitGapMs = rule.milliseconds();
    if (rule.fault == Fault::OtaRefuse || rule.fault == Fault::OtaRefuseNext)
        otaStatus = static_cast<uint8_t>(rule.status);
}

QStringList FaultSelection::names() const {
    QStringList list;
    for (const FaultName& entry : FAULT_NAMES) {
        if (has(entry.fault))
            list.append(QLatin1String(entry.name));
    }
    return list;
}

FaultSelection FaultPlan::select(int requestNumber, uint8_t command) {
    FaultSelection selection;
    // Has to be tested before the command is marked below, or no command would ever count as new.
    const bool firstOfItsCommand = !commandsHeard.test(command);
    commandsHeard.set(command);
    for (const FaultRule& rule : rules) {
        if (rule.fault == Fault::FirstBadSum && !firstOfItsCommand)
            continue;
        if (applies(rule, requestNumber))
            selection.add(rule);
    }
    // The silence outlasts the rule that caused it: with silent:n=5, request 5 and every later one
    // carry the Silent bit, although the rule itself matches only request 5.
    silenced = silenced || selection.has(Fault::Silent);
    if (silenced)
        selection.faults |= FaultSelection::bit(Fault::Silent);
    return selection;
}

bool FaultPlan::applies(const FaultRule& rule, int requestNumber) {
    // A request number takes precedence, and the probability of such a rule is ignored.
    if (rule.nth > 0)
        return requestNumber == rule.nth;
    // Returns without drawing a number, so a certain rule does not shift the random sequence the
    // other rules see.
    if (rule.probability >= 1.0)
        return true;
    // The draw is never below 0, so p=0 never fires.
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < rule.probability;
}
