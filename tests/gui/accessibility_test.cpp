// What assistive technology reads of the windows: the item list as the table it shows, and a
// name for every control. The offscreen platform has no accessibility bus, so no events are
// sent here: scripts/atspi-item-list.sh reads the list and its events through the bus.
#include "gui/about_dialog.h"
#include "gui/cell_editor.h"
#include "gui/editor/client_picker.h"
#include "gui/item_text_viewer.h"
#include "gui/log_view.h"
#include "gui/text_conversion.h"
#include "gui/token_dialog.h"
#include "gui/uniform_row_view.h"
#include "quote/number_format.h"
#include "quote/working_quotation.h"
#include "store/quotation_store.h"
#include "support/editor_fixture.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QComboBox>
#include <QScrollBar>

#include <set>

namespace {

QAccessibleInterface* accessibleOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QAccessibleInterface* iface) {
    return iface ? iface->text(QAccessible::Name) : QString("(nada)");
}

// The name a screen reader says for the control: its own, its text, or its label's. A drop-down
// list's own name on this desktop is the chosen entry, so it needs a label or a name of its own.
bool isNamed(QWidget* control) {
    QAccessibleInterface* iface = accessibleOf(control);
    if (!iface)
        return false;
    if (!control->accessibleName().isEmpty())
        return true;
    for (const auto& [label, relation] : iface->relations(QAccessible::Label))
        if (!nameOf(label).isEmpty())
            return true;
    return !qobject_cast<QComboBox*>(control) && !nameOf(iface).isEmpty();
}

// Every control in the window that the keyboard reaches and has no name, by id and class.
std::vector<std::string> unnamedControls(QWidget* window) {
    std::vector<std::string> unnamed;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // A control whose focus goes to another (a tab widget's to its tabs) is no stop.
        if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(window) ||
            qobject_cast<QScrollBar*>(control) || control->focusProxy())
            continue;
        if (!isNamed(control))
            unnamed.push_back(control->objectName().toStdString() + " " +
                              control->metaObject()->className());
    }
    return unnamed;
}

// A million rows that count the rows whose cells were read.
class MillionRows : public QAbstractTableModel {
  public:
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 1'000'000;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 5;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        rowsRead.insert(index.row());
        if (role != Qt::DisplayRole)
            return {};
        return QString("%1.%2").arg(index.row()).arg(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QString("C%1").arg(section);
    }

    mutable std::set<int> rowsRead;
};

} // namespace

using AccessibilityTest = EditorTest;

