// The lines: what the quotation holds, their subtotals, the units and the total, and
// "Reservar Stock" beside them.
#include "core/activity_log.h"
#include "gui/cell_editor.h"
#include "gui/editor/editor_controls.h"
#include "gui/editor/quotation_editor.h"
#include "gui/item_images.h"
#include "gui/program_icons.h"
#include "gui/text_conversion.h"
#include "quote/number_format.h"
#include "store/catalog_store.h"

#include <QHBoxLayout>

namespace {
// A table view whose rows are as high as the item list's, picture and all.
void setUpLinesView(QTableView* view) {
    // Single selection, the icon size and no editing by the view itself come from here. Quantities
    // are edited through openCellEditor instead.
    setUpPictureList(view, view->horizontalHeader());
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(true);
    view->verticalHeader()->hide();
    // Fixed, so the person cannot drag a row to another height and each keeps the 44 pixels set
    // below.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(pictureRowHeight);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}
} // namespace

// Builds the table of lines and the totals row under it, and connects the table to the item list.
// Clicking a line or moving to it by key selects its item in the list; the plus and minus steps go
// through adjustItem.
void QuotationEditor::buildLines(QVBoxLayout* panel, const DialogUnits& du) {
    linesList_ = new KeyTableView(this);
    linesList_->setObjectName("1010");
    // The table wrapper needs its view before columns can be added or widths set through it.
    linesTable_.attach(linesList_);
    setUpLinesView(linesList_);
    // This order fixes the column numbers used in the rest of the editor: 0 is the id, 1 the
    // quantity, 2 the picture, 3 the title, 4 the price and 5 the subtotal.
    for (const char* title : {"Id", "Cant", "Ico", "Título", "Precio", "Sutotal"})
        linesTable_.addColumn(title);
    // A width of 0 keeps the id out of sight, yet the column must stay: numberInCell(0, row) is
    // how a row is traced back to its item.
    linesTable_.setColumnWidth(0, 0);
    for (const auto& [column, width] : {std::pair{1, 48}, {2, 48}, {4, 80}, {5, 90}})
        linesTable_.setColumnWidth(column, width);
    // The title column takes the width the fixed columns leave.
    linesList_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // The "Ico" cells hold item ids: the picture is looked up when drawn, so a catalogue
    // reload never shows another item's picture.
    linesTable_.model()->setImageSource([](int itemId) {
        const int position = findItem(itemId);
        return position >= 0 ? itemImages.image(position) : ItemImages::placeholder();
    });
    // The quantity is the one column open to editing, so the row and text reported below are
    // always those of a quantity.
    linesTable_.editableColumn = 1;
    linesTable_.onCellEdited = [this](int row, const std::string& text, void*) {
        lineQuantityEdited(row, text);
    };
    linesTable_.callbackContext = this;
    // Selecting a row in code does not emit clicked, so this and the item list's matching handler
    // do not set each other off.
    connect(linesList_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            selectItemRow(linesTable_.numberInCell(0, index.row()));
    });
    connect(linesList_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            openCellEditor(linesTable_, index.row(), index.column());
    });
    connect(linesList_->rowKeys(), &RowKeys::rowMovedByKey, this,
            [this](int row) { selectItemRow(linesTable_.numberInCell(0, row)); });
    // Enter edits the quantity, as a double click on it does.
    connect(linesList_->rowKeys(), &RowKeys::rowEntered, this,
            [this](int row) { openCellEditor(linesTable_, row, linesTable_.editableColumn); });
    connect(linesList_->rowKeys(), &RowKeys::stepPressed, this,
            [this](int row, int delta) { adjustItem(linesTable_.numberInCell(0, row), delta); });
    panel->addWidget(linesList_, 1);

    auto* totalsRow = new QHBoxLayout;
    reservado_ = new QCheckBox("Reservar Stock", this);
    reservado_->setObjectName("1034");
    totalsRow->addWidget(reservado_);
    totalsRow->addStretch(1);
    auto* unitsTitle = editorLabel(this, "Nº de Items:");
    unitsTitle->setObjectName("1027");
    totalsRow->addWidget(unitsTitle);
    units_ = editorLabel(this, "----");
    units_->setObjectName("1026");
    // Room for five digits, so the row does not shift as the count grows from one digit to five.
    units_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance("99999"));
    totalsRow->addWidget(units_);
    totalsRow->addSpacing(du.x(4));
    totalsRow->addWidget(editorLabel(this, "Total:"));
    amount_ = editorLabel(this, "----");
    amount_->setObjectName("1025");
    amount_->setFont(boldFont());
    // Room for the largest total a counter meets; a larger one shrinks the font.
    amount_->setMinimumWidth(
        QFontMetrics(boldFont()).horizontalAdvance(toUtf16(formatMoney(999999999.99))) + 4);
    totalsRow->addWidget(amount_);
    panel->addLayout(totalsRow);
}

