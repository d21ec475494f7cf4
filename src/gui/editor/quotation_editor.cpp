#include "gui/editor/quotation_editor.h"

#include "core/activity_log.h"
#include "gui/cell_editor.h"
#include "gui/dialog_units.h"
#include "gui/full_text_tips.h"
#include "gui/item_images.h"
#include "gui/item_text_viewer.h"
#include "gui/main_window.h"
#include "gui/program_icons.h"
#include "gui/text_conversion.h"
#include "quote/item_filter.h"
#include "quote/number_format.h"
#include "quote/quotation_text.h"
#include "search/search_text.h"
#include "store/catalog_changes.h"
#include "store/catalog_store.h"
#include "store/quotation_store.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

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

// A screen reader names each field by the label beside it (or, for a list, above it).
void linkLabels(QWidget* owner, std::initializer_list<std::pair<const char*, QWidget*>> links) {
    for (QLabel* label : owner->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        for (const auto& [text, field] : links) {
            if (label->text() != QString::fromUtf8(text))
                continue;
            label->setBuddy(field);
            // Qt's table views take no name from a label: they carry its text themselves.
            if (qobject_cast<QTableView*>(field))
                field->setAccessibleName(label->text());
        }
    }
}
} // namespace

QuotationEditor::QuotationEditor(MainWindow& window, int32_t openedFor)
    : window_(window), openedFor_(openedFor) {
    setObjectName("131");
    setFont(dialogFont());
    buildControls();

    if (openedFor != 0)
        quotation_ = loadCotizacion(openedFor);
    opened_ = quotation_;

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
    fillHeader();
    // A stored quotation shows the prices its save would send, those changed since marked.
    followCatalogue(quotation_, chosenPriceList(), earlierPrices_);
    redrawLines();
    showTotals();
}

QuotationEditor::~QuotationEditor() = default;

