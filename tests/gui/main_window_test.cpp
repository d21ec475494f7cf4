#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/task_queue.h"
#include "core/workspace.h"
#include "demo_files.h"
#include "gui/item_images.h"
#include "gui/log_view.h"
#include "gui/main_window.h"
#include "gui/program_icons.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/config_store.h"
#include "support/catalogue.h"
#include "support/pump.h"
#include "support/qt_app.h"
#include "support/store_fixture.h"

#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <fstream>

class MainWindowTest : public StoreTest {};

TEST_F(MainWindowTest, ThePumpKeepsQueueOrderAndTakesRunsOfQuickTasksTogether) {
    MainWindow window;
    EXPECT_EQ(window.pumpInterval(), 1000); // armed at creation
    window.setPumpBudget(60000);
    for (int i = 1; i <= 3; ++i)
        uiQueue.push(Tarea{LogLine, 0, "linea " + std::to_string(i) + "\r\n"});
    uiQueue.push(Tarea{ConnectionState, 1, ""});
    for (int i = 4; i <= 5; ++i)
        uiQueue.push(Tarea{LogLine, 0, "linea " + std::to_string(i) + "\r\n"});
    window.appendLogText("directo\r\n"); // straight into the view, ahead of the queue
    EXPECT_EQ(window.logText(), "directo\n");

    // What the status line showed each time the log grew: the order of the queue.
    std::vector<std::pair<QString, QString>> seen;
    QObject::connect(window.logEdit(), &LogView::appended,
                     [&] { seen.emplace_back(window.logText(), window.statusText()->text()); });
    window.pumpTick(); // one tick takes the whole run
    EXPECT_EQ(seen, (std::vector<std::pair<QString, QString>>{
                        {"directo\nlinea 1\nlinea 2\nlinea 3\n", ""},
                        {"directo\nlinea 1\nlinea 2\nlinea 3\nlinea 4\nlinea 5\n", "Conectado"}}));
    EXPECT_TRUE(uiQueue.empty());
    EXPECT_EQ(window.pumpInterval(), 20); // caught up: the next lines are taken together
    uiQueue.push(Tarea{LogLine, 0, "linea 6\r\n"});
    uiQueue.push(Tarea{CotizacionRefreshed, 5, ""}); // not quick: the tick ends after it
    uiQueue.push(Tarea{LogLine, 0, "linea 7\r\n"});
    window.pumpTick();
    EXPECT_EQ(window.pumpInterval(), 1); // more is waiting
    window.pumpTick();
    EXPECT_TRUE(window.logText().endsWith("linea 6\nlinea 7\n"));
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
          Step{2, "Conectado (con errores)"}, Step{1, "Conectado"},
          Step{3, "Conectado"}}) { // an unknown state changes nothing on screen
        dispatchUiTask(window, Tarea{ConnectionState, step.state, ""});
        EXPECT_EQ(window.statusText()->text(), step.text) << step.state;
        EXPECT_EQ(window.connectionStatus(), step.state);
    }
    EXPECT_FALSE(window.statusIcon()->pixmap().isNull());
}

// A disk that refuses writes is told beside the connection until it takes them again, with the
// red dot, whatever the connection says meanwhile.
TEST_F(MainWindowTest, TheStatusLineSaysWhenTheDiskRefusesWrites) {
    MainWindow window;
    struct Step {
        Tarea task;
        const char* text;
        bool redDot;
    };
    for (const Step& step : {
             Step{{ConnectionState, 1, ""}, "Conectado", false},
             Step{{DiskState, DiskFull, ""}, "Conectado - Sin espacio en disco", true},
             Step{{ConnectionState, 2, ""}, "Conectado (con errores) - Sin espacio en disco", true},
             Step{{ConnectionState, 1, ""}, "Conectado - Sin espacio en disco", true},
             Step{{DiskState, DiskFailing, ""}, "Conectado - Error al escribir en el disco", true},
             Step{{DiskState, DiskWrites, ""}, "Conectado", false},
         }) {
        dispatchUiTask(window, step.task);
        EXPECT_EQ(window.statusText()->text(), step.text);
        const QImage dot = window.statusIcon()->pixmap().toImage();
        EXPECT_EQ(dot == offlineIcon().toImage(), step.redDot) << step.text;
    }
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
    ASSERT_TRUE(runThroughPump(window, Tarea{ShowCotizacionList, 0, ""}));
    EXPECT_EQ(window.tabControl()->currentIndex(), 1);
    // Over an editor being worked in, the list waits to be asked for.
    window.openQuotationEditor(0);
    const int editorTab = window.tabControl()->currentIndex();
    ASSERT_EQ(editorTab, 2);
    ASSERT_TRUE(runThroughPump(window, Tarea{ShowCotizacionList, 0, ""}));
    EXPECT_EQ(window.tabControl()->currentIndex(), editorTab);

    const QWidget* client = window.centralWidget();
    EXPECT_EQ(window.statusText()->geometry().top(), client->height() - 25);
    EXPECT_EQ(window.statusIcon()->geometry().left(), 10);
    EXPECT_EQ(window.statusText()->geometry().width(), client->width() - 80);
    // The tabs fill what the status line leaves; a page larger than the screen scrolls there.
    const auto* pages = client->findChild<QScrollArea*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->geometry(), QRect(0, 0, client->width(), client->height() - 25));
    EXPECT_TRUE(pages->isAncestorOf(window.tabControl()));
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

class ReloadTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        clearWindowData(); // whatever an earlier test left in memory
        std::filesystem::create_directories("quiltra-data/img");
        upsertItem(json(R"({"id":7,"titulo":"Tornillo","stock":4})"));
        upsertItem(json(R"({"id":9,"titulo":"Tuerca"})"));
        replaceTiposDeCobro(json(R"([{"id":3,"titulo":"Lista"}])"));
        upsertListPrices(3, json(R"([{"id":7,"precio":12.5}])"));
        upsertCliente(Cliente{.id = 1, .nombre = "Perez"});
        upsertConfig("numdec", "3");
        uiQueue.clear();
        backgroundQueue.clear();
    }
    void TearDown() override {
        clearWindowData();
        MainWindowTest::TearDown();
    }
    static void clearWindowData() {
        putCatalogue({});
        itemImages.rebuild({}, {});
        priceLists.clear();
        clientList.clear();
        currentNumberFormat = NumberFormat{};
        backgroundQueue.clear();
    }
    struct Loaded {
        size_t items, lists, prices, clients;
        int32_t numdec;
        int pictures;
        size_t downloads;
        bool operator==(const Loaded&) const = default;
    };
    static Loaded loaded() {
        return {itemCatalog.items.size(),
                priceLists.size(),
                priceLists.empty() ? 0 : priceLists[0].tarifas.size(),
                clientList.size(),
                currentNumberFormat.numdec,
                itemImages.size(),
                backgroundQueue.size()};
    }
};

TEST_F(ReloadTest, EachReloadKindReplacesWhatItNames) {
    struct Case {
        int32_t kind;
        Loaded after;
    };
    const Case cases[] = {
        {ReloadItems, {2, 0, 0, 0, 0, 2, 2}}, // and the missing pictures are queued
        {ReloadTarifas, {0, 1, 1, 0, 0, 0, 0}},  {ReloadItemsAndTarifas, {2, 1, 1, 0, 0, 2, 2}},
        {ReloadClientes, {0, 0, 0, 1, 0, 0, 0}}, {ReloadNumberFormat, {0, 0, 0, 0, 3, 0, 0}},
    };
    MainWindow window;
    for (const Case& c : cases) {
        clearWindowData();
        ASSERT_TRUE(runThroughPump(window, Tarea{c.kind, 0, ""}));
        EXPECT_EQ(loaded(), c.after) << c.kind;
    }
}

TEST_F(ReloadTest, ThePumpReadsReloadsApartAndKeepsTheQueueOrder) {
    // A picture the worker stores is announced behind the reload. Stored before the reading,
    // the reading finds it and asks only for the other; stored after it, the reading asked for
    // both, and the announcement shows it all the same.
    for (const bool storedBeforeTheRead : {true, false}) {
        SCOPED_TRACE(storedBeforeTheRead ? "stored before the read" : "stored after it");
        clearWindowData();
        std::filesystem::remove(itemImagePath(7));
        MainWindow window;
        if (storedBeforeTheRead)
            std::ofstream(itemImagePath(7), std::ios::binary) << itemBitmap(7);
        uiQueue.push(Tarea{ReloadItemsAndTarifas, 0, ""});
        uiQueue.push(Tarea{ConnectionState, 1, ""});
        uiQueue.push(Tarea{ReloadClientes, 0, ""});
        window.pumpTick();
        // The reading is under way: the next task waits for it.
        EXPECT_EQ(window.statusText()->text(), "");
        if (!storedBeforeTheRead) {
            ASSERT_TRUE(
                processEventsUntil([&] { return uiQueue.empty() && !window.reloadInFlight(); }));
            std::ofstream(itemImagePath(7), std::ios::binary) << itemBitmap(7);
        }
        uiQueue.push(Tarea{ItemImageReady, 7, ""});
        ASSERT_TRUE(
            processEventsUntil([&] { return uiQueue.empty() && !window.reloadInFlight(); }));
        EXPECT_FALSE(itemImages.isPlaceholder(findItem(7)));
        const std::vector<Tarea> nine = {{DownloadItemImage, 9, ""}};
        const std::vector<Tarea> both = {{DownloadItemImage, 7, ""}, {DownloadItemImage, 9, ""}};
        EXPECT_EQ(backgroundQueue.snapshot(), storedBeforeTheRead ? nine : both);
        backgroundQueue.clear();
        EXPECT_EQ(loaded(), (Loaded{2, 1, 1, 1, 0, 2, 0}));
        EXPECT_EQ(window.statusText()->text(), "Conectado");
        EXPECT_EQ(findPrice(3, 7), 12.5);
    }
}

