// The window on the screens counters have: the screen and the text scale come from the
// program's environment (1024x768, 1366x768 with text at 125 %, 1280x800). The window fits the
// screen, and every label, button and the total are whole and on screen without scrolling.
#include "gui/about_dialog.h"
#include "gui/editor/client_picker.h"
#include "gui/item_text_viewer.h"
#include "gui/token_dialog.h"
#include "support/editor_fixture.h"
#include "support/shown_texts.h"

#include <QAbstractButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <cmath>

class ScreenFitTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        window->showFittingScreen();
        settle();
    }

    QRect room() const { return window->screen()->availableGeometry(); }
    // At a fractional scale the window's device pixels may round to a logical pixel more.
    QRect roomRounded() const {
        const qreal scale = window->screen()->devicePixelRatio();
        return scale == std::floor(scale) ? room() : room().adjusted(0, 0, 1, 1);
    }
    bool designedSizeFits() const {
        return room().width() >= 1180 + 8 && room().height() >= 720 + 32;
    }

    static QRect globalRect(const QWidget* widget) {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }

    // Where the pages show: the tabs' scroll area, on the screen.
    QRect pageArea() const {
        const QWidget* viewport = window->tabControl()->parentWidget();
        return QRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size()).intersected(room());
    }

    void checkPage(QWidget* page, const std::string& where) {
        SCOPED_TRACE(where);
        window->showTab(window->tabControl()->indexOf(page));
        settle();
        const auto* pages = window->centralWidget()->findChild<QScrollArea*>();
        EXPECT_FALSE(pages->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(pages->verticalScrollBar()->isVisible());
        EXPECT_EQ(cutTexts(page), std::vector<std::string>{});
        EXPECT_EQ(textsOutside(page, pageArea()), std::vector<std::string>{});
        EXPECT_EQ(textsOutside(window->centralWidget(), room()), std::vector<std::string>{})
            << "the status line";
    }

    // A dialog shown over the window lies on the screen, its texts whole.
    void checkDialog(QDialog& dialog, const std::string& name) {
        SCOPED_TRACE(name);
        dialog.show();
        settle();
        EXPECT_TRUE(room().contains(dialog.frameGeometry()))
            << dialog.frameGeometry().width() << "x" << dialog.frameGeometry().height();
        EXPECT_EQ(cutTexts(&dialog), std::vector<std::string>{});
        const QRect inside(dialog.mapToGlobal(QPoint(0, 0)), dialog.size());
        EXPECT_EQ(textsOutside(&dialog, inside.intersected(room())), std::vector<std::string>{});
        const QList<QAbstractButton*> buttons = dialog.findChildren<QAbstractButton*>();
        for (qsizetype i = 0; i < buttons.size(); ++i)
            for (qsizetype j = i + 1; j < buttons.size(); ++j)
                if (buttons[i]->isVisible() && buttons[j]->isVisible()) {
                    EXPECT_FALSE(globalRect(buttons[i]).intersects(globalRect(buttons[j])))
                        << buttons[i]->text().toStdString() << " over "
                        << buttons[j]->text().toStdString();
                }
        // A list's columns are in view without scrolling sideways.
        for (const QAbstractItemView* list : dialog.findChildren<QAbstractItemView*>())
            EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0)
                << list->objectName().toStdString();
        dialog.hide();
    }
};

TEST_F(ScreenFitTest, TheWindowOpensWithinItsScreenAndNeverNeedsMore) {
    // Text scaled by the desktop scales the whole window, as on a laptop at 125 %.
    if (const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI"); dpi > 0) {
        EXPECT_DOUBLE_EQ(window->screen()->devicePixelRatio(), dpi / 96.0);
    }
    // As the window system has it: the offscreen platform's maximised state may leave the
    // widget's own idea of its position behind.
    const QRect f = window->windowHandle()->frameGeometry();
    EXPECT_TRUE(roomRounded().contains(f))
        << f.x() << "," << f.y() << " " << f.width() << "x" << f.height() << " in "
        << room().width() << "x" << room().height();
    // Where no window manager carries out the maximised state, as in a kiosk session, the
    // window shows at its normal geometry.
    const QRect normal = window->normalGeometry();
    EXPECT_TRUE(roomRounded().contains(normal))
        << normal.x() << "," << normal.y() << " " << normal.width() << "x" << normal.height();
    if (designedSizeFits()) {
        EXPECT_FALSE(window->isMaximized());
        EXPECT_EQ(window->size(), QSize(1180, 720));
    } else {
        EXPECT_TRUE(window->isMaximized());
    }
    window->openQuotationEditor(0); // the largest page
    settle();
    const QSize frame = window->frameGeometry().size() - window->size();
    EXPECT_LE(window->minimumSize().width() + frame.width(), room().width());
    EXPECT_LE(window->minimumSize().height() + frame.height(), room().height());
}

TEST_F(ScreenFitTest, EveryPageShowsItsTextsWholeAndOnScreen) {
    fillListWithWidestRows();
    QuotationEditor* editor = openEditorWithWidestTotal();
    const Cliente& client = clientList.front();
    editor->quotation().nombre = client.nombre;
    editor->quotation().direccion = client.direccion;
    editor->fillHeader();
    checkPage(editor, "editor");
    // The lines keep all their columns in view, prices included.
    EXPECT_EQ(control<QTableView>(editor, "1010")->horizontalScrollBar()->maximum(), 0);
    checkPage(window->listPage(), "list");
    EXPECT_EQ(control<QTableView>(window->listPage(), "1001")->horizontalScrollBar()->maximum(), 0);
    checkPage(window->logEdit(), "log");

    // At the smallest size the window allows, the same.
    window->showNormal();
    window->resize(window->minimumSize());
    settle();
    checkPage(editor, "editor, smallest");
    checkPage(window->listPage(), "list, smallest");
}

TEST_F(ScreenFitTest, TheDialogsFitTheScreenWithTheirTextsWhole) {
    TokenDialog token(window.get());
    checkDialog(token, "token");
    ClientPicker picker(window.get());
    checkDialog(picker, "client picker");
    ItemTextViewer viewer(itemCatalog.items.front().id, window.get());
    checkDialog(viewer, "item text");
    AboutDialog about(window.get());
    checkDialog(about, "about");
}
