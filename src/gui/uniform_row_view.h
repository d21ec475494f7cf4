#pragma once

#include "gui/row_keys.h"

#include <QAbstractItemView>
#include <QHeaderView>

// A table of rows of one height under a header of columns, that keeps nothing per row: a
// million rows cost what ten do (a table view's row header holds a few bytes for every row).
// Rows are selected whole; the keys, clicks and signals are those of any item view, and
// assistive technology reads it as a table (gui/uniform_row_accessible).
class UniformRowView : public QAbstractItemView {
    Q_OBJECT
  public:
    explicit UniformRowView(QWidget* parent = nullptr);
    // The header's signals reach this view's slots while QWidget's destructor hides it, when
    // this view is no longer one: they are cut first.
    ~UniformRowView() override;

    void setModel(QAbstractItemModel* model) override;
    QHeaderView* horizontalHeader() const { return header_; }
    void setRowHeight(int pixels);
    int rowHeight() const { return rowHeight_; }
    void setColumnWidth(int column, int width) { header_->resizeSection(column, width); }
    void setColumnHidden(int column, bool hidden) { header_->setSectionHidden(column, hidden); }
    // A column of pictures only: drawn, but not read by assistive technology.
    void setPictureColumn(int column) { pictureColumn_ = column; }
    int pictureColumn() const { return pictureColumn_; }
    // The row at this height of the viewport, or -1 below the last.
    int rowAt(int y) const;
    void selectRow(int row);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    // Type-ahead over a million rows would hold the window: typed text goes to rowKeys().
    void keyboardSearch(const QString&) override {}
    RowKeys* rowKeys() { return &rowKeys_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    int rowCount() const;
    QModelIndex firstVisibleIndexOfRow(int row) const;

    QHeaderView* header_;
    RowKeys rowKeys_;
    int rowHeight_ = 24;
    int pictureColumn_ = -1;
};
