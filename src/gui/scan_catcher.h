#pragma once

#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

// Tells a barcode scanner's keys from a person's in a text field. A scanner types a run of
// characters faster than any hand and ends it with Enter; a person types slower, or ends
// otherwise. Typed characters are held until their pace is known: typed by hand they go into
// the field, a scan is handed over whole and never lands in it.
class ScanCatcher : public QObject {
    Q_OBJECT
  public:
    // Keys further apart than this (by the times the keys carry) are a person's.
    static constexpr unsigned long scanKeyGapMs = 50;
    // A shorter run ended by Enter is a person's.
    static constexpr qsizetype shortestScan = 4;
    // What is held goes into the field when no key follows within this time.
    static constexpr int releaseAfterMs = 120;

    ScanCatcher(QLineEdit* field, std::function<void(const QString& code)> onScan);

    // Takes a key meant for the field: true when it was held or ended a scan. Any other key
    // first puts what is held into the field, so the keys keep their order. The pace is read
    // from the times the keys carry, not from when they are handled.
    bool takeKey(const QKeyEvent& key);
    // Puts what is held into the field, as typed.
    void release();
    const QString& held() const { return held_; }

  private:
    QPointer<QLineEdit> field_;
    std::function<void(const QString&)> onScan_;
    QString held_;
    unsigned long lastKeyTime_ = 0;
    QTimer releaseTimer_;
};
