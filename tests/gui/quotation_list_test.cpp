/*
 * Checks the quotation list page against quotations saved in a test store. A test saves first and
 * then tells the page what changed: reload for the whole list, refresh for one id, renumber when a
 * local quotation gets the service's id. The outcome is read back from the table's cells, its
 * selected row and the detail box. Clicks go through the real view, so the selection is made as a
 * user makes it. Negative ids stand for quotations kept only on this machine.
 */
#include "core/workspace.h"
#include "gui/quotation_list_page.h"
#include "quote/number_format.h"
#include "store/config_store.h"
#include "store/quotation_store.h"
#include "support/qt_app.h"
#include "support/store_fixture.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

class QuotationListTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Set after the base set-up so that it has the last word: amounts show two decimals, with
        // "." between thousands and "," before the decimals, so 1234.5 reads "$ 1.234,50".
        currentNumberFormat = NumberFormat{2, "$", ".", ","};
        page.resize(1100, 560);
        page.show();
    }

    // Only what the tests order or tell apart by is a parameter. The line and item counts differ,
    // 2 and 3, so swapped columns would show.
    static Cotizacion header(int32_t id, int64_t fecha, const std::string& titulo) {
        Cotizacion q;
        q.id = id;
        q.fecha = fecha;
        q.titulo = titulo;
        q.nombre = "Ana";
        q.importe = 1234.5;
        q.nitems = 3;
        q.lineas = 2;
        return q;
    }

    // Ids from top to bottom, read from column 0, which the view hides.
    std::vector<int32_t> shownIds() {
        std::vector<int32_t> ids;
        for (int row = 0; row < page.quotationTable().rowCount; ++row)
            ids.push_back(page.quotationTable().cellNumber(0, row));
        return ids;
    }

    QTableView* list() { return page.findChild<QTableView*>("1001"); }
    // Aims at column 1 because the hidden column 0 has no area to click. The row must be scrolled
    // into view, since the point is in viewport coordinates.
    void clickRow(int row) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(list()->model()->index(row, 1)).center());
    }

    QuotationListPage page;
};

