/*
 * Gives the application its look from one style sheet, using a colour cut out of the sheet's text
 * for the palette.
 */
#include "app/style_sheet.h"

#include <QApplication>
#include <QFile>
#include <QPalette>

namespace stylesheet {

QColor paletteColour(const QString& sheet) {
    // "background" has 10 characters and the colon is the eleventh, so the colour must follow the
    // colon without a space.
    const int colourOffset = sheet.indexOf(QLatin1String("background")) + 11;
    return QColor(sheet.mid(colourOffset, 7));
}

bool applyResource(QApplication& app, const QString& resourcePath) {
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const QString sheet = QString::fromLatin1(bytes.constData());
    app.setPalette(QPalette(paletteColour(sheet)));
    app.setStyleSheet(sheet);
    file.close();
    return true;
}

} // namespace stylesheet
