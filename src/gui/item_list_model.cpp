/*
 * Serves an item list to a table view from a shared set of rows, each holding an id and the
 * catalogue position it had when the set was made. The data method passes through positionAt,
 * which checks that position against the current catalogue, so cells follow a reload without new
 * rows. setRows resets the model, while setPriceList and itemsChanged only announce changed data.
 */
#include "gui/item_list_model.h"

#include "gui/item_images.h"
#include "gui/text_conversion.h"
#include "quote/number_format.h"
#include "store/catalog_store.h"

#include <algorithm>

namespace {
const char* const titles[] = {"Id", "Ico", "Stock", "Título", "Precio"};
}

void ItemListModel::setRows(ItemRows rows) {
    setRows(std::make_shared<const ItemRows>(std::move(rows)));
}

void ItemListModel::setRows(std::shared_ptr<const ItemRows> rows) {
    beginResetModel();
    // A null pointer becomes an empty set, so the other methods can read rows_ without a check.
    rows_ = rows ? std::move(rows) : std::make_shared<const ItemRows>();
    endResetModel();
}

void ItemListModel::setPriceList(int32_t listId) {
    listId_ = listId;
    itemsChanged();
}

void ItemListModel::itemsChanged() {
    // An empty list has no last row to name in the signal.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int32_t ItemListModel::idAt(int row) const {
    return row >= 0 && row < rowCount() ? rows_->ids[static_cast<size_t>(row)] : 0;
}

int ItemListModel::positionAt(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    // A reload may have moved or removed the item since the rows were made: the row keeps
    // showing its own item, never whatever now stands at the old position.
    const int position = rows_->positions[static_cast<size_t>(row)];
    const int32_t id = rows_->ids[static_cast<size_t>(row)];
    const auto& items = itemCatalog.items;
    // For a row made for id 7 at position 3, items[3] is used while it still has id 7. Once
    // another item stands there, findItem looks id 7 up again.
    if (position >= 0 && position < static_cast<int>(items.size()) &&
        items[static_cast<size_t>(position)].id == id)
        return position;
    return findItem(id);
}

int ItemListModel::rowOf(int32_t itemId) const {
    const auto& ids = rows_->ids;
    // Rows follow the catalogue, which is in id order where it can be searched.
    if (itemCatalog.sortedById) {
        // A repeated id gives its first row here, as the linear search below does.
        const auto found = std::lower_bound(ids.begin(), ids.end(), itemId);
        return found != ids.end() && *found == itemId ? static_cast<int>(found - ids.begin()) : -1;
    }
    const auto found = std::find(ids.begin(), ids.end(), itemId);
    return found != ids.end() ? static_cast<int>(found - ids.begin()) : -1;
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_->positions.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    const int position = positionAt(index.row());
    if (position < 0) {
        // A row whose item has left the catalogue stays in the list, with its id as the only text.
        if (role == Qt::DisplayRole && index.column() == 0)
            return QString::number(idAt(index.row()));
        return {};
    }
    const Item& item = itemCatalog.items[static_cast<size_t>(position)];
    // Pictures are indexed by catalogue position, not by row, so itemImages must be brought up to
    // date along with the catalogue.
    if (role == Qt::DecorationRole && index.column() == 1)
        return itemImages.image(position);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return QString::number(item.id);
    case 2:
        return QString::number(item.stock);
    case 3:
        return toUtf16(item.titulo);
    case 4:
        return toUtf16(formatPlain(findPrice(listId_, item.id)));
    default:
        return {};
    }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 5)
        return QString::fromUtf8(titles[section]);
    return {};
}
