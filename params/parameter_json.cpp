/*
 * Builds one JSON object from an image by asking the field codec for the value of each field in
 * the map.
 */
#include "params/parameter_json.h"

#include "params/eeprom_map.h"
#include "params/field_codec.h"

namespace {

QJsonValue jsonValue(const eeprommap::Field& field, const uint8_t* image) {
    // A double holds integers exactly up to 2^53, so 32-bit values lose nothing.
    if (field.isNumber())
        return QJsonValue(static_cast<double>(fieldcodec::number(field, image)));
    if (field.isChoice()) {
        const int index = fieldcodec::choiceIndex(field, image);
        const QStringList& items = eeprommap::choiceList(field.list);
        return index < items.size() ? QJsonValue(items.at(index)) : QJsonValue();
    }
    return fieldcodec::displayText(field, image);
}

} // namespace

QJsonObject parametersJson(const uint8_t* image) {
    QJsonObject object;
    for (const eeprommap::Field& field : eeprommap::fields())
        object.insert(QLatin1String(field.key), jsonValue(field, image));
    return object;
}
