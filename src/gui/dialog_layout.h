#pragma once

#include <QRect>
#include <QWidget>

// Proportional resizing of a dialog's direct children to the size the dialog had when it was
// remembered.

struct LayoutRect {
    int left, top, right, bottom;
    bool operator==(const LayoutRect&) const = default;
};

// The child's new rectangle for a dialog of W x H that was remembered at W0 x H0: integer
// arithmetic, multiplication before division; combo boxes keep their height.
LayoutRect scaledRect(const LayoutRect& remembered, int W, int H, int W0, int H0, bool keepHeight);

void rememberLayout(QWidget* dialog);
void applyLayout(QWidget* dialog, const QRect& newRect);
void forgetLayout(QWidget* dialog);
