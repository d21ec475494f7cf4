#pragma once

#include "quote/item_filter.h"

#include <QAbstractTableModel>

// The editor's item list: Id (hidden), Ico, Stock, Título, Precio. Holds catalogue positions;
// cell texts, the price in the chosen list included, are made from the current catalogue only
// for the rows on screen.
class ItemListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ItemListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setRows(ItemRows rows);
    // Rows shared with other editors, never changed.
    void setRows(std::shared_ptr<const ItemRows> rows);
    const ItemRows& rows() const { return *rows_; }
    void setPriceList(int32_t listId);
    // The items behind the rows changed: the rows on screen are drawn again.
    void itemsChanged();
    // The item a row was made for; 0 outside the rows.
    int32_t idAt(int row) const;
    // Where that item stands in the catalogue now; -1 when it has left it.
    int positionAt(int row) const;
    // The first row showing the item, or -1.
    int rowOf(int32_t itemId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::shared_ptr<const ItemRows> rows_ = std::make_shared<const ItemRows>();
    int32_t listId_ = 0;
};
