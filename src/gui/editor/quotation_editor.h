#pragma once

#include "counter/editor_contents.h"
#include "gui/item_list_model.h"
#include "gui/key_table_view.h"
#include "gui/list_table.h"
#include "gui/uniform_row_view.h"
#include "quote/catalogue_lines.h"
#include "quote/working_quotation.h"
#include "records/records.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <vector>

class DialogUnits;
class MainWindow;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

// One "Editor Cotización" tab: the item panel on the left, the quantity buttons, the header,
// the lines with their totals and the action buttons. Owns its working quotation.
class QuotationEditor : public QWidget {
    Q_OBJECT
  public:
    // Opens on a stored quotation, or on a new one for id 0.
    QuotationEditor(MainWindow& window, int32_t openedFor);
    ~QuotationEditor() override;

    int32_t openedFor() const { return openedFor_; }
    Cotizacion& quotation() { return quotation_; }

    // The item panel.
    void fillItemList();
    void enterBarcode();
    // Adds delta units of the item selected in the item list, else of the line selected.
    void adjustSelected(int32_t delta);
    // The same for the item of the row the keys are on.
    void adjustItem(int32_t itemId, int32_t delta);
    void showTotals();
    // Writes every line into the lines list again.
    void redrawLines();

    // The header.
    void fillHeader();
    void fillPriceListChoice();
    void fillPriceListChoice(int32_t shownId);
    void priceListsReplaced();
    // The price list a save takes: the one the header shows; -1 for none.
    int32_t chosenPriceList() const;
    // The catalogue was read again (the items, or only the price lists): an editor that had
    // none fills, the others show the current rows in the same place.
    void catalogueReplaced(bool items);
    // Some items changed: the listed ones show their current data, and the list gains or loses
    // the rows its filter now finds or not, keeping the selection and the place.
    void itemsChanged(const struct AppliedChanges& change);
    // Redraws the rows that show these items (ascending ids), in either list, if any is on
    // screen: a burst of changes elsewhere in the catalogue costs no painting.
    void repaintItems(const std::vector<int32_t>& itemIds);
    void repaintItem(int32_t itemId) { repaintItems({itemId}); }
    HeaderTexts readHeaderTexts() const;
    void selectorChanged();
    // "Buscar Cliente": the picker; then the scans it kept go to "Barcode:".
    void findClient();
    // Copies a stored client's data into the header; -1 changes nothing.
    void applyClient(int32_t id);
    EditorContents contents() const;
    // The same, with what the editor opened: a save compares it with the store.
    EditorContents contentsToSave();

    // The action buttons.
    void save();
    void invoice();
    void budget();
    void copyText();

    ItemListModel& itemModel() { return itemModel_; }
    UniformRowView* itemList() const { return itemList_; }
    ListTable& linesTable() { return linesTable_; }
    bool barcodeBoxOpen() const { return barcodeBoxOpen_; }
    // Where a sale starts: the scanner types into "Barcode:".
    void focusBarcode();
    // Text typed where it has no place goes on in "Barcode:".
    void typeIntoBarcode(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Each part of the screen, in its own file: the item panel and the quantity buttons
    // (item_panel.cpp), the header (editor_header.cpp), the lines with their totals
    // (editor_lines.cpp), the action buttons and the keys (editor_actions.cpp).
    void buildControls();
    QVBoxLayout* buildItemPanel(const DialogUnits& du);
    QVBoxLayout* buildQuantityButtons(const DialogUnits& du);
    QGridLayout* buildHeader(const DialogUnits& du);
    void buildLines(QVBoxLayout* panel, const DialogUnits& du);
    QHBoxLayout* buildActions(const DialogUnits& du);
    // The keys of a sale made without the mouse: the order of Tab, and the function keys, each
    // shown in its control's tooltip. Only the editor on screen hears them.
    void setUpKeys();
    void addKey(QWidget* control, const QString& name, const QKeySequence& key,
                const std::function<void()>& action);
    // The key presses the button.
    void addButtonKey(QPushButton* button, const QKeySequence& key);
    // The filter's Down and Enter go on to the item list.
    void enterItemList();
    void showOutcome(const QuantityOutcome& outcome);
    // The bold total in the largest size that shows it whole.
    void fitAmount();
    void writeLineRow(int row);
    // The lines, their subtotals and the total follow the catalogue: they show what the next
    // save sends.
    void followCatalogueInLines();
    void selectLineOfItem(int32_t itemId);
    void selectItemRow(int32_t itemId);
    void lineQuantityEdited(int row, const std::string& text);
    void showItemViewer(const QPoint& position);
    // Shows other rows for the same filter, keeping the selected item and the top row's place.
    void showRowsInPlace(std::shared_ptr<const ItemRows> rows);

    MainWindow& window_;
    int32_t openedFor_;
    Cotizacion quotation_;
    Cotizacion opened_; // as the store held it when opened or last saved here; id 0: new
    // The prices the lines showed before the catalogue changed them, until the next save.
    EarlierPrices earlierPrices_;
    int wholeWords_ = 0;
    bool barcodeBoxOpen_ = false;
    QString codeToldUnknown_;     // "Barcode:" text last answered "El código no está registrado"
    bool priceListByKey_ = false; // its drop-down list was opened by F5

    ItemListModel itemModel_;
    // What the item list was last filled from, so that typing on narrows it.
    struct ShownFilter {
        std::vector<std::string> words;
        uint64_t catalogue = 0;
        bool valid = false;
    } shownFilter_;
    UniformRowView* itemList_ = nullptr; // a million rows: no per-row state
    KeyTableView* linesList_ = nullptr;
    ListTable linesTable_;
    QLineEdit* barcode_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QCheckBox* wholeWordsBox_ = nullptr;
    QComboBox* priceList_ = nullptr;
    QComboBox* documentType_ = nullptr;
    QComboBox* ivaCategory_ = nullptr;
    QLineEdit* titulo_ = nullptr;
    QLineEdit* numdoc_ = nullptr;
    QLineEdit* nombre_ = nullptr;
    QLineEdit* direccion_ = nullptr;
    QLineEdit* dataextra_ = nullptr;
    QCheckBox* reservado_ = nullptr;
    QLabel* units_ = nullptr;
    QLabel* amount_ = nullptr;
    QPushButton* findClientButton_ = nullptr;
    // ">> +1", ">> +10", "<< -1", "<< -10", then "Facturar" to "Cancelar" as on screen.
    std::vector<QPushButton*> quantityButtons_;
    std::vector<QPushButton*> actionButtons_;
};
