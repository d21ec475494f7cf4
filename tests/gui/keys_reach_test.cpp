// The keys reach every control and move in every list: after any box the window has them back,
// the arrows move the row in each table, and Tab leaves a table for the next control.
#include "gui/about_dialog.h"
#include "gui/editor/client_picker.h"
#include "gui/token_dialog.h"
#include "platform/qt/qt_prompts.h"
#include "store/quotation_store.h"
#include "support/editor_fixture.h"

#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <functional>

namespace {

QWidget* focused() {
    return QApplication::focusWidget();
}

QString nameOf(const QWidget* widget) {
    return widget ? widget->objectName() : QString("(none)");
}

// The way a desktop delivers keys: to the focus, else to the active window; with no active
// window they go nowhere.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = focused() ? focused() : QApplication::activeWindow();
    if (!target)
        return;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// Closes the modal box once it runs, as `close` says.
void whenBoxShows(std::function<void(QDialog&)> close) {
    QTimer::singleShot(0, [close] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no box shown";
            return;
        }
        close(*box);
    });
}

// Where the current cell is after a key, from a row put current by the program itself.
struct ArrowCase {
    int key;
    std::function<bool(int start, int now, int rows)> moved;
    const char* says;
};

const std::vector<ArrowCase>& arrowCases() {
    static const std::vector<ArrowCase> cases{
        {Qt::Key_Down, [](int s, int now, int) { return now == s + 1; }, "one row down"},
        {Qt::Key_Up, [](int s, int now, int) { return now == s - 1; }, "one row up"},
        {Qt::Key_Home, [](int, int now, int) { return now == 0; }, "the first row"},
        {Qt::Key_End, [](int, int now, int rows) { return now == rows - 1; }, "the last row"},
        {Qt::Key_PageDown, [](int s, int now, int) { return now > s; }, "a page down"},
        {Qt::Key_PageUp, [](int s, int now, int) { return now < s; }, "a page up"},
    };
    return cases;
}

// For each key: the program puts a row current, the person presses the key in the view.
void expectArrowsMove(QTableView* view, const std::function<void()>& putCurrent) {
    for (const ArrowCase& c : arrowCases()) {
        SCOPED_TRACE(c.says);
        putCurrent();
        view->setFocus(Qt::TabFocusReason);
        const int start = view->currentIndex().row();
        ASSERT_GT(start, 0);
        ASSERT_LT(start, view->model()->rowCount() - 1);
        EXPECT_FALSE(view->isColumnHidden(view->currentIndex().column()));
        press(c.key);
        const QModelIndex now = view->currentIndex();
        EXPECT_TRUE(c.moved(start, now.row(), view->model()->rowCount()))
            << "from " << start << " to " << now.row();
        EXPECT_FALSE(view->isColumnHidden(now.column()));
        // The selection follows the row the keys are on.
        const QModelIndexList selected = view->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected[0].row(), now.row());
    }
}

} // namespace

class KeysReachTest : public EditorTest {
  protected:
    QuotationEditor* editorWithLines(int count) {
        QuotationEditor* editor = window->openQuotationEditor(0);
        ids = pricedItems(priceLists[0], count);
        EXPECT_EQ(ids.size(), static_cast<size_t>(count));
        for (const int32_t id : ids)
            scan(editor, id);
        return editor;
    }
    void scan(QuotationEditor* editor, int32_t itemId) {
        auto* barcode = control<QLineEdit>(editor, "1029");
        barcode->setFocus(Qt::OtherFocusReason);
        typeText(barcode, QString::fromStdString(
                              itemCatalog.items[static_cast<size_t>(findItem(itemId))].barcode));
        QTest::keyClick(barcode, Qt::Key_Return);
    }

    std::vector<int32_t> ids;
};

// Each box, closed: the window it returns to is active again and the control that had the keys
// has them back, so that the window's keys (Ctrl+N) work without a click.
TEST_F(KeysReachTest, AfterEveryBoxTheWindowHasTheKeysBack) {
    QtPrompts boxes(window.get());
    struct Case {
        const char* box;
        std::function<void()> open;
        std::function<void(QDialog&)> close;
    };
    const auto reject = [](QDialog& box) { box.reject(); };
    const std::vector<Case> cases{
        {"Aviso",
         [&] {
             boxes.message("Aviso", "El código no está registrado", PromptIcon::None,
                           PromptOwner::MainWindow);
         },
         [](QDialog& box) { box.accept(); }},
        {"a question", [&] { boxes.confirm("Confirmar", "¿Seguro?"); }, reject},
        {"a box owned by no window",
         [&] {
             boxes.message("Advertencia", "Sin espacio", PromptIcon::Warning, PromptOwner::None);
         },
         reject},
        {"the token", [&] { askForToken(window.get()); },
         [](QDialog& box) { box.findChild<QPushButton*>("1")->click(); }},
        {"the client picker", [&] { pickClient(window.get()); }, reject},
        {"Acerca de", [&] { window->showAbout(); }, reject},
    };
    QWidget* create = control<QWidget>(window->listPage(), "1030");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        window->showTab(1);
        create->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(focused(), create);
        whenBoxShows(c.close);
        c.open();
        settle();
        EXPECT_EQ(QApplication::activeWindow(), window.get());
        EXPECT_EQ(focused(), create) << nameOf(focused()).toStdString();
        const size_t editors = window->openEditors().size();
        press(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(window->openEditors().size(), editors + 1);
    }
}

