#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

// The console's traffic log: one rich-text line per frame written and per chunk received, red
// for what the tool sent and blue for what it received.
namespace trafficlog {

// The most recent lines the view keeps; older ones go, so a day of logging neither grows without
// bound nor slows every append.
constexpr int MAX_LINES = 20000;

enum class Direction { Sent, Received };

// <font color="#FF0000">[hh:mm:ss:zzz] TX→3B 16 ... </font> (blue and RX← for received bytes).
QString line(Direction direction, const QByteArray& bytes, const QTime& time);

// The typed hexadecimal digits two by two as bytes; a last single digit is ignored.
QByteArray parseHex(const QString& digits);

} // namespace trafficlog
