#pragma once

#include "core/work_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <functional>

// Beside the status line: what the worker is bringing from the service and how far it is
// ("Imágenes: 12.345 de 100.000"), read four times a second from what the worker leaves anyway.
// Hidden when nothing is pending; a burst that is over within one reading never shows.
class WorkProgressView : public QWidget {
  public:
    explicit WorkProgressView(QWidget* parent);

    // Reads the worker's state once and shows it; the timer calls it.
    void sample();
    // Called when the view appears or goes.
    std::function<void()> onShownChanged;

    QLabel* label() const { return label_; }
    QProgressBar* bar() const { return bar_; }

  private:
    void showLine(const ProgressLine& line);

    WorkProgress progress_;
    QTimer timer_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    int busySamples_ = 0; // readings in a row that found work pending
};

// What the worker left at this moment.
WorkSample currentWorkSample();
