#include "gui/quotation_list_page.h"

#include "core/task_queue.h"
#include "gui/dialog_units.h"
#include "gui/text_conversion.h"
#include "gui/touch_support.h"
#include "quote/number_format.h"
#include "quote/quotation_text.h"
#include "store/quotation_store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include <ctime>

namespace {
// "Fecha", "Lineas", "Items", "Importe" and "R": as wide as their contents.
constexpr int narrowColumns[] = {1, 4, 5, 6, 7};

std::string localTimeText(int64_t seconds) {
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}
} // namespace

std::vector<std::string> quotationRowCells(const Cotizacion& q) {
    return {std::to_string(q.id), localTimeText(q.fecha), q.titulo, q.nombre,
            std::to_string(q.lineas), std::to_string(q.nitems), formatMoney(q.importe),
            q.reservado != 0 ? "R" : "",
            // Kept only on this machine: the service has not received it yet.
            q.id < 0 ? std::string("Sin enviar") : q.snfactura};
}

QuotationListPage::QuotationListPage(QWidget* parent) : QWidget(parent) {
    setObjectName("102");
    setFont(dialogFont());
    const DialogUnits du(font());

    // Qt's layouts instead of the fixed dialog-unit geometry, and a splitter the person can
    // drag: the list gets the room its nine columns need. Every control is owned by the page.
    auto* create = new QPushButton("Click Aquí Para Crear una Nueva Cotización", this);
    create->setObjectName("1030");
    create->setMinimumHeight(std::max(du.y(19), fingerHeight));
    create->setToolTip("Nueva cotización (" +
                       QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText) + ")");
    auto* listTitle = new QLabel("Lista de Cotizaciones", this);
    list_ = new KeyTableView(this);
    list_->setObjectName("1001");
    auto* detailTitle = new QLabel("Detalle de la Cotización Seleccionada", this);
    detail_ = new QPlainTextEdit(this);
    detail_->setObjectName("1000");
    detail_->setReadOnly(true);
    // Wrapped at the box's width: a long line is read whole, not scrolled to.
    detail_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A screen reader names the list and the text box by their titles (a table view takes no
    // name from a label).
    list_->setAccessibleName(listTitle->text());
    detailTitle->setBuddy(detail_);
    auto* open = new QPushButton("Abrir", this);
    open->setObjectName("1003");
    open->setMinimumSize(du.x(50), std::max(du.y(18), fingerHeight));

    listSide_ = new QWidget(this);
    auto* listSide = listSide_;
    auto* listColumn = new QVBoxLayout(listSide);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->addWidget(listTitle);
    listColumn->addWidget(list_, 1);
    auto* detailSide = new QWidget(this);
    auto* detailColumn = new QVBoxLayout(detailSide);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->addWidget(detailTitle);
    detailColumn->addWidget(detail_, 1);
    auto* openRow = new QHBoxLayout;
    openRow->addStretch(1);
    openRow->addWidget(open);
    openRow->addStretch(1);
    detailColumn->addLayout(openRow);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(listSide);
    splitter_->addWidget(detailSide);
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 1);

    auto* createRow = new QHBoxLayout;
    createRow->addSpacing(du.x(100));
    createRow->addWidget(create);
    createRow->addStretch(1);
    auto* root = new QVBoxLayout(this);
    root->addLayout(createRow);
    root->addWidget(splitter_, 1);

    quotationTable_.attach(list_);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    quotationTable_.addColumn("Id");
    quotationTable_.setColumnWidth(0, 0);
    for (const char* title :
         {"Fecha", "Título", "Nombre", "Lineas", "Items", "Importe", "R", "Factura"})
        quotationTable_.addColumn(title);
    // The narrow columns are as wide as their contents; the texts share the rest.
    QHeaderView* header = list_->horizontalHeader();
    header->setStretchLastSection(false);
    for (int column : {2, 3, 8})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    header->setMinimumSectionSize(QFontMetrics(font()).horizontalAdvance("R") + 12);
    quotationTable_.clearRows();
    fitNarrowColumns();

    connect(list_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (quotationTable_.filling == 0 && index.isValid())
            selectQuotationRow(index.row());
    });
    // A double click and Enter open the row's quotation.
    const auto openRowQuotation = [this](int row) {
        if (quotationTable_.filling != 0)
            return;
        selectQuotationRow(row);
        if (onOpenShown)
            onOpenShown();
    };
    connect(list_, &QTableView::doubleClicked, this, [openRowQuotation](const QModelIndex& index) {
        if (index.isValid())
            openRowQuotation(index.row());
    });
    connect(list_->rowKeys(), &RowKeys::rowMovedByKey, this, [this](int row) {
        if (quotationTable_.filling == 0)
            selectQuotationRow(row);
    });
    connect(list_->rowKeys(), &RowKeys::rowEntered, this, openRowQuotation);
    connect(open, &QPushButton::clicked, this, [this] {
        if (onOpenShown)
            onOpenShown();
    });
    connect(create, &QPushButton::clicked, this, [this] {
        if (onNewQuotation)
            onNewQuotation();
    });
}

QuotationListPage::~QuotationListPage() = default;

void QuotationListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (splitterPlaced_)
        return;
    // At first sight the list takes what its columns need best, the detail the rest.
    splitterPlaced_ = true;
    const int whole = splitter_->width();
    const int listWidth = std::max(
        whole * 3 / 5, whole - QFontMetrics(font()).horizontalAdvance(QString(52, QChar('x'))));
    splitter_->setSizes({listWidth, whole - listWidth});
}

int QuotationListPage::narrowColumnsWidth() const {
    int sum = 0;
    for (int column : narrowColumns)
        sum += list_->columnWidth(column);
    return sum;
}

void QuotationListPage::fitNarrowColumns() {
    // Measured on the longest text of each column: digits are of one width, and measuring
    // every cell of ten thousand rows would hold the window.
    const QFontMetrics metrics(list_->font());
    const QFontMetrics headerMetrics(list_->horizontalHeader()->font());
    for (int column : narrowColumns) {
        const QString title =
            quotationTable_.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        QString longest = column == 1 ? QString("0000-00-00 00:00:00") : QString();
        if (column == 6)
            longest = toUtf16(formatMoney(999999999.99));
        for (int row = 0; row < quotationTable_.rowCount; ++row) {
            const QString text = quotationTable_.model()->text(row, column);
            if (text.size() > longest.size())
                longest = text;
        }
        const int width =
            std::max(metrics.horizontalAdvance(longest), headerMetrics.horizontalAdvance(title)) +
            14;
        list_->setColumnWidth(column, width);
    }
    // Beside them, three texts as long as a usual title, name or invoice number, whole.
    const int text = metrics.horizontalAdvance("Presupuesto 10000") + 14;
    listSide_->setMinimumWidth(narrowColumnsWidth() + 3 * text +
                               list_->verticalScrollBar()->sizeHint().width() +
                               2 * list_->frameWidth());
}

void QuotationListPage::reloadQuotationList() {
    reloadQuotationList(listCotizaciones());
}

void QuotationListPage::reloadQuotationList(const std::vector<Cotizacion>& headers) {
    quotationTable_.clearRows();
    std::vector<std::vector<std::string>> rows;
    rows.reserve(headers.size());
    for (const Cotizacion& q : headers)
        rows.push_back(quotationRowCells(q));
    quotationTable_.appendRows(rows);
    fitNarrowColumns();
}

void QuotationListPage::fillQuotationRow(int row, const Cotizacion& quotation) {
    const auto cells = quotationRowCells(quotation);
    for (int column = 0; column < static_cast<int>(cells.size()); ++column)
        quotationTable_.setCell(column, row, cells[static_cast<size_t>(column)]);
}

void QuotationListPage::showDetail(int32_t id) {
    showDetailOf(loadCotizacion(id));
}

void QuotationListPage::showDetailOf(const Cotizacion& quotation) {
    // The text ends its lines with CR LF; the view wants LF alone.
    QString text = toUtf16(quotationDetailText(quotation));
    text.replace("\r\n", "\n");
    detail_->setPlainText(text);
}

void QuotationListPage::selectQuotationRow(int row) {
    const int32_t id = quotationTable_.numberInCell(0, row);
    const Cotizacion quotation = loadCotizacion(id);
    selectedQuotationId_ = id;
    showDetailOf(quotation);
    if (quotation.incompleta != 0)
        pushTaskUnique(urgentQueue, RefreshCotizacion, id);
}

void QuotationListPage::refreshQuotationRow(int32_t id) {
    if (id == selectedQuotationId_)
        showDetail(id);
    int selected = quotationTable_.selectedRow();
    const Cotizacion quotation = loadCotizacionHeader(id);
    int found = -1;
    for (int row = 0; row < quotationTable_.rowCount; ++row) {
        if (quotationTable_.numberInCell(0, row) == id) {
            found = row;
            break;
        }
    }
    if (found >= 0) {
        fillQuotationRow(found, quotation);
    } else {
        quotationTable_.insertRow(0);
        QScrollBar* bar = list_->verticalScrollBar();
        const int step = list_->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                             ? 1
                             : list_->verticalHeader()->defaultSectionSize();
        bar->setValue(bar->value() - step);
        fillQuotationRow(0, quotation);
        selected += 1;
    }
    quotationTable_.selectRow(selected, false); // the list keeps the place the person sees
    fitNarrowColumns();
}

void QuotationListPage::renumberQuotationRow(int32_t localId, int32_t id) {
    int localRow = -1;
    int serviceRow = -1;
    for (int row = 0; row < quotationTable_.rowCount; ++row) {
        const int32_t number = quotationTable_.numberInCell(0, row);
        if (number == localId && localRow < 0)
            localRow = row;
        else if (number == id && serviceRow < 0)
            serviceRow = row;
    }
    const bool wasSelected = localRow >= 0 && quotationTable_.selectedRow() == localRow;
    if (selectedQuotationId_ == localId)
        selectedQuotationId_ = id;
    if (localRow < 0)
        return;
    if (serviceRow < 0) {
        quotationTable_.setCell(0, localRow, std::to_string(id));
        return;
    }
    // The service's row came first (its announcement): one row stays, the service's.
    quotationTable_.removeRow(localRow);
    if (wasSelected)
        quotationTable_.selectRow(serviceRow > localRow ? serviceRow - 1 : serviceRow);
}
