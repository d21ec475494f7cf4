#include "counter/save_quotation.h"
#include "gui/cell_editor.h"
#include "gui/item_images.h"
#include "gui/item_text_viewer.h"
#include "gui/text_conversion.h"
#include "quote/item_filter.h"
#include "quote/number_format.h"
#include "quote/quotation_text.h"
#include "quote/working_quotation.h"
#include "search/search_text.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "support/catalogue.h"
#include "support/editor_fixture.h"
#include "support/pictures.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace {
void rightClick(QAbstractItemView* view, int row) {
    const QPoint at = view->visualRect(view->model()->index(row, 3)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
}

QLineEdit* filterOf(QuotationEditor* editor) {
    return editor->findChild<QLineEdit*>("1001");
}
} // namespace

TEST_F(EditorTest, OneEditorPerQuotationAndClosingOneLeavesTheOthers) {
    const auto ids = pricedItems(priceLists[0], 1);
    Cotizacion stored;
    stored.id = 77;
    stored.titulo = "Guardada";
    stored.items = {makeLine(ids[0], 2, priceLists[0].id)};
    saveCotizacion(stored, 0);

    QuotationEditor* first = window->openQuotationEditor(77);
    EXPECT_EQ(window->openQuotationEditor(77), first); // shown again, not opened twice
    EXPECT_EQ(window->tabControl()->count(), 3);
    QuotationEditor* fresh = window->openQuotationEditor(0);
    QuotationEditor* another = window->openQuotationEditor(0); // a new one each time
    EXPECT_NE(fresh, another);
    EXPECT_EQ(window->tabControl()->count(), 5);
    EXPECT_EQ(window->tabControl()->currentWidget(), another);
    EXPECT_EQ(window->tabControl()->tabText(4), "Editor Cotización");
    EXPECT_EQ(first->quotation().titulo, "Guardada");
    EXPECT_EQ(shownLines(*first), (std::vector<std::pair<int32_t, int32_t>>{{ids[0], 2}}));

    // "Cancelar" closes without asking or saving.
    adjustQuantity(fresh->quotation(), ids[0], 1);
    click(fresh, "1028");
    QPointer<QuotationEditor> closed = fresh;
    settle();
    EXPECT_TRUE(closed.isNull());
    ASSERT_EQ(window->openEditors().size(), 2u);
    EXPECT_EQ(window->openEditors()[0].editor, first);
    EXPECT_EQ(window->openEditors()[1].editor, another);
    EXPECT_EQ(window->tabControl()->widget(2), first);
    EXPECT_EQ(window->tabControl()->widget(3), another);
    EXPECT_EQ(window->tabControl()->currentIndex(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizacioneslocales"), 0);
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(EditorTest, OpeningTheShownQuotation) {
    QuotationListPage* list = window->listPage();
    // Nothing selected yet: a new quotation.
    click(list, "1003");
    ASSERT_EQ(window->openEditors().size(), 1u);
    EXPECT_EQ(window->openEditors()[0].id, 0);

    Cotizacion incomplete;
    incomplete.id = 88;
    incomplete.fecha = 4'000'000'000;
    saveCotizacion(incomplete, 1);
    window->reloadQuotationList();
    doubleClickRow(list->findChild<QTableView*>("1001"), 0);
    EXPECT_EQ(window->openEditors().size(), 1u);
    EXPECT_TRUE(logged("No se puede editar esta cotización antes de descargarla\r\n"));
    EXPECT_EQ(urgentQueue.snapshot(), (std::vector<Tarea>{{RefreshCotizacion, 88, ""}}));
    urgentQueue.clear();

    // An invoiced quotation opens its invoice, not an editor.
    Cotizacion invoiced;
    invoiced.id = 89;
    invoiced.fecha = 4'100'000'000;
    invoiced.idfactura = 5;
    invoiced.snfactura = "0001-00000005";
    saveCotizacion(invoiced, 0);
    std::filesystem::create_directories("quiltra-data/facturas");
    std::ofstream("quiltra-data/facturas/0001-00000005.pdf") << "%PDF-1.4 stored";
    window->reloadQuotationList();
    doubleClickRow(list->findChild<QTableView*>("1001"), 0);
    EXPECT_EQ(window->openEditors().size(), 1u);
    ASSERT_EQ(documents.opened.size(), 1u);
    EXPECT_TRUE(documents.opened[0].ends_with("/quiltra-data/facturas/0001-00000005.pdf"));
    EXPECT_EQ(requestsWith("getfactura"), 0u);
}

TEST_F(EditorTest, TheFilterListsMatchingItemsEachWithItsOwnPicture) {
    // Distinct pictures on disk for every third item, so that a row showing another item's
    // picture is seen.
    std::filesystem::create_directories("quiltra-data/img");
    for (size_t i = 0; i < itemCatalog.items.size(); i += 3) {
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(QColor::fromRgb(static_cast<QRgb>(0x10000 * i + 0x40)));
        picture.save(QString::fromStdString(itemImagePath(itemCatalog.items[i].id)), "BMP");
    }
    readPicturesOnDisk();
    QuotationEditor* editor = window->openQuotationEditor(0);
    ItemListModel& model = editor->itemModel();
    EXPECT_EQ(model.rowCount(), static_cast<int>(itemCatalog.items.size()));

    QTest::keyClicks(filterOf(editor), "   ");
    EXPECT_EQ(model.rowCount(), static_cast<int>(itemCatalog.items.size())); // blanks only

    filterOf(editor)->clear();
    const std::string word = itemCatalog.items[5].titulo.substr(0, 4);
    QTest::keyClicks(filterOf(editor), QString::fromStdString(word));
    ASSERT_GT(model.rowCount(), 0);
    ASSERT_LT(model.rowCount(), static_cast<int>(itemCatalog.items.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        const int position = findItem(model.idAt(row));
        const Item& item = itemCatalog.items[static_cast<size_t>(position)];
        EXPECT_TRUE(containsAllWords(item.buscables, splitSearchWords(normalizeSearchText(word))));
        const QImage shown =
            model.data(model.index(row, 1), Qt::DecorationRole).value<QPixmap>().toImage();
        if (position % 3 == 0)
            EXPECT_EQ(shown.pixel(20, 20), 0xff000000u | (0x10000u * position + 0x40))
                << item.titulo;
        else
            EXPECT_EQ(shown.pixel(20, 20), ItemImages::placeholder().toImage().pixel(20, 20));
    }

    // Whole words: a word cut short matches nothing.
    filterOf(editor)->setText(QString::fromStdString(word.substr(0, 3)));
    const int partial = model.rowCount();
    click(editor, "1009");
    EXPECT_LT(model.rowCount(), partial);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(EditorTest, Barcodes) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    auto* barcode = control<QLineEdit>(editor, "1029");
    barcode->setFocus();
    QTest::keyClick(barcode, Qt::Key_Return);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(editor->quotation().items.empty());

    // Like a real box, the recording one takes the focus from the field while it is shown:
    // that loss of focus must not look the code up again.
    auto* boxFocus = new QLineEdit(window.get()); // owned by the window
    boxFocus->show();
    prompts.onMessage = [&](const RecordingPrompts::Shown&) { boxFocus->setFocus(); };
    QTest::keyClicks(barcode, "0000000");
    QTest::keyClick(barcode, Qt::Key_Return);
    prompts.onMessage = nullptr;
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Aviso");
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::None);
    EXPECT_EQ(prompts.shown[0].text, "El código no está registrado");
    EXPECT_EQ(barcode->text(), "0000000"); // left for correction
    EXPECT_TRUE(barcode->hasFocus());

    const Item& item = itemCatalog.items[3];
    barcode->setText(QString::fromStdString(" " + item.barcode + " "));
    QTest::keyClick(barcode, Qt::Key_Return);
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(barcode->text(), "");
    EXPECT_EQ(shownLines(*editor), (std::vector<std::pair<int32_t, int32_t>>{{item.id, 1}}));
    EXPECT_EQ(control<QLabel>(editor, "1026")->text(), "1");

    // Leaving the field looks the code up too.
    barcode->setText(QString::fromStdString(item.barcode));
    filterOf(editor)->setFocus();
    EXPECT_EQ(shownLines(*editor), (std::vector<std::pair<int32_t, int32_t>>{{item.id, 2}}));
}

TEST_F(EditorTest, QuantityButtonsDoubleClicksAndTheCantCell) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    QuotationEditor* editor = window->openQuotationEditor(0);
    UniformRowView* items = editor->itemList();
    QTableView* lines = editor->findChild<QTableView*>("1010");

    click(editor, "1012"); // "<< -1" with nothing selected anywhere
    EXPECT_TRUE(editor->quotation().items.empty());

    const int row0 = editor->itemModel().rowOf(ids[0]);
    const int row1 = editor->itemModel().rowOf(ids[1]);
    clickRow(items, row0);
    for (int i = 0; i < 3; ++i)
        click(editor, "1024");
    click(editor, "1011");
    EXPECT_EQ(shownLines(*editor), (std::vector<std::pair<int32_t, int32_t>>{{ids[0], 13}}));
    EXPECT_EQ(editor->linesTable().selectedRow(), 0);
    doubleClickRow(items, row1);
    EXPECT_EQ(shownLines(*editor),
              (std::vector<std::pair<int32_t, int32_t>>{{ids[0], 13}, {ids[1], 1}}));
    EXPECT_EQ(control<QLabel>(editor, "1026")->text(), "14");

    // Selection follows between the lists.
    clickRow(items, row0);
    EXPECT_EQ(editor->linesTable().selectedRow(), 0);
    clickRow(lines, 1);
    EXPECT_EQ(items->selectionModel()->selectedRows().value(0).row(), row1);

    // "<< -10" on the item selected in the list of items.
    clickRow(items, row0);
    click(editor, "1013");
    click(editor, "1013");
    EXPECT_EQ(shownLines(*editor), (std::vector<std::pair<int32_t, int32_t>>{{ids[1], 1}}));
    EXPECT_TRUE(items->selectionModel()->selectedRows().isEmpty());

    // The "Cant" cell: 7 and a word sets 7; 0 removes the line and selects its item.
    doubleClickRow(lines, 0, 1);
    ASSERT_TRUE(editor->linesTable().cellEdit.box);
    editor->linesTable().cellEdit.box->setText("7 cajas");
    QTest::keyClick(editor->linesTable().cellEdit.box, Qt::Key_Return);
    EXPECT_EQ(shownLines(*editor), (std::vector<std::pair<int32_t, int32_t>>{{ids[1], 7}}));
    settle();
    doubleClickRow(lines, 0, 3); // another column: no edit box
    EXPECT_FALSE(editor->linesTable().cellEdit.box);
    doubleClickRow(lines, 0, 1);
    ASSERT_TRUE(editor->linesTable().cellEdit.box);
    editor->linesTable().cellEdit.box->setText("0");
    QTest::keyClick(editor->linesTable().cellEdit.box, Qt::Key_Return);
    settle();
    EXPECT_TRUE(shownLines(*editor).empty());
    EXPECT_EQ(items->selectionModel()->selectedRows().value(0).row(), row1);
    EXPECT_EQ(control<QLabel>(editor, "1026")->text(), "0");
    EXPECT_EQ(control<QLabel>(editor, "1025")->text(), "$ 0,00");
}

TEST_F(EditorTest, CopyTextPutsTheExactTextOnTheClipboardAndShowsIt) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    QuotationEditor* editor = window->openQuotationEditor(0);
    Cotizacion& q = editor->quotation();
    q.tipocobro = list.id;
    adjustQuantity(q, ids[0], 1);
    adjustQuantity(q, ids[1], 3);
    click(editor, "1022");
    const std::string expected = quotationClipboardText(q);
    EXPECT_EQ(clipboard.text, expected);
    EXPECT_NE(expected.find("3 x "), std::string::npos);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, "Esta info ya se ha copiado al portapapeles");
    EXPECT_EQ(prompts.shown[0].text, expected);
}

