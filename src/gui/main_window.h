#pragma once

#include "core/tarea.h"

#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <string_view>
#include <vector>

// The program's one top-level window: the tabs (log, quotation list, editors), the status line
// and the pump that runs the UI tasks queued by the worker.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Appends text to the log view at once, without timestamp or queue.
    void appendLogText(std::string_view text);
    void showTab(int index);
    // Inserts the quotation list tab and shows the log.
    void buildMainUi();
    // (Re)starts the task pump with this period.
    void startPump(int milliseconds);
    int pumpInterval() const { return pump_.interval(); }
    bool pumpActive() const { return pump_.isActive(); }

    // The status line: 1 connected, 0 offline; other values change nothing on screen.
    void showConnectionState(int32_t state);
    int32_t connectionStatus() const { return connectionStatus_; }

    // The quotation list; shown once its page exists.
    void reloadQuotationList();
    void refreshQuotationRow(int32_t id);

    QPlainTextEdit* logEdit() const { return logEdit_; }
    QTabWidget* tabControl() const { return tabs_; }
    QLabel* statusText() const { return statusText_; }
    QLabel* statusIcon() const { return statusIcon_; }
    QWidget* listPage() const { return listPage_; }
    void showAbout();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void pumpTick();
    void layoutChildren();

    QWidget* client_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPlainTextEdit* logEdit_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QWidget* listPage_ = nullptr;
    QTimer pump_;
    int32_t connectionStatus_ = -1;
};

// Runs one UI task by its kind; an unknown kind ends the program.
void dispatchUiTask(MainWindow& window, const Tarea& task);
