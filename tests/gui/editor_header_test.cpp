/*
 * Drives the editor's header selectors, text fields and client picker through real widgets found
 * by id, then compares the quotation in memory, the widgets and the stored copy. Selector tests
 * change an entry through choose() and look for its effect in the prices. Picker tests either
 * build the dialog directly or open it from the editor, where the action has to be queued before
 * the click. The tests share the fixture's window and the global priceLists and clientList, which
 * some of them alter. Saving tests click "1023", call settle() and only then load the quotation.
 */
#include "gui/editor/client_picker.h"
#include "quote/code_tables.h"
#include "quote/number_format.h"
#include "store/quotation_store.h"
#include "support/editor_fixture.h"
#include "support/pump.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace {
// Runs the action on the client picker once it is shown modally.
void whenPickerShows(std::function<void(ClientPicker&)> action) {
    // The action waits in the event loop, so this is called before the click that opens the
    // dialog. It is captured by copy because this function has returned by the time the timer
    // fires; whatever the action itself captures by reference must outlive that click.
    QTimer::singleShot(0, [action] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<ClientPicker*>(w); picker && picker->isVisible())
                return action(*picker);
        // Reached only when no visible picker was found, since the return above leaves the lambda.
        // The failure is recorded and the test goes on.
        ADD_FAILURE() << "no picker shown";
    });
}
} // namespace

class EditorHeaderTest : public EditorTest {
  protected:
    QComboBox* combo(QuotationEditor* e, const char* id) { return control<QComboBox>(e, id); }
    QLineEdit* edit(QuotationEditor* e, const char* id) { return control<QLineEdit>(e, id); }
    // Picks an entry as the user does, so that the selector reacts.
    void choose(QuotationEditor* e, const char* id, const QString& text) {
        QComboBox* c = combo(e, id);
        const int index = c->findText(text);
        // findText gives -1 for a missing text, and setCurrentIndex(-1) would silently clear the
        // selector. The assertion leaves only this helper, so the calling test continues.
        ASSERT_GE(index, 0) << text.toStdString();
        c->setCurrentIndex(index);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is
        // emitted by hand here.
        emit c->activated(index);
    }
};

TEST_F(EditorHeaderTest, ANewQuotationOpensWithNothingChosen) {
    QuotationEditor* e = window->openQuotationEditor(0);
    for (const char* id : {"1020", "1018", "1019"}) {
        EXPECT_EQ(combo(e, id)->currentText(), "-- Seleccione --") << id;
        EXPECT_EQ(combo(e, id)->itemText(0), "-- Seleccione --") << id;
    }
    // The placeholder takes index 0, so the count is one more than the price lists: three lists
    // would give 4 entries.
    EXPECT_EQ(combo(e, "1020")->count(), static_cast<int>(priceLists.size()) + 1);
    EXPECT_EQ(combo(e, "1018")->count(), 5);
    // The empty codes of a new quotation are not reported, unlike stored codes that have no label.
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(EditorHeaderTest, StoredCodesShowAsLabelsAndAreStoredAgainUntouched) {
    const auto ids = pricedItems(priceLists[1], 1);
    Cotizacion q;
    q.id = 300;
    q.tipocobro = priceLists[1].id;
    q.tipodoc = "80";
    q.tiporesponsable = "1";
    q.reservado = 1;
    q.titulo = "Título guardado";
    q.dataextra = "Extra";
    q.items = {makeLine(ids[0], 2, q.tipocobro)};
    saveCotizacion(q, 0);

    QuotationEditor* e = window->openQuotationEditor(300);
    EXPECT_EQ(combo(e, "1018")->currentText(), "CUIT");
    EXPECT_EQ(combo(e, "1019")->currentText(), "IVA Responsable Inscripto");
    EXPECT_EQ(combo(e, "1020")->currentText(), QString::fromStdString(priceLists[1].titulo));
    EXPECT_TRUE(control<QCheckBox>(e, "1034")->isChecked());
    EXPECT_EQ(edit(e, "1016")->text(), "Extra");

    // One click takes reservado from 1 to 0, so the save carries a real change while the codes,
    // shown only as labels, must come back as "80" and "1".
    QTest::mouseClick(control<QCheckBox>(e, "1034"), Qt::LeftButton);
    click(e, "1023");
    settle();
    const Cotizacion stored = loadCotizacion(300);
    EXPECT_EQ(stored.tipodoc, "80");
    EXPECT_EQ(stored.tiporesponsable, "1");
    EXPECT_EQ(stored.tipocobro, priceLists[1].id);
    EXPECT_EQ(stored.reservado, 0);
    EXPECT_EQ(stored.titulo, "Título guardado");
}

TEST_F(EditorHeaderTest, UnknownCodesAreToldAndShowTheFirstEntry) {
    Cotizacion q;
    q.id = 301;
    q.tipodoc = "7";
    q.tiporesponsable = "2";
    saveCotizacion(q, 0);
    QuotationEditor* e = window->openQuotationEditor(301);
    // The whole list is compared, so exactly these two messages must appear, in this order.
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"ERROR al definir el tipo sujeto",
                                                         "ERROR al definir el tipo de DNI"}));
    EXPECT_EQ(combo(e, "1018")->currentIndex(), 0);
    EXPECT_EQ(combo(e, "1019")->currentIndex(), 0);
}

