#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

// Dialog units of an 8-point dialog font, converted to pixels with that font's metrics: four
// horizontal units are an average character width, eight vertical ones a character height.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    int x(int units) const;
    int y(int units) const;
    QRect rect(int left, int top, int width, int height) const;

  private:
    int baseWidth_;
    int baseHeight_;
};

// The font dialogs are laid out with: the desktop's, at 8 points.
QFont dialogFont();
// Another point size for the windows made from now on: 10 points stand for a desktop that
// scales text by 125 %. Zero or less puts back 8.
void setDialogPointSize(qreal points);

// Shrinks a control's font (down to 6 points, or 8 pixels for a font sized in pixels) until its
// text fits the width it was given.
void fitTextToWidth(QWidget* control, const QString& text, int extraPixels = 0);
