// A finger at a touch counter: the lists scroll by dragging, a tap selects, a press held shows
// what a right click shows, and what a finger must hit is tall enough for it.
#include "gui/editor/client_picker.h"
#include "gui/item_text_viewer.h"
#include "gui/touch_support.h"
#include "support/editor_fixture.h"

#include <QPointingDevice>
#include <QPushButton>
#include <QScrollBar>

namespace {

QPointingDevice* touchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A finger put down at `from`, moved to `to` in steps, and lifted.
void drag(QWidget* viewport, QPoint from, QPoint to) {
    QTest::touchEvent(viewport, touchScreen()).press(0, from, viewport);
    constexpr int steps = 10;
    for (int step = 1; step <= steps; ++step) {
        QTest::qWait(15);
        QTest::touchEvent(viewport, touchScreen())
            .move(0, from + (to - from) * step / steps, viewport);
    }
    QTest::touchEvent(viewport, touchScreen()).release(0, to, viewport);
}

void tap(QWidget* viewport, QPoint at) {
    QTest::touchEvent(viewport, touchScreen()).press(0, at, viewport);
    QTest::qWait(30);
    QTest::touchEvent(viewport, touchScreen()).release(0, at, viewport);
    QApplication::processEvents();
}

ItemTextViewer* shownViewer() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<ItemTextViewer*>(w); v && v->isVisible())
            return v;
    return nullptr;
}

} // namespace

class TouchTest : public EditorTest {
  protected:
    void listQuotations(int count) {
        for (int i = 1; i <= count; ++i) {
            Cotizacion q;
            q.id = i;
            q.fecha = 1'700'000'000 + i;
            q.titulo = "Obra " + std::to_string(i);
            saveCotizacion(q, 0);
        }
        window->reloadQuotationList();
        window->tabControl()->setCurrentWidget(window->listPage());
        settle();
    }
};

TEST_F(TouchTest, AFingerScrollsTheQuotationListAndATapSelectsARow) {
    listQuotations(300);
    auto* list = window->listPage()->findChild<QTableView*>("1001");
    QWidget* viewport = list->viewport();
    ASSERT_EQ(list->verticalScrollBar()->value(), 0);
    const QPoint middle = viewport->rect().center();
    drag(viewport, middle + QPoint(0, 120), middle - QPoint(0, 120));
    // It goes on with momentum after the finger leaves, and stops.
    processEventsUntil([] { return false; }, 1500);
    const int scrolled = list->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);

    const int row = list->rowAt(middle.y());
    ASSERT_GE(row, 0);
    tap(viewport, QPoint(middle.x(), list->rowViewportPosition(row) + list->rowHeight(row) / 2));
    EXPECT_EQ(list->currentIndex().row(), row);
    EXPECT_EQ(window->listPage()->selectedQuotationId(),
              window->listPage()->quotationTable().cellNumber(0, row));
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled); // a tap does not scroll
}

TEST_F(TouchTest, AFingerScrollsTheItemsAndAPressHeldShowsTheItem) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    settle();
    UniformRowView* items = editor->itemList();
    QWidget* viewport = items->viewport();
    const QPoint middle = viewport->rect().center();
    drag(viewport, middle + QPoint(0, 100), middle - QPoint(0, 100));
    processEventsUntil([] { return false; }, 1500);
    EXPECT_GT(items->verticalScrollBar()->value(), 0);

    const QModelIndex held = items->indexAt(middle);
    ASSERT_TRUE(held.isValid());
    const int32_t id = editor->itemModel().idAt(held.row());
    QTest::touchEvent(viewport, touchScreen()).press(0, middle, viewport);
    processEventsUntil([] { return shownViewer() != nullptr; }, 3000);
    QTest::touchEvent(viewport, touchScreen()).release(0, middle, viewport);
    ItemTextViewer* viewer = shownViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->itemId(), id);
    viewer->close();
}

// The buttons a page shows are at least 9 mm tall.
void expectButtonsTallEnough(const QWidget* page) {
    int seen = 0;
    for (const QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->isVisible()) {
            ++seen;
            EXPECT_GE(button->height(), fingerHeight) << button->text().toStdString();
        }
    }
    EXPECT_GT(seen, 0);
}

// At 1024x768 the rows and buttons a finger hits are at least 9 mm tall.
TEST_F(TouchTest, RowsAreTallEnoughForAFinger) {
    window->resize(1024, 768);
    listQuotations(3);
    auto* list = window->listPage()->findChild<QTableView*>("1001");
    EXPECT_GE(list->rowHeight(0), fingerHeight);
    expectButtonsTallEnough(window->listPage());
    QuotationEditor* editor = window->openQuotationEditor(0);
    settle();
    expectButtonsTallEnough(editor);
    EXPECT_GE(editor->itemList()->visualRect(editor->itemModel().index(0, 2)).height(),
              fingerHeight);
    const auto ids = pricedItems(priceLists[0], 1);
    editor->adjustItem(ids[0], +1);
    EXPECT_GE(editor->linesTable().view()->rowHeight(0), fingerHeight);
    // The client picker opens from the editor: the same finger chooses in it.
    ClientPicker picker(window.get());
    picker.show();
    settle();
    expectButtonsTallEnough(&picker);
    EXPECT_GE(picker.findChild<QTableView*>("1031")->rowHeight(0), fingerHeight);
}