TEST_F(AccessibilityTest, TheItemListReadsAsTheTableItShows) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    UniformRowView* list = editor->itemList();
    const ItemListModel& model = editor->itemModel();
    QAccessibleInterface* table = accessibleOf(list);
    ASSERT_NE(table, nullptr);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(nameOf(table), "Lista de items"); // its title, as a label

    // The columns it shows with text: neither the hidden id nor the pictures.
    const int rows = static_cast<int>(itemCatalog.items.size());
    ASSERT_EQ(cells->rowCount(), rows);
    ASSERT_EQ(cells->columnCount(), 3);
    EXPECT_EQ(table->childCount(), (rows + 1) * 3);
    const QString titles[] = {"Stock", "Título", "Precio"};
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(cells->columnDescription(column), titles[column]);
        QAccessibleInterface* header = table->child(column);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(nameOf(header), titles[column]);
        QAccessibleInterface* cell = cells->cellAt(4, column);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->tableCellInterface(), nullptr);
        const QList<QAccessibleInterface*> headers =
            cell->tableCellInterface()->columnHeaderCells();
        ASSERT_EQ(headers.size(), 1);
        EXPECT_EQ(headers[0], header); // the same object each time it is asked for
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), column);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 4);
        EXPECT_EQ(cell->parent(), table);
        EXPECT_EQ(table->indexOfChild(cell), 5 * 3 + column);
        EXPECT_EQ(table->child(5 * 3 + column), cell);
    }
    // A cell says what the list shows in it: the item's stock, title and price in the list.
    const Item& item = itemCatalog.items[static_cast<size_t>(model.positionAt(4))];
    EXPECT_EQ(nameOf(cells->cellAt(4, 0)), QString::number(item.stock));
    EXPECT_EQ(nameOf(cells->cellAt(4, 1)), toUtf16(item.titulo));
    EXPECT_EQ(nameOf(cells->cellAt(4, 2)), model.index(4, 4).data().toString());
    EXPECT_EQ(cells->cellAt(rows, 0), nullptr);
    EXPECT_EQ(cells->cellAt(0, 3), nullptr);
    EXPECT_EQ(table->child((rows + 1) * 3), nullptr);

    // By keys: F4 enters the list on its first row, Down moves to the second.
    auto* barcode = editor->findChild<QLineEdit*>("1029");
    barcode->setFocus();
    QTest::keyClick(barcode, Qt::Key_F4);
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(cells->selectedRows(), QList<int>{1});
    EXPECT_EQ(cells->selectedRowCount(), 1);
    EXPECT_TRUE(cells->isRowSelected(1));
    EXPECT_FALSE(cells->isRowSelected(0));
    const QList<QAccessibleInterface*> selected = cells->selectedCells();
    ASSERT_EQ(selected.size(), 3);
    EXPECT_EQ(nameOf(selected[1]),
              toUtf16(itemCatalog.items[static_cast<size_t>(model.positionAt(1))].titulo));
    QAccessibleInterface* focus = table->focusChild();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->tableCellInterface()->rowIndex(), 1);
    EXPECT_TRUE(focus->state().focused);
    EXPECT_TRUE(focus->state().selected);
    EXPECT_FALSE(cells->cellAt(0, 1)->state().selected);

    // A tool selects a row as a click does; the one selected row cannot be unselected.
    EXPECT_TRUE(cells->selectRow(6));
    EXPECT_EQ(list->currentIndex().row(), 6);
    EXPECT_EQ(cells->selectedRows(), QList<int>{6});
    EXPECT_FALSE(cells->unselectRow(6));
    EXPECT_FALSE(cells->selectRow(rows));

    // Filtering makes new rows: the table follows them.
    typeText(editor->findChild<QLineEdit*>("1001"), toUtf16(item.titulo));
    ASSERT_LT(model.rowCount(), rows);
    EXPECT_EQ(cells->rowCount(), model.rowCount());
    EXPECT_EQ(table->childCount(), (model.rowCount() + 1) * 3);
    EXPECT_EQ(nameOf(cells->cellAt(0, 1)), toUtf16(item.titulo));
    EXPECT_EQ(cells->cellAt(model.rowCount(), 1), nullptr);
}

