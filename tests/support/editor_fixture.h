#pragma once

#include "gui/editor/quotation_editor.h"
#include "gui/main_window.h"
#include "gui/quotation_list_page.h"
#include "store/quotation_store.h"
#include "support/counter_fixture.h"
#include "support/qt_app.h"

#include <QLineEdit>
#include <QTest>

// The main window over the demo merchant, with the desktop's clipboard and PDF application
// replaced by doubles.
class EditorTest : public CounterTest {
  protected:
    void SetUp() override {
        CounterTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->setClipboard(&clipboard);
        window->setDocumentOpener(&documents);
        window->resize(1180, 720);
        window->buildMainUi();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override {
        window.reset();
        CounterTest::TearDown();
    }

    template <typename T> static T* control(QWidget* parent, const char* id) {
        T* found = parent->findChild<T*>(id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

    static QPoint cellCentre(QAbstractItemView* view, int row, int column) {
        return view->visualRect(view->model()->index(row, column)).center();
    }
    static void clickRow(QAbstractItemView* view, int row, int column = 1) {
        view->scrollTo(view->model()->index(row, column));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, row, column));
    }
    static void doubleClickRow(QAbstractItemView* view, int row, int column = 1) {
        clickRow(view, row, column);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, row, column));
    }
    static void click(QWidget* parent, const char* id) {
        QTest::mouseClick(control<QWidget>(parent, id), Qt::LeftButton);
    }
    // Types one character at a time, accents included (QTest's key clicks take ASCII only).
    static void typeText(QLineEdit* edit, const QString& text) {
        for (const QChar c : text)
            edit->insert(QString(c));
    }
    static void settle() {
        processEventsUntil([] { return false; }, 50);
    }

    // A list of quotations with the widest cells a counter meets.
    void fillListWithWidestRows() {
        Cotizacion big;
        big.id = 9001;
        big.fecha = 1'765'000'000;
        big.titulo = "Presupuesto 10000";
        big.nombre = "Agustina Álvarez";
        big.lineas = 120;
        big.nitems = 99'999;
        big.importe = 999'999'999.99;
        big.reservado = 1;
        big.snfactura = "0001-00012345";
        saveCotizacion(big, 0);
        Cotizacion local = big;
        local.id = -1'765'000'100; // shows "Sin enviar"
        saveCotizacion(local, 0);
        window->reloadQuotationList();
    }

    // A new editor whose one line makes the largest total a counter meets.
    QuotationEditor* openEditorWithWidestTotal() {
        QuotationEditor* editor = window->openQuotationEditor(0);
        Cotizacion& q = editor->quotation();
        const auto ids = pricedItems(priceLists[0], 1);
        q.tipocobro = priceLists[0].id;
        q.items = {makeLine(ids[0], 1, priceLists[0].id)};
        q.items[0].preciou = 999'999'999.99;
        editor->redrawLines();
        editor->showTotals();
        return editor;
    }

    // The quantities shown in the lines list, by item id.
    static std::vector<std::pair<int32_t, int32_t>> shownLines(QuotationEditor& editor) {
        std::vector<std::pair<int32_t, int32_t>> lines;
        ListTable& table = editor.linesTable();
        for (int row = 0; row < table.rowCount; ++row)
            lines.emplace_back(table.cellNumber(0, row), std::stoi(table.cellText(1, row)));
        return lines;
    }

    std::unique_ptr<MainWindow> window;
    RecordingClipboard clipboard;
};