TEST_F(EditorTest, GuardarSavesClosesAndPutsTheQuotationOnTopOfTheList) {
    const TipoDeCobro& list = priceLists[1];
    const auto ids = pricedItems(list, 1);
    window->reloadQuotationList();
    QuotationEditor* editor = window->openQuotationEditor(0);
    auto* priceList = control<QComboBox>(editor, "1020");
    priceList->setCurrentText(QString::fromStdString(list.titulo));
    QTest::keyClicks(control<QLineEdit>(editor, "1005"), "Obra nueva");
    clickRow(editor->itemList(), editor->itemModel().rowOf(ids[0]));
    click(editor, "1024");
    QPointer<QuotationEditor> watched = editor;
    click(editor, "1023");
    settle();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(window->tabControl()->currentIndex(), 1);
    ListTable& table = window->listPage()->quotationTable();
    const int32_t id = table.cellNumber(0, 0);
    EXPECT_GT(id, 0);
    EXPECT_EQ(table.cellText(2, 0), "Obra nueva");
    const Cotizacion stored = loadCotizacion(id);
    EXPECT_EQ(stored.tipocobro, list.id);
    ASSERT_EQ(stored.items.size(), 1u);
    EXPECT_EQ(stored.items[0].preciou, priceOf(list.id, ids[0]));
    // The row tells the sale before the service's copy comes back.
    EXPECT_EQ(table.cellText(4, 0), "1");
    EXPECT_EQ(table.cellText(5, 0), "1");
    EXPECT_EQ(table.cellText(6, 0), formatMoney(stored.items[0].preciou));
    EXPECT_NE(table.cellText(6, 0), formatMoney(0.0));
}