TEST_F(EditorHeaderTest, AnyChangeOfASelectorRepricesFromTheListShown) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    QuotationEditor* e = window->openQuotationEditor(0);
    // A reference to the editor's own quotation, so the checks below see each repricing without
    // fetching it again.
    Cotizacion& q = e->quotation();
    adjustQuantity(q, ids[0], 1);
    adjustQuantity(q, ids[1], 2);
    // The quantities were changed directly in the quotation, behind the table's back, so the lines
    // have to be redrawn.
    e->redrawLines();

    choose(e, "1020", QString::fromStdString(list.titulo));
    EXPECT_EQ(q.tipocobro, list.id);
    EXPECT_EQ(q.items[1].preciou, priceOf(list.id, ids[1]));
    EXPECT_EQ(e->linesTable().cellText(4, 1), formatPlain(priceOf(list.id, ids[1])));
    const int row = e->itemModel().rowOf(ids[0]);
    EXPECT_EQ(e->itemModel().data(e->itemModel().index(row, 4), Qt::DisplayRole).toString(),
              QString::fromStdString(formatPlain(priceOf(list.id, ids[0]))));

    // The document selector reprices too, from the list the price selector shows.
    combo(e, "1020")->setCurrentIndex(0); // shown, not yet acted on
    // With the price selector on its placeholder, acting on this other selector stores -1 as the
    // list and prices both lines at 0, so 1 and 2 units total "$ 0,00".
    choose(e, "1018", "DNI");
    EXPECT_EQ(q.tipocobro, -1);
    EXPECT_EQ(q.items[0].preciou, 0.0);
    EXPECT_EQ(e->itemModel().data(e->itemModel().index(row, 4), Qt::DisplayRole).toString(),
              "0.00");
    EXPECT_EQ(control<QLabel>(e, "1025")->text(), "$ 0,00");
}

TEST_F(EditorHeaderTest, APriceListTitleWithAccentsIsChosenAndReadBack) {
    // Renamed in memory before the editor opens, so that its selector is filled with the accented
    // title.
    priceLists[1].titulo = "Señal Ñandú";
    const auto ids = pricedItems(priceLists[1], 1);
    QuotationEditor* e = window->openQuotationEditor(0);
    choose(e, "1020", "Señal Ñandú");
    EXPECT_EQ(e->quotation().tipocobro, priceLists[1].id);
    EXPECT_EQ(e->readHeaderTexts().priceListTitle, "Señal Ñandú");
    adjustQuantity(e->quotation(), ids[0], 1);
    e->redrawLines();
    click(e, "1023");
    settle();
    // The quotation was opened as 0 and gets its id on saving, so the id is read from column 0 of
    // the list's first row.
    EXPECT_EQ(loadCotizacion(window->listPage()->quotationTable().cellNumber(0, 0)).tipocobro,
              priceLists[1].id);
}

