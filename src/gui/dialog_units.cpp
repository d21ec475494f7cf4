/*
 * Converts dialog units to pixels from a font's metrics, supplies that font and shrinks a
 * control's text to fit. The point size is one value shared by the program and read at each
 * dialogFont call, while a DialogUnits keeps what it measured when constructed.
 */
#include "gui/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>

namespace {
qreal dialogPoints = 8;
}

QFont dialogFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(dialogPoints);
    return font;
}

void setDialogPointSize(qreal points) {
    dialogPoints = points > 0 ? points : 8;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString sample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Half the advance per letter pair, rounded: 390 pixels for the 52 letters give 15, then (15 +
    // 1) / 2 = 8.
    baseWidth_ = (metrics.horizontalAdvance(sample) / 26 + 1) / 2;
    baseHeight_ = metrics.height();
}

int DialogUnits::x(int units) const {
    return units * baseWidth_ / 4;
}
int DialogUnits::y(int units) const {
    return units * baseHeight_ / 8;
}

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    return QRect(x(left), y(top), x(width), y(height));
}

void fitTextToWidth(QWidget* control, const QString& text, int extraPixels) {
    QFont font = control->font();
    const auto fits = [&] {
        return QFontMetrics(font).horizontalAdvance(text) + extraPixels <= control->width();
    };
    // A font may be sized in points or in pixels; the other size reads as -1.
    if (font.pointSizeF() > 0) {
        // Text still too wide at the smallest size is left that way.
        while (font.pointSizeF() > 6.0 && !fits())
            font.setPointSizeF(font.pointSizeF() - 0.5);
    } else {
        while (font.pixelSize() > 8 && !fits())
            font.setPixelSize(font.pixelSize() - 1);
    }
    control->setFont(font);
}
