#include "core/activity_log.h"
#include "core/task_queue.h"
#include "gui/main_window.h"
#include "support/qt_app.h"
#include "support/store_fixture.h"

class MainWindowTest : public StoreTest {};

TEST_F(MainWindowTest, ThePumpKeepsQueueOrderAndTakesRunsOfLogLinesTogether) {
    MainWindow window;
    EXPECT_EQ(window.pumpInterval(), 1000); // armed at creation
    for (int i = 1; i <= 3; ++i)
        uiQueue.push(Tarea{LogLine, 0, "linea " + std::to_string(i) + "\r\n"});
    uiQueue.push(Tarea{ConnectionState, 1, ""});
    for (int i = 4; i <= 5; ++i)
        uiQueue.push(Tarea{LogLine, 0, "linea " + std::to_string(i) + "\r\n"});
    window.appendLogText("directo\r\n"); // straight into the view, ahead of the queue
    EXPECT_EQ(window.logEdit()->toPlainText(), "directo\n");

    window.pumpTick();
    EXPECT_EQ(window.logEdit()->toPlainText(), "directo\nlinea 1\nlinea 2\nlinea 3\n");
    EXPECT_EQ(window.statusText()->text(), "");
    window.pumpTick();
    EXPECT_EQ(window.statusText()->text(), "Conectado");
    EXPECT_EQ(window.logEdit()->toPlainText(), "directo\nlinea 1\nlinea 2\nlinea 3\n");
    window.pumpTick();
    EXPECT_EQ(window.logEdit()->toPlainText(),
              "directo\nlinea 1\nlinea 2\nlinea 3\nlinea 4\nlinea 5\n");
    EXPECT_EQ(window.pumpInterval(), 1);
    window.pumpTick();
    EXPECT_EQ(window.pumpInterval(), 100); // an empty queue is looked at every 100 ms
    EXPECT_TRUE(window.pumpActive());
}

TEST_F(MainWindowTest, TheStatusLineFollowsConnectionChangesOnly) {
    MainWindow window;
    EXPECT_EQ(window.statusText()->text(), "");
    struct Step {
        int32_t state;
        const char* text;
    };
    for (const Step step :
         {Step{1, "Conectado"}, Step{1, "Conectado"}, Step{0, "Modo Sin Conexión"},
          Step{2, "Modo Sin Conexión"}, Step{1, "Conectado"}}) {
        dispatchUiTask(window, Tarea{ConnectionState, step.state, ""});
        EXPECT_EQ(window.statusText()->text(), step.text) << step.state;
        EXPECT_EQ(window.connectionStatus(), step.state);
    }
    EXPECT_FALSE(window.statusIcon()->pixmap().isNull());
}

TEST_F(MainWindowTest, TabsAndStatusLineSitWhereTheyBelong) {
    MainWindow window;
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(processEventsUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.tabControl()->count(), 1);
    EXPECT_EQ(window.tabControl()->tabText(0), "Bitácora");
    window.buildMainUi();
    EXPECT_EQ(window.tabControl()->tabText(1), "Cotizaciones");
    EXPECT_EQ(window.tabControl()->currentIndex(), 0);
    dispatchUiTask(window, Tarea{ShowCotizacionList, 0, ""});
    EXPECT_EQ(window.tabControl()->currentIndex(), 1);

    const QWidget* client = window.centralWidget();
    EXPECT_EQ(window.statusText()->geometry().top(), client->height() - 25);
    EXPECT_EQ(window.statusIcon()->geometry().left(), 10);
    EXPECT_EQ(window.statusText()->geometry().width(), client->width() - 80);
    EXPECT_EQ(window.tabControl()->geometry().height(), client->height() - 25);
}

TEST_F(MainWindowTest, AnUnknownTaskKindEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            MainWindow window;
            dispatchUiTask(window, Tarea{12, 0, ""});
        },
        ::testing::ExitedWithCode(0), "");
}
