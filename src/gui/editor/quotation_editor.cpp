#include "gui/editor/quotation_editor.h"

#include "core/activity_log.h"
#include "gui/cell_editor.h"
#include "gui/dialog_layout.h"
#include "gui/dialog_units.h"
#include "gui/item_images.h"
#include "gui/item_text_viewer.h"
#include "gui/main_window.h"
#include "gui/program_icons.h"
#include "gui/text_conversion.h"
#include "quote/item_filter.h"
#include "quote/number_format.h"
#include "quote/quotation_text.h"
#include "search/search_text.h"
#include "store/catalog_store.h"
#include "store/quotation_store.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>

namespace {
constexpr int pictureRowHeight = 44;

void setUpItemView(QTableView* view) {
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->setIconSize(QSize(40, 40));
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(pictureRowHeight);
    view->horizontalHeader()->setHighlightSections(false);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}
} // namespace

QuotationEditor::QuotationEditor(MainWindow& window, int32_t openedFor)
    : window_(window), openedFor_(openedFor) {
    setObjectName("131");
    setFont(dialogFont());
    buildControls();
    rememberLayout(this);

    if (openedFor != 0)
        quotation_ = loadCotizacion(openedFor);

    itemList_->setModel(&itemModel_);
    // The title takes what the other columns leave, so that the prices are always in view.
    itemList_->setColumnHidden(0, true);
    itemList_->setColumnWidth(1, 48);
    itemList_->setColumnWidth(2, 60);
    itemList_->setColumnWidth(4, 80);
    itemList_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    fillItemList();

    linesTable_.attach(linesList_);
    setUpItemView(linesList_);
    for (const char* title : {"Id", "Cant", "Ico", "Título", "Precio", "Sutotal"})
        linesTable_.addColumn(title);
    linesTable_.setColumnWidth(0, 0);
    for (const auto& [column, width] : {std::pair{1, 48}, {2, 48}, {4, 80}, {5, 90}})
        linesTable_.setColumnWidth(column, width);
    linesList_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // The "Ico" cells hold item ids: the picture is looked up when drawn, so a catalogue
    // reload never shows another item's picture.
    linesTable_.model()->setImageSource([](int itemId) {
        const int position = findItem(itemId);
        return position >= 0 ? itemImages.image(position) : ItemImages::placeholder();
    });
    linesTable_.editableColumn = 1;
    linesTable_.onCellEdited = [this](int row, const std::string& text, void*) {
        lineQuantityEdited(row, text);
    };
    linesTable_.callbackContext = this;
    redrawLines();
    showTotals();
    fillHeader();
}

QuotationEditor::~QuotationEditor() {
    forgetLayout(this);
}

