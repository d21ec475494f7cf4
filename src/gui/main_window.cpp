#include "gui/main_window.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/task_queue.h"
#include "core/workspace.h"
#include "gui/about_dialog.h"
#include "gui/busy_request.h"
#include "gui/editor/quotation_editor.h"
#include "gui/program_icons.h"
#include "gui/quotation_list_page.h"
#include "gui/text_conversion.h"
#include "gui/ui_reload.h"
#include "platform/prompts.h"
#include "platform/qt/modal_box.h"
#include "platform/qt/qt_clipboard.h"
#include "platform/qt/qt_document_opener.h"
#include "platform/ui_thread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QWindow>

namespace {
constexpr int logSliceLines = 500;
constexpr int caughtUpPauseMilliseconds = 20;
constexpr int statusLineHeight = 25;
const QSize designedSize(1180, 720);
// A title bar and borders, for a window not framed yet.
const QSize usualFrame(8, 32);

// Tasks that take no time and show nothing modal.
bool isQuickTask(int32_t kind) {
    return kind == ItemImageReady || kind == ConnectionState || kind == DiskState ||
           kind == ReloadNumberFormat;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), logFile_(dataPath("bitacora.log")) {
    setWindowTitle("quiltra-puntodeventa");
    setWindowIcon(applicationIcon());
    resize(designedSize);
    ownClipboard_ = std::make_unique<QtClipboard>();
    ownOpener_ = std::make_unique<QtDocumentOpener>();
    clipboard_ = ownClipboard_.get();
    opener_ = ownOpener_.get();

    client_ = new QWidget(this); // children below are owned by their Qt parents
    setCentralWidget(client_);
    client_->installEventFilter(this);
    // A screen smaller than a page needs scrolls the page whole instead of cutting it.
    pages_ = new QScrollArea(client_);
    pages_->setFrameShape(QFrame::NoFrame);
    pages_->setWidgetResizable(true);
    pages_->viewport()->installEventFilter(this);
    // Not a stop of its own: Tab goes through the page's controls, which it scrolls into view.
    pages_->setFocusPolicy(Qt::NoFocus);
    tabs_ = new QTabWidget;
    pages_->setWidget(tabs_);
    tabs_->setObjectName("101");
    tabs_->setDocumentMode(false);
    logEdit_ = new LogView();
    logEdit_->setObjectName("101");
    tabs_->addTab(logEdit_, "Bitácora");

    statusText_ = new QLabel(client_);
    statusText_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusIcon_ = new QLabel(client_);
    workProgress_ = new WorkProgressView(client_);
    workProgress_->onShownChanged = [this] { layoutChildren(); };

    QMenu* archivo = menuBar()->addMenu("&Archivo");
    archivo->addAction("&Salir", this, &QWidget::close);
    QMenu* ayuda = menuBar()->addMenu("Ay&uda");
    ayuda->addAction("&Acerca de...", this, &MainWindow::showAbout);
    for (const char* keys : {"Alt+?", "Alt+/"})
        new QShortcut(QKeySequence(keys), this, [this] { showAbout(); });

    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { showTab(index); });
    pump_.setSingleShot(false);
    connect(&pump_, &QTimer::timeout, this, &MainWindow::pumpTick);
    startPump(1000);
    layoutChildren();
    updateMinimumSize();
}

MainWindow::~MainWindow() = default;

void MainWindow::appendLogText(std::string_view text) {
    logEdit_->append(text);
    logFile_.append(text);
}

void MainWindow::writeQueuedLogLines() {
    logFile_.append(queuedLogText());
    logFile_.finishCompression();
}

void MainWindow::showTab(int index) {
    if (index < 0 || index >= tabs_->count())
        return;
    if (tabs_->currentIndex() != index)
        tabs_->setCurrentIndex(index);
}

void MainWindow::buildMainUi() {
    listPage_ = new QuotationListPage(); // the tab widget takes it
    listPage_->onOpenShown = [this] { openShownQuotation(); };
    listPage_->onNewQuotation = [this] { openQuotationEditor(0); };
    tabs_->insertTab(1, listPage_, "Cotizaciones");
    // From any page, as the list's button does.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this, [this] { openQuotationEditor(0); });
    showTab(0);
    updateMinimumSize();
}

void MainWindow::showFittingScreen() {
    const QRect room = roomOnScreen();
    if (designedSize.width() + usualFrame.width() <= room.width() &&
        designedSize.height() + usualFrame.height() <= room.height()) {
        resize(designedSize);
        show();
    } else {
        // A kiosk session has no window manager to carry out the maximised state: the window
        // takes the screen's room itself, and asks for the state where a manager is there.
        setGeometry(room);
        showMaximized();
    }
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &MainWindow::updateMinimumSize,
                Qt::UniqueConnection);
    updateMinimumSize();
}

