/*
 * Scales a dialog's direct child widgets in proportion to its size. rememberLayout stores the
 * dialog's size and its children's rectangles in one list shared by all dialogs, applyLayout
 * places the children from them, and forgetLayout drops them. Each placement starts from the
 * remembered rectangle and not from the current one, so rounding does not build up over repeated
 * resizes.
 */
#include "gui/dialog_layout.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace {

struct Entry {
    // Turns null when the widget is destroyed, and applyLayout then skips the entry; parent is
    // only a key to compare.
    QPointer<QWidget> window;
    QWidget* parent;
    LayoutRect rect;
};

std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}

LayoutRect fromQRect(const QRect& r) {
    // The right and bottom edges are exclusive: left 10 and width 50 give 60, where QRect::right()
    // would give 59.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

LayoutRect scaledRect(const LayoutRect& r, int W, int H, int W0, int H0, bool keepHeight) {
    const int x = W * r.left / W0;
    const int y = H * r.top / H0;
    // The width is scaled, not the right edge. A child from 10 to 60 in a dialog grown from 200 to
    // 300 wide gets x 15 and width 75, so it ends at 90.
    const int width = W * (r.right - r.left) / W0;
    const int height = keepHeight ? r.bottom - r.top : H * (r.bottom - r.top) / H0;
    return {x, y, x + width, y + height};
}

void rememberLayout(QWidget* dialog) {
    // The dialog's own entry goes in before its children's: applyLayout takes the first entry with
    // this parent as the reference size.
    entries().push_back({dialog, dialog, {0, 0, dialog->width(), dialog->height()}});
    for (QObject* object : dialog->children()) {
        if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow())
            entries().push_back({child, dialog, fromQRect(child->geometry())});
    }
}

void applyLayout(QWidget* dialog, const QRect& newRect) {
    const int W = newRect.width();
    const int H = newRect.height();
    if (W <= 0 || H <= 0)
        return;
    const Entry* own = nullptr;
    for (const auto& e : entries()) {
        if (e.parent == dialog) {
            own = &e;
            break;
        }
    }
    if (!own)
        return;
    const int W0 = own->rect.right - own->rect.left;
    const int H0 = own->rect.bottom - own->rect.top;
    // scaledRect divides by both.
    if (W0 == 0 || H0 == 0)
        return;
    for (const auto& e : entries()) {
        if (e.parent != dialog || e.window == dialog || !e.window)
            continue;
        const bool combo = qobject_cast<QComboBox*>(e.window.data()) != nullptr;
        const LayoutRect r = scaledRect(e.rect, W, H, W0, H0, combo);
        QRect placed(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Shrunk to a small screen, a button or label keeps the width its text needs, about
        // its centre and inside the dialog.
        const bool text = qobject_cast<QAbstractButton*>(e.window.data()) ||
                          qobject_cast<QLabel*>(e.window.data());
        // A button at 100, 60 wide, whose text needs 80 moves to 90 and ends at 170, about the
        // same centre; in a dialog 160 wide the clamp then brings it to 80.
        if (const int needed = e.window->sizeHint().width(); text && placed.width() < needed) {
            placed.setLeft(placed.left() - (needed - placed.width()) / 2);
            placed.setWidth(needed);
            // The inner max keeps the upper bound from falling below 0 when the text needs more
            // than the whole dialog, which std::clamp does not allow.
            placed.moveLeft(std::clamp(placed.left(), 0, std::max(0, W - needed)));
        }
        e.window->setGeometry(placed);
    }
}

void forgetLayout(QWidget* dialog) {
    std::erase_if(entries(), [&](const Entry& e) { return e.parent == dialog; });
}
