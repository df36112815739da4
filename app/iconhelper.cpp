/*
 * Loads the icon font once, on first use of the shared instance, and sets it on buttons together
 * with a one-character text.
 */
#include "app/iconhelper.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFontDatabase>

IconHelper* IconHelper::get() {
    static IconHelper* const instance = new IconHelper;
    return instance;
}

IconHelper::IconHelper() {
    const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/image/fontawesome-webfont.ttf"));
    // A font that failed to load has no families; iconFont then stays the default font.
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty())
        qDebug() << "load fontawesome-webfont.ttf error";
    else
        iconFont = QFont(families.first());
}

void IconHelper::applyGlyph(QAbstractButton* button, char16_t glyph, int size) {
    iconFont.setPointSize(size);
    button->setFont(iconFont);
    button->setText(QChar(glyph));
}
