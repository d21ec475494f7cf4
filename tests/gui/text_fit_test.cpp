// Every text of the editor and the quotation list is shown whole: at the default window size
// and at the smallest the window allows, in the desktop's font and with text scaled by 125 %.
#include "gui/dialog_units.h"
#include "quote/number_format.h"
#include "store/quotation_store.h"
#include "support/editor_fixture.h"
#include "support/shown_texts.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

struct Scale {
    const char* name;
    qreal points;
};

std::set<qreal> labelFontSizes(QWidget* page, const QWidget* except) {
    std::set<qreal> sizes;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label != except && !label->text().isEmpty())
            sizes.insert(label->font().pointSizeF());
    return sizes;
}

} // namespace

class TextFitTest : public EditorTest, public ::testing::WithParamInterface<Scale> {
  protected:
    void SetUp() override {
        setDialogPointSize(GetParam().points);
        EditorTest::SetUp();
    }
    void TearDown() override {
        EditorTest::TearDown();
        setDialogPointSize(0);
    }

    void checkList(const std::string& where) {
        SCOPED_TRACE(where);
        QuotationListPage* page = window->listPage();
        window->showTab(1);
        settle();
        EXPECT_EQ(cutTexts(page), std::vector<std::string>{});
        auto* list = page->findChild<QTableView*>("1001");
        // All nine columns in view: no horizontal scrolling, each cell whole.
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        const QFontMetrics metrics(list->font());
        ListTable& table = page->quotationTable();
        for (int column = 1; column <= 8; ++column) {
            int needed = 0;
            for (int row = 0; row < table.rowCount; ++row)
                needed = std::max(needed, metrics.horizontalAdvance(
                                              QString::fromStdString(table.cellText(column, row))));
            EXPECT_GE(list->columnWidth(column), needed + 6) << "column " << column;
        }
    }

    void checkEditor(QuotationEditor* editor, const std::string& where) {
        SCOPED_TRACE(where);
        window->showTab(window->tabControl()->indexOf(editor));
        settle();
        EXPECT_EQ(cutTexts(editor), std::vector<std::string>{});
        auto* total = editor->findChild<QLabel*>("1025");
        EXPECT_EQ(total->text(), "$ 999.999.999,99");
        EXPECT_EQ(labelFontSizes(editor, total).size(), 1u);
    }
};

TEST_P(TextFitTest, EditorAndListShowEveryTextWholeAtTheDefaultAndTheSmallestSize) {
    fillListWithWidestRows();
    QuotationEditor* editor = openEditorWithWidestTotal();

    window->resize(1180, 720);
    settle();
    checkEditor(editor, "default size");
    checkList("default size");

    window->resize(window->minimumSize());
    settle();
    EXPECT_EQ(window->size(), window->minimumSize());
    checkEditor(editor, "smallest size");
    checkList("smallest size");
}

INSTANTIATE_TEST_SUITE_P(Scales, TextFitTest,
                         ::testing::Values(Scale{"desktop", 8}, Scale{"text125", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// The bold total is sized in pixels: a total wider than its room still shrinks to fit.
TEST(FitTextToWidth, ShrinksFontsSizedInPointsOrInPixels) {
    for (const bool pixels : {false, true}) {
        QLabel label("$ 999.999.999.999,99");
        QFont font = label.font();
        if (pixels)
            font.setPixelSize(18);
        else
            font.setPointSize(14);
        label.setFont(font);
        label.resize(QFontMetrics(font).horizontalAdvance(label.text()) * 3 / 4, 20);
        fitTextToWidth(&label, label.text());
        EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(label.text()), label.width())
            << (pixels ? "pixels" : "points");
    }
}

// A screen narrower than the editor needs (the offscreen one is 800 wide): the window may be
// as small as the screen, and the page scrolls whole instead of squeezing or cutting anything.
TEST_F(EditorTest, OnAScreenSmallerThanThePageThePageScrollsWhole) {
    QuotationEditor* editor = openEditorWithWidestTotal();
    settle();
    const QRect room = window->screen()->availableGeometry();
    ASSERT_LT(room.width(), editor->minimumSizeHint().width() + 8);
    EXPECT_LE(window->minimumSize().width(), room.width());
    window->resize(window->minimumSize());
    settle();
    EXPECT_GE(editor->width(), editor->minimumSizeHint().width());
    EXPECT_EQ(cutTexts(editor), std::vector<std::string>{});
    auto* pages = window->centralWidget()->findChild<QScrollArea*>();
    ASSERT_TRUE(pages->horizontalScrollBar()->isVisible());
    // Scrolled to the end, the right-hand buttons are in view.
    pages->horizontalScrollBar()->setValue(pages->horizontalScrollBar()->maximum());
    settle();
    const QRect shown(pages->viewport()->mapToGlobal(QPoint(0, 0)), pages->viewport()->size());
    auto* cancel = control<QWidget>(editor, "1028");
    EXPECT_TRUE(shown.contains(QRect(cancel->mapToGlobal(QPoint(0, 0)), cancel->size())));
}
