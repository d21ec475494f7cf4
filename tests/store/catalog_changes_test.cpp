// Changes put into the catalogue in memory give what reading it whole again gives: the items in
// id order, each list's prices in item order.
#include "store/catalog_changes.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The code depends on the id alone, so for one id the title is what tells an old item from a
// changed one.
Item itemWith(int32_t id, const std::string& titulo) {
    Item item;
    item.id = id;
    item.titulo = titulo;
    item.codigo = "C" + std::to_string(id);
    return item;
}

// What the store would hold: item rows and each list's prices, by id.
struct Whole {
    // Ordered maps keep the rows in ascending id order without a sort, which is the order the
    // changed catalogue is compared against.
    std::map<int32_t, Item> items;
    std::map<int32_t, std::map<int32_t, double>> prices; // list -> item -> price

    // Changes are applied one after the other, so for an item that appears twice the later one
    // decides.
    void apply(const std::vector<ItemChange>& changes) {
        for (const ItemChange& change : changes) {
            if (change.item)
                items[change.id] = *change.item;
            else
                items.erase(change.id);
            // A change carries the full set of prices of its item, so the old ones leave all lists
            // before the new ones go in. Without this, a price missing from the change would
            // survive: item 20 with only a price in list 1 would keep its 20.5 in list 2.
            for (auto& [list, byItem] : prices)
                byItem.erase(change.id);
            for (const auto& [list, price] : change.prices)
                prices[list][change.id] = price;
        }
    }
    std::vector<Item> itemRows() const {
        std::vector<Item> rows;
        for (const auto& [id, item] : items)
            rows.push_back(item);
        return rows;
    }
    std::vector<Tarifa> listRows(int32_t list) const {
        std::vector<Tarifa> rows;
        // Uses find because operator[] would insert a missing list, which a const method cannot
        // do. A list without prices gives no rows.
        if (const auto found = prices.find(list); found != prices.end())
            for (const auto& [id, price] : found->second)
                rows.push_back(Tarifa{id, price});
        return rows;
    }
};

} // namespace

TEST(CatalogChangesTest, AppliedChangesGiveWhatAWholeRereadGives) {
    const auto kept = [](int32_t id, std::vector<std::pair<int32_t, double>> prices) {
        return ItemChange{id, itemWith(id, "cambiado " + std::to_string(id)), std::move(prices)};
    };
    // A deletion is a change without an item. It carries no prices here, so the item also
    // disappears from both lists.
    const auto deleted = [](int32_t id) { return ItemChange{id, std::nullopt, {}}; };
    struct Case {
        const char* what;
        std::vector<ItemChange> changes;
    };
    // The starting ids run from 10 to 60 in tens, which leaves room before, between and after
    // them. Traced for "every kind at once": the items end as 1, 15, 20, 30, 50, 55, 99, list 1
    // holds 15, 30, 50, 55, 99, and list 2 holds 1 and 55. Item 20 stays in the catalogue but
    // loses both its prices.
    const Case cases[] = {
        {"new after the last", {kept(70, {{1, 7.0}}), kept(80, {{1, 8.0}, {2, 8.5}})}},
        {"new before the first", {kept(5, {{1, 0.5}, {2, 0.6}})}},
        {"new between, priced in one list", {kept(25, {{2, 2.5}}), kept(45, {{1, 4.5}})}},
        {"deleted: first, middle, last", {deleted(10), deleted(30), deleted(60)}},
        {"a price taken out of a list", {kept(20, {{1, 2.0}})}},
        {"a price put in a list", {kept(30, {{1, 3.0}, {2, 3.3}})}},
        {"every kind at once",
         {kept(1, {{2, 0.1}}), deleted(10), kept(15, {{1, 1.5}}), kept(20, {}), deleted(40),
          kept(55, {{1, 5.5}, {2, 5.6}}), deleted(60), kept(99, {{1, 9.9}})}},
        {"everything goes",
         {deleted(10), deleted(20), deleted(30), deleted(40), deleted(50), deleted(60)}},
        {"the same item twice: the last reading counts",
         {kept(35, {{1, 1.0}}), deleted(35), kept(35, {{2, 3.5}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Whole whole;
        for (int32_t id = 10; id <= 60; id += 10) {
            whole.items[id] = itemWith(id, "item " + std::to_string(id));
            whole.prices[1][id] = id;
            // List 2 prices only 20, 40 and 60, so the two lists have different gaps and a
            // position in one cannot be used for the other.
            if (id % 20 == 0)
                whole.prices[2][id] = id + 0.5;
        }
        ItemCatalog catalog;
        // The catalogue and lists are copied from the model before either is changed, so both
        // sides start equal and take the same changes by separate routes.
        catalog.items = whole.itemRows();
        std::vector<TipoDeCobro> lists{{1, "Lista 1", whole.listRows(1)},
                                       {2, "Lista 2", whole.listRows(2)}};

        const AppliedChanges applied = applyItemChanges(catalog, lists, c.changes);
        whole.apply(c.changes);
        // Stops the whole test, not just this case, if the changes were not applied, as the
        // comparisons below would then say nothing useful.
        ASSERT_TRUE(applied.applied);
        EXPECT_EQ(catalog.items, whole.itemRows());
        EXPECT_EQ(lists[0].tarifas, whole.listRows(1));
        EXPECT_EQ(lists[1].tarifas, whole.listRows(2));
    }
}