TEST_F(EditorTest, ARightClickShowsTheItemAndTheEditorGrowsWithTheWindow) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    UniformRowView* items = editor->itemList();
    const int32_t id = editor->itemModel().idAt(1);
    rightClick(items, 1);
    settle();
    ItemTextViewer* viewer = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<ItemTextViewer*>(w); v && v->isVisible())
            viewer = v;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->itemId(), id);
    viewer->close();

    // An item that left the catalogue since the list was filled.
    std::vector<Item> kept = itemCatalog.items;
    std::erase_if(kept, [&](const Item& item) { return item.id == id; });
    putCatalogue(kept);
    rightClick(items, 1);
    EXPECT_TRUE(logged("No se encontró el item\r\n"));

    auto* lines = editor->findChild<QTableView*>("1010");
    const QRect before = lines->geometry();
    const QRect itemsBefore = items->geometry();
    window->resize(window->width() + 200, window->height() + 100);
    settle();
    // Both lists take the new room; the item panel stays on the left.
    EXPECT_GT(lines->width(), before.width());
    EXPECT_GT(lines->height(), before.height());
    EXPECT_GT(items->width(), itemsBefore.width());
    EXPECT_LT(items->geometry().right(), lines->geometry().left());
    EXPECT_EQ(control<QComboBox>(editor, "1020")->height(),
              control<QComboBox>(editor, "1018")->height());
}

