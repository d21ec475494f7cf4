/*
 * Sends synthetic keys to the widget that would hold the keyboard. The target is chosen afresh for
 * each key, because the one before may have opened or closed a popup or box.
 */
#include "keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

QWidget* keyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal->focusWidget() ? modal->focusWidget() : modal;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

bool press(int key, Qt::KeyboardModifiers modifiers) {
    // A QPointer turns null if the press deletes the widget, so the release below is not sent to
    // freed memory.
    QPointer<QWidget> target = keyTarget();
    if (!target)
        return false;
    QTest::keyPress(target.data(), static_cast<Qt::Key>(key), modifiers);
    // The press may have closed what held the target.
    if (target)
        QTest::keyRelease(target.data(), static_cast<Qt::Key>(key), modifiers);
    return true;
}

void type(const QString& text) {
    for (const QChar c : text) {
        QPointer<QWidget> target = keyTarget();
        if (!target)
            return;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target.data(), &key);
    }
}

QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}
