/*
 * Joins the board model to real time and to the planned faults. Each receive first advances the
 * model, then takes the complete requests out of the bytes and answers them in order. For each
 * request the plan picks the faults, the model replies, and the shaper turns that reply into what
 * goes on the line.
 */
#include "sim/board_end.h"

namespace {

// Seeds of the fault decisions, kept apart from the pack's own random numbers.
constexpr uint32_t PLAN_SEED_SALT = 0x9E3779B9u;
// Differs from the plan's, so plan and shaper start apart as well: a seed of 0 gives each its own
// constant.
constexpr uint32_t SHAPER_SEED_SALT = 0x85EBCA6Bu;

bool isEepromWrite(const QByteArray& request) {
    return request.size() > 2 && static_cast<uint8_t>(request[2]) == CMD_WRITE_EEPROM;
}

// A request gets one misstep at most, and the first match wins: with OtaRefuse and OtaAgain both
// selected, it is refused.
FirmwareMisstep firmwareMisstep(const FaultSelection& faults) {
    if (faults.has(Fault::OtaRefuse))
        return {FirmwareMisstep::Refuse, faults.otaStatus};
    if (faults.has(Fault::OtaRefuseNext))
        return {FirmwareMisstep::RefuseNamingNext, faults.otaStatus};
    if (faults.has(Fault::OtaBeyond))
        return {FirmwareMisstep::AskBeyond, 0};
    if (faults.has(Fault::OtaAgain))
        return {FirmwareMisstep::AskAgain, 0};
    return {};
}

} // namespace

BoardEnd::BoardEnd(uint32_t seed)
    : board(seed), plan(seed ^ PLAN_SEED_SALT), shaper(seed ^ SHAPER_SEED_SALT) {
    startClock();
}

void BoardEnd::startClock() {
    clock.start();
    // Must go back to zero together with the clock, or the next step would be negative.
    advancedMs = 0;
}

QList<BoardEnd::Answer> BoardEnd::receive(const QByteArray& bytes) {
    const qint64 elapsed = clock.elapsed();
    // The model takes steps, not totals: receives at 100 ms and 250 ms advance it by 100 and then
    // 150.
    board.advance(static_cast<int>(elapsed - advancedMs));
    advancedMs = elapsed;
    QList<Answer> answers;
    for (const QByteArray& request : board.takeRequests(bytes))
        answers.append(answer(request));
    return answers;
}

BoardEnd::Answer BoardEnd::answer(const QByteArray& request) {
    Answer answer;
    answer.requestNumber = ++requests;
    answer.faults = plan.select(requests, static_cast<uint8_t>(request.at(2)));
    answer.exchange = {request, board.reply(request, firmwareMisstep(answer.faults))};
    // Only a write the board took and acknowledges can be forgotten.
    if (answer.faults.has(Fault::ForgetWrite) && isEepromWrite(request) && !answer.exchange.reply.isEmpty())
        board.forgetLastWrite();
    // On a hang-up the model has still acted on the request; only the transmission is left out.
    if (!answer.faults.has(Fault::Hangup))
        answer.writes = shaper.shape(request, answer.exchange.reply, answer.faults);
    return answer;
}
