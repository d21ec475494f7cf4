// The lines of an open quotation follow the merchant's changes as the item list does: what
// the lines and the total show is what the next save sends.
#include "gui/text_conversion.h"
#include "quote/number_format.h"
#include "store/json_read.h"
#include "support/editor_fixture.h"
#include "sync/notification_processing.h"
#include "sync/polling.h"

#include <QAccessible>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QLabel>

namespace {

// One line as the screen shows it, or as the service stored it, in the lines' texts.
struct ShownLine {
    int32_t iditem;
    std::string cant, titulo, precio;
    bool operator==(const ShownLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShownLine& line) {
    return out << line.iditem << " x" << line.cant << " " << line.titulo << " " << line.precio;
}

} // namespace

class LinesFollowTest : public EditorTest {
  protected:
    // The merchant changes an item's price on the service and announces it; the worker and
    // the window do the rest.
    void changePrice(int32_t itemId, const TipoDeCobro& list, double price) {
        ASSERT_TRUE(demoStore->changeItem(itemId, std::nullopt, std::nullopt, list.id, price));
        pollNotifications();
        while (processNextNotification() > 0) {
        }
        window->startPump(1);
        ASSERT_TRUE(
            processEventsUntil([&] { return uiQueue.empty() && !window->reloadInFlight(); }));
    }

    void chooseList(QuotationEditor* editor, const TipoDeCobro& list) {
        auto* priceList = control<QComboBox>(editor, "1020");
        priceList->setCurrentText(QString::fromStdString(list.titulo));
        editor->selectorChanged();
    }

    static std::vector<ShownLine> shown(QuotationEditor* editor) {
        std::vector<ShownLine> lines;
        ListTable& table = editor->linesTable();
        for (int row = 0; row < table.rowCount; ++row)
            lines.push_back({table.cellNumber(0, row), table.cellText(1, row),
                             table.cellText(3, row), table.cellText(4, row)});
        return lines;
    }
    static QString shownTotal(QuotationEditor* editor) {
        return control<QLabel>(editor, "1025")->text();
    }
    // The price cell's note and whether it is bold.
    static std::pair<QString, bool> priceMark(QuotationEditor* editor, int row) {
        const QModelIndex cell = editor->linesTable().model()->index(row, 4);
        const QString note = cell.data(Qt::ToolTipRole).toString();
        // Not on hover only: the cell shows a mark and a screen reader reads the note.
        EXPECT_EQ(cell.data(Qt::DecorationRole).value<QIcon>().isNull(), note.isEmpty()) << row;
        QAccessibleInterface* table =
            QAccessible::queryAccessibleInterface(editor->linesTable().view());
        QAccessibleInterface* read = table->tableInterface()->cellAt(row, 3); // "Precio"
        EXPECT_EQ(read ? read->text(QAccessible::Description) : QString("(nada)"), note) << row;
        return {note, cell.data(Qt::FontRole).value<QFont>().bold()};
    }

    // What the service holds of the quotation, in the lines' texts, and its total as money.
    std::pair<std::vector<ShownLine>, QString> onService(int32_t id) {
        const Json::Value record = demoStore->quotation(id);
        std::vector<ShownLine> lines;
        const Json::Value& items = member(record, "items");
        for (Json::ArrayIndex i = 0; i < arraySize(items); ++i)
            lines.push_back(
                {readNumber(items[i], "iditem"), std::to_string(readNumber(items[i], "cant")),
                 readText(items[i], "titulo"), formatPlain(readReal(items[i], "preciou"))});
        return {lines, toUtf16(formatMoney(readReal(record, "importe")))};
    }
};

TEST_F(LinesFollowTest, APriceChangedWhileTheQuotationIsOpenIsShownMarkedAndSentAsShown) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    ASSERT_EQ(ids.size(), 2u);
    window->reloadQuotationList();
    QuotationEditor* editor = window->openQuotationEditor(0);
    chooseList(editor, list);
    editor->adjustItem(ids[0], +2);
    editor->adjustItem(ids[1], +1);
    const std::string before = formatMoney(priceOf(list.id, ids[0]));
    const QString totalBefore = shownTotal(editor);

    changePrice(ids[0], list, 9999.99);
    const std::vector<ShownLine> lines = shown(editor);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].precio, "9999.99");
    EXPECT_EQ(editor->linesTable().cellText(5, 0), "19999.98");
    EXPECT_NE(shownTotal(editor), totalBefore);
    EXPECT_EQ(shownTotal(editor), toUtf16(formatMoney(2 * 9999.99 + priceOf(list.id, ids[1]))));
    EXPECT_EQ(priceMark(editor, 0),
              std::pair(QString::fromStdString("Precio actualizado: antes " + before), true));
    EXPECT_EQ(priceMark(editor, 1), std::pair(QString(), false));

    const QString total = shownTotal(editor);
    click(editor, "1023"); // "Guardar"
    settle();
    const int32_t id = window->listPage()->quotationTable().cellNumber(0, 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(onService(id), std::pair(lines, total));
}

// A quotation stored before the merchant's change opens with the prices its save would send,
// the changed ones marked until it is saved; a line whose item left the catalogue keeps its data.
TEST_F(LinesFollowTest, AQuotationOpenedAfterAChangeShowsTheNewPricesMarkedUntilSaved) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    QuotationEditor* editor = window->openQuotationEditor(0);
    chooseList(editor, list);
    editor->adjustItem(ids[0], +1);
    editor->adjustItem(ids[1], +3);
    click(editor, "1023");
    settle();
    const int32_t id = window->listPage()->quotationTable().cellNumber(0, 0);
    ASSERT_GT(id, 0);
    const std::string before = formatMoney(priceOf(list.id, ids[1]));

    // The store's copy of item ids[0] goes, as a "delItem" would take it.
    deleteLocalItem(ids[0]);
    changePrice(ids[1], list, 1234.5);
    ASSERT_LT(findItem(ids[0]), 0);
    ASSERT_GE(findItem(ids[1]), 0);
    editor = window->openQuotationEditor(id);
    const std::vector<ShownLine> lines = shown(editor);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].precio, formatPlain(loadCotizacion(id).items[0].preciou)); // kept
    EXPECT_EQ(lines[1].precio, "1234.50");
    EXPECT_EQ(priceMark(editor, 0), std::pair(QString(), false));
    EXPECT_EQ(priceMark(editor, 1),
              std::pair(QString::fromStdString("Precio actualizado: antes " + before), true));

    click(editor, "1021"); // "Presupuestar" saves and keeps the editor
    settle();
    EXPECT_EQ(priceMark(editor, 1), std::pair(QString(), false));
    EXPECT_EQ(shown(editor), lines);
    EXPECT_EQ(onService(id), std::pair(lines, shownTotal(editor)));
}
