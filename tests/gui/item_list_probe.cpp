// The editor's item list, labelled as the editor labels it, over a generated catalogue: a small
// program for reading the list through the accessibility bus (scripts/atspi-item-list.sh).
//   item_list_probe [ROWS]   prints "listo" once the window is on screen
#include "gui/item_list_model.h"
#include "gui/uniform_row_view.h"
#include "platform/ui_thread.h"
#include "store/catalog_store.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    markUiThread();
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    std::vector<Item> items;
    TipoDeCobro list{1, "Lista General", {}};
    for (int32_t id = 1; id <= rows; ++id) {
        items.push_back({id, id % 50, "C" + std::to_string(id), "Artículo " + std::to_string(id),
                         "", "articulo " + std::to_string(id), "", 21.0});
        list.tarifas.push_back({id, id * 100.0});
    }
    replaceItemCatalog(indexItemCatalog(std::move(items)));
    priceLists = {list};

    ItemListModel model;
    model.setRows(unfilteredRows());
    model.setPriceList(1);
    QWidget window; // owns the controls below
    window.setWindowTitle("Lista de items");
    auto* title = new QLabel("Lista de items", &window);
    auto* view = new UniformRowView(&window);
    view->setObjectName("1014");
    view->setSelectionMode(QAbstractItemView::SingleSelection); // as in the editor
    view->setPictureColumn(1);
    view->setModel(&model);
    view->setColumnHidden(0, true);
    title->setBuddy(view);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(title);
    layout->addWidget(view);
    window.resize(600, 400);
    window.show();
    view->setFocus();
    view->selectRow(0);
    QTimer::singleShot(0, [] {
        std::puts("listo");
        std::fflush(stdout);
    });
    return app.exec();
}
