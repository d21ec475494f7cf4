// A sale made from the keyboard alone: every key goes where the focus is, as a scanner's and a
// cashier's keys do.
#include "gui/editor/client_picker.h"
#include "store/quotation_store.h"
#include "support/editor_fixture.h"
#include "support/pump.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

// To an open drop-down list, else to the focus, else to the window.
QWidget* keyTarget() {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return focused() ? focused() : QApplication::activeWindow();
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = keyTarget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// Each character as a key giving that text, accents included (QTest's key clicks take ASCII).
void type(const QString& text) {
    for (const QChar c : text) {
        ASSERT_NE(focused(), nullptr);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(focused(), &key);
    }
}

// The offscreen platform makes no window active again when a drop-down list or a dialog
// closes; a desktop gives the window back, its focus where it was.
void backTo(QWidget* window) {
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
}

std::vector<QString> focusOrder(QWidget* from, int steps) {
    std::vector<QString> order;
    from->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < steps; ++i) {
        order.push_back(focused()->objectName());
        press(Qt::Key_Tab);
    }
    return order;
}

} // namespace

class KeyboardSaleTest : public EditorTest {
  protected:
    const std::string& barcodeOf(int32_t itemId) const {
        return itemCatalog.items[static_cast<size_t>(findItem(itemId))].barcode;
    }
    int32_t quantityOf(QuotationEditor& editor, int32_t itemId) const {
        for (const auto& [id, cant] : shownLines(editor))
            if (id == itemId)
                return cant;
        return 0;
    }
};

TEST_F(KeyboardSaleTest, TabFollowsTheScreen) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    EXPECT_EQ(focused(), control<QWidget>(editor, "1029")); // ready for the scanner
    // Barcode, filter, whole words, items; the quantity buttons; the header from the price
    // list to DataExtra; the lines, "Reservar Stock" and the actions from left to right.
    const std::vector<QString> expected{"1029", "1001", "1009", "1014", "1024", "1011",
                                        "1012", "1013", "1020", "1004", "1005", "1018",
                                        "1006", "1019", "1008", "1015", "1016", "1010",
                                        "1034", "1017", "1021", "1022", "1023", "1028"};
    EXPECT_EQ(focusOrder(control<QWidget>(editor, "1029"), static_cast<int>(expected.size())),
              expected);
}

