// The progress beside the status line, driven by the worker's own steps against the demo
// service: what it says, how far the bar is, and that it goes when nothing is pending.
#include "core/settings.h"
#include "core/workspace.h"
#include "gui/main_window.h"
#include "store/database.h"
#include "store/inbox_store.h"
#include "support/demo_fixture.h"
#include "support/qt_app.h"
#include "sync/entity_refresh.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

#include <filesystem>
#include <future>
#include <thread>

namespace {

class WorkProgressViewTest : public DemoServiceTest {
  protected:
    // The line as it shows after one more reading; empty while hidden.
    static std::string shownAfterSample(WorkProgressView& view) {
        view.sample();
        return view.isHidden() ? std::string() : view.label()->text().toStdString();
    }
};

TEST_F(WorkProgressViewTest, ChangesThenPicturesAreCountedUntilNothingIsPending) {
    // One change and one picture a step, so that the count can be read between steps.
    Settings oneAtATime = settings();
    oneAtATime.transfersInFlight = 1;
    setSettings(oneAtATime);
    std::filesystem::create_directories(itemImagePath(1).substr(0, itemImagePath(1).rfind('/')));
    MainWindow window;
    WorkProgressView& view = *window.workProgress();
    EXPECT_EQ(shownAfterSample(view), "");

    demoStore->changeItems(1, 5);
    ASSERT_TRUE(pollNotifications());
    view.sample(); // a burst over within one reading never shows
    EXPECT_TRUE(view.isHidden());
    EXPECT_EQ(shownAfterSample(view), "Cambios: 0 de 5");
    EXPECT_EQ(view.bar()->maximum(), 5);
    EXPECT_EQ(view.bar()->value(), 0);

    processNextNotification();
    processNextNotification();
    EXPECT_EQ(shownAfterSample(view), "Cambios: 2 de 5");
    EXPECT_EQ(view.bar()->value(), 2);
    // Read out as the line says, and the bar with its value.
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(view.label());
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(view.bar());
    ASSERT_TRUE(label && bar);
    EXPECT_EQ(label->text(QAccessible::Name), "Cambios: 2 de 5");
    EXPECT_EQ(bar->text(QAccessible::Name), "Progreso de la sincronización");
    EXPECT_EQ(bar->text(QAccessible::Description), "Cambios: 2 de 5");
    ASSERT_TRUE(bar->valueInterface());
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 2);

    // Each changed item's picture was queued; the changes go first.
    while (processNextNotification() != 0 && pendingNotificaciones() > 0) {
    }
    EXPECT_EQ(shownAfterSample(view), "Imágenes: 0 de 5");
    for (int i = 0; i < 3; ++i)
        runNextWorkerTask();
    EXPECT_EQ(shownAfterSample(view), "Imágenes: 3 de 5");
    EXPECT_EQ(view.bar()->value(), 3);
    while (!backgroundQueue.empty() && runNextWorkerTask() != 0) {
    }
    EXPECT_EQ(shownAfterSample(view), "");
    EXPECT_TRUE(view.isHidden());
}

// The catalogue over a slow link: its size grows on the line as it arrives, the bar busy
// since its whole size is not known; the status line keeps its place beside it.
TEST_F(WorkProgressViewTest, TheCatalogueShowsTheBytesArrived) {
    demoStore->generate(DemoSizes{.items = 1500, .priceLists = 1, .clients = 1, .quotations = 1});
    server->setBandwidth(1'000'000); // about three seconds for the catalogue
    MainWindow window;
    window.resize(1000, 600);
    window.showConnectionState(1);
    WorkProgressView& view = *window.workProgress();
    // In one transaction, as the worker stores a catalogue.
    auto download = std::async(std::launch::async, [] {
        beginTransaction();
        const bool stored = bool(fetchItems());
        endTransaction();
        return stored;
    });
    std::string seen;
    const bool grew = processEventsUntil(
        [&] {
            const std::string line = shownAfterSample(view);
            if (line.starts_with("Descargando catálogo: ") && line != "Descargando catálogo: 0 KB")
                seen = line;
            return !seen.empty();
        },
        20000);
    EXPECT_TRUE(grew) << seen;
    EXPECT_TRUE(seen.ends_with(" KB")) << seen;
    EXPECT_EQ(view.bar()->maximum(), 0); // busy: the size to come is not known
    const QRect status = window.statusText()->geometry();
    EXPECT_LE(status.right(), view.geometry().left());
    EXPECT_EQ(window.statusText()->text(), "Conectado");
    server->setBandwidth(0);
    EXPECT_TRUE(download.get());
    EXPECT_EQ(shownAfterSample(view), "");
    EXPECT_GT(window.statusText()->width(), status.width()); // its room back
}

} // namespace
