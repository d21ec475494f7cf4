// The item panel: "Barcode:", the filter, the item list, and the quantity buttons beside it,
// which act on the item chosen there.
#include "core/activity_log.h"
#include "gui/editor/editor_controls.h"
#include "gui/editor/quotation_editor.h"
#include "gui/full_text_tips.h"
#include "gui/item_text_viewer.h"
#include "gui/main_window.h"
#include "gui/text_conversion.h"
#include "gui/touch_support.h"
#include "platform/prompts.h"
#include "quote/item_filter.h"
#include "search/search_text.h"
#include "store/catalog_changes.h"
#include "store/catalog_store.h"

#include <QGridLayout>
#include <QScrollBar>

#include <algorithm>

// Builds the search fields and the item list and connects them. The filter and the check box both
// lead to fillItemList; clicks, keys and double clicks on the list lead to selectLineOfItem or to
// a quantity change.
QVBoxLayout* QuotationEditor::buildItemPanel(const DialogUnits& du) {
    auto* panel = editorColumn(this, du, "Lista de items", 30);
    auto* search = new QGridLayout;
    search->addWidget(editorLabel(this, "Barcode:"), 0, 0);
    barcode_ = editorField(this, "1029");
    barcode_->setMaxLength(255);
    // The editor sees this field's events before the field does, and the same holds for the filter
    // below.
    barcode_->installEventFilter(this);
    search->addWidget(barcode_, 0, 1);
    search->addWidget(editorLabel(this, "Filtro:"), 1, 0);
    filter_ = editorField(this, "1001");
    filter_->setMaxLength(255);
    filter_->installEventFilter(this);
    // The list is filtered again at each change of the text, whether typed or set in code.
    connect(filter_, &QLineEdit::textChanged, this, [this] {
        fillItemList();
        filter_->setFocus();
    });
    search->addWidget(filter_, 1, 1, 1, 2);
    wholeWordsBox_ = new QCheckBox("Palabras completas", this);
    wholeWordsBox_->setObjectName("1009");
    // The clicked signal comes from the person's click; setting the box in code would not update
    // wholeWords_.
    connect(wholeWordsBox_, &QCheckBox::clicked, this, [this](bool checked) {
        wholeWords_ = checked ? 1 : 0;
        fillItemList();
    });
    search->addWidget(wholeWordsBox_, 1, 3);
    search->setColumnStretch(1, 3);
    search->setColumnStretch(2, 1);
    search->setColumnStretch(4, 1);
    panel->addLayout(search);
    itemList_ = new UniformRowView(this);
    itemList_->setObjectName("1014");
    setUpPictureList(itemList_, itemList_->horizontalHeader());
    itemList_->setRowHeight(pictureRowHeight);
    itemList_->setPictureColumn(1);
    itemList_->setContextMenuPolicy(Qt::CustomContextMenu);
    showFullTextTips(itemList_); // a narrow window elides the titles
    enableTouch(itemList_);
    connect(itemList_, &UniformRowView::customContextMenuRequested, this,
            &QuotationEditor::showItemViewer);
    // The first press of a double click has already selected the row, so adjustSelected finds the
    // item that was clicked.
    connect(itemList_, &UniformRowView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            adjustSelected(+1);
    });
    connect(itemList_, &UniformRowView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            selectLineOfItem(itemModel_.idAt(index.row()));
    });
    // The keys do what the mouse does: moving selects the item's line, Enter is a double click.
    connect(itemList_->rowKeys(), &RowKeys::rowMovedByKey, this,
            [this](int row) { selectLineOfItem(itemModel_.idAt(row)); });
    // The signal brings the row itself, so these handlers take the item from it and do not depend
    // on the selection.
    connect(itemList_->rowKeys(), &RowKeys::rowEntered, this,
            [this](int row) { adjustItem(itemModel_.idAt(row), +1); });
    connect(itemList_->rowKeys(), &RowKeys::stepPressed, this,
            [this](int row, int delta) { adjustItem(itemModel_.idAt(row), delta); });
    // Typing on the list searches, as the filter does.
    connect(itemList_->rowKeys(), &RowKeys::textTyped, this, [this](const QString& text) {
        // The list keeps no text of its own: what was typed is passed on to the filter, and the
        // focus moves so that the next keys arrive there directly.
        filter_->setFocus();
        filter_->insert(text);
    });
    panel->addWidget(itemList_, 1);
    // The model has to be set before the column settings below, as a header has no columns until
    // its view has a model.
    itemList_->setModel(&itemModel_);
    // The title takes what the other columns leave, so that the prices are always in view.
    itemList_->setColumnHidden(0, true);
    itemList_->setColumnWidth(1, 48);
    itemList_->setColumnWidth(2, 60);
    itemList_->setColumnWidth(4, 80);
    itemList_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    return panel;
}