// A million rows cost what a few do: only the rows on screen and those asked for are read.
TEST(ItemListAccessibility, AMillionRowsAreReadOnlyWhereAsked) {
    MillionRows model;
    UniformRowView view;
    view.setModel(&model);
    view.setColumnHidden(0, true);
    view.setPictureColumn(1);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    view.setFocus();
    std::set<int> onScreen;
    for (int row = view.rowAt(0); row >= 0 && row <= view.rowAt(view.viewport()->height() - 1);
         ++row)
        onScreen.insert(row);
    model.rowsRead.clear();

    QAccessibleInterface* table = accessibleOf(&view);
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 1'000'000);
    EXPECT_EQ(cells->columnCount(), 3);
    EXPECT_EQ(table->childCount(), 1'000'001 * 3);
    EXPECT_EQ(cells->columnDescription(0), "C2");
    EXPECT_EQ(nameOf(cells->cellAt(999'999, 2)), "999999.4");
    EXPECT_EQ(nameOf(table->child(1'000'000 * 3 + 1)), "999999.3");
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(cells->selectedRows(), QList<int>{999'999});
    EXPECT_EQ(cells->selectedCellCount(), 3);
    EXPECT_FALSE(cells->isColumnSelected(0));
    EXPECT_EQ(nameOf(table->focusChild()), "999999.2");
    for (const int row : model.rowsRead)
        EXPECT_TRUE(row == 999'999 || onScreen.count(row) || row >= 999'980) << row;

    // A tool that walks the rows leaves few cells behind once its request is over.
    const QAccessible::Id header = QAccessible::uniqueId(table->child(0));
    const QAccessible::Id current = QAccessible::uniqueId(cells->cellAt(999'999, 0));
    const QAccessible::Id early = QAccessible::uniqueId(cells->cellAt(0, 0));
    for (int row = 1; row < 4000; ++row)
        ASSERT_NE(cells->cellAt(row, 1), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(QAccessible::accessibleInterface(early), nullptr);
    EXPECT_NE(QAccessible::accessibleInterface(header), nullptr);
    EXPECT_NE(QAccessible::accessibleInterface(current), nullptr);
    EXPECT_EQ(table->child(0), QAccessible::accessibleInterface(header));
}

TEST_F(AccessibilityTest, EveryControlHasAName) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    settle();
    EXPECT_EQ(unnamedControls(editor), std::vector<std::string>{});
    // The fields are read by their labels' texts.
    const std::pair<const char*, const char*> fields[] = {
        {"1029", "Barcode:"},
        {"1001", "Filtro:"},
        {"1005", "Título:"},
        {"1006", "Nº:"},
        {"1008", "Nombre y Apellido:"},
        {"1015", "Dirección:"},
        {"1016", "DataExtra: (Se verá en la factura)"}};
    for (const auto& [id, label] : fields)
        EXPECT_EQ(nameOf(accessibleOf(editor->findChild<QLineEdit*>(id))), QString::fromUtf8(label))
            << id;
    const std::pair<const char*, const char*> choices[] = {{"1020", "Tarifa a usar:"},
                                                           {"1018", "Tipo de documento:"},
                                                           {"1019", "Tipo de Responsable:"}};
    for (const auto& [id, label] : choices) {
        const auto labels =
            accessibleOf(editor->findChild<QComboBox*>(id))->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1) << id;
        EXPECT_EQ(nameOf(labels[0].first), QString::fromUtf8(label)) << id;
    }
    EXPECT_EQ(nameOf(accessibleOf(editor->findChild<QWidget*>("1010"))), "Cotización");

    // The quantity box over a line is named by its column.
    const auto ids = pricedItems(priceLists[0], 1);
    adjustQuantity(editor->quotation(), ids[0], 1);
    editor->redrawLines();
    openCellEditor(editor->linesTable(), 0, 1);
    auto* box = editor->findChild<QLineEdit*>("101");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(nameOf(accessibleOf(box)), "Cant");
    commitOpenCellEdit(editor->linesTable());

    window->tabControl()->setCurrentWidget(window->listPage());
    EXPECT_EQ(unnamedControls(window->listPage()), std::vector<std::string>{});
    EXPECT_EQ(nameOf(accessibleOf(window->listPage()->findChild<QWidget*>("1001"))),
              "Lista de Cotizaciones");

    ClientPicker picker(window.get());
    picker.show();
    EXPECT_EQ(unnamedControls(&picker), std::vector<std::string>{});
    EXPECT_EQ(nameOf(accessibleOf(picker.findChild<QWidget*>("1032"))), "Filtro:");
    EXPECT_EQ(nameOf(accessibleOf(picker.findChild<QWidget*>("1031"))), "Lista de Clientes");
    // The dialogs are announced by their headings, whatever their title bars say.
    EXPECT_EQ(nameOf(accessibleOf(&picker)), "Lista de Clientes");
    EXPECT_EQ(picker.windowTitle(), "Dialog");

    TokenDialog token(window.get());
    token.show();
    EXPECT_EQ(unnamedControls(&token), std::vector<std::string>{});
    EXPECT_EQ(nameOf(accessibleOf(&token)), "Ingrese el Token de su cuenta Quiltra");
    EXPECT_EQ(token.windowTitle(), "");

    auto* viewer = new ItemTextViewer(ids[0], window.get()); // owned by the window
    viewer->show();
    EXPECT_EQ(unnamedControls(viewer), std::vector<std::string>{});

    AboutDialog about(window.get());
    about.show();
    EXPECT_EQ(unnamedControls(&about), std::vector<std::string>{});
}

namespace {
// The header names a tool reads of a table, and each cell of a row.
std::vector<QString> headerNames(QAccessibleInterface* table) {
    std::vector<QString> names;
    for (int column = 0; column < table->tableInterface()->columnCount(); ++column)
        names.push_back(nameOf(table->child(column)));
    return names;
}
std::vector<QString> rowNames(QAccessibleInterface* table, int row) {
    std::vector<QString> names;
    for (int column = 0; column < table->tableInterface()->columnCount(); ++column)
        names.push_back(nameOf(table->tableInterface()->cellAt(row, column)));
    return names;
}
} // namespace

// The lines and the quotation list read as they show: every shown column, and the hidden "Id"
// never; the empty lines table still reads its headers.
TEST_F(AccessibilityTest, TheLinesAndTheQuotationListReadOnlyTheirShownColumns) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    settle();
    QAccessibleInterface* lines = accessibleOf(editor->linesTable().view());
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(lines->tableInterface(), nullptr);
    EXPECT_EQ(lines->role(), QAccessible::Table);
    EXPECT_EQ(lines->tableInterface()->rowCount(), 0);
    EXPECT_EQ(lines->childCount(), 5);
    const std::vector<QString> lineHeaders = {"Cant", "Ico", "Título", "Precio", "Sutotal"};
    EXPECT_EQ(headerNames(lines), lineHeaders);

    const auto ids = pricedItems(priceLists[0], 2);
    adjustQuantity(editor->quotation(), ids[0], 3);
    adjustQuantity(editor->quotation(), ids[1], 1);
    editor->redrawLines();
    ASSERT_EQ(lines->tableInterface()->rowCount(), 2);
    EXPECT_EQ(lines->childCount(), 3 * 5);
    const CotizacionItem& first = editor->quotation().items[0];
    const LineRow shown = lineRow(first);
    EXPECT_EQ(rowNames(lines, 0),
              (std::vector<QString>{"3", "", toUtf16(first.titulo), toUtf16(shown.precio),
                                    toUtf16(shown.subtotal)}));
    EXPECT_EQ(lines->tableInterface()->cellAt(0, 5), nullptr);
    // The current line is told by the cell a tool reads there.
    editor->linesTable().selectRow(1);
    QAccessibleInterface* focus = lines->focusChild();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->tableCellInterface()->rowIndex(), 1);
    EXPECT_EQ(lines->tableInterface()->selectedRows(), QList<int>{1});

    Cotizacion q;
    q.id = 7;
    q.fecha = 1'700'000'000;
    q.titulo = "Obra";
    q.nombre = "Ana";
    q.importe = 60966.81;
    q.nitems = 4;
    q.lineas = 2;
    saveCotizacion(q, 0);
    window->reloadQuotationList();
    QAccessibleInterface* list = accessibleOf(window->listPage()->findChild<QWidget*>("1001"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_EQ(nameOf(list), "Lista de Cotizaciones");
    const std::vector<QString> listHeaders = {"Fecha", "Título",  "Nombre", "Lineas",
                                              "Items", "Importe", "R",      "Factura"};
    EXPECT_EQ(headerNames(list), listHeaders);
    const ListTable& shownList = window->listPage()->quotationTable();
    ASSERT_EQ(list->tableInterface()->rowCount(), shownList.rowCount);
    int row = 0;
    while (row < shownList.rowCount && shownList.cellNumber(0, row) != 7)
        ++row;
    ASSERT_LT(row, shownList.rowCount);
    std::vector<QString> cells = rowNames(list, row);
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_EQ(cells[1], "Obra");
    EXPECT_EQ(cells[3], "2");
    EXPECT_EQ(cells[4], "4");
    EXPECT_EQ(cells[5], toUtf16(formatMoney(60966.81)));
}

// The log reads as text, its newest lines at least, under the tab's name.
TEST_F(AccessibilityTest, TheLogReadsAsTextUnderItsName) {
    LogView* log = window->logEdit();
    for (int n = 0; n < LogView::readableLines + 20; ++n)
        log->append("Línea " + std::to_string(n) + "\r\n");
    log->append("La última");
    QAccessibleInterface* iface = accessibleOf(log);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(nameOf(iface), "Bitácora");
    EXPECT_TRUE(iface->state().readOnly);
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    const QString all = text->text(0, text->characterCount());
    EXPECT_TRUE(
        all.endsWith(QString::fromUtf8("Línea %1\nLa última").arg(LogView::readableLines + 19)));
    EXPECT_EQ(all.count('\n'), LogView::readableLines - 1);
    EXPECT_FALSE(all.contains(QString::fromUtf8("Línea 0\n")));
    int start = 0;
    int end = 0;
    EXPECT_EQ(
        text->textAtOffset(text->characterCount() - 1, QAccessible::LineBoundary, &start, &end),
        QString::fromUtf8("La última"));
}

// Every element the keyboard reaches in the main window has a name: the log, the tabs, and no
// unnamed scroll area between "Cancelar" and the tabs.
TEST_F(AccessibilityTest, TheMainWindowHasNoUnnamedStop) {
    QuotationEditor* editor = window->openQuotationEditor(0);
    settle();
    window->tabControl()->setCurrentIndex(0);
    EXPECT_EQ(unnamedControls(window.get()), std::vector<std::string>{});
    window->tabControl()->setCurrentWidget(editor);
    EXPECT_EQ(unnamedControls(window.get()), std::vector<std::string>{});
}
