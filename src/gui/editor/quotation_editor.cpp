#include "gui/editor/quotation_editor.h"

#include "gui/dialog_units.h"
#include "gui/editor/editor_controls.h"
#include "store/quotation_store.h"

#include <QHBoxLayout>

namespace {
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

    fillItemList();
    fillHeader();
    // A stored quotation shows the prices its save would send, those changed since marked.
    followCatalogue(quotation_, chosenPriceList(), earlierPrices_);
    redrawLines();
    showTotals();
}

QuotationEditor::~QuotationEditor() = default;

void QuotationEditor::buildControls() {
    // Each part of the screen builds its own controls, all owned by the editor.
    const DialogUnits du(font());
    QVBoxLayout* itemPanel = buildItemPanel(du);
    QVBoxLayout* quantityPanel = buildQuantityButtons(du);
    QVBoxLayout* quotationPanel = editorColumn(this, du, "Cotización", 24);
    quotationPanel->addLayout(buildHeader(du));
    buildLines(quotationPanel, du);
    quotationPanel->addLayout(buildActions(du));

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

void QuotationEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitAmount();
}
