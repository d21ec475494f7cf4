#pragma once

#include "gui/key_table_view.h"
#include "gui/list_table.h"
#include "records/records.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QWidget>

#include <functional>

// The "Cotizaciones" tab: every stored quotation, newest first, the detail of the one last
// selected, and the buttons that open it or a new one.
class QuotationListPage : public QWidget {
    Q_OBJECT
  public:
    explicit QuotationListPage(QWidget* parent = nullptr);
    ~QuotationListPage() override;

    void reloadQuotationList();
    // The same with headers already read (off the UI thread).
    void reloadQuotationList(const std::vector<Cotizacion>& headers);
    // Rewrites the quotation's row, or puts it at the top when the list does not hold it.
    void refreshQuotationRow(int32_t id);
    void fillQuotationRow(int row, const Cotizacion& quotation);
    // A local quotation the service now holds under its own id keeps its row and selection.
    void renumberQuotationRow(int32_t localId, int32_t id);
    // Shows the row's quotation in the detail box; an incomplete one is asked for once.
    void selectQuotationRow(int row);

    // The list takes the keys: arrows, Enter to open.
    void focusList() { list_->setFocus(Qt::OtherFocusReason); }

    int32_t selectedQuotationId() const { return selectedQuotationId_; }
    ListTable& quotationTable() { return quotationTable_; }
    QPlainTextEdit* detailBox() const { return detail_; }

    std::function<void()> onOpenShown;    // "Abrir", a double click and Enter
    std::function<void()> onNewQuotation; // "Click Aquí Para Crear una Nueva Cotización"

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Sizes "Fecha", "Lineas", "Items", "Importe" and "R" to their contents.
    void fitNarrowColumns();
    int narrowColumnsWidth() const;
    void showDetail(int32_t id);
    void showDetailOf(const Cotizacion& quotation);

    ListTable quotationTable_;
    KeyTableView* list_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* listSide_ = nullptr;
    bool splitterPlaced_ = false;
    int32_t selectedQuotationId_ = 0;
};

// The cells of a quotation's row, from "Id" to "Factura".
std::vector<std::string> quotationRowCells(const Cotizacion& quotation);
