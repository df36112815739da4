#include "history/record_row.h"

namespace {

constexpr uint8_t MORE_FOLLOWS = 0x80;
constexpr uint8_t LOW_BITS = 0x7F;

QByteArray lengthPrefix(int length) {
    QByteArray prefix;
    auto remaining = static_cast<uint32_t>(length);
    while (remaining > LOW_BITS) {
        prefix.append(static_cast<char>((remaining & LOW_BITS) | MORE_FOLLOWS));
        remaining >>= 7;
    }
    prefix.append(static_cast<char>(remaining));
    return prefix;
}

} // namespace

RecordRow::RecordRow(int textCount) : packed(textCount, '\0'), count(textCount) {}

RecordRow::Span RecordRow::spanAt(int position) const {
    Span span{position, position, position};
    uint32_t length = 0;
    int shift = 0;
    uint8_t byte = 0;
    do {
        byte = static_cast<uint8_t>(packed.at(span.content++));
        length |= static_cast<uint32_t>(byte & LOW_BITS) << shift;
        shift += 7;
    } while (byte & MORE_FOLLOWS);
    span.end = span.content + static_cast<int>(length);
    return span;
}

RecordRow::Span RecordRow::spanOf(int index) const {
    Span span = spanAt(0);
    for (int i = 0; i < index; ++i)
        span = spanAt(span.end);
    return span;
}

QString RecordRow::text(int index) const {
    if (index < 0 || index >= count)
        return QString();
    const Span span = spanOf(index);
    return QString::fromUtf8(packed.constData() + span.content, span.end - span.content);
}

void RecordRow::setText(int index, const QString& text) {
    if (index < 0 || index >= count)
        return;
    const QByteArray utf8 = text.toUtf8();
    const Span span = spanOf(index);
    packed.replace(span.start, span.end - span.start, lengthPrefix(utf8.size()) + utf8);
}

QStringList RecordRow::texts() const {
    QStringList all;
    all.reserve(count);
    int position = 0;
    for (int i = 0; i < count; ++i) {
        const Span span = spanAt(position);
        all.append(QString::fromUtf8(packed.constData() + span.content, span.end - span.content));
        position = span.end;
    }
    return all;
}