// Typing on narrows the rows already found, but never those of another catalogue or price
// list: after a reload or a change of list the rows are what a full search gives.
TEST_F(EditorTest, TypingOnAfterAReloadOrAListChangeFindsWhatAFullSearchFinds) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    QLineEdit* filter = filterOf(editor);
    typeText(filter, "zzq");
    EXPECT_EQ(editor->itemModel().rowCount(), 0);

    std::vector<Item> items = itemCatalog.items;
    items.push_back(Item{.id = 990'001, .titulo = "Zzqx nuevo", .buscables = "zzqx nuevo"});
    putCatalogue(items);
    typeText(filter, "x");
    ASSERT_EQ(editor->itemModel().rowCount(), 1);
    EXPECT_EQ(editor->itemModel().idAt(0), 990'001);

    // Another list: the same rows, each priced from that list.
    filter->setText("a");
    auto* priceList = control<QComboBox>(editor, "1020");
    for (const TipoDeCobro& list : {priceLists[0], priceLists[1]}) {
        priceList->setCurrentText(QString::fromStdString(list.titulo));
        editor->selectorChanged();
        typeText(filter, "r");
        const ItemListModel& model = editor->itemModel();
        EXPECT_EQ(model.rows(), filterItems(toUtf8(filter->text()), false)) << list.titulo;
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.index(row, 4).data().toString().toStdString(),
                      formatPlain(findPrice(list.id, model.idAt(row))));
        filter->setText("a");
    }
}

TEST_F(EditorTest, FacturarClosesTheEditorPresupuestarKeepsIt) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    window->reloadQuotationList();
    const auto fill = [&](QuotationEditor* editor) {
        control<QComboBox>(editor, "1020")->setCurrentText(QString::fromStdString(list.titulo));
        editor->selectorChanged();
        clickRow(editor->itemList(), editor->itemModel().rowOf(ids[0]));
        click(editor, "1024");
    };

    QPointer<QuotationEditor> budgeted = window->openQuotationEditor(0);
    fill(budgeted);
    click(budgeted, "1021");
    settle();
    ASSERT_FALSE(budgeted.isNull());
    EXPECT_EQ(window->tabControl()->currentWidget(), budgeted.data());
    ASSERT_EQ(documents.opened.size(), 1u);
    EXPECT_TRUE(documents.opened[0].ends_with(".pdf"));

    QPointer<QuotationEditor> invoiced = window->openQuotationEditor(0);
    fill(invoiced);
    prompts.answers = {true};
    click(invoiced, "1017");
    settle();
    EXPECT_TRUE(invoiced.isNull());
    ASSERT_EQ(documents.opened.size(), 2u);
    // The list shows the invoice number at once.
    ListTable& table = window->listPage()->quotationTable();
    EXPECT_TRUE(documents.opened[1].ends_with("/facturas/" + table.cellText(8, 0) + ".pdf"))
        << table.cellText(8, 0);
}

