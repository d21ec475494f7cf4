// The editor's header: price list, title, the customer's tax data, and "Buscar Cliente".
#include "core/activity_log.h"
#include "gui/editor/client_picker.h"
#include "gui/editor/editor_controls.h"
#include "gui/editor/quotation_editor.h"
#include "gui/main_window.h"
#include "gui/text_conversion.h"
#include "platform/prompts.h"
#include "quote/code_tables.h"
#include "store/catalog_store.h"
#include "store/client_store.h"

#include <QCollator>
#include <QGridLayout>
#include <QHBoxLayout>

#include <algorithm>

namespace {
const QString noSelection = "-- Seleccione --";

// A sorted drop-down list: "-- Seleccione --" first, the rest in the platform's collation.
void fillSorted(QComboBox* combo, std::vector<QString> entries) {
    // Clearing drops the entries' item data too, so a caller that keeps ids in the entries has to
    // set them again after each fill.
    combo->clear();
    // The placeholder is taken out before sorting, however often it occurs, and put back once at
    // the top. A list that never had it does not gain it.
    const bool hasNoSelection = std::erase(entries, noSelection) > 0;
    QCollator collator;
    // Stable, so labels the collator treats as equal keep the order they came in.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const QString& a, const QString& b) { return collator(a, b); });
    if (hasNoSelection)
        combo->addItem(noSelection);
    for (const QString& entry : entries)
        combo->addItem(entry);
}

std::vector<QString> labelsOf(const CodeTable& table) {
    std::vector<QString> labels;
    for (const auto& row : table)
        labels.push_back(toUtf16(row.label));
    return labels;
}

// Selects the entry showing the text, or the first entry; false when the text is not there.
bool selectText(QComboBox* combo, const std::optional<std::string>& text) {
    // A missing text and a text that matches no entry both give -1, which selects entry 0. Callers
    // that care tell the two results apart by the return value, not by the selection.
    const int index = text ? combo->findText(toUtf16(*text), Qt::MatchExactly) : -1;
    combo->setCurrentIndex(index >= 0 ? index : 0);
    return index >= 0;
}

std::string controlText(const QLineEdit* edit) {
    // The limit counts UTF-16 units, as the fields' own maximum length does; the UTF-8 result can
    // be longer than 999 bytes.
    return toUtf8(edit->text().left(999));
}
} // namespace

// Lays the header out on a four-column grid: labels in columns 0 and 2, their controls in 1 and 3,
// with wide fields spanning 1 to 3. The controls are left empty here; fillHeader gives them their
// entries and texts.
QGridLayout* QuotationEditor::buildHeader(const DialogUnits& du) {
    const auto combo = [&](const char* id) {
        auto* c = new QComboBox(this);
        c->setObjectName(id);
        // Long price list titles are elided rather than widening the whole editor.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Under the size policy above, the width hint comes from these 16 characters and not from
        // the entries.
        c->setMinimumContentsLength(16);
        // The activated signal comes from a choice by the person and not from setCurrentIndex, so
        // refilling the lists in code does not run selectorChanged.
        connect(c, &QComboBox::activated, this, [this] { selectorChanged(); });
        return c;
    };
    auto* header = new QGridLayout;
    header->addWidget(editorLabel(this, "Tarifa a usar:"), 0, 0);
    priceList_ = combo("1020");
    header->addWidget(priceList_, 0, 1);
    findClientButton_ = editorButton(this, du, "1004", "Buscar Cliente", [this] { findClient(); });
    header->addWidget(findClientButton_, 0, 2, 1, 2);
    header->addWidget(editorLabel(this, "Título:"), 1, 0);
    titulo_ = editorField(this, "1005");
    header->addWidget(titulo_, 1, 1, 1, 3);
    header->addWidget(editorLabel(this, "Tipo de documento:"), 2, 0);
    documentType_ = combo("1018");
    header->addWidget(documentType_, 2, 1);
    header->addWidget(editorLabel(this, "Nº:"), 2, 2);
    numdoc_ = editorField(this, "1006");
    header->addWidget(numdoc_, 2, 3);
    header->addWidget(editorLabel(this, "Tipo de Responsable:"), 3, 0);
    ivaCategory_ = combo("1019");
    header->addWidget(ivaCategory_, 3, 1);
    header->addWidget(editorLabel(this, "Nombre y Apellido:"), 4, 0);
    nombre_ = editorField(this, "1008");
    header->addWidget(nombre_, 4, 1, 1, 3);
    header->addWidget(editorLabel(this, "Dirección:"), 5, 0);
    direccion_ = editorField(this, "1015");
    header->addWidget(direccion_, 5, 1, 1, 3);
    // The longest label shares its row with its field instead of widening the label column.
    auto* extraRow = new QHBoxLayout;
    extraRow->addWidget(editorLabel(this, "DataExtra: (Se verá en la factura)"));
    dataextra_ = editorField(this, "1016");
    extraRow->addWidget(dataextra_, 1);
    header->addLayout(extraRow, 6, 0, 1, 4);
    // The two control columns share the spare width equally, while the label columns keep the
    // width of their text.
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 1);
    for (QLineEdit* e : {titulo_, numdoc_, nombre_, direccion_, dataextra_})
        e->setMaxLength(999);
    return header;
}