void QuotationEditor::buildControls() {
    // Qt's layouts instead of the fixed dialog-unit geometry: the labels take the room their
    // text needs in the desktop's font, so nothing is cut and neighbours share one font size.
    // Every control is owned by the editor; the layouts only place them.
    const DialogUnits du(font());
    const auto label = [&](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    const auto edit = [&](const char* id) {
        auto* e = new QLineEdit(this);
        e->setObjectName(id);
        return e;
    };
    const auto combo = [&](const char* id) {
        auto* c = new QComboBox(this);
        c->setObjectName(id);
        // Long price list titles are elided rather than widening the whole editor.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(16);
        connect(c, &QComboBox::activated, this, [this] { selectorChanged(); });
        return c;
    };
    const auto button = [&](const char* id, const char* text, auto action) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(id);
        b->setAutoDefault(false);
        b->setMinimumWidth(du.x(50));
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    // A column of the editor under its title.
    const auto panel = [&](const char* title, int indent) {
        auto* column = new QVBoxLayout;
        QLabel* titleLabel = label(title);
        titleLabel->setIndent(du.x(indent));
        column->addWidget(titleLabel);
        return column;
    };

    auto* itemPanel = panel("Lista de items", 30);
    auto* search = new QGridLayout;
    search->addWidget(label("Barcode:"), 0, 0);
    barcode_ = edit("1029");
    barcode_->setMaxLength(255);
    barcode_->installEventFilter(this);
    search->addWidget(barcode_, 0, 1);
    search->addWidget(label("Filtro:"), 1, 0);
    filter_ = edit("1001");
    filter_->setMaxLength(255);
    filter_->installEventFilter(this);
    connect(filter_, &QLineEdit::textChanged, this, [this] {
        fillItemList();
        filter_->setFocus();
    });
    search->addWidget(filter_, 1, 1, 1, 2);
    wholeWordsBox_ = new QCheckBox("Palabras completas", this);
    wholeWordsBox_->setObjectName("1009");
    connect(wholeWordsBox_, &QCheckBox::clicked, this, [this](bool checked) {
        wholeWords_ = checked ? 1 : 0;
        fillItemList();
    });
    search->addWidget(wholeWordsBox_, 1, 3);
    search->setColumnStretch(1, 3);
    search->setColumnStretch(2, 1);
    search->setColumnStretch(4, 1);
    itemPanel->addLayout(search);
    itemList_ = new UniformRowView(this);
    itemList_->setObjectName("1014");
    itemList_->setSelectionMode(QAbstractItemView::SingleSelection);
    itemList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    itemList_->setIconSize(QSize(40, 40));
    itemList_->setRowHeight(pictureRowHeight);
    itemList_->setPictureColumn(1);
    itemList_->horizontalHeader()->setHighlightSections(false);
    itemList_->setContextMenuPolicy(Qt::CustomContextMenu);
    showFullTextTips(itemList_); // a narrow window elides the titles
    connect(itemList_, &UniformRowView::customContextMenuRequested, this,
            &QuotationEditor::showItemViewer);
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
    connect(itemList_->rowKeys(), &RowKeys::rowEntered, this,
            [this](int row) { adjustItem(itemModel_.idAt(row), +1); });
    connect(itemList_->rowKeys(), &RowKeys::stepPressed, this,
            [this](int row, int delta) { adjustItem(itemModel_.idAt(row), delta); });
    // Typing on the list searches, as the filter does.
    connect(itemList_->rowKeys(), &RowKeys::textTyped, this, [this](const QString& text) {
        filter_->setFocus();
        filter_->insert(text);
    });
    itemPanel->addWidget(itemList_, 1);

    auto* quantityPanel = new QVBoxLayout;
    quantityPanel->addStretch(159);
    quantityButtons_ = {button("1024", ">> +1", [this] { adjustSelected(+1); }),
                        button("1011", ">> +10", [this] { adjustSelected(+10); }),
                        button("1012", "<< -1", [this] { adjustSelected(-1); }),
                        button("1013", "<< -10", [this] { adjustSelected(-10); })};
    quantityPanel->addWidget(quantityButtons_[0]);
    quantityPanel->addWidget(quantityButtons_[1]);
    quantityPanel->addSpacing(du.y(16));
    quantityPanel->addWidget(quantityButtons_[2]);
    quantityPanel->addWidget(quantityButtons_[3]);
    quantityPanel->addStretch(80);

    auto* quotationPanel = panel("Cotización", 24);
    auto* header = new QGridLayout;
    header->addWidget(label("Tarifa a usar:"), 0, 0);
    priceList_ = combo("1020");
    header->addWidget(priceList_, 0, 1);
    findClientButton_ = button("1004", "Buscar Cliente", [this] { findClient(); });
    header->addWidget(findClientButton_, 0, 2, 1, 2);
    header->addWidget(label("Título:"), 1, 0);
    titulo_ = edit("1005");
    header->addWidget(titulo_, 1, 1, 1, 3);
    header->addWidget(label("Tipo de documento:"), 2, 0);
    documentType_ = combo("1018");
    header->addWidget(documentType_, 2, 1);
    header->addWidget(label("Nº:"), 2, 2);
    numdoc_ = edit("1006");
    header->addWidget(numdoc_, 2, 3);
    header->addWidget(label("Tipo de Responsable:"), 3, 0);
    ivaCategory_ = combo("1019");
    header->addWidget(ivaCategory_, 3, 1);
    header->addWidget(label("Nombre y Apellido:"), 4, 0);
    nombre_ = edit("1008");
    header->addWidget(nombre_, 4, 1, 1, 3);
    header->addWidget(label("Dirección:"), 5, 0);
    direccion_ = edit("1015");
    header->addWidget(direccion_, 5, 1, 1, 3);
    // The longest label shares its row with its field instead of widening the label column.
    auto* extraRow = new QHBoxLayout;
    extraRow->addWidget(label("DataExtra: (Se verá en la factura)"));
    dataextra_ = edit("1016");
    extraRow->addWidget(dataextra_, 1);
    header->addLayout(extraRow, 6, 0, 1, 4);
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 1);
    for (QLineEdit* e : {titulo_, numdoc_, nombre_, direccion_, dataextra_})
        e->setMaxLength(999);
    quotationPanel->addLayout(header);

    linesList_ = new KeyTableView(this);
    linesList_->setObjectName("1010");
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
    quotationPanel->addWidget(linesList_, 1);

    auto* totalsRow = new QHBoxLayout;
    reservado_ = new QCheckBox("Reservar Stock", this);
    reservado_->setObjectName("1034");
    totalsRow->addWidget(reservado_);
    totalsRow->addStretch(1);
    auto* unitsTitle = label("Nº de Items:");
    unitsTitle->setObjectName("1027");
    totalsRow->addWidget(unitsTitle);
    units_ = label("----");
    units_->setObjectName("1026");
    units_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance("99999"));
    totalsRow->addWidget(units_);
    totalsRow->addSpacing(du.x(4));
    totalsRow->addWidget(label("Total:"));
    amount_ = label("----");
    amount_->setObjectName("1025");
    amount_->setFont(boldFont());
    // Room for the largest total a counter meets; a larger one shrinks the font.
    amount_->setMinimumWidth(
        QFontMetrics(boldFont()).horizontalAdvance(toUtf16(formatMoney(999999999.99))) + 4);
    totalsRow->addWidget(amount_);
    quotationPanel->addLayout(totalsRow);

    auto* actionRow = new QHBoxLayout;
    actionRow->addStretch(1);
    actionButtons_ = {button("1017", "Facturar", [this] { invoice(); }),
                      button("1021", "Presupuestar", [this] { budget(); }),
                      button("1022", "Copiar Texto", [this] { copyText(); }),
                      button("1023", "Guardar", [this] { save(); }),
                      button("1028", "Cancelar", [this] { window_.closeQuotationEditor(this); })};
    for (QPushButton* action : actionButtons_)
        actionRow->addWidget(action);
    actionRow->addStretch(1);
    quotationPanel->addLayout(actionRow);

    auto* root = new QHBoxLayout(this);
    root->addLayout(itemPanel, 330);
    root->addLayout(quantityPanel, 0);
    root->addLayout(quotationPanel, 331);
    linkLabels(this, {{"Lista de items", itemList_},
                      {"Barcode:", barcode_},
                      {"Filtro:", filter_},
                      {"Cotización", linesList_},
                      {"Tarifa a usar:", priceList_},
                      {"Título:", titulo_},
                      {"Tipo de documento:", documentType_},
                      {"Nº:", numdoc_},
                      {"Tipo de Responsable:", ivaCategory_},
                      {"Nombre y Apellido:", nombre_},
                      {"Dirección:", direccion_},
                      {"DataExtra: (Se verá en la factura)", dataextra_}});
    setUpKeys();
}