void QuotationEditor::buildControls() {
    const DialogUnits du(font());
    resize(du.x(746), du.y(321));
    // Every control is owned by the editor.
    const auto label = [&](const char* text, int x, int y, int w, int h,
                           Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(du.rect(x, y, w, h));
        l->setAlignment(align);
        fitted_.push_back({l, 0});
        return l;
    };
    const auto edit = [&](const char* id, int x, int y, int w, int h) {
        auto* e = new QLineEdit(this);
        e->setObjectName(id);
        e->setGeometry(du.rect(x, y, w, h));
        return e;
    };
    const auto combo = [&](const char* id, int x, int y, int w) {
        auto* c = new QComboBox(this);
        c->setObjectName(id);
        c->setGeometry(du.rect(x, y, w, 14));
        connect(c, &QComboBox::activated, this, [this] { selectorChanged(); });
        return c;
    };
    const auto button = [&](const char* id, const char* text, int x, int y, int w, int h,
                            auto action) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(id);
        b->setGeometry(du.rect(x, y, w, h));
        b->setAutoDefault(false);
        fitted_.push_back({b, 10});
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };

    label("Lista de items", 36, 4, 60, 10);
    label("Barcode:", 5, 15, 30, 10);
    barcode_ = edit("1029", 36, 14, 162, 14);
    barcode_->setMaxLength(255);
    barcode_->installEventFilter(this);
    label("Filtro:", 5, 32, 30, 10);
    filter_ = edit("1001", 36, 30, 216, 14);
    filter_->setMaxLength(255);
    connect(filter_, &QLineEdit::textChanged, this, [this] {
        fillItemList();
        filter_->setFocus();
    });
    wholeWordsBox_ = new QCheckBox("Palabras completas", this);
    wholeWordsBox_->setObjectName("1009");
    wholeWordsBox_->setGeometry(du.rect(257, 31, 80, 12));
    fitted_.push_back({wholeWordsBox_, 22});
    connect(wholeWordsBox_, &QCheckBox::clicked, this, [this](bool checked) {
        wholeWords_ = checked ? 1 : 0;
        fillItemList();
    });
    itemList_ = new QTableView(this);
    itemList_->setObjectName("1014");
    itemList_->setGeometry(du.rect(6, 54, 330, 258));
    setUpItemView(itemList_);
    itemList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(itemList_, &QTableView::customContextMenuRequested, this,
            &QuotationEditor::showItemViewer);
    connect(itemList_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            adjustSelected(+1);
    });
    connect(itemList_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            selectLineOfItem(itemModel_.idAt(index.row()));
    });

    button("1024", ">> +1", 343, 159, 50, 14, [this] { adjustSelected(+1); });
    button("1011", ">> +10", 343, 177, 50, 14, [this] { adjustSelected(+10); });
    button("1012", "<< -1", 343, 207, 50, 14, [this] { adjustSelected(-1); });
    button("1013", "<< -10", 343, 225, 50, 14, [this] { adjustSelected(-10); });

    label("Cotización", 425, 4, 50, 10);
    label("Tarifa a usar:", 401, 18, 48, 12);
    priceList_ = combo("1020", 449, 17, 145);
    button("1004", "Buscar Cliente", 600, 17, 132, 14, [this] { findClient(); });
    label("Título:", 401, 36, 40, 12);
    titulo_ = edit("1005", 449, 36, 283, 14);
    label("Tipo de documento:", 401, 54, 70, 12);
    documentType_ = combo("1018", 471, 53, 105);
    label("Nº:", 588, 54, 16, 12);
    numdoc_ = edit("1006", 605, 54, 127, 14);
    label("Tipo de Responsable:", 401, 72, 70, 12);
    ivaCategory_ = combo("1019", 471, 71, 124);
    label("Nombre y Apellido:", 401, 90, 70, 12);
    nombre_ = edit("1008", 471, 90, 261, 14);
    label("Dirección:", 401, 108, 60, 12);
    direccion_ = edit("1015", 471, 108, 261, 14);
    label("DataExtra: (Se verá en la factura)", 401, 126, 122, 12);
    dataextra_ = edit("1016", 524, 126, 208, 14);
    for (QLineEdit* e : {titulo_, numdoc_, nombre_, direccion_, dataextra_})
        e->setMaxLength(999);

    linesList_ = new QTableView(this);
    linesList_->setObjectName("1010");
    linesList_->setGeometry(du.rect(401, 144, 331, 138));
    connect(linesList_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            selectItemRow(linesTable_.cellNumber(0, index.row()));
    });
    connect(linesList_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            openCellEditor(linesTable_, index.row(), index.column());
    });

    reservado_ = new QCheckBox("Reservar Stock", this);
    reservado_->setObjectName("1034");
    reservado_->setGeometry(du.rect(401, 286, 103, 12));
    fitted_.push_back({reservado_, 22});
    auto* unitsTitle = label("Nº de Items:", 505, 286, 86, 12, Qt::AlignRight | Qt::AlignVCenter);
    unitsTitle->setObjectName("1027");
    units_ = label("----", 597, 286, 28, 12);
    units_->setObjectName("1026");
    label("Total:", 626, 286, 24, 12, Qt::AlignRight | Qt::AlignVCenter);
    // Wider than the table's 47 units: the bold total of a large sale must stay whole.
    amount_ = label("----", 653, 283, 92, 16);
    amount_->setObjectName("1025");
    amount_->setFont(boldFont());
    std::erase_if(fitted_, [this](const auto& entry) { return entry.first == amount_; });

    button("1017", "Facturar", 430, 300, 50, 14, [this] { invoice(); });
    button("1021", "Presupuestar", 483, 300, 50, 14, [this] { budget(); });
    button("1022", "Copiar Texto", 536, 300, 50, 14, [this] { copyText(); });
    button("1023", "Guardar", 589, 300, 50, 14, [this] { save(); });
    button("1028", "Cancelar", 642, 300, 50, 14, [this] { window_.closeQuotationEditor(this); });
}

void QuotationEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout(this, rect());
    for (const auto& [control, extra] : fitted_) {
        control->setFont(font());
        const auto* button = qobject_cast<QAbstractButton*>(control);
        const auto* label = qobject_cast<QLabel*>(control);
        fitTextToWidth(control, button ? button->text() : label ? label->text() : QString(), extra);
    }
    fitAmount();
}