QRect MainWindow::roomOnScreen() const {
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    return shownOn ? shownOn->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize MainWindow::frameExtent() const {
    const QSize framed = frameGeometry().size() - size();
    return isVisible() && framed.width() > 0 && framed.height() > 0 ? framed : usualFrame;
}

void MainWindow::updateMinimumSize() {
    // No page may be squeezed below what its texts need: the window stops there, or at the
    // room its screen has, where the page scrolls.
    const QSize pages = tabs_->minimumSizeHint();
    QSize needed(pages.width(), pages.height() + statusLineHeight);
    const QSize menu(0, menuBar()->isVisible() ? menuBar()->sizeHint().height() : 0);
    const QSize room = roomOnScreen().size() - frameExtent() - menu;
    // Scrolling one way takes a scroll bar's room the other way.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pages_);
    if (needed.width() > room.width())
        needed.rheight() += bar;
    if (needed.height() > room.height())
        needed.rwidth() += bar;
    client_->setMinimumSize(needed.boundedTo(room.expandedTo(QSize(0, 0))));
    // The scroll area measures its page again.
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(pages_, &layoutRequest);
}

void MainWindow::startPump(int milliseconds) {
    pump_.start(milliseconds);
}

void MainWindow::pumpTick() {
    assertUiThread();
    // Stopped while tasks run: a task that opens a modal box is never re-entered.
    pump_.stop();
    // While the UI thread waits for the service, nothing may change under the request.
    if (uiQueue.empty() || uiRequestRunning()) {
        pump_.start(100);
        return;
    }
    // Tasks run in queue order. Log lines and the other quick kinds go together within a
    // small time budget, so that a flood of them (six lines and a note per picture) never
    // holds back what is queued behind it; any other task ends the tick. Only log lines pass a
    // reload on its way: they change nothing, and a million-item catalogue takes seconds to
    // read while the worker keeps logging.
    std::string logText;
    int pendingLines = 0;
    const auto flushLog = [&] {
        if (!logText.empty())
            appendLogText(logText);
        logText.clear();
        pendingLines = 0;
    };
    QElapsedTimer budget;
    budget.start();
    while (!uiQueue.empty()) {
        const Tarea task = frontTask(uiQueue);
        if (task.kind == LogLine) {
            logText += task.text;
            popFront(uiQueue);
            // Shown in slices, so that showing them counts in the budget too.
            if (++pendingLines >= logSliceLines)
                flushLog();
        } else if (reloadInFlight_) {
            flushLog();
            return; // finishReload starts the pump again
        } else if (isStoreReload(task.kind)) {
            flushLog();
            std::vector<Tarea> passed;
            std::optional<ReloadRequest> request =
                takeReloadRequest(uiQueue, passed, companionDue_);
            for (const Tarea& quick : passed)
                if (quick.kind == LogLine)
                    logText += quick.text;
                else
                    dispatchUiTask(*this, quick);
            flushLog();
            if (request)
                startReload(std::move(*request));
        } else {
            flushLog();
            dispatchUiTask(*this, task);
            popFront(uiQueue);
            if (!isQuickTask(task.kind))
                break;
        }
        if (budget.elapsed() >= pumpBudget_)
            break;
    }
    flushLog();
    // Caught up: the next lines wait a moment and are shown together, instead of a repaint
    // for every few lines while the worker logs an item at a time.
    pump_.start(uiQueue.empty() ? caughtUpPauseMilliseconds : 1);
}

void MainWindow::startReload(ReloadRequest request) {
    reloadInFlight_ = true;
    ++storeReadsStarted_;
    auto shared = std::make_shared<const ReloadRequest>(std::move(request));
    auto data = std::make_shared<ReloadData>();
    loader_.run([this, shared, data] {
        *data = readForReload(*shared);
        QMetaObject::invokeMethod(
            this, [this, shared, data] { finishReload(shared, data); }, Qt::QueuedConnection);
    });
}

void MainWindow::finishReload(std::shared_ptr<const ReloadRequest> request,
                              std::shared_ptr<ReloadData> data) {
    // Never under a request the UI thread is waiting for: the data it works on stays put.
    if (uiRequestRunning()) {
        QTimer::singleShot(50, this, [this, request, data] { finishReload(request, data); });
        return;
    }
    installReload(*this, *request, std::move(*data));
    reloadInFlight_ = false;
    const int32_t kind = request->kind;
    if (startUpReloadsPending_ > 0 && !request->itemChange() &&
        (kind == ReloadItemsAndTarifas || kind == ReloadClientes)) {
        --startUpReloadsPending_;
        showStatusText();
    }
    pump_.start(1);
}

void MainWindow::itemsChanged(const AppliedChanges& change) {
    for (const OpenEditor& entry : openEditors_)
        if (entry.editor)
            entry.editor->itemsChanged(change);
}

void MainWindow::catalogueReplaced(bool items) {
    // Editors opened while the catalogue was on its way fill now; the others keep their place.
    for (const OpenEditor& entry : openEditors_)
        if (entry.editor)
            entry.editor->catalogueReplaced(items);
}

void MainWindow::showConnectionState(int32_t state) {
    if (state == connectionStatus_)
        return;
    connectionStatus_ = state;
    if (state == 1) {
        connectionText_ = "Conectado";
        connectionIcon_ = connectedIcon();
    } else if (state == 0) {
        connectionText_ = "Modo Sin Conexión";
        connectionIcon_ = offlineIcon();
    } else if (state == 2) {
        // Reachable, but the last request got no usable answer.
        connectionText_ = "Conectado (con errores)";
        connectionIcon_ = troubledIcon();
    }
    showStatusText();
}

void MainWindow::showDiskState(int32_t state) {
    if (state == DiskFull)
        diskText_ = "Sin espacio en disco";
    else if (state == DiskFailing)
        diskText_ = "Error al escribir en el disco";
    else
        diskText_.clear();
    showStatusText();
}

void MainWindow::showStatusText() {
    QStringList parts;
    for (const QString& part : {connectionText_, diskText_})
        if (!part.isEmpty())
            parts << part;
    if (startUpReloadsPending_ > 0)
        parts << "Cargando catálogo, tarifas y clientes...";
    statusText_->setText(parts.join(" - "));
    // A disk that takes nothing outweighs the connection: work waits for it either way.
    const QPixmap& icon = diskText_.isEmpty() ? connectionIcon_ : offlineIcon();
    if (!icon.isNull())
        statusIcon_->setPixmap(icon);
}

void MainWindow::loadStoreApart(int32_t kind) {
    // Read on the loader thread like every reload: the window answers at once and fills when
    // the data are in place.
    ++startUpReloadsPending_;
    pushTask(uiQueue, kind, 0);
    showStatusText();
}

void MainWindow::reloadQuotationList() {
    if (listPage_)
        listPage_->reloadQuotationList();
}

void MainWindow::reloadQuotationList(std::vector<Cotizacion> headers) {
    if (listPage_)
        listPage_->reloadQuotationList(std::move(headers));
}

void MainWindow::refreshQuotationRow(int32_t id) {
    if (listPage_)
        listPage_->refreshQuotationRow(id);
}

void MainWindow::setClipboard(Clipboard* clipboard) {
    clipboard_ = clipboard ? clipboard : ownClipboard_.get();
}

void MainWindow::setDocumentOpener(DocumentOpener* opener) {
    opener_ = opener ? opener : ownOpener_.get();
}

CounterDesk MainWindow::counterDesk() {
    return CounterDesk{prompts(),
                       *opener_,
                       identities_,
                       [this](int32_t id) { refreshQuotationRow(id); },
                       [this](std::string_view text) { appendLogText(text); },
                       [this](int32_t localId, int32_t id) { adoptQuotation(localId, id); }};
}

void MainWindow::adoptQuotation(int32_t localId, int32_t id) {
    for (OpenEditor& entry : openEditors_) {
        if (entry.id != localId)
            continue;
        entry.id = id;
        // Its next save replaces the service's copy instead of sending a second one.
        if (entry.editor && entry.editor->quotation().id == localId)
            entry.editor->quotation().id = id;
    }
    if (listPage_)
        listPage_->renumberQuotationRow(localId, id);
}

void MainWindow::showAbout() {
    AboutDialog about(this);
    runModal(about);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize)
        layoutChildren();
    // A page that needs more room (longer texts in its list) raises the window's minimum.
    if (pages_ && watched == pages_->viewport() && event->type() == QEvent::LayoutRequest)
        updateMinimumSize();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    QApplication::quit();
}

void MainWindow::layoutChildren() {
    const QRect c = client_->rect();
    pages_->setGeometry(c.left(), c.top(), c.width(), std::max(0, c.height() - statusLineHeight));
    statusIcon_->setGeometry(10, c.height() - statusLineHeight, 16, 16);
    // The progress takes the right of the line while there is any.
    const int progressWidth = workProgress_->isHidden() ? 0 : std::min(460, c.width() / 2);
    const int statusWidth = std::max(0, c.width() - 80 - progressWidth);
    statusText_->setGeometry(40, c.height() - statusLineHeight, statusWidth, 20);
    workProgress_->setGeometry(c.width() - 10 - progressWidth, c.height() - statusLineHeight,
                               progressWidth, 20);
}
