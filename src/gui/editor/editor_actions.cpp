// "Guardar", "Facturar" and "Presupuestar": the counter's flows with this editor's contents.
#include "counter/budget.h"
#include "counter/invoice.h"
#include "counter/save_quotation.h"
#include "gui/cell_editor.h"
#include "gui/editor/quotation_editor.h"
#include "gui/main_window.h"

#include <ctime>

EditorContents QuotationEditor::contentsToSave() {
    EditorContents toSave = contents();
    toSave.opened = &opened_;
    toSave.earlierPrices = &earlierPrices_;
    return toSave;
}

void QuotationEditor::save() {
    // A quantity still being typed is part of what the person saves.
    commitOpenCellEdit(linesTable_);
    // Not saved (the person kept another counter's changes): their work stays open.
    if (saveQuotation(quotation_, contentsToSave(), std::time(nullptr), window_.counterDesk()))
        window_.closeQuotationEditor(this);
}

void QuotationEditor::invoice() {
    commitOpenCellEdit(linesTable_);
    const InvoiceOutcome outcome =
        invoiceQuotation(quotation_, contentsToSave(), std::time(nullptr), window_.counterDesk());
    if (outcome == InvoiceOutcome::EditorCloses) {
        window_.closeQuotationEditor(this);
        return;
    }
    redrawLines();
    showTotals();
}

void QuotationEditor::budget() {
    commitOpenCellEdit(linesTable_);
    openBudgetDocument(quotation_, contentsToSave(), std::time(nullptr), window_.counterDesk());
    redrawLines();
    showTotals();
}
