#pragma once

#include <QCoreApplication>
#include <QString>

// The page forms translate their texts in the window's context, as every other text of the
// window is; uic calls this for each (see AUTOUIC_OPTIONS in forms/CMakeLists.txt).
inline QString windowTr(const char* text, const char* disambiguation) {
    return QCoreApplication::translate("UIDemo01", text, disambiguation);
}