void QuotationEditor::setUpKeys() {
    std::vector<QWidget*> order{barcode_, filter_, wholeWordsBox_, itemList_};
    order.insert(order.end(), quantityButtons_.begin(), quantityButtons_.end());
    order.insert(order.end(),
                 {priceList_, findClientButton_, titulo_, documentType_, numdoc_, ivaCategory_,
                  nombre_, direccion_, dataextra_, linesList_, reservado_});
    order.insert(order.end(), actionButtons_.begin(), actionButtons_.end());
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    const auto focusField = [](QLineEdit* field) {
        return [field] {
            field->setFocus(Qt::ShortcutFocusReason);
            field->selectAll();
        };
    };
    addKey(barcode_, "Barcode", Qt::Key_F2, focusField(barcode_));
    addKey(filter_, "Filtro", Qt::Key_F3, focusField(filter_));
    addKey(itemList_, "Lista de items", Qt::Key_F4, [this] { enterItemList(); });
    // A choice in the header by keys goes back to "Barcode:", where the next scan is typed.
    addKey(priceList_, "Tarifa a usar", Qt::Key_F5, [this] {
        priceList_->setFocus(Qt::ShortcutFocusReason);
        priceList_->showPopup();
        priceListByKey_ = true;
    });
    priceList_->view()->window()->installEventFilter(this); // its drop-down list closing
    addKey(findClientButton_, findClientButton_->text(), Qt::Key_F6, [this] {
        findClientButton_->click();
        focusBarcode();
    });
    const QKeySequence quantityKeys[] = {Qt::Key_F7, Qt::Key_F8, Qt::SHIFT | Qt::Key_F7,
                                         Qt::SHIFT | Qt::Key_F8};
    for (size_t i = 0; i < quantityButtons_.size(); ++i)
        addButtonKey(quantityButtons_[i], quantityKeys[i]);
    // "Cancelar" drops the quotation unsaved: no single key does that, Tab reaches it.
    const QKeySequence actionKeys[] = {Qt::Key_F10, Qt::Key_F11, Qt::Key_F12, Qt::Key_F9};
    for (size_t i = 0; i < std::size(actionKeys); ++i)
        addButtonKey(actionButtons_[i], actionKeys[i]);
    // Text typed on a control that takes none is a scan: it goes to "Barcode:", never lost
    // and never choosing an entry of a drop-down list by its first letters.
    for (QWidget* control : order)
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control))
            control->installEventFilter(this);
    connect(linesList_->rowKeys(), &RowKeys::textTyped, this, &QuotationEditor::typeIntoBarcode);
    itemList_->setToolTip(itemList_->toolTip() + "\nEnter o +: suma uno; -: resta uno");
    linesList_->setToolTip("Enter: cambia la cantidad; +: suma uno; -: resta uno");
}

