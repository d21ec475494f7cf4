#include "gui/quotation_list_page.h"

#include "core/task_queue.h"
#include "gui/dialog_layout.h"
#include "gui/dialog_units.h"
#include "gui/text_conversion.h"
#include "quote/number_format.h"
#include "quote/quotation_text.h"
#include "store/quotation_store.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

#include <ctime>

namespace {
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
    return {std::to_string(q.id),
            localTimeText(q.fecha),
            q.titulo,
            q.nombre,
            std::to_string(q.lineas),
            std::to_string(q.nitems),
            formatMoney(q.importe),
            q.reservado != 0 ? "R" : "",
            q.snfactura};
}

QuotationListPage::QuotationListPage(QWidget* parent) : QWidget(parent) {
    setObjectName("102");
    setFont(dialogFont());
    const DialogUnits du(font());
    resize(du.x(719), du.y(324));

    // Every control is owned by the page.
    auto* create = new QPushButton("Click Aquí Para Crear una Nueva Cotización", this);
    create->setObjectName("1030");
    create->setGeometry(du.rect(107, 5, 188, 19));
    auto* listTitle = new QLabel("Lista de Cotizaciones", this);
    listTitle->setGeometry(du.rect(7, 25, 359, 11));
    list_ = new QTableView(this);
    list_->setObjectName("1001");
    list_->setGeometry(du.rect(6, 41, 360, 277));
    auto* detailTitle = new QLabel("Detalle de la Cotización Seleccionada", this);
    detailTitle->setGeometry(du.rect(379, 26, 266, 10));
    detail_ = new QPlainTextEdit(this);
    detail_->setObjectName("1000");
    detail_->setReadOnly(true);
    detail_->setLineWrapMode(QPlainTextEdit::NoWrap);
    detail_->setGeometry(du.rect(378, 42, 331, 252));
    auto* open = new QPushButton("Abrir", this);
    open->setObjectName("1003");
    open->setGeometry(du.rect(516, 301, 50, 18));

    quotationTable_.attach(list_);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    quotationTable_.addColumn("Id");
    quotationTable_.setColumnWidth(0, 0);
    for (const char* title :
         {"Fecha", "Título", "Nombre", "Lineas", "Items", "Importe", "R", "Factura"})
        quotationTable_.addColumn(title);
    // Wide enough for a full date and an amount in the default font.
    const int widths[] = {130, 200, 200, 45, 45, 95, 22, 200};
    for (int column = 1; column <= 8; ++column)
        quotationTable_.setColumnWidth(column, widths[column - 1]);
    quotationTable_.clearRows();

    connect(list_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (quotationTable_.filling == 0 && index.isValid())
            selectQuotationRow(index.row());
    });
    connect(list_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (quotationTable_.filling != 0 || !index.isValid())
            return;
        selectQuotationRow(index.row());
        if (onOpenShown)
            onOpenShown();
    });
    connect(open, &QPushButton::clicked, this, [this] {
        if (onOpenShown)
            onOpenShown();
    });
    connect(create, &QPushButton::clicked, this, [this] {
        if (onNewQuotation)
            onNewQuotation();
    });
    rememberLayout(this);
}

QuotationListPage::~QuotationListPage() {
    forgetLayout(this);
}

void QuotationListPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout(this, rect());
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
    const int32_t id = quotationTable_.cellNumber(0, row);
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
        if (quotationTable_.cellNumber(0, row) == id) {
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
    quotationTable_.selectRow(selected);
}
