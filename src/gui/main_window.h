#pragma once

#include "core/job_thread.h"
#include "core/log_file.h"
#include "core/tarea.h"
#include "counter/counter_desk.h"
#include "gui/log_view.h"
#include "gui/work_progress_view.h"
#include "platform/clipboard.h"
#include "platform/document_opener.h"
#include "records/records.h"

#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <string_view>
#include <thread>
#include <vector>

class QuotationEditor;
class QuotationListPage;

// The program's one top-level window: the tabs (log, quotation list, editors), the status line
// and the pump that runs the UI tasks queued by the worker.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window at its designed size where the screen has room for it, else maximised
    // on that screen.
    void showFittingScreen();
    // The room the window's frame may take on its screen: the available area.
    QRect roomOnScreen() const;

    // Appends text to the log view at once, without timestamp or queue.
    void appendLogText(std::string_view text);
    // At the program's end, on any thread: the log lines still queued reach the log file, and the
    // file set aside last is compressed.
    void writeQueuedLogLines();
    void showTab(int index);
    // Inserts the quotation list tab and shows the log.
    void buildMainUi();
    // (Re)starts the task pump with this period.
    void startPump(int milliseconds);
    int pumpInterval() const { return pump_.interval(); }
    // How long one tick may run quick tasks; a test of what one tick takes lifts it, so that
    // a loaded machine does not split the run.
    void setPumpBudget(qint64 milliseconds) { pumpBudget_ = milliseconds; }
    // One tick of the pump: the first task, or a run of log lines.
    void pumpTick();
    bool pumpActive() const { return pump_.isActive(); }
    // A reload's task has left the queue and its data are being read.
    bool reloadInFlight() const { return reloadInFlight_; }
    // How many reads of the store the pump has started: a burst of changes costs one or a few.
    uint64_t storeReadsStarted() const { return storeReadsStarted_; }
    // Whether the catalogue or the clients read at start-up are still on their way.
    bool startUpLoadPending() const { return startUpReloadsPending_ > 0; }

    // The status line: 1 connected, 0 offline, 2 connected but the last request failed; other
    // values change nothing on screen.
    void showConnectionState(int32_t state);
    // Reads a store reload (ReloadItemsAndTarifas, ReloadClientes) through the task queue at
    // start-up; the status line says what is loading until it is in place.
    void loadStoreApart(int32_t kind);
    int32_t connectionStatus() const { return connectionStatus_; }
    // The status line adds "Sin espacio en disco" (DiskFull) or "Error al escribir en el disco"
    // (DiskFailing) while the disk refuses writes; DiskWrites takes it away.
    void showDiskState(int32_t state);

    // The quotation list; shown once its page exists.
    void reloadQuotationList();
    void reloadQuotationList(std::vector<Cotizacion> headers);
    void refreshQuotationRow(int32_t id);
    // A local quotation the service holds under its own id: its row and its editor take it.
    void adoptQuotation(int32_t localId, int32_t id);

    // Editors: one per quotation id (0 always opens a new one), each in its own tab after the
    // list's.
    QuotationEditor* openQuotationEditor(int32_t id);
    // The editor's tab takes the id its quotation has now (a save gave it one, or made its work
    // a new quotation in place of an invoiced one): opening that quotation shows this editor.
    void followEditorQuotation(QuotationEditor* editor);
    // Removes the editor's tab without asking and without saving, and shows the list.
    void closeQuotationEditor(QuotationEditor* editor);
    // Opens the quotation shown in the list's detail: its editor, or its invoice.
    void openShownQuotation();
    struct OpenEditor {
        QPointer<QuotationEditor> editor;
        int32_t id;
    };
    const std::vector<OpenEditor>& openEditors() const { return openEditors_; }

    // The desktop the counter's flows use; tests put doubles in.
    Clipboard& clipboard() { return *clipboard_; }
    void setClipboard(Clipboard* clipboard);
    void setDocumentOpener(DocumentOpener* opener);
    CounterDesk counterDesk();
    // Redraws the item wherever an open editor shows it.
    void repaintItemPicture(int32_t itemId);
    // The open editors follow the catalogue: some items changed, or it was read again whole
    // (the items, or only the price lists).
    void itemsChanged(const struct AppliedChanges& change);
    void catalogueReplaced(bool items);

    LogView* logEdit() const { return logEdit_; }
    // The whole log as shown, lines ending in "\n".
    QString logText() const { return logEdit_->text(); }
    QTabWidget* tabControl() const { return tabs_; }
    QLabel* statusText() const { return statusText_; }
    QLabel* statusIcon() const { return statusIcon_; }
    // Beside the status line: how far the work brought from the service is.
    WorkProgressView* workProgress() const { return workProgress_; }
    QuotationListPage* listPage() const { return listPage_; }
    void showAbout();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void layoutChildren();
    void showStatusText();
    // The window's smallest size: what the largest page needs, but never more than its screen
    // has room for; there the page scrolls instead.
    void updateMinimumSize();
    // What the frame adds to the window's size, once the window manager framed it; a usual
    // frame before.
    QSize frameExtent() const;
    // A reload reads the store on a helper thread; the pump waits for it, so that queue order
    // holds, while the window stays free.
    void startReload(struct ReloadRequest request);
    void finishReload(std::shared_ptr<const ReloadRequest> request,
                      std::shared_ptr<struct ReloadData> data);

    QWidget* client_ = nullptr;
    QScrollArea* pages_ = nullptr; // holds the tabs
    QTabWidget* tabs_ = nullptr;
    LogView* logEdit_ = nullptr;
    RotatingLogFile logFile_;
    QLabel* statusText_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    WorkProgressView* workProgress_ = nullptr;
    QuotationListPage* listPage_ = nullptr;
    std::vector<OpenEditor> openEditors_;
    std::unique_ptr<Clipboard> ownClipboard_;
    std::unique_ptr<DocumentOpener> ownOpener_;
    Clipboard* clipboard_ = nullptr;
    DocumentOpener* opener_ = nullptr;
    LocalIdentities identities_; // local ids given to new quotations in this run
    QTimer pump_;
    qint64 pumpBudget_ = 10;
    bool reloadInFlight_ = false; // its task has left the queue; its data are being read
    uint64_t storeReadsStarted_ = 0;
    bool companionDue_ = false; // see takeReloadRequest
    JobThread loader_;          // last: ends, with its reads, before the rest of the window goes
    int32_t connectionStatus_ = -1;
    QString connectionText_;
    QPixmap connectionIcon_;
    QString diskText_;
    int startUpReloadsPending_ = 0;
};

// Runs one UI task by its kind; an unknown kind ends the program.
void dispatchUiTask(MainWindow& window, const Tarea& task);