TEST_F(KeyboardSaleTest, AWholeSaleByKeysAlone) {
    const TipoDeCobro& list = priceLists[1];
    const auto ids = pricedItems(list, 3);
    ASSERT_EQ(ids.size(), 3u);
    // The first sync done, the list takes the log's place, and the keys.
    ASSERT_TRUE(runThroughPump(*window, Tarea{ShowCotizacionList, 0, ""}));
    EXPECT_EQ(window->tabControl()->currentIndex(), 1);
    EXPECT_EQ(focused(), control<QWidget>(window->listPage(), "1001"));

    press(Qt::Key_N, Qt::ControlModifier); // "Click Aquí Para Crear una Nueva Cotización"
    auto* editor = qobject_cast<QuotationEditor*>(window->tabControl()->currentWidget());
    ASSERT_NE(editor, nullptr);

    // Scans: each code and its Enter; the same code again adds one more.
    for (const int32_t id : {ids[0], ids[1], ids[0]}) {
        type(QString::fromStdString(barcodeOf(id)));
        press(Qt::Key_Return);
    }
    EXPECT_EQ(shownLines(*editor),
              (std::vector<std::pair<int32_t, int32_t>>{{ids[0], 2}, {ids[1], 1}}));
    press(Qt::Key_F8); // ">> +10", on the item scanned last
    EXPECT_EQ(quantityOf(*editor, ids[0]), 12);
    press(Qt::Key_F7, Qt::ShiftModifier); // "<< -1"
    EXPECT_EQ(quantityOf(*editor, ids[0]), 11);

    // The filter, then the list: Down enters it, Enter and + add one, - takes one.
    press(Qt::Key_F3);
    type(QString::fromStdString(itemCatalog.items[static_cast<size_t>(findItem(ids[2]))].titulo));
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), editor->itemList());
    const int row = editor->itemModel().rowOf(ids[2]);
    ASSERT_GE(row, 0);
    for (int i = 0; i < row; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    press(Qt::Key_Plus);
    press(Qt::Key_Plus);
    press(Qt::Key_Minus);
    EXPECT_EQ(quantityOf(*editor, ids[2]), 2);

    // The price list: F5 opens it, the arrows and Enter choose.
    press(Qt::Key_F5);
    auto* priceList = control<QComboBox>(editor, "1020");
    const int wanted = priceList->findText(QString::fromStdString(list.titulo));
    ASSERT_GT(wanted, 0);
    for (int i = priceList->currentIndex(); i < wanted; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(editor->quotation().tipocobro, list.id);
    backTo(window.get());
    EXPECT_EQ(focused(), control<QWidget>(editor, "1029")); // ready for the next scan

    // A quantity typed into the lines list: Enter opens the cell, Enter keeps it.
    QWidget* lines = control<QWidget>(editor, "1010");
    for (int tabs = 0; tabs < 30 && focused() != lines; ++tabs)
        press(Qt::Key_Tab);
    ASSERT_EQ(focused(), lines) << (focused() ? focused()->objectName().toStdString() : "");
    press(Qt::Key_End);
    press(Qt::Key_Home);
    press(Qt::Key_Down); // the second line
    press(Qt::Key_Return);
    type("7");
    press(Qt::Key_Return);
    EXPECT_EQ(focused(), lines);
    EXPECT_EQ(quantityOf(*editor, ids[1]), 7);
    press(Qt::Key_Plus);
    press(Qt::Key_F7); // ">> +1": the item list followed the line the keys are on
    EXPECT_EQ(quantityOf(*editor, ids[1]), 9);
    EXPECT_EQ(quantityOf(*editor, ids[2]), 2);

    // The client: F6, a word and Enter, on the first client listed.
    const Cliente& client = clientList[3];
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<ClientPicker*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        const bool ready = processEventsUntil([&] { return focused() == picker->filter(); }, 2000);
        if (ready) {
            type(QString::fromStdString(client.alias));
            press(Qt::Key_Return);
        }
        if (!ready || picker->isVisible()) {
            ADD_FAILURE() << "the picker did not take the keys";
            picker->reject();
        }
    });
    press(Qt::Key_F6);
    settle();
    backTo(window.get());
    EXPECT_EQ(focused(), control<QWidget>(editor, "1029"));
    EXPECT_EQ(control<QLineEdit>(editor, "1008")->text(), QString::fromStdString(client.nombre));

    press(Qt::Key_F9); // "Guardar"
    settle();
    EXPECT_EQ(window->tabControl()->currentIndex(), 1);
    EXPECT_EQ(requestsWith("sendNewCotizacion"), 1u);
    ListTable& table = window->listPage()->quotationTable();
    const int32_t id = table.cellNumber(0, 0);
    ASSERT_GT(id, 0);
    const Cotizacion saved = loadCotizacion(id);
    EXPECT_EQ(saved.tipocobro, list.id);
    EXPECT_EQ(saved.nombre, client.nombre);
    std::vector<std::pair<int32_t, int32_t>> lineQuantities;
    for (const CotizacionItem& line : saved.items)
        lineQuantities.emplace_back(line.iditem, line.cant);
    EXPECT_EQ(lineQuantities,
              (std::vector<std::pair<int32_t, int32_t>>{{ids[0], 11}, {ids[1], 9}, {ids[2], 2}}));

    // The list has the keys: Enter opens the quotation again, F10 invoices it.
    EXPECT_EQ(focused(), control<QWidget>(window->listPage(), "1001"));
    press(Qt::Key_Home);
    press(Qt::Key_Return);
    editor = qobject_cast<QuotationEditor*>(window->tabControl()->currentWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->quotation().id, id);
    prompts.answers = {true};
    press(Qt::Key_F10);
    settle();
    EXPECT_EQ(requestsWith("facturar"), 1u);
    ASSERT_EQ(documents.opened.size(), 1u);
    EXPECT_TRUE(documents.opened[0].ends_with(".pdf"));
}

