#pragma once

#include "params/bulk_write.h"

#include <QByteArray>

class QRandomGenerator;

// Byte patterns for images, parameter images and firmware files.
namespace imagebytes {

// Byte i * step + start (modulo 256) at offset i.
QByteArray pattern(int size, int step, int start);
bulkwrite::Image patternImage(int step, int start);
bulkwrite::Image filledImage(uint8_t value);
bulkwrite::Image randomImage(QRandomGenerator& random);

} // namespace imagebytes