// A price list renamed at the service while an editor shows it: the editor keeps the list,
// shows its new title, and its save sends the list's prices, not 0.
TEST_F(EditorHeaderTest, APriceListRenamedWhileShownKeepsItsPrices) {
    // A copy, so the old title and the id stay usable whatever the reload does to priceLists.
    const TipoDeCobro list = priceLists[1];
    const auto ids = pricedItems(list, 1);
    const double price = priceOf(list.id, ids[0]);
    QuotationEditor* e = window->openQuotationEditor(0);
    choose(e, "1020", QString::fromStdString(list.titulo));
    adjustQuantity(e->quotation(), ids[0], 2);
    e->redrawLines();

    // This changes only the database row; the ReloadTarifas task run through the pump is what
    // brings the new title to the open editor.
    ASSERT_TRUE(execStatement(mainDb(), "UPDATE tiposdecobro SET titulo='Lista renombrada' "
                                        "WHERE id=" +
                                            std::to_string(list.id)));
    ASSERT_TRUE(runThroughPump(*window, Tarea{ReloadTarifas, 0, ""}));

    EXPECT_EQ(combo(e, "1020")->currentText(), "Lista renombrada");
    // Checked before saving as well, so that a price lost in the reload is told apart from one
    // lost in the save.
    EXPECT_EQ(e->quotation().items[0].preciou, price);
    click(e, "1023");
    settle();
    const Cotizacion saved = loadCotizacion(window->listPage()->quotationTable().cellNumber(0, 0));
    EXPECT_EQ(saved.tipocobro, list.id);
    ASSERT_EQ(saved.items.size(), 1u);
    EXPECT_EQ(saved.items[0].preciou, price);
}

TEST_F(EditorHeaderTest, APickedClientFillsTheCustomerButKeepsTitleAndDataExtra) {
    ASSERT_FALSE(clientList.empty());
    const Cliente client = clientList[2];
    QuotationEditor* e = window->openQuotationEditor(0);
    QTest::keyClicks(edit(e, "1005"), "Mi obra");
    QTest::keyClicks(edit(e, "1008"), "Nombre tipeado");
    edit(e, "1016")->setText("Lo mío");
    // Remembered to show later that picking a client leaves the price list selector as it was.
    const QString list = combo(e, "1020")->currentText();

    whenPickerShows([&](ClientPicker& picker) {
        picker.filter()->setText(QString::fromStdString(client.alias));
        ASSERT_GE(picker.clientTable().rowCount, 1);
        doubleClickRow(picker.findChild<QTableView*>("1031"), 0);
    });
    click(e, "1004");
    EXPECT_EQ(edit(e, "1005")->text(), "Mi obra");
    EXPECT_EQ(edit(e, "1016")->text(), "Lo mío");
    EXPECT_EQ(edit(e, "1008")->text(), QString::fromStdString(client.nombre));
    EXPECT_EQ(edit(e, "1015")->text(), QString::fromStdString(client.direccion));
    EXPECT_EQ(edit(e, "1006")->text(), QString::fromStdString(client.numdoc));
    // The selector shows labels, so the client's code is translated first. The dereference
    // requires that code to be in documentTypes.
    EXPECT_EQ(combo(e, "1018")->currentText(),
              QString::fromStdString(*labelForCode(documentTypes, client.tipodoc)));
    EXPECT_EQ(combo(e, "1020")->currentText(), list);

    // Cancelled: nothing changes.
    whenPickerShows([](ClientPicker& picker) { click(&picker, "2"); });
    // Differs from the name the earlier pick filled in, so a cancelled pick that still applied a
    // client would be noticed.
    edit(e, "1008")->setText("Otro");
    click(e, "1004");
    EXPECT_EQ(edit(e, "1008")->text(), "Otro");

    // A client that left the list meanwhile.
    whenPickerShows([](ClientPicker& picker) {
        // The row is selected while the client still exists and the list is emptied before
        // accepting, so the picker returns an id that can no longer be found.
        picker.clientTable().selectRow(0);
        clientList.clear();
        click(&picker, "1");
    });
    click(e, "1004");
    EXPECT_TRUE(logged("ERROR: No se encontró el cliente\r\n"));
    EXPECT_EQ(edit(e, "1008")->text(), "Otro");
}

