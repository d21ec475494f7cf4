#include "gui/item_list_model.h"

#include "gui/item_images.h"
#include "gui/text_conversion.h"
#include "quote/number_format.h"
#include "store/catalog_store.h"

namespace {
const char* const titles[] = {"Id", "Ico", "Stock", "Título", "Precio"};
}

void ItemListModel::setRows(ItemRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ItemListModel::positionAt(int row) const {
    return row >= 0 && row < rowCount() ? rows_.positions[static_cast<size_t>(row)] : -1;
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.positions.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    const int position = positionAt(index.row());
    if (position < 0 || position >= static_cast<int>(itemCatalog.items.size()))
        return {};
    const Item& item = itemCatalog.items[static_cast<size_t>(position)];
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
        return toUtf16(formatPlain(rows_.prices[static_cast<size_t>(index.row())]));
    default:
        return {};
    }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 5)
        return QString::fromUtf8(titles[section]);
    return {};
}