// A quantity still being typed when "Guardar" is pressed is saved, not lost.
TEST_F(EditorTest, ACantCellStillBeingEditedIsCommittedBeforeTheSave) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    QuotationEditor* editor = window->openQuotationEditor(0);
    control<QComboBox>(editor, "1020")->setCurrentText(QString::fromStdString(list.titulo));
    editor->selectorChanged();
    clickRow(editor->itemList(), editor->itemModel().rowOf(ids[0]));
    click(editor, "1024");
    doubleClickRow(editor->linesTable().view(), 0, 1);
    ASSERT_TRUE(editor->linesTable().cellEdit.box);
    editor->linesTable().cellEdit.box->setText("6");
    // A click that does not take the focus (a shortcut, a touch screen).
    control<QPushButton>(editor, "1023")->click();
    settle();
    const int32_t id = window->listPage()->quotationTable().cellNumber(0, 0);
    const Cotizacion stored = loadCotizacion(id);
    ASSERT_EQ(stored.items.size(), 1u);
    EXPECT_EQ(stored.items[0].cant, 6);
}

// Its last invoice request got no answer: opening it asks the service first and shows the
// invoice it issued, instead of an editor that would invite a second one.
TEST_F(EditorTest, OpeningAQuotationWhoseInvoiceAnswerWasLostShowsTheInvoice) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    Cotizacion q;
    saveQuotation(q, contents({{ids[0], 1}}, list.titulo), std::time(nullptr), desk());
    ASSERT_GT(q.id, 0);
    ASSERT_GT(readNumber(demoStore->invoice(q.id), "id"), 0); // issued, answer lost
    markInvoiceInDoubt(q.id, std::time(nullptr), 600);
    window->reloadQuotationList();
    ListTable& table = window->listPage()->quotationTable();
    int row = 0;
    while (row < table.rowCount && table.cellNumber(0, row) != q.id)
        ++row;
    ASSERT_LT(row, table.rowCount);
    doubleClickRow(window->listPage()->findChild<QTableView*>("1001"), row);

    EXPECT_TRUE(window->openEditors().empty());
    ASSERT_EQ(documents.opened.size(), 1u);
    EXPECT_FALSE(invoiceInDoubt(q.id));
    EXPECT_GT(loadCotizacion(q.id).idfactura, 0);
    EXPECT_EQ(table.cellText(8, row), loadCotizacion(q.id).snfactura);
}

// Editors that show the whole catalogue share one row list, whatever their price list; a filter
// gives an editor rows of its own, and a new catalogue gives new shared rows.
TEST_F(EditorTest, UnfilteredEditorsShareOneRowList) {
    QuotationEditor* first = window->openQuotationEditor(0);
    QuotationEditor* second = window->openQuotationEditor(0);
    EXPECT_EQ(&first->itemModel().rows(), &second->itemModel().rows());
    EXPECT_EQ(first->itemModel().rowCount(), static_cast<int>(itemCatalog.items.size()));

    filterOf(second)->setText("a");
    EXPECT_NE(&first->itemModel().rows(), &second->itemModel().rows());
    EXPECT_EQ(first->itemModel().rowCount(), static_cast<int>(itemCatalog.items.size()));
    filterOf(second)->clear();
    EXPECT_EQ(&first->itemModel().rows(), &second->itemModel().rows());

    // New price lists change no row; a new catalogue makes them again.
    const ItemRows* before = &first->itemModel().rows();
    putStoredPriceLists();
    QuotationEditor* third = window->openQuotationEditor(0);
    EXPECT_EQ(&third->itemModel().rows(), before);
    putCatalogue(itemCatalog.items);
    QuotationEditor* fourth = window->openQuotationEditor(0);
    EXPECT_NE(&fourth->itemModel().rows(), &third->itemModel().rows());
    EXPECT_EQ(fourth->itemModel().rowCount(), static_cast<int>(itemCatalog.items.size()));
}

