// The action buttons and the keys: "Guardar", "Facturar" and "Presupuestar" run the counter's
// flows with this editor's contents; every key of a sale made without the mouse is set here.
#include "counter/budget.h"
#include "counter/invoice.h"
#include "counter/save_quotation.h"
#include "gui/cell_editor.h"
#include "gui/editor/editor_controls.h"
#include "gui/editor/quotation_editor.h"
#include "gui/main_window.h"
#include "quote/quotation_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>

#include <ctime>

QHBoxLayout* QuotationEditor::buildActions(const DialogUnits& du) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    actionButtons_ = {
        editorButton(this, du, "1017", "Facturar", [this] { invoice(); }),
        editorButton(this, du, "1021", "Presupuestar", [this] { budget(); }),
        editorButton(this, du, "1022", "Copiar Texto", [this] { copyText(); }),
        editorButton(this, du, "1023", "Guardar", [this] { save(); }),
        editorButton(this, du, "1028", "Cancelar", [this] { window_.closeQuotationEditor(this); })};
    for (QPushButton* action : actionButtons_)
        row->addWidget(action);
    row->addStretch(1);
    return row;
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
            // The "Aviso" box takes the focus away; that must not look the code up again. A
            // code already told unknown lets the focus go, or the keys could never leave.
            const bool toldAlready = !enter && barcode_->text() == codeToldUnknown_;
            if (!barcodeBoxOpen_ && !toldAlready)
                enterBarcode();
            return enter; // Enter is swallowed; the loss of focus goes on
        }
    }
    return QWidget::eventFilter(watched, event);
}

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
    window_.followEditorQuotation(this);
    redrawLines();
    showTotals();
}

void QuotationEditor::budget() {
    commitOpenCellEdit(linesTable_);
    openBudgetDocument(quotation_, contentsToSave(), std::time(nullptr), window_.counterDesk());
    window_.followEditorQuotation(this);
    redrawLines();
    showTotals();
}

void QuotationEditor::copyText() {
    commitOpenCellEdit(linesTable_);
    const Cotizacion copy = quotation_;
    const std::string text = quotationClipboardText(copy);
    window_.clipboard().setText(text);
    prompts().message("Esta info ya se ha copiado al portapapeles", text, PromptIcon::Information);
}
