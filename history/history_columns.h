#pragma once

#include <QStringList>

// Columns of the history record, counted from 1 as the writers name them. Every row holds
// TEXTS_PER_ROW texts; the table shows the first SHOWN_COLUMNS.
namespace historycolumns {

constexpr int NUMBER = 1;
constexpr int TIME = 2;
constexpr int PACK_VOLTAGE = 3;
constexpr int CURRENT = 4;
constexpr int SOC = 5;
constexpr int REMAINING_CAPACITY = 6;
constexpr int FULL_CAPACITY = 7;
constexpr int CYCLE_COUNT = 8;
constexpr int STATE = 9;
constexpr int DISCHARGE_STATE = 10;
constexpr int CHARGE_STATE = 11;
constexpr int DISCHARGE_WARNING = 12;
constexpr int CHARGE_WARNING = 13;
constexpr int HEATING = 14;
constexpr int BALANCING = 15;
constexpr int FIRST_TEMPERATURE = 16;
constexpr int TEMPERATURE_COLUMNS = 4;
constexpr int FIRST_CELL = 20;
constexpr int CELL_COLUMNS = 32;

constexpr int SHOWN_COLUMNS = 51;
constexpr int TEXTS_PER_ROW = 53;

// The 51 header texts in the current language (context "UIDemo01"); the workbook uses the same.
QStringList headerLabels();

} // namespace historycolumns
