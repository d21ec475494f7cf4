#include "gui/busy_request.h"
#include "store/quotation_store.h"
#include "support/editor_fixture.h"
#include "sync/blocking_call.h"

#include <QElapsedTimer>
#include <QTimer>

// A save against a service that never answers: the window keeps painting, the user cannot act
// twice, the pump waits, and the request gives up at its bound as a transport failure.
TEST_F(EditorTest, ASaveThatWaitsForTheServiceKeepsTheWindowAliveAndDeaf) {
    installBusyRunner(1); // the real bound is 60 s
    const auto ids = pricedItems(priceLists[0], 1);
    QuotationEditor* editor = window->openQuotationEditor(0);
    adjustQuantity(editor->quotation(), ids[0], 1);
    editor->redrawLines();
    fault("sendNewCotizacion", "never");
    uiQueue.push(Tarea{ConnectionState, 0, ""});
    window->startPump(1);

    int ticks = 0;
    int painted = 0;
    bool pumpRanMeanwhile = false;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        ++ticks;
        if (window->statusText()->text() == "Modo Sin Conexión")
            pumpRanMeanwhile = true;
        if (uiRequestRunning()) {
            window->repaint(); // painting works while the request runs
            ++painted;
            // A second press of "Guardar" while the first is under way.
            QTest::mouseClick(control<QWidget>(editor, "1023"), Qt::LeftButton);
            QTest::keyClick(editor, Qt::Key_Escape);
        }
    });
    heartbeat.start(50);

    QElapsedTimer elapsed;
    elapsed.start();
    click(editor, "1023");
    const qint64 took = elapsed.elapsed();
    heartbeat.stop();
    setBlockingRunner(nullptr);

    EXPECT_GE(took, 900);
    EXPECT_LT(took, 5000);
    EXPECT_GT(ticks, 5);
    EXPECT_GT(painted, 5);
    EXPECT_FALSE(pumpRanMeanwhile);
    EXPECT_FALSE(uiRequestRunning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(requestsWith("sendNewCotizacion"), 1u); // the second press did nothing
    EXPECT_TRUE(logged("Error guardando la cotización Online\r\n"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizacioneslocales"), 1);
    server->setFault("sendNewCotizacion", std::nullopt);
    // The pump takes its work up again.
    ASSERT_TRUE(processEventsUntil([&] { return window->statusText()->text() != ""; }));
}
