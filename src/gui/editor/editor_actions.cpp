// "Guardar", "Facturar" and "Presupuestar": the counter's flows with this editor's contents.
#include "counter/budget.h"
#include "counter/invoice.h"
#include "counter/save_quotation.h"
#include "gui/editor/quotation_editor.h"
#include "gui/main_window.h"

#include <ctime>

void QuotationEditor::save() {
    saveQuotation(quotation_, contents(), std::time(nullptr), window_.counterDesk());
    window_.closeQuotationEditor(this);
}

void QuotationEditor::invoice() {
    const InvoiceOutcome outcome =
        invoiceQuotation(quotation_, contents(), std::time(nullptr), window_.counterDesk());
    if (outcome == InvoiceOutcome::EditorCloses) {
        window_.closeQuotationEditor(this);
        return;
    }
    redrawLines();
    showTotals();
}

void QuotationEditor::budget() {
    openBudgetDocument(quotation_, contents(), std::time(nullptr), window_.counterDesk());
    redrawLines();
    showTotals();
}