TEST_F(ReloadTest, OnlyLogLinesPassAReloadOnItsWay) {
    MainWindow window;
    window.setPumpBudget(60000); // what one tick takes is the point
    uiQueue.push(Tarea{ReloadItems, 0, ""});
    uiQueue.push(Tarea{LogLine, 0, "antes\n"});
    uiQueue.push(Tarea{ConnectionState, 1, ""});
    uiQueue.push(Tarea{LogLine, 0, "después\n"});
    window.pumpTick();
    // The line behind the reload is shown at once; the state change waits for the catalogue.
    EXPECT_TRUE(window.logText().contains("antes"));
    EXPECT_FALSE(window.logText().contains("después"));
    EXPECT_EQ(window.statusText()->text(), "");
    window.pumpTick(); // a tick meanwhile neither starts the reload again nor passes the rest
    EXPECT_EQ(uiQueue.size(), 2u);
    ASSERT_TRUE(processEventsUntil([] { return uiQueue.empty(); }));
    EXPECT_EQ(itemCatalog.items.size(), 2u);
    EXPECT_EQ(window.statusText()->text(), "Conectado");
    EXPECT_TRUE(window.logText().endsWith("antes\ndespués\n"));
}

TEST(LogView, KeepsLinesAsTheTextsEndThemAndCopiesTheSelection) {
    LogView view;
    view.append("uno\r\ndos");
    view.append(" sigue\n");
    view.append("tres\r\n");
    view.append("");
    EXPECT_EQ(view.text(), "uno\ndos sigue\ntres\n");
    ASSERT_EQ(view.lines().rowCount(), 3);
    EXPECT_EQ(view.lines().line(1), "dos sigue");
    view.append("ñandú\n");
    EXPECT_EQ(view.lines().line(3), "ñandú");

    view.resize(300, 200);
    view.show();
    const int height = view.fontMetrics().height();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(20, 2 * height + 2));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(20, 3 * height + 2));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "tres\nñandú\n");
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), view.text());
}

TEST(LogView, FollowsTheNewestLineUnlessScrolledUp) {
    LogView view;
    view.resize(300, 200);
    view.show();
    for (int i = 0; i < 200; ++i)
        view.append("línea " + std::to_string(i) + "\n");
    QApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(10);
    view.append("otra\n");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 10);
}

// A week without a restart: the view keeps the newest lines, and the rows on screen and the
// selection stay on their lines while older ones are let go.
TEST(LogView, KeepsTheNewestLinesAndItsPlaceAmongThem) {
    LogView view(nullptr, 2000);
    view.resize(300, 200);
    view.show();
    const std::string filler(600, 'x');
    const auto line = [&](int i) { return "línea " + std::to_string(i) + " " + filler; };
    const auto number = [](const QString& text) { return std::stoi(text.toStdString().substr(7)); };
    const LogLines& lines = view.lines();
    int written = 0;
    const auto appendUpTo = [&](int last) {
        for (; written <= last; ++written)
            view.append(line(written) + (written % 2 ? "\r\n" : "\n"));
    };
    appendUpTo(2999);
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() - 100); // scrolled up: reading
    const QString top = lines.line(bar->value());
    const int selected = lines.rowCount() - 50;
    view.selectLines(selected, selected);
    const QString selectedText = view.selectedText();

    // Older lines go; the ones read and selected stay in place.
    appendUpTo(3999);
    ASSERT_LT(number(lines.line(0)), number(top));
    EXPECT_GT(number(lines.line(0)), 0);
    EXPECT_EQ(lines.line(bar->value()), top);
    EXPECT_EQ(view.selectedText(), selectedText);

    appendUpTo(19999);
    // At least the lines kept, at most a quarter more and one storage block of them, all
    // in order up to the newest.
    EXPECT_GE(lines.rowCount(), 2000);
    EXPECT_LE(lines.rowCount(), 2500 + (1 << 20) / 600);
    const int first = number(lines.line(0));
    for (int row = 0; row < lines.rowCount(); row += 97)
        EXPECT_EQ(lines.line(row).toStdString(), line(first + row));
    EXPECT_EQ(lines.line(lines.rowCount() - 1).toStdString(), line(19999));
    EXPECT_EQ(view.selection().first, -1); // the selected line was let go
}

TEST(LogView, LinesStayWholeAcrossStorageBlocks) {
    LogLines lines;
    std::string expected;
    for (int i = 0; i < 40000; ++i) {
        const std::string line = "2026-12-15 13:24:41: Descargando Item: " + std::to_string(i);
        lines.append(line + "\r\n");
        expected += line + "\n";
    }
    // An open line that grows past the end of a block.
    const std::string part(700000, 'a');
    lines.append(part);
    lines.append(part);
    lines.append("\n");
    expected += part + part + "\n";
    EXPECT_EQ(lines.rowCount(), 40001);
    EXPECT_EQ(lines.line(39999), "2026-12-15 13:24:41: Descargando Item: 39999");
    EXPECT_EQ(lines.line(40000).size(), 1400000);
    EXPECT_EQ(lines.text(), QString::fromStdString(expected));
}