bool QuotationEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == barcode_) {
        const bool enter = event->type() == QEvent::KeyPress &&
                           (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
        if (enter || event->type() == QEvent::FocusOut) {
            // The "Aviso" box takes the focus away; that must not look the code up again.
            if (!barcodeBoxOpen_)
                enterBarcode();
            return enter; // Enter is swallowed; the loss of focus goes on
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuotationEditor::fillItemList() {
    const std::string text = toUtf8(filter_->text().left(255));
    std::vector<std::string> words = filterWords(text, wholeWords_ != 0);
    const bool narrowing = shownFilter_.valid && shownFilter_.listId == quotation_.tipocobro &&
                           shownFilter_.catalogue == itemCatalog.generation &&
                           narrowsFilter(shownFilter_.words, words);
    itemModel_.setRows(narrowing ? narrowItems(itemModel_.rows(), words, quotation_.tipocobro)
                                 : filterItems(text, wholeWords_ != 0, quotation_.tipocobro));
    shownFilter_ = {std::move(words), quotation_.tipocobro, itemCatalog.generation, true};
}

void QuotationEditor::enterBarcode() {
    const std::string code = trimBlanks(toUtf8(barcode_->text().left(255)));
    if (code.empty())
        return;
    for (const Item& item : itemCatalog.items) {
        if (item.barcode == code) {
            showOutcome(adjustQuantity(quotation_, item.id, +1));
            barcode_->clear();
            return;
        }
    }
    barcodeBoxOpen_ = true;
    prompts().message("Aviso", "El código no está registrado", PromptIcon::None);
    barcodeBoxOpen_ = false;
    barcode_->setFocus();
}

void QuotationEditor::adjustSelected(int32_t delta) {
    int32_t itemId = 0;
    if (const QModelIndexList rows = itemList_->selectionModel()->selectedRows(); !rows.isEmpty())
        itemId = itemModel_.idAt(rows.first().row());
    else if (const int row = linesTable_.selectedRow(); row >= 0)
        itemId = linesTable_.cellNumber(0, row);
    else
        return;
    showOutcome(adjustQuantity(quotation_, itemId, delta));
}

void QuotationEditor::showOutcome(const QuantityOutcome& outcome) {
    switch (outcome.kind) {
    case QuantityOutcome::LineUpdated:
        writeLineRow(outcome.index);
        linesTable_.selectRow(outcome.index);
        break;
    case QuantityOutcome::LineRemoved:
        redrawLines();
        itemList_->selectionModel()->clearSelection();
        itemList_->selectionModel()->clearCurrentIndex();
        break;
    case QuantityOutcome::ItemNotInCatalog:
        logMessage("ERROR: No ese encontró el Item\r\n");
        break;
    case QuantityOutcome::NoSuchLine:
        break;
    }
    showTotals();
}

void QuotationEditor::writeLineRow(int row) {
    const std::vector<LineRow> rows = lineRows(quotation_);
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return;
    const LineRow& line = rows[static_cast<size_t>(row)];
    linesTable_.setCell(0, row, line.id);
    linesTable_.setCell(1, row, line.cant);
    linesTable_.setCell(2, row, "");
    linesTable_.model()->setImage(row, 2, quotation_.items[static_cast<size_t>(row)].iditem);
    linesTable_.setCell(3, row, line.titulo);
    linesTable_.setCell(4, row, line.precio);
    linesTable_.setCell(5, row, line.subtotal);
}

void QuotationEditor::redrawLines() {
    linesTable_.clearRows();
    for (int row = 0; row < static_cast<int>(quotation_.items.size()); ++row)
        writeLineRow(row);
}

void QuotationEditor::showTotals() {
    const Totals totals = computeTotals(quotation_);
    units_->setText(QString::number(totals.units));
    amount_->setText(toUtf16(formatMoney(totals.amount)));
    fitAmount();
}

void QuotationEditor::fitAmount() {
    amount_->setFont(boldFont());
    fitTextToWidth(amount_, amount_->text());
}

void QuotationEditor::selectLineOfItem(int32_t itemId) {
    for (int row = 0; row < linesTable_.rowCount; ++row) {
        if (linesTable_.cellNumber(0, row) == itemId) {
            linesTable_.selectRow(row);
            return;
        }
    }
    linesTable_.selectRow(-1);
}

void QuotationEditor::selectItemRow(int32_t itemId) {
    auto* selection = itemList_->selectionModel();
    const int row = itemModel_.rowOf(itemId);
    if (row < 0) {
        selection->clearSelection();
        selection->clearCurrentIndex();
        return;
    }
    const QModelIndex index = itemModel_.index(row, 1);
    selection->setCurrentIndex(index,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    itemList_->scrollTo(index);
}

void QuotationEditor::lineQuantityEdited(int row, const std::string& text) {
    const int32_t itemId = linesTable_.cellNumber(0, row);
    const QuantityOutcome outcome = setLineQuantity(quotation_, row, itemId, text);
    redrawLines();
    showTotals();
    if (outcome.kind == QuantityOutcome::LineUpdated) {
        linesTable_.selectRow(outcome.index);
    } else if (outcome.kind == QuantityOutcome::LineRemoved) {
        if (const int itemRow = itemModel_.rowOf(itemId); itemRow >= 0)
            selectItemRow(itemId);
    }
}

void QuotationEditor::showItemViewer(const QPoint& position) {
    const QModelIndex index = itemList_->indexAt(position);
    if (!index.isValid())
        return;
    const int32_t itemId = itemModel_.idAt(index.row());
    if (findItem(itemId) < 0) {
        logMessage("No se encontró el item\r\n");
        return;
    }
    openItemTextViewer(itemId, &window_);
}

void QuotationEditor::copyText() {
    const Cotizacion copy = quotation_;
    const std::string text = quotationClipboardText(copy);
    window_.clipboard().setText(text);
    prompts().message("Esta info ya se ha copiado al portapapeles", text, PromptIcon::Information);
}