// In an editor the keys go back to "Barcode:" after its boxes: the next scan and the function
// keys work at once.
TEST_F(KeysReachTest, AfterTheEditorsBoxesTheScanAndTheKeysGoOn) {
    QtPrompts boxes(window.get());
    setPrompts(&boxes);
    QuotationEditor* editor = editorWithLines(1);
    auto* barcode = control<QLineEdit>(editor, "1029");

    whenBoxShows([](QDialog& box) { box.accept(); }); // "Aviso"
    typeText(barcode, "no-registrado");
    QTest::keyClick(barcode, Qt::Key_Return);
    settle();
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    EXPECT_EQ(focused(), barcode);
    barcode->clear(); // else leaving it for the picker looks the code up again

    whenBoxShows([](QDialog& box) { box.reject(); }); // the client picker
    press(Qt::Key_F6);
    settle();
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    EXPECT_EQ(focused(), barcode);
    press(Qt::Key_F8); // ">> +10" on the scanned item
    EXPECT_EQ(shownLines(*editor), (std::vector<std::pair<int32_t, int32_t>>{{ids[0], 11}}));
    setPrompts(&prompts);
}

TEST_F(KeysReachTest, TheArrowsMoveInTheLinesAfterAScan) {
    QuotationEditor* editor = editorWithLines(3);
    auto* lines = control<QTableView>(editor, "1010");
    ASSERT_TRUE(lines->isColumnHidden(0)); // "Id"
    expectArrowsMove(lines, [&] { scan(editor, ids[1]); });
    // The quantity the keys change is the line they moved to.
    scan(editor, ids[1]);
    lines->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Up);
    press(Qt::Key_Plus);
    EXPECT_EQ(shownLines(*editor),
              (std::vector<std::pair<int32_t, int32_t>>{{ids[0], 2}, {ids[1], 8}, {ids[2], 1}}));
}

TEST_F(KeysReachTest, TheArrowsMoveInTheQuotationList) {
    for (int i = 0; i < 60; ++i) {
        Cotizacion q;
        q.id = 100 + i;
        q.fecha = 1'000 + i;
        q.titulo = "Q" + std::to_string(i);
        saveCotizacion(q, 0);
    }
    window->reloadQuotationList();
    window->showTab(1);
    QuotationListPage* page = window->listPage();
    auto* list = control<QTableView>(page, "1001");
    ASSERT_TRUE(list->isColumnHidden(0));
    // As a save or a refresh selects its row.
    expectArrowsMove(list, [&] { page->quotationTable().selectRow(20); });
}

TEST_F(KeysReachTest, TheArrowsMoveInTheClientPicker) {
    ClientPicker picker(window.get());
    picker.show();
    ASSERT_TRUE(processEventsUntil([&] { return focused() == picker.filter(); }, 2000));
    auto* list = control<QTableView>(&picker, "1031");
    ASSERT_GT(list->model()->rowCount(), 4);
    // From the filter: the first client is chosen already, Down goes to the second.
    EXPECT_EQ(picker.clientTable().selectedRow(), 0);
    picker.filter()->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Down);
    EXPECT_EQ(picker.clientTable().selectedRow(), 1);
    EXPECT_EQ(focused(), picker.filter());
    list->setColumnHidden(0, true); // the same with the "Id" out of sight
    expectArrowsMove(list, [&] { picker.clientTable().selectRow(2); });
}

// Tab and Shift+Tab leave a table for the controls beside it, whatever rows it holds.
TEST_F(KeysReachTest, TabLeavesEveryTable) {
    QuotationEditor* editor = editorWithLines(2);
    for (int i = 0; i < 30; ++i) {
        Cotizacion q;
        q.id = 100 + i;
        q.fecha = 1'000 + i;
        saveCotizacion(q, 0);
    }
    window->reloadQuotationList();
    QuotationListPage* page = window->listPage();
    page->quotationTable().selectRow(3);
    std::unique_ptr<ClientPicker> picker;

    struct Case {
        const char* table;
        std::function<QWidget*()> show; // the table, on screen
        QString next;
        QString previous;
    };
    const std::vector<Case> cases{
        {"the lines",
         [&] {
             window->showTab(window->tabControl()->indexOf(editor));
             return control<QWidget>(editor, "1010");
         },
         "1034", "1016"},
        {"Cotizaciones",
         [&] {
             window->showTab(1);
             return control<QWidget>(page, "1001");
         },
         "1000", "1030"},
        // Modal: last, over the window.
        {"the client picker",
         [&] {
             picker = std::make_unique<ClientPicker>(window.get());
             picker->show();
             EXPECT_TRUE(processEventsUntil([&] { return focused() == picker->filter(); }, 2000));
             return control<QWidget>(picker.get(), "1031");
         },
         "1", "1032"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QWidget* view = c.show();
        view->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), view);
        press(Qt::Key_Tab);
        EXPECT_EQ(nameOf(focused()), c.next);
        view->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(nameOf(focused()), c.previous);
    }
}