// Brings the screen in line with a quantity change already made in the quotation. The totals are
// recomputed for each outcome, including those that changed nothing.
void QuotationEditor::showOutcome(const QuantityOutcome& outcome) {
    switch (outcome.kind) {
    case QuantityOutcome::LineUpdated:
        // The other rows keep their position, so rewriting this one is enough.
        writeLineRow(outcome.index);
        linesTable_.selectRow(outcome.index);
        break;
    case QuantityOutcome::LineRemoved:
        // The lines after the removed one move up, so the table is redrawn whole. The price record
        // drops the line first, because redrawing reads it for the notes.
        forgetRemovedLines(earlierPrices_, quotation_);
        redrawLines();
        // With nothing selected in the item list, adjustSelected falls back to the line selected
        // in the table, if there is one.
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

// Table row n shows quotation_.items[n]; the rest of the code relies on the two staying in step. A
// row outside the quotation is ignored.
void QuotationEditor::writeLineRow(int row) {
    if (row < 0 || row >= static_cast<int>(quotation_.items.size()))
        return;
    const CotizacionItem& item = quotation_.items[static_cast<size_t>(row)];
    const LineRow line = lineRow(item);
    linesTable_.setCell(0, row, line.id);
    linesTable_.setCell(1, row, line.cant);
    linesTable_.setCell(2, row, "");
    // The model gets the item's id, not a picture; the image source set in buildLines finds the
    // picture when the cell is drawn.
    linesTable_.model()->setImage(row, 2, item.iditem);
    linesTable_.setCell(3, row, line.titulo);
    linesTable_.setCell(4, row, line.precio);
    // Written on each pass, so the note always matches the present state of earlierPrices_.
    linesTable_.model()->setNote(row, 4, toUtf16(updatedPriceNote(earlierPrices_, item.iditem)));
    linesTable_.setCell(5, row, line.subtotal);
}

void QuotationEditor::followCatalogueInLines() {
    // False means no line needs rewriting, so the cells and totals are left alone.
    if (!followCatalogue(quotation_, chosenPriceList(), earlierPrices_))
        return;
    // Row by row: the selection, and a quantity being typed, stay where they are.
    for (int row = 0; row < static_cast<int>(quotation_.items.size()); ++row)
        writeLineRow(row);
    showTotals();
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
    // The full-size font is restored before fitting. Otherwise a total that once shrank the font
    // would leave it small for the shorter totals that follow.
    amount_->setFont(boldFont());
    fitTextToWidth(amount_, amount_->text());
}

// Marks the first line holding the item. When the item has no line, -1 is passed as the row, since
// the line marked before belongs to another item.
void QuotationEditor::selectLineOfItem(int32_t itemId) {
    for (int row = 0; row < linesTable_.rowCount; ++row) {
        if (linesTable_.numberInCell(0, row) == itemId) {
            linesTable_.selectRow(row);
            return;
        }
    }
    linesTable_.selectRow(-1);
}

void QuotationEditor::lineQuantityEdited(int row, const std::string& text) {
    // Read before anything changes, because the redraw below can move or remove this row.
    const int32_t itemId = linesTable_.numberInCell(0, row);
    const QuantityOutcome outcome = setLineQuantity(quotation_, row, itemId, text);
    forgetRemovedLines(earlierPrices_, quotation_);
    // Done whatever the outcome, so a text that was not accepted is replaced by the quantity the
    // quotation really holds.
    redrawLines();
    showTotals();
    if (outcome.kind == QuantityOutcome::LineUpdated) {
        linesTable_.selectRow(outcome.index);
    } else if (outcome.kind == QuantityOutcome::LineRemoved) {
        // After a removal the item is selected in the item list, ready to be added again. If the
        // filter hides it, selectItemRow is not called, as it would clear the selection there.
        if (const int itemRow = itemModel_.rowOf(itemId); itemRow >= 0)
            selectItemRow(itemId);
    }
}
