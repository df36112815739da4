/*
 * Converts each history row to UTF-8 and passes it to the row feed; changed() goes out only for a
 * row that held a reading.
 */
#include "health/health_tracker.h"

#include <QByteArray>
#include <algorithm>
#include <array>

HealthTracker::HealthTracker(const QDateTime& started, QObject* parent) : QObject(parent) {
    feed.beginRecording(started);
}

void HealthTracker::addRow(const QStringList& texts) {
    packhealth::RowTexts row;
    // Owns the bytes that row's string_views point into, so it must outlive feed.add().
    std::array<QByteArray, historycolumns::TEXTS_PER_ROW> utf8;
    row.count = std::min(texts.size(), historycolumns::TEXTS_PER_ROW);
    for (int k = 0; k < row.count; ++k) {
        utf8[k] = texts[k].toUtf8();
        row.texts[k] = std::string_view(utf8[k].constData(), static_cast<size_t>(utf8[k].size()));
    }
    if (feed.add(row))
        emit changed();
}
