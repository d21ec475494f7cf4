#include "platform/qt/modal_box.h"

#include <QApplication>
#include <QPointer>

int runModal(QDialog& box) {
    QPointer<QWidget> focus = QApplication::focusWidget();
    QPointer<QWidget> window = focus ? focus->window() : QApplication::activeWindow();
    // Shown while no window had the keys (at start-up, say): the box's owner takes them.
    if (!window && box.parentWidget())
        window = box.parentWidget()->window();
    const int result = box.exec();
    if (!window || !window->isVisible())
        return result;
    window->activateWindow();
    // A window activated gives the focus to the control it last had; that is the one the box
    // took it from, unless the window's own code moves it on afterwards.
    if (focus && focus->window() == window && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::ActiveWindowFocusReason);
    return result;
}