void QuotationEditor::addKey(QWidget* control, const QString& name, const QKeySequence& key,
                             const std::function<void()>& action) {
    auto* shortcut = new QShortcut(key, this); // owned by the editor
    connect(shortcut, &QShortcut::activated, this, action);
    control->setToolTip(name + " (" + key.toString(QKeySequence::NativeText) + ")");
}

void QuotationEditor::addButtonKey(QPushButton* button, const QKeySequence& key) {
    addKey(button, button->text(), key, [button] { button->click(); });
}

void QuotationEditor::focusBarcode() {
    barcode_->setFocus(Qt::OtherFocusReason);
}

void QuotationEditor::typeIntoBarcode(const QString& text) {
    focusBarcode();
    barcode_->insert(text);
}

void QuotationEditor::enterItemList() {
    itemList_->setFocus(Qt::ShortcutFocusReason);
    if (!itemList_->selectionModel()->hasSelection() && itemModel_.rowCount() > 0) {
        selectItemRow(itemModel_.idAt(0));
        selectLineOfItem(itemModel_.idAt(0));
    }
}

void QuotationEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitAmount();
}

bool QuotationEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && priceListByKey_ &&
        watched == priceList_->view()->window()) {
        priceListByKey_ = false;
        // Once the drop-down list has given the focus back to the box it belongs to.
        QTimer::singleShot(0, this, [this] { focusBarcode(); });
    }
    if (event->type() == QEvent::KeyPress && watched != barcode_ &&
        (qobject_cast<QAbstractButton*>(watched) || qobject_cast<QComboBox*>(watched))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        const bool typed = !text.isEmpty() && text.at(0).isPrint() && text != " " &&
                           (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
        if (typed) {
            typeIntoBarcode(text);
            return true;
        }
    }
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            enterItemList();
            return true;
        }
    }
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
    itemModel_.setPriceList(quotation_.tipocobro);
    const std::string text = toUtf8(filter_->text().left(255));
    std::vector<std::string> words = filterWords(text, wholeWords_ != 0);
    const bool current = shownFilter_.valid && shownFilter_.catalogue == itemCatalog.generation;
    if (current && shownFilter_.words == words)
        return; // the same rows; the prices follow the list by themselves
    if (words.empty())
        itemModel_.setRows(unfilteredRows()); // shared by every editor
    else if (current && narrowsFilter(shownFilter_.words, words))
        itemModel_.setRows(narrowItems(itemModel_.rows(), words));
    else
        itemModel_.setRows(filterItems(text, wholeWords_ != 0));
    shownFilter_ = {std::move(words), itemCatalog.generation, true};
}

void QuotationEditor::catalogueReplaced(bool items) {
    if (priceList_->count() <= 1 && !priceLists.empty())
        fillPriceListChoice();
    followCatalogueInLines();
    if (!items || !shownFilter_.valid || itemModel_.rowCount() == 0) {
        if (itemModel_.rowCount() == 0)
            fillItemList();
        itemModel_.itemsChanged();
        return;
    }
    const std::string text = toUtf8(filter_->text().left(255));
    showRowsInPlace(shownFilter_.words.empty()
                        ? unfilteredRows()
                        : std::make_shared<const ItemRows>(filterItems(text, wholeWords_ != 0)));
    shownFilter_.catalogue = itemCatalog.generation;
}

void QuotationEditor::itemsChanged(const AppliedChanges& change) {
    const uint64_t before = itemCatalog.generation - (change.rowsMoved ? 1 : 0);
    if (!shownFilter_.valid || shownFilter_.catalogue != before) {
        catalogueReplaced(true); // rows of another catalogue: filtered again
        return;
    }
    followCatalogueInLines();
    std::shared_ptr<const ItemRows> rows;
    if (shownFilter_.words.empty()) {
        if (change.rowsMoved)
            rows = unfilteredRows();
    } else if (auto updated = followItemChanges(itemModel_.rows(), shownFilter_.words, change.ids,
                                                change.rowsMoved)) {
        rows = std::make_shared<const ItemRows>(std::move(*updated));
    }
    shownFilter_.catalogue = itemCatalog.generation;
    if (rows)
        showRowsInPlace(std::move(rows));
    else
        repaintItems(change.ids);
}

