/*
 * Builds the header labels in column order: 15 fixed ones, 4 temperatures and 32 cells, 51 in all.
 * Translations are looked up on each call, so a language change shows in the next list.
 */
#include "history/history_columns.h"

#include <QCoreApplication>

namespace historycolumns {

namespace {

// The macro just marks the texts for translation; translated() does the lookup. Their order must
// follow the column constants, NUMBER to BALANCING.
const char* const FIXED_HEADERS[] = {
    QT_TRANSLATE_NOOP("UIDemo01", "序号"),     QT_TRANSLATE_NOOP("UIDemo01", "时间"),
    QT_TRANSLATE_NOOP("UIDemo01", "总电压"),   QT_TRANSLATE_NOOP("UIDemo01", "电流"),
    QT_TRANSLATE_NOOP("UIDemo01", "SOC"),      QT_TRANSLATE_NOOP("UIDemo01", "剩余容量"),
    QT_TRANSLATE_NOOP("UIDemo01", "充满容量"), QT_TRANSLATE_NOOP("UIDemo01", "循环次数"),
    QT_TRANSLATE_NOOP("UIDemo01", "状态"),     QT_TRANSLATE_NOOP("UIDemo01", "放电状态"),
    QT_TRANSLATE_NOOP("UIDemo01", "充电状态"), QT_TRANSLATE_NOOP("UIDemo01", "放电警告"),
    QT_TRANSLATE_NOOP("UIDemo01", "充电警告"), QT_TRANSLATE_NOOP("UIDemo01", "加热状态"),
    QT_TRANSLATE_NOOP("UIDemo01", "均衡状态"),
};

QString translated(const char* source) {
    return QCoreApplication::translate("UIDemo01", source);
}

void appendNumbered(QStringList& labels, const char* word, int count) {
    const QString text = translated(word);
    for (int i = 1; i <= count; ++i)
        labels.append(QStringLiteral("%1%2").arg(text).arg(i));
}

} // namespace

QStringList headerLabels() {
    QStringList labels;
    for (const char* header : FIXED_HEADERS)
        labels.append(translated(header));
    // Temperatures come before cells, to land on columns 16 to 19 and 20 to 51.
    appendNumbered(labels, QT_TRANSLATE_NOOP("UIDemo01", "温度"), TEMPERATURE_COLUMNS);
    appendNumbered(labels, QT_TRANSLATE_NOOP("UIDemo01", "电池"), CELL_COLUMNS);
    return labels;
}

} // namespace historycolumns
