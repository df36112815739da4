#pragma once

#include <QFont>
#include <QObject>

class QAbstractButton;

// Holds the icon font and puts single glyphs of it on buttons.
class IconHelper : public QObject {
    Q_OBJECT
public:
    static constexpr char16_t GLYPH_MINUS = 0xF068;
    static constexpr char16_t GLYPH_PLUS = 0xF067;
    static constexpr char16_t GLYPH_CROSS = 0xF00D;
    static constexpr char16_t GLYPH_GEARS = 0xF085;

    static IconHelper* get();
    void applyGlyph(QAbstractButton* button, char16_t glyph, int size);

private:
    IconHelper();

    QFont iconFont;
};