TEST_F(EditorHeaderTest, ThePickerNarrowsOnEveryKeystrokeAndGivesTheTopmostSelectedRow) {
    ClientPicker picker(window.get());
    picker.show();
    EXPECT_EQ(picker.clientTable().rowCount, static_cast<int>(clientList.size()));
    EXPECT_FALSE(picker.findChild<QTableView*>("1031")->isColumnHidden(0));

    const Cliente& client = clientList[1];
    // Takes what follows the last space: "Ana Paz" gives "Paz". Without a space, npos + 1 wraps to
    // 0 and the whole name is used.
    const std::string lastWord = client.nombre.substr(client.nombre.rfind(' ') + 1);
    typeText(picker.filter(), QString::fromStdString(lastWord));
    const int byOneWord = picker.clientTable().rowCount;
    EXPECT_LT(byOneWord, static_cast<int>(clientList.size()));
    typeText(picker.filter(), QString::fromStdString(" " + client.direccion));
    // Not strictly fewer, because the single word may already have narrowed the list to this
    // client alone.
    EXPECT_LE(picker.clientTable().rowCount, byOneWord);
    EXPECT_GE(picker.clientTable().rowCount, 1);

    picker.filter()->setText("nadie-se-llama-asi");
    click(&picker, "1"); // nothing listed, nothing selected: stays open
    EXPECT_TRUE(picker.isVisible());
    picker.filter()->clear();
    QTableView* list = picker.findChild<QTableView*>("1031");
    list->clearSelection();
    // Row 4 is selected before row 2, so the topmost row is not the first one selected and the two
    // rules give different answers.
    list->selectionModel()->select(list->model()->index(4, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(list->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Column 0 of row 2, the id expected from the picker, read before the dialog closes.
    const int32_t topmost = picker.clientTable().cellNumber(0, 2);
    click(&picker, "1");
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.chosenId(), topmost);

    ClientPicker escaped(window.get());
    escaped.show();
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_EQ(escaped.chosenId(), -1);
    EXPECT_FALSE(escaped.isVisible());
}

// By keyboard: Enter in the filter with nobody listed keeps the picker open; Enter on a row
// chooses it, once, although the dialog's default button hears the same Enter.
TEST_F(EditorHeaderTest, ThePickerByKeyboardChoosesTheCurrentRowOnce) {
    ClientPicker picker(window.get());
    // Counts the signal instead of keeping a flag, because a second acceptance from the same Enter
    // would otherwise go unnoticed.
    int accepted = 0;
    QObject::connect(&picker, &QDialog::accepted, [&] { ++accepted; });
    picker.show();
    picker.filter()->setText("nadie-se-llama-asi");
    QTest::keyClick(picker.filter(), Qt::Key_Return);
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(accepted, 0);
    picker.filter()->clear();

    QTableView* list = picker.findChild<QTableView*>("1031");
    list->setFocus();
    // Starts on row 0, column 1; Down then makes row 1 current, which is the row whose id is read
    // next.
    list->setCurrentIndex(list->model()->index(0, 1));
    QTest::keyClick(list, Qt::Key_Down);
    const int32_t expected = picker.clientTable().cellNumber(0, 1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(picker.chosenId(), expected);
    EXPECT_FALSE(picker.isVisible());
}
