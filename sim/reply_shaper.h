#pragma once

#include "sim/fault_plan.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <random>

// One write to the line, made delayMs after the previous one has gone out.
struct Transmission {
    QByteArray bytes;
    int delayMs = 0;
};

// Turns a reply into the writes that put it on the line, with the faults selected for its request
// applied: dropped, held back to be glued to the next reply, corrupted, preceded by noise,
// delayed, cut into chunks.
class ReplyShaper {
public:
    static constexpr int MAX_NOISE_BYTES = 8;
    static constexpr int MAX_CHUNKS = 5;

    explicit ReplyShaper(uint32_t seed = 1) : rng(seed) {}

    QList<Transmission> shape(const QByteArray& request, QByteArray reply, const FaultSelection& faults);
    bool isHoldingReply() const { return !held.isEmpty(); }

private:
    bool heardBefore(const QByteArray& request);
    void corrupt(QByteArray& frame);
    void spoilChecksum(QByteArray& frame);
    QByteArray noise();
    QList<Transmission> split(const QByteArray& bytes, int gapMs);
    int randomBetween(int low, int high);

    std::mt19937 rng;
    QByteArray previousRequest;
    QByteArray held;
};