// At start-up the catalogue is read apart: the status line says so, and an editor opened
// before it arrives fills when it does.
TEST_F(EditorTest, AnEditorOpenedBeforeTheCatalogueArrivesFillsWhenItDoes) {
    const size_t count = itemCatalog.items.size();
    putCatalogue({});
    priceLists.clear();
    uiQueue.clear();
    window->loadStoreApart(ReloadItemsAndTarifas);
    EXPECT_TRUE(window->statusText()->text().contains("Cargando"))
        << window->statusText()->text().toStdString();
    QuotationEditor* editor = window->openQuotationEditor(0);
    EXPECT_EQ(editor->itemModel().rowCount(), 0);
    EXPECT_EQ(control<QComboBox>(editor, "1020")->count(), 1); // "-- Seleccione --" alone

    window->startPump(1);
    ASSERT_TRUE(processEventsUntil([&] { return itemCatalog.items.size() == count; }, 10000));
    settle();
    EXPECT_EQ(editor->itemModel().rowCount(), static_cast<int>(count));
    EXPECT_EQ(control<QComboBox>(editor, "1020")->count(), static_cast<int>(priceLists.size()) + 1);
    EXPECT_FALSE(window->statusText()->text().contains("Cargando"));
}

// A stored quotation opened in an editor, units added: "Guardar" asks nothing when nobody else
// changed it, and asks when another counter's save arrived meanwhile; "No" keeps the editor and
// its work.
TEST_F(EditorTest, GuardarAsksOnlyWhenAnotherCounterChangedTheQuotation) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    for (const bool otherCounter : {false, true}) {
        SCOPED_TRACE(otherCounter ? "changed at another counter" : "unchanged");
        Cotizacion created;
        ASSERT_TRUE(saveQuotation(created, contents({{ids[0], 1}}, list.titulo), std::time(nullptr),
                                  desk()));
        ASSERT_TRUE(fetchCotizacion(created.id)); // the service's echo
        QuotationEditor* editor = window->openQuotationEditor(created.id);
        clickRow(editor->itemList(), editor->itemModel().rowOf(ids[0]));
        click(editor, "1024"); // ">> +1"
        if (otherCounter) {
            ASSERT_TRUE(demoStore->addQuotationLine(created.id));
            ASSERT_TRUE(fetchCotizacion(created.id));
        }
        prompts.shown.clear();
        prompts.answers = {false};
        QPointer<QuotationEditor> watched = editor;
        click(editor, "1023");
        settle();
        EXPECT_EQ(prompts.shown.size(), otherCounter ? 1u : 0u);
        EXPECT_EQ(watched.isNull(), !otherCounter);
        if (otherCounter) {
            EXPECT_EQ(editor->quotation().items[0].cant, 2);
            EXPECT_EQ(loadCotizacion(created.id).items.size(), 2u); // theirs, kept
            window->closeQuotationEditor(editor);
        } else {
            EXPECT_EQ(loadCotizacion(created.id).items[0].cant, 2);
        }
    }
}

// Quotation Q, open here, was invoiced at another counter: "Facturar", "Sí" to saving the work
// as a new quotation S, "No" to invoicing S. The editor shows S, and so does its tab: opening S
// shows this editor, opening Q does not.
TEST_F(EditorTest, AnEditorWhoseWorkBecameANewQuotationIsThatQuotationsTab) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    Cotizacion created;
    ASSERT_TRUE(
        saveQuotation(created, contents({{ids[0], 1}}, list.titulo), std::time(nullptr), desk()));
    ASSERT_TRUE(fetchCotizacion(created.id));
    QuotationEditor* editor = window->openQuotationEditor(created.id);
    ASSERT_GT(readNumber(demoStore->invoice(created.id), "id"), 0); // the other counter
    ASSERT_TRUE(fetchCotizacion(created.id));
    clickRow(editor->itemList(), editor->itemModel().rowOf(ids[0]));
    click(editor, "1024"); // ">> +1"

    prompts.answers = {true, true, false};
    click(editor, "1017");
    settle();
    const int32_t s = editor->quotation().id;
    ASSERT_GT(s, 0);
    ASSERT_NE(s, created.id);
    EXPECT_EQ(loadCotizacion(s).idfactura, 0);
    ASSERT_EQ(window->openEditors().size(), 1u);
    EXPECT_EQ(window->openEditors()[0].id, s);
    EXPECT_EQ(window->openQuotationEditor(s), editor);
    EXPECT_EQ(window->openEditors().size(), 1u);
}