QVBoxLayout* QuotationEditor::buildQuantityButtons(const DialogUnits& du) {
    auto* column = new QVBoxLayout;
    // The stretches of 159 above and 80 below share out the spare height, so about two thirds of
    // it (159 of 239) lies above the buttons.
    column->addStretch(159);
    // Kept in this order, +1, +10, -1, -10, since the layout below picks them by index.
    quantityButtons_ = {editorButton(this, du, "1024", ">> +1", [this] { adjustSelected(+1); }),
                        editorButton(this, du, "1011", ">> +10", [this] { adjustSelected(+10); }),
                        editorButton(this, du, "1012", "<< -1", [this] { adjustSelected(-1); }),
                        editorButton(this, du, "1013", "<< -10", [this] { adjustSelected(-10); })};
    column->addWidget(quantityButtons_[0]);
    column->addWidget(quantityButtons_[1]);
    column->addSpacing(du.y(16));
    column->addWidget(quantityButtons_[2]);
    column->addWidget(quantityButtons_[3]);
    column->addStretch(80);
    return column;
}

void QuotationEditor::focusBarcode() {
    // With this reason Qt leaves the text unselected; a tab or shortcut reason would select it
    // all, and the next key would replace the code typed so far.
    barcode_->setFocus(Qt::OtherFocusReason);
}

// The focus moves first, then the text goes in at the cursor, after what the field already holds
// there.
void QuotationEditor::typeIntoBarcode(const QString& text) {
    focusBarcode();
    barcode_->insert(text);
}

void QuotationEditor::enterItemList() {
    itemList_->setFocus(Qt::ShortcutFocusReason);
    // An existing selection is respected. Without one the first item is selected along with its
    // line, so the arrow and quantity keys have a row to start from; an empty list only takes the
    // focus.
    if (!itemList_->selectionModel()->hasSelection() && itemModel_.rowCount() > 0) {
        selectItemRow(itemModel_.idAt(0));
        selectLineOfItem(itemModel_.idAt(0));
    }
}

// Shows the items that match the filter, doing as little work as the last result allows.
// shownFilter_ remembers the words and the catalogue generation the rows were made from.
void QuotationEditor::fillItemList() {
    // Set before the early return below, so a change of price list takes effect even when the rows
    // stay the same.
    itemModel_.setPriceList(quotation_.tipocobro);
    const std::string text = toUtf8(filter_->text().left(255));
    std::vector<std::string> words = filterWords(text, wholeWords_ != 0);
    // Rows made from another generation of the catalogue can be neither kept nor narrowed.
    const bool current = shownFilter_.valid && shownFilter_.catalogue == itemCatalog.generation;
    if (current && shownFilter_.words == words)
        return; // the same rows; the prices follow the list by themselves
    // No words means the full list. Words that narrow the last ones are searched for among the
    // rows already shown, which is less work; otherwise the whole catalogue is filtered.
    if (words.empty())
        itemModel_.setRows(unfilteredRows()); // shared by every editor
    else if (current && narrowsFilter(shownFilter_.words, words))
        itemModel_.setRows(narrowItems(itemModel_.rows(), words));
    else
        itemModel_.setRows(filterItems(text, wholeWords_ != 0));
    // The words are moved away here, so this has to stay the last use of them.
    shownFilter_ = {std::move(words), itemCatalog.generation, true};
}

// Follows a reload of the catalogue. The items flag says whether the items were replaced too;
// without it the rows stay and the model is only told that their contents changed.
void QuotationEditor::catalogueReplaced(bool items) {
    // With nothing but the placeholder in the list, there is no choice to preserve, so the
    // quotation's own price list is selected. Going through priceListsReplaced would take the
    // placeholder as the choice.
    if (priceList_->count() <= 1 && !priceLists.empty())
        fillPriceListChoice();
    else
        priceListsReplaced();
    followCatalogueInLines();
    if (!items || !shownFilter_.valid || itemModel_.rowCount() == 0) {
        // An empty list has no scroll position or selection to keep, so it is simply filled in the
        // ordinary way.
        if (itemModel_.rowCount() == 0)
            fillItemList();
        itemModel_.itemsChanged();
        return;
    }
    // The old rows belong to the previous catalogue, so the filter runs over all items again and
    // not over the rows shown.
    const std::string text = toUtf8(filter_->text().left(255));
    showRowsInPlace(shownFilter_.words.empty()
                        ? unfilteredRows()
                        : std::make_shared<const ItemRows>(filterItems(text, wholeWords_ != 0)));
    // The words are still those of the last filling; only the generation has moved on.
    shownFilter_.catalogue = itemCatalog.generation;
}