// Each action key is shown in its control's tooltip, and only the editor on screen hears them.
TEST_F(KeyboardSaleTest, TheKeysAreShownAndHeardByTheEditorOnScreenOnly) {
    QuotationEditor* first = window->openQuotationEditor(0);
    EXPECT_EQ(control<QWidget>(first, "1023")->toolTip(), "Guardar (F9)");
    EXPECT_EQ(control<QWidget>(first, "1017")->toolTip(), "Facturar (F10)");
    EXPECT_EQ(control<QWidget>(first, "1029")->toolTip(), "Barcode (F2)");
    EXPECT_TRUE(control<QWidget>(first, "1028")->toolTip().isEmpty()); // no key drops a sale
    const int32_t id = pricedItems(priceLists[0], 1)[0];
    QuotationEditor* second = window->openQuotationEditor(0);
    type(QString::fromStdString(barcodeOf(id)));
    press(Qt::Key_Return);
    press(Qt::Key_F7);
    EXPECT_EQ(quantityOf(*second, id), 2);
    EXPECT_EQ(quantityOf(*first, id), 0);
    prompts.onMessage = [](const RecordingPrompts::Shown&) { ADD_FAILURE() << "a box showed"; };
    window->showTab(1); // no editor on screen: the keys do nothing
    press(Qt::Key_F9);
    press(Qt::Key_F12);
    prompts.onMessage = nullptr;
    EXPECT_EQ(window->openEditors().size(), 2u);
}

// A scan typed while the focus is on a control that takes no text (a drop-down list, a button,
// a box, the lines) goes on in "Barcode:": the item is added, and nothing else changes.
TEST_F(KeyboardSaleTest, AScanTypedWhereverTheFocusIsAddsItsItem) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    const auto ids = pricedItems(priceLists[0], 1);
    const QString code = QString::fromStdString(barcodeOf(ids[0]));
    auto* documentType = control<QComboBox>(editor, "1018");
    const QString shownType = documentType->currentText();
    auto* reserve = control<QCheckBox>(editor, "1034");
    int expected = 0;
    for (const char* id :
         {"1020", "1018", "1019", "1004", "1024", "1023", "1009", "1034", "1010"}) {
        SCOPED_TRACE(id);
        control<QWidget>(editor, id)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused()->objectName(), id);
        type(code);
        press(Qt::Key_Return);
        EXPECT_EQ(quantityOf(*editor, ids[0]), ++expected);
        EXPECT_EQ(focused(), control<QWidget>(editor, "1029"));
        EXPECT_TRUE(control<QLineEdit>(editor, "1029")->text().isEmpty());
    }
    EXPECT_EQ(documentType->currentText(), shownType);
    EXPECT_FALSE(reserve->isChecked());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(window->tabControl()->currentWidget(), editor);
}

// An unknown code is told once when the keys leave "Barcode:" with it; the next Tab goes on,
// or the keys could never leave the field. Enter asks again: the person means it.
TEST_F(KeyboardSaleTest, AnUnknownCodeIsToldOnceAndTheKeysCanLeave) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    QWidget* barcode = control<QWidget>(editor, "1029");
    ASSERT_EQ(focused(), barcode);
    type("0000000000");
    press(Qt::Key_Tab);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "El código no está registrado");
    EXPECT_EQ(focused(), barcode);
    press(Qt::Key_Tab);
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(focused(), barcode);
    EXPECT_EQ(control<QLineEdit>(editor, "1029")->text(), "0000000000");
    barcode->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_EQ(prompts.shown.size(), 2u);
}
