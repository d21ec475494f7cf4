/*
 * Paints the square icon and the round status dots through two local helpers, for which the public
 * functions only pick size or colour; pictures are painted anew on each call, while the font is
 * built once and shared.
 */
#include "gui/program_icons.h"

#include <QPainter>

namespace {

QImage drawApplicationIcon(int side) {
    QImage p(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this the area outside the rounded
    // corners would show garbage.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1b, 0x6c, 0xa8));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), side / 5.0, side / 5.0);
    QFont font;
    font.setBold(true);
    // Integer division: side 16 gives 10 pixels, 64 gives 42; a side below 2 gives 0, which Qt
    // rejects.
    font.setPixelSize(side * 2 / 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, "Q");
    return p;
}

QPixmap drawDot(const QColor& colour) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    // The one-pixel outline straddles the edge, so the dot covers 2 to 14 of the 16 pixels.
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return p;
}

} // namespace

QIcon applicationIcon() {
    QIcon icon;
    for (int side : {16, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(drawApplicationIcon(side)));
    return icon;
}

QImage applicationIconImage(int side) {
    return drawApplicationIcon(side);
}

QPixmap connectedIcon() {
    return drawDot(QColor(0x2e, 0xb8, 0x4b));
}
QPixmap troubledIcon() {
    return drawDot(QColor(0xe8, 0x9a, 0x1c));
}
QPixmap offlineIcon() {
    return drawDot(QColor(0xd9, 0x30, 0x25));
}

const QFont& boldFont() {
    // Built on the first call; later callers get a reference to the same font.
    static const QFont font = [] {
        QFont f("Segoe UI");
        f.setPixelSize(18);
        f.setBold(true);
        return f;
    }();
    return font;
}
