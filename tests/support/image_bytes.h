#pragma once

#include "params/bulk_write.h"

#include <QByteArray>
#include <QString>

class BoardImage;
class BoardModel;
class QRandomGenerator;

// Byte patterns for images, parameter images and firmware files, and the images tests compare.
namespace imagebytes {

// Byte i * step + start (modulo 256) at offset i.
QByteArray pattern(int size, int step, int start);
bulkwrite::Image patternImage(int step, int start);
bulkwrite::Image filledImage(uint8_t value);
bulkwrite::Image randomImage(QRandomGenerator& random);
// The same bytes for the same seed.
bulkwrite::Image randomImage(quint32 seed);

// The image in a parameter file; all zero, with a warning, when the file cannot be read.
bulkwrite::Image imageOfFile(const QString& path);
// The 512 bytes of the simulated board's EEPROM.
QByteArray imageOf(const BoardModel& model);
// The 512 bytes of the host's image of the board's EEPROM.
QByteArray imageOf(const BoardImage& image);

} // namespace imagebytes