// Follows a change to some items without filtering everything again. It works only if the rows
// shown date from just before this change; otherwise it falls back to catalogueReplaced.
void QuotationEditor::itemsChanged(const AppliedChanges& change) {
    // A change that moves rows raises the generation by one. If it is now 8 and rows moved, the
    // rows shown must be from 7; if they are from 6, a change was missed and they cannot be
    // updated step by step.
    const uint64_t before = itemCatalog.generation - (change.rowsMoved ? 1 : 0);
    if (!shownFilter_.valid || shownFilter_.catalogue != before) {
        catalogueReplaced(true); // rows of another catalogue: filtered again
        return;
    }
    followCatalogueInLines();
    // Stays null when the rows shown are still right: unfiltered with no rows moved, or filtered
    // with followItemChanges returning nothing. The changed items then only need repainting.
    std::shared_ptr<const ItemRows> rows;
    if (shownFilter_.words.empty()) {
        if (change.rowsMoved)
            rows = unfilteredRows();
    } else if (auto updated = followItemChanges(itemModel_.rows(), shownFilter_.words, change.ids,
                                                change.rowsMoved)) {
        rows = std::make_shared<const ItemRows>(std::move(*updated));
    }
    // Recorded in both cases, because the next change compares its starting generation with this
    // one.
    shownFilter_.catalogue = itemCatalog.generation;
    if (rows)
        showRowsInPlace(std::move(rows));
    else
        repaintItems(change.ids);
}

// Repaints the item list only if a changed item may be on screen, and the lines only if one of
// them holds a changed item.
void QuotationEditor::repaintItems(const std::vector<int32_t>& itemIds) {
    const int top = itemList_->rowAt(0);
    if (top >= 0) {
        // rowAt gives -1 when the rows end above the bottom of the view; the last row then counts
        // as the bottom one.
        int bottom = itemList_->rowAt(itemList_->viewport()->height() - 1);
        if (bottom < 0)
            bottom = itemModel_.rowCount() - 1;
        // The rows on screen hold the ids from the top one to the bottom one, in order.
        const int32_t first = itemModel_.idAt(top);
        const int32_t last = itemModel_.idAt(bottom);
        // Needs itemIds in ascending order. With ids 120 to 160 on screen, changes to 90 and 130
        // find 130, which is within range, so the view is repainted; changes to 90 and 200 find
        // 200, which is past 160, and nothing is drawn.
        const auto shown = std::lower_bound(itemIds.begin(), itemIds.end(), first);
        // When the catalogue is not in id order, the first and last ids say nothing about those
        // between, so the view is always repainted.
        if (!itemCatalog.sortedById || (shown != itemIds.end() && *shown <= last))
            itemList_->viewport()->update();
    }
    const bool quoted = std::any_of(itemIds.begin(), itemIds.end(), [&](int32_t id) {
        return std::any_of(quotation_.items.begin(), quotation_.items.end(),
                           [id](const CotizacionItem& line) { return line.iditem == id; });
    });
    // A repaint is enough here, since the lines look up their pictures as they are drawn.
    if (quoted)
        linesList_->viewport()->update();
}