// Rebuilds the list and selects the price list with the given id. The id arrives by value, so a
// caller can read it from the current entry before fillSorted clears the entries. When no list has
// that id, shownTitle stays empty and the placeholder at index 0 is selected.
void QuotationEditor::fillPriceListChoice(int32_t shownId) {
    std::vector<QString> titles{noSelection};
    std::optional<std::string> shownTitle;
    for (const auto& list : priceLists) {
        titles.push_back(toUtf16(list.titulo));
        if (!shownTitle && list.id == shownId)
            shownTitle = list.titulo;
    }
    fillSorted(priceList_, titles);
    // Each entry keeps its list's id, which a rename at the service does not change.
    for (int index = 1; index < priceList_->count(); ++index)
        priceList_->setItemData(index, findPriceListByTitle(toUtf8(priceList_->itemText(index))));
    selectText(priceList_, shownTitle);
}

// Goes back to the price list stored in the quotation, whatever the control shows at the moment.
void QuotationEditor::fillPriceListChoice() {
    fillPriceListChoice(quotation_.tipocobro);
}

void QuotationEditor::priceListsReplaced() {
    // Left alone when every entry still names its list: a choice being made stays open.
    bool current = priceList_->count() == static_cast<int>(priceLists.size()) + 1;
    // Entry 0 is the placeholder, hence the one extra in the count: three price lists need four
    // entries. The loop stops at the first entry that no longer fits.
    for (int index = 1; current && index < priceList_->count(); ++index) {
        const QVariant id = priceList_->itemData(index);
        const auto list = std::find_if(priceLists.begin(), priceLists.end(),
                                       [&](const TipoDeCobro& l) { return l.id == id.toInt(); });
        // An entry fits when it has an id, a list with that id still exists, and its title is
        // unchanged. A rename therefore rebuilds the entries although the id is the same.
        current = id.isValid() && list != priceLists.end() &&
                  toUtf16(list->titulo) == priceList_->itemText(index);
    }
    // Otherwise the list shown stays shown, under the title it has now.
    if (!current)
        fillPriceListChoice(chosenPriceList());
}

