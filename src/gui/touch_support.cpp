#include "gui/touch_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGestureEvent>
#include <QScroller>
#include <QTapAndHoldGesture>

namespace {

// Turns a held press into the context menu event a right click gives at that point.
class HoldAsRightClick : public QObject {
  public:
    explicit HoldAsRightClick(QWidget* viewport) : QObject(viewport), viewport_(viewport) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != viewport_ || event->type() != QEvent::Gesture)
            return false;
        auto* gestures = static_cast<QGestureEvent*>(event);
        auto* hold = static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture));
        if (!hold)
            return false;
        gestures->accept(hold);
        if (hold->state() != Qt::GestureFinished)
            return true;
        const QPoint global = hold->position().toPoint();
        QContextMenuEvent menu(QContextMenuEvent::Other, viewport_->mapFromGlobal(global), global);
        QApplication::sendEvent(viewport_, &menu);
        return true;
    }

  private:
    QWidget* viewport_;
};

} // namespace

void enableTouch(QAbstractItemView* view) {
    // The finger moves the rows pixel by pixel, not a row at a time.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QWidget* viewport = view->viewport();
    QScroller::grabGesture(viewport, QScroller::TouchGesture);
    QScrollerProperties properties = QScroller::scroller(viewport)->scrollerProperties();
    // A list that ends stops there: no bounce past the first or the last row.
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QScrollerProperties::OvershootAlwaysOff);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QScrollerProperties::OvershootAlwaysOff);
    QScroller::scroller(viewport)->setScrollerProperties(properties);
    viewport->grabGesture(Qt::TapAndHoldGesture);
    viewport->installEventFilter(new HoldAsRightClick(viewport)); // owned by the viewport
}