// Exchanges the rows while keeping the selected item and the scroll position. Both are remembered
// as item ids, because row numbers mean something else once the rows are replaced.
void QuotationEditor::showRowsInPlace(std::shared_ptr<const ItemRows> rows) {
    const int32_t topId = itemModel_.idAt(itemList_->rowAt(0));
    int32_t selectedId = 0;
    if (const QModelIndexList selected = itemList_->selectionModel()->selectedRows();
        !selected.isEmpty())
        selectedId = itemModel_.idAt(selected.first().row());
    // Saved because scrollTo may also move the view sideways; it is put back at the very end.
    const int horizontal = itemList_->horizontalScrollBar()->value();
    itemModel_.setRows(std::move(rows));
    // Lays the new rows out at once, so the scrolling below works with their positions and not
    // with the old ones.
    itemList_->doItemsLayout();
    if (selectedId != 0) {
        // If the selected item is no longer among the rows, no other is selected in its place.
        if (const int row = itemModel_.rowOf(selectedId); row >= 0)
            itemList_->selectionModel()->setCurrentIndex(itemModel_.index(row, 1),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    }
    if (topId != 0) {
        // The top row's item, or the one that now follows it in the catalogue.
        const auto& ids = itemModel_.rows().ids;
        const auto top = std::lower_bound(ids.begin(), ids.end(), topId);
        // With ids 10, 20, 30 and a former top of 15, the search stops at 20, row 1. A former top
        // of 40 gives position 3, which is held to the last row, 2. An empty list gives -1 and is
        // not scrolled.
        const int row = std::min(static_cast<int>(top - ids.begin()), itemModel_.rowCount() - 1);
        if (row >= 0)
            itemList_->scrollTo(itemModel_.index(row, 1), QAbstractItemView::PositionAtTop);
    }
    itemList_->horizontalScrollBar()->setValue(horizontal);
}

// Adds one unit of the item whose barcode equals the trimmed text exactly. The first match in
// catalogue order wins, and the field is cleared for the next scan; an empty field does nothing.
void QuotationEditor::enterBarcode() {
    const std::string code = trimBlanks(toUtf8(barcode_->text().left(255)));
    if (code.empty())
        return;
    for (const Item& item : itemCatalog.items) {
        if (item.barcode == code) {
            // This also selects the item's line. If the filter hides the item, the next call
            // clears the item list's selection, and the quantity buttons still reach the scanned
            // item through that line.
            showOutcome(adjustQuantity(quotation_, item.id, +1));
            // The quantity buttons act on the selected item: the one just scanned.
            selectItemRow(item.id);
            barcode_->clear();
            return;
        }
    }
    // The unknown text is noted and the flag raised before the message opens, so code running
    // while it is up can tell. The field is not cleared, and the code stays there to be corrected.
    codeToldUnknown_ = barcode_->text();
    barcodeBoxOpen_ = true;
    prompts().message("Aviso", "El código no está registrado", PromptIcon::None);
    barcodeBoxOpen_ = false;
    barcode_->setFocus();
}

// Takes the item selected in the item list, or else the one on the selected line. With neither,
// the id stays 0 and adjustItem ignores it.
void QuotationEditor::adjustSelected(int32_t delta) {
    int32_t itemId = 0;
    if (const QModelIndexList rows = itemList_->selectionModel()->selectedRows(); !rows.isEmpty())
        itemId = itemModel_.idAt(rows.first().row());
    else if (const int row = linesTable_.selectedRow(); row >= 0)
        itemId = linesTable_.numberInCell(0, row);
    adjustItem(itemId, delta);
}

// The buttons, keys and double clicks for stepping a quantity all end here: the quotation is
// changed first, then showOutcome updates the screen.
void QuotationEditor::adjustItem(int32_t itemId, int32_t delta) {
    if (itemId != 0)
        showOutcome(adjustQuantity(quotation_, itemId, delta));
}

void QuotationEditor::selectItemRow(int32_t itemId) {
    auto* selection = itemList_->selectionModel();
    const int row = itemModel_.rowOf(itemId);
    // An item the filter hides has no row. The selection is cleared, so that the quantity buttons
    // do not act on the item selected before.
    if (row < 0) {
        selection->clearSelection();
        selection->clearCurrentIndex();
        return;
    }
    // Column 1 is used because column 0 is hidden; the Rows flag extends the selection to the
    // whole row.
    const QModelIndex index = itemModel_.index(row, 1);
    selection->setCurrentIndex(index,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    itemList_->scrollTo(index);
}

void QuotationEditor::showItemViewer(const QPoint& position) {
    // The position is in the viewport's coordinates, which is what indexAt expects. A click below
    // the last row gives an invalid index and opens nothing.
    const QModelIndex index = itemList_->indexAt(position);
    if (!index.isValid())
        return;
    const int32_t itemId = itemModel_.idAt(index.row());
    // The rows hold ids, not items, so the catalogue is asked whether it still has this one before
    // the viewer opens.
    if (findItem(itemId) < 0) {
        logMessage("No se encontró el item\r\n");
        return;
    }
    openItemTextViewer(itemId, &window_);
}