void QuotationEditor::fillHeader() {
    // Has to be read before fillPriceListChoice, which adds at least the placeholder and so makes
    // the count nonzero from then on.
    const bool firstFill = priceList_->count() == 0;
    fillPriceListChoice();

    fillSorted(ivaCategory_, labelsOf(ivaCategories));
    // A code without a label leaves the first entry selected, and the person is told, since that
    // entry is not what the quotation holds.
    if (!selectText(ivaCategory_, labelForCode(ivaCategories, quotation_.tiporesponsable)))
        prompts().message("Info", "ERROR al definir el tipo sujeto", PromptIcon::Information);

    // Choosing a client runs this method again. The title and the extra data are not part of a
    // client, so what was typed there since the first fill is kept.
    if (firstFill)
        titulo_->setText(toUtf16(quotation_.titulo));

    fillSorted(documentType_, labelsOf(documentTypes));
    if (!selectText(documentType_, labelForCode(documentTypes, quotation_.tipodoc)))
        prompts().message("Info", "ERROR al definir el tipo de DNI", PromptIcon::Information);

    // These three are written on each fill, because applyClient has just replaced them in the
    // quotation.
    numdoc_->setText(toUtf16(quotation_.numdoc));
    nombre_->setText(toUtf16(quotation_.nombre));
    direccion_->setText(toUtf16(quotation_.direccion));
    if (firstFill)
        dataextra_->setText(toUtf16(quotation_.dataextra));
    reservado_->setChecked(quotation_.reservado == 1);
}

// Takes the choices as the labels shown, not as codes or ids, and leaves quotation_ untouched.
HeaderTexts QuotationEditor::readHeaderTexts() const {
    HeaderTexts header;
    header.titulo = controlText(titulo_);
    header.nombre = controlText(nombre_);
    header.direccion = controlText(direccion_);
    header.dataextra = controlText(dataextra_);
    header.numdoc = controlText(numdoc_);
    header.documentTypeLabel = toUtf8(documentType_->currentText());
    header.priceListTitle = toUtf8(priceList_->currentText());
    header.ivaCategoryLabel = toUtf8(ivaCategory_->currentText());
    header.reservado = reservado_->isChecked();
    return header;
}

// Reads the lines from the table cells and not from quotation_.items: column 0 gives the item's
// id, column 1 the quantity text, which readQuantityText turns into a value.
EditorContents QuotationEditor::contents() const {
    EditorContents contents{readHeaderTexts(), {}};
    for (int row = 0; row < linesTable_.rowCount; ++row)
        contents.rows.push_back(
            {linesTable_.numberInCell(0, row), readQuantityText(linesTable_.cellText(1, row))});
    return contents;
}

// Prefers the id kept in the entry. The placeholder carries none, so for it the title is looked up
// instead.
int32_t QuotationEditor::chosenPriceList() const {
    const QVariant id = priceList_->currentData();
    return id.isValid() ? id.toInt() : findPriceListByTitle(toUtf8(priceList_->currentText()));
}

void QuotationEditor::selectorChanged() {
    // Stored first, because fillItemList hands quotation_.tipocobro to the item model and
    // followCatalogue prices the lines by it.
    quotation_.tipocobro = chosenPriceList();
    followCatalogue(quotation_, quotation_.tipocobro, earlierPrices_);
    // This comes after followCatalogue, which is given the same record, and before redrawLines,
    // which writes the price notes from it.
    earlierPrices_ = {}; // the person chose other prices: none is marked as changed
    fillItemList();
    redrawLines();
    showTotals();
}

void QuotationEditor::findClient() {
    const ClientChoice choice = pickClient(&window_);
    // The client is applied before the scans are replayed, so the header is settled when the lines
    // start to change.
    applyClient(choice.id);
    // What was scanned meanwhile is added as if scanned now.
    for (const QString& code : choice.scans) {
        // enterBarcode reads its code from the field, so each scan is put there first. A code that
        // is not registered brings up its message before the next one is tried.
        barcode_->setText(code);
        enterBarcode();
    }
}

// Copies the client's data into the quotation and redraws the header from it. An id of -1 means no
// client was chosen; an id no longer in the client list is logged. Both leave the quotation as it
// was.
void QuotationEditor::applyClient(int32_t id) {
    if (id == -1)
        return;
    const auto client = std::find_if(clientList.begin(), clientList.end(),
                                     [id](const Cliente& c) { return c.id == id; });
    if (client == clientList.end()) {
        logMessage("ERROR: No se encontró el cliente\r\n");
        return;
    }
    quotation_.nombre = client->nombre;
    quotation_.direccion = client->direccion;
    quotation_.numdoc = client->numdoc;
    quotation_.tipodoc = client->tipodoc;
    quotation_.tiporesponsable = client->tiporesponsable;
    fillHeader();
}