TEST_F(QuotationListTest, ListsLocalAndServiceQuotationsNewestFirstWithTheirCells) {
    Cotizacion service = header(40, 1'700'000'000, "Servicio");
    service.reservado = 1;
    service.snfactura = "0001-00000007";
    saveCotizacion(service, 0);
    saveCotizacion(header(-1'700'000'000, 1'700'000'000, "Local"), 0); // the same fecha
    saveCotizacion(header(41, 1'700'000'500, "Nueva"), 0);
    saveCotizacion(header(42, 0, "Epoca"), 0);

    page.reloadQuotationList();
    const auto ids = shownIds();
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], 41);
    // Two quotations share a fecha and their mutual order is not fixed, so rows 1 and 2 are
    // compared as a set and the service's row is looked up afterwards.
    EXPECT_EQ(std::set<int32_t>(ids.begin() + 1, ids.begin() + 3),
              (std::set<int32_t>{40, -1'700'000'000}));
    EXPECT_EQ(ids[3], 42);
    EXPECT_TRUE(list()->isColumnHidden(0));

    const int serviceRow = ids[1] == 40 ? 1 : 2;
    std::vector<std::string> cells;
    for (int column = 0; column < 9; ++column)
        cells.push_back(page.quotationTable().cellText(column, serviceRow));
    std::time_t when = 1'700'000'000;
    char local[32];
    // The expected text is made in the machine's own time zone, so the check holds wherever it
    // runs.
    std::strftime(local, sizeof local, "%Y-%m-%d %H:%M:%S", std::localtime(&when));
    EXPECT_EQ(cells, (std::vector<std::string>{"40", local, "Servicio", "Ana", "2", "3",
                                               "$ 1.234,50", "R", "0001-00000007"}));
    // A fecha of 0 is shown as a date like the others, not as a blank cell.
    when = 0;
    std::strftime(local, sizeof local, "%Y-%m-%d %H:%M:%S", std::localtime(&when));
    EXPECT_EQ(page.quotationTable().cellText(1, 3), local);
    EXPECT_EQ(page.quotationTable().cellText(7, 0), "");
    // Kept only on this machine: said in its "Factura" cell.
    EXPECT_EQ(page.quotationTable().cellText(8, serviceRow == 1 ? 2 : 1), "Sin enviar");
}

TEST_F(QuotationListTest, ARefreshRewritesItsRowOrPutsANewOneOnTopKeepingTheSelection) {
    // Ids 100 to 139 with rising fechas: the newest, 139, is row 0, so the click on row 2 selects
    // 137.
    for (int i = 0; i < 40; ++i)
        saveCotizacion(header(100 + i, 1'000 + i, "Q" + std::to_string(i)), 0);
    page.reloadQuotationList();
    clickRow(2);
    EXPECT_EQ(page.selectedQuotationId(), 137);
    const QString detailBefore = page.detailBox()->toPlainText();
    EXPECT_TRUE(detailBefore.startsWith("Título: Q37\nPrecios: 0\n")) << detailBefore.toStdString();

    QScrollBar* scroll = list()->verticalScrollBar();
    saveCotizacion(header(500, 9'000, "Nueva"), 0);
    saveCotizacion(header(501, 9'001, "Otra"), 0);
    // Each new row scrolls the list one row toward the top.
    const int step = list()->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                         ? 1
                         : list()->verticalHeader()->defaultSectionSize();
    // Starts five rows down, which leaves room for both moves toward the top: 5, then 4, then 3.
    scroll->setValue(5 * step);
    page.refreshQuotationRow(500);
    EXPECT_EQ(scroll->value(), 4 * step);
    page.refreshQuotationRow(501);
    EXPECT_EQ(scroll->value(), 3 * step);
    const auto ids = shownIds();
    ASSERT_EQ(ids.size(), 42u);
    EXPECT_EQ(ids[0], 501);
    EXPECT_EQ(ids[1], 500);
    EXPECT_EQ(page.quotationTable().selectedRow(), 4); // the same quotation, two rows lower
    EXPECT_EQ(page.quotationTable().cellNumber(0, 4), 137);
    EXPECT_EQ(page.detailBox()->toPlainText(), detailBefore); // not touched

    // The last row is rewritten in place; the shown quotation's detail follows it.
    Cotizacion last = header(100, 1'000, "Q0 cambiada");
    saveCotizacion(last, 0);
    page.refreshQuotationRow(100);
    // Still 42 rows: a known id is rewritten where it stands, here row 41, and not added again.
    EXPECT_EQ(page.quotationTable().rowCount, 42);
    EXPECT_EQ(page.quotationTable().cellText(2, 41), "Q0 cambiada");
    EXPECT_EQ(page.quotationTable().cellNumber(0, 4), 137);

    // Same id and fecha with a new title. As 137 is the selected quotation, its refresh must also
    // rewrite the detail box.
    Cotizacion shown = header(137, 1'037, "Q37 cambiada");
    saveCotizacion(shown, 0);
    page.refreshQuotationRow(137);
    EXPECT_TRUE(page.detailBox()->toPlainText().contains("Q37 cambiada"));
}

// Sent at last, a local quotation keeps its row and its selection under the service's id:
// listed once, "Sin enviar" no more.
TEST_F(QuotationListTest, ASentLocalQuotationKeepsItsRowAndSelection) {
    saveCotizacion(header(1, 10, "Uno"), 0);
    saveCotizacion(header(-500, 20, "Local"), 0);
    saveCotizacion(header(2, 30, "Dos"), 0);
    page.reloadQuotationList();
    // Newest first the rows are 2, -500 and 1, so row 1 is the local quotation.
    clickRow(1);
    ASSERT_EQ(page.selectedQuotationId(), -500);
    EXPECT_EQ(page.quotationTable().cellText(8, 1), "Sin enviar");

    // The third argument is the id the quotation had until now. Renumbering comes before the
    // refresh so that 77 is already a known row; otherwise the refresh would put a second one on
    // top.
    saveCotizacion(header(77, 20, "Local"), 0, -500);
    page.renumberQuotationRow(-500, 77);
    page.refreshQuotationRow(77);
    EXPECT_EQ(shownIds(), (std::vector<int32_t>{2, 77, 1}));
    EXPECT_EQ(page.quotationTable().selectedRow(), 1);
    EXPECT_EQ(page.selectedQuotationId(), 77);
    EXPECT_EQ(page.quotationTable().cellText(8, 1), "");
}

// The service's copy of a save whose answer was lost arrived first and has its own row: the
// local row goes, and its selection moves to the service's row. Listed once.
TEST_F(QuotationListTest, AnAdoptedLocalQuotationLeavesOneRowTheServices) {
    saveCotizacion(header(1, 10, "Uno"), 0);
    saveCotizacion(header(-500, 20, "Local"), 0);
    page.reloadQuotationList();
    saveCotizacion(header(77, 20, "Local"), 0);
    // Refreshed before any renumbering, 77 is unknown to the page and gets its own row, giving 77,
    // -500 and 1. The local quotation is now row 1, the one clicked next.
    page.refreshQuotationRow(77); // announced: a row on top
    clickRow(1);
    ASSERT_EQ(page.selectedQuotationId(), -500);

    saveCotizacion(header(77, 20, "Local"), 0, -500);
    // Here 77 already has a row, so renumbering must drop the local one instead of renaming it,
    // and the selection goes from row 1 to row 0.
    page.renumberQuotationRow(-500, 77);
    EXPECT_EQ(shownIds(), (std::vector<int32_t>{77, 1}));
    EXPECT_EQ(page.quotationTable().selectedRow(), 0);
    EXPECT_EQ(page.selectedQuotationId(), 77);
}

TEST_F(QuotationListTest, WithNothingSelectedANewRowBecomesTheSelection) {
    saveCotizacion(header(1, 10, "Uno"), 0);
    page.reloadQuotationList();
    page.refreshQuotationRow(1); // known, nothing selected: nothing selected after
    EXPECT_EQ(page.quotationTable().selectedRow(), -1);
    saveCotizacion(header(2, 20, "Dos"), 0);
    // Unlike a new row that arrives while another is selected, this one takes the selection.
    page.refreshQuotationRow(2);
    EXPECT_EQ(page.quotationTable().selectedRow(), 0);
}

TEST_F(QuotationListTest, AnIncompleteQuotationIsAskedForOnceHoweverOftenItIsClicked) {
    // The queue is shared by the whole program, so it is emptied before the test and again at its
    // end; the comparison below expects exactly one task.
    urgentQueue.clear();
    // The 1 marks the quotation as incomplete, which makes a click ask for the rest and show the
    // downloading text.
    saveCotizacion(header(7, 10, "Incompleta"), 1);
    page.reloadQuotationList();
    clickRow(0);
    clickRow(0);
    EXPECT_EQ(urgentQueue.snapshot(), (std::vector<Tarea>{{RefreshCotizacion, 7, ""}}));
    EXPECT_TRUE(page.detailBox()->toPlainText().contains("...DESCARGANDO..."));

    // A double click below the last row does nothing.
    int opened = 0;
    page.onOpenShown = [&] { ++opened; };
    // With a single row in the list, a point 5 pixels above the bottom edge falls on empty space.
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                       QPoint(50, list()->viewport()->height() - 5));
    EXPECT_EQ(opened, 0);
    urgentQueue.clear();
}
