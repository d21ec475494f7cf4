// Opening and closing quotation editors in the main window's tabs.
#include "core/activity_log.h"
#include "counter/documents.h"
#include "counter/invoice.h"
#include "gui/editor/quotation_editor.h"
#include "gui/main_window.h"
#include "gui/quotation_list_page.h"
#include "store/quotation_store.h"
#include "store/unsent_changes.h"

QuotationEditor* MainWindow::openQuotationEditor(int32_t id) {
    if (id != 0) {
        for (size_t p = 0; p < openEditors_.size(); ++p) {
            if (openEditors_[p].id == id && openEditors_[p].editor) {
                showTab(tabs_->indexOf(openEditors_[p].editor));
                openEditors_[p].editor->focusBarcode();
                return openEditors_[p].editor;
            }
        }
    }
    auto* editor = new QuotationEditor(*this, id); // the tab widget takes it
    tabs_->addTab(editor, "Editor Cotización");
    openEditors_.push_back({editor, id});
    showTab(tabs_->indexOf(editor));
    editor->focusBarcode(); // the counter goes on with the scanner or the keys
    updateMinimumSize();
    return editor;
}

void MainWindow::followEditorQuotation(QuotationEditor* editor) {
    for (OpenEditor& entry : openEditors_)
        if (entry.editor == editor)
            entry.id = editor->quotation().id;
}

void MainWindow::closeQuotationEditor(QuotationEditor* editor) {
    for (size_t p = 0; p < openEditors_.size(); ++p) {
        if (openEditors_[p].editor != editor)
            continue;
        tabs_->removeTab(tabs_->indexOf(editor));
        openEditors_.erase(openEditors_.begin() + static_cast<std::ptrdiff_t>(p));
        // It may be the caller: freed once its own event is done.
        editor->hide();
        editor->deleteLater();
        showTab(1);
        if (listPage_)
            listPage_->focusList();
        return;
    }
}

void MainWindow::openShownQuotation() {
    Cotizacion quotation = loadCotizacion(listPage_ ? listPage_->selectedQuotationId() : 0);
    // Its last invoice request got no answer: the service is asked first, so that an invoice
    // it did issue is shown instead of inviting a second one.
    // A local quotation may be an unsent change of one in doubt: that one is asked about.
    if (const int32_t serviceId = serviceIdFor(quotation.id);
        serviceId > 0 && invoiceInDoubt(serviceId)) {
        Cotizacion held = serviceId == quotation.id ? quotation : loadCotizacion(serviceId);
        if (held.idfactura == 0 &&
            checkForLostInvoice(held, counterDesk()) == InvoiceCheck::Invoiced)
            return;
    }
    if (quotation.incompleta != 0) {
        logMessage("No se puede editar esta cotización antes de descargarla\r\n");
        return;
    }
    if (quotation.idfactura != 0) {
        openInvoiceDocument(quotation.idfactura, quotation.snfactura, counterDesk());
        return;
    }
    openQuotationEditor(quotation.id);
}

void MainWindow::repaintItemPicture(int32_t itemId) {
    for (const auto& entry : openEditors_)
        if (entry.editor && entry.editor->isVisible())
            entry.editor->repaintItem(itemId);
}
