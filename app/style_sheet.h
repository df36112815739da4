#pragma once

#include <QColor>
#include <QString>

class QApplication;

namespace stylesheet {

// The palette colour of a style sheet: the 7 characters that begin 11 characters after the first
// "background" (so "background:#d9d9d9" gives #d9d9d9).
QColor paletteColour(const QString& sheet);

// Applies the style sheet resource and the palette made from its colour to the application.
// Returns false, changing nothing, when the resource cannot be opened.
bool applyResource(QApplication& app, const QString& resourcePath);

} // namespace stylesheet