void QuotationEditor::repaintItems(const std::vector<int32_t>& itemIds) {
    const int top = itemList_->rowAt(0);
    if (top >= 0) {
        int bottom = itemList_->rowAt(itemList_->viewport()->height() - 1);
        if (bottom < 0)
            bottom = itemModel_.rowCount() - 1;
        // The rows on screen hold the ids from the top one to the bottom one, in order.
        const int32_t first = itemModel_.idAt(top);
        const int32_t last = itemModel_.idAt(bottom);
        const auto shown = std::lower_bound(itemIds.begin(), itemIds.end(), first);
        if (!itemCatalog.sortedById || (shown != itemIds.end() && *shown <= last))
            itemList_->viewport()->update();
    }
    const bool quoted = std::any_of(itemIds.begin(), itemIds.end(), [&](int32_t id) {
        return std::any_of(quotation_.items.begin(), quotation_.items.end(),
                           [id](const CotizacionItem& line) { return line.iditem == id; });
    });
    if (quoted)
        linesList_->viewport()->update();
}

void QuotationEditor::showRowsInPlace(std::shared_ptr<const ItemRows> rows) {
    const int32_t topId = itemModel_.idAt(itemList_->rowAt(0));
    int32_t selectedId = 0;
    if (const QModelIndexList selected = itemList_->selectionModel()->selectedRows();
        !selected.isEmpty())
        selectedId = itemModel_.idAt(selected.first().row());
    const int horizontal = itemList_->horizontalScrollBar()->value();
    itemModel_.setRows(std::move(rows));
    itemList_->doItemsLayout();
    if (selectedId != 0) {
        if (const int row = itemModel_.rowOf(selectedId); row >= 0)
            itemList_->selectionModel()->setCurrentIndex(itemModel_.index(row, 1),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    }
    if (topId != 0) {
        // The top row's item, or the one that now follows it in the catalogue.
        const auto& ids = itemModel_.rows().ids;
        const auto top = std::lower_bound(ids.begin(), ids.end(), topId);
        const int row = std::min(static_cast<int>(top - ids.begin()), itemModel_.rowCount() - 1);
        if (row >= 0)
            itemList_->scrollTo(itemModel_.index(row, 1), QAbstractItemView::PositionAtTop);
    }
    itemList_->horizontalScrollBar()->setValue(horizontal);
}

void QuotationEditor::enterBarcode() {
    const std::string code = trimBlanks(toUtf8(barcode_->text().left(255)));
    if (code.empty())
        return;
    for (const Item& item : itemCatalog.items) {
        if (item.barcode == code) {
            showOutcome(adjustQuantity(quotation_, item.id, +1));
            // The quantity buttons act on the selected item: the one just scanned.
            selectItemRow(item.id);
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
        itemId = linesTable_.numberInCell(0, row);
    adjustItem(itemId, delta);
}

void QuotationEditor::adjustItem(int32_t itemId, int32_t delta) {
    if (itemId != 0)
        showOutcome(adjustQuantity(quotation_, itemId, delta));
}

void QuotationEditor::showOutcome(const QuantityOutcome& outcome) {
    switch (outcome.kind) {
    case QuantityOutcome::LineUpdated:
        writeLineRow(outcome.index);
        linesTable_.selectRow(outcome.index);
        break;
    case QuantityOutcome::LineRemoved:
        forgetRemovedLines(earlierPrices_, quotation_);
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
    if (row < 0 || row >= static_cast<int>(quotation_.items.size()))
        return;
    const CotizacionItem& item = quotation_.items[static_cast<size_t>(row)];
    const LineRow line = lineRow(item);
    linesTable_.setCell(0, row, line.id);
    linesTable_.setCell(1, row, line.cant);
    linesTable_.setCell(2, row, "");
    linesTable_.model()->setImage(row, 2, item.iditem);
    linesTable_.setCell(3, row, line.titulo);
    linesTable_.setCell(4, row, line.precio);
    linesTable_.model()->setNote(row, 4, toUtf16(updatedPriceNote(earlierPrices_, item.iditem)));
    linesTable_.setCell(5, row, line.subtotal);
}

void QuotationEditor::followCatalogueInLines() {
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
    amount_->setFont(boldFont());
    fitTextToWidth(amount_, amount_->text());
}

void QuotationEditor::selectLineOfItem(int32_t itemId) {
    for (int row = 0; row < linesTable_.rowCount; ++row) {
        if (linesTable_.numberInCell(0, row) == itemId) {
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
    const int32_t itemId = linesTable_.numberInCell(0, row);
    const QuantityOutcome outcome = setLineQuantity(quotation_, row, itemId, text);
    forgetRemovedLines(earlierPrices_, quotation_);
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
    commitOpenCellEdit(linesTable_);
    const Cotizacion copy = quotation_;
    const std::string text = quotationClipboardText(copy);
    window_.clipboard().setText(text);
    prompts().message("Esta info ya se ha copiado al portapapeles", text, PromptIcon::Information);
}
