/*
 * Presents the program's row views to assistive tools as tables. makeInterface gives Qt a RowTable
 * for a view, and RowTable makes RowCell objects on request and keeps their registry ids. A cell
 * stores only its place and reads text, position and state from the view when asked. Table columns
 * are counted in shown order, without hidden or picture ones, and the helpers at the top translate
 * between them and model columns. The tell functions announce changes once
 * installUniformRowAccessibility has registered the factory.
 */
#include "gui/uniform_row_accessible.h"

#include "gui/uniform_row_view.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {
// Cells asked for are kept so that an assistive tool sees the same object twice; past this
// many, all but the headers and the current row are let go once the tool's request is over.
constexpr int maxKeptCells = 3000;

// The picture column is shown as pictures, not read.
int pictureColumnOf(const UniformRowView& view) {
    return view.pictureColumn();
}
// No model column is -1, so readColumns leaves out only the hidden columns of these tables.
int pictureColumnOf(const QTableView&) {
    return -1;
}

template <class View> int rowCountOf(const View& view) {
    // A view without a model counts as an empty table, which lets the range checks of the callers
    // refuse every row.
    return view.model() ? view.model()->rowCount(view.rootIndex()) : 0;
}

// The model columns read as table columns, in the order they are shown.
template <class View> std::vector<int> readColumns(const View& view) {
    // Built anew on each call, so moved or hidden columns count at once. With model columns shown
    // in the order 2, 0, 3, 1, where 3 is hidden and 0 holds the pictures, the result is {2, 1}.
    std::vector<int> columns;
    const QHeaderView* header = view.horizontalHeader();
    for (int visual = 0; view.model() && visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column) && column != pictureColumnOf(view))
            columns.push_back(column);
    }
    return columns;
}

// The table column showing this model column; a column not read (the picture) is stood for
// by the row's first cell.
int tableColumnOf(const std::vector<int>& columns, int modelColumn) {
    const auto found = std::find(columns.begin(), columns.end(), modelColumn);
    // With columns {2, 1}, model column 1 gives 1, and model column 0, which is not read, gives 0.
    return found != columns.end() ? static_cast<int>(found - columns.begin()) : 0;
}

// Children: the header cells, then the cells row by row.
template <class View> int childIndexOf(const View& view, const QModelIndex& index) {
    const std::vector<int> columns = readColumns(view);
    if (columns.empty() || !index.isValid())
        return -1;
    const int width = static_cast<int>(columns.size());
    // The headers take the first width numbers, hence the + 1. With 3 columns, row 4 and table
    // column 1 give (4 + 1) * 3 + 1 = 16. RowTable::child does the reverse and also checks the
    // range.
    return (index.row() + 1) * width + tableColumnOf(columns, index.column());
}

// One cell, or with row -1 one column's header. Made when asked for, owned by QAccessible's
// registry, let go by the table.
template <class View>
class RowCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    // The column is a model column, not a table column, so the cell keeps naming the same data
    // when the columns are reordered.
    RowCell(View* view, int row, int column) : view_(view), row_(row), column_(column) {}

    int row() const { return row_; }
    int modelColumn() const { return column_; }

    bool isValid() const override {
        // A header's row of -1 is below any row count, so headers stay valid in a model with no
        // rows. A cell whose row or column has gone answers false, and the methods that read the
        // model ask here first.
        return view_ && view_->model() &&
               column_ < view_->model()->columnCount(view_->rootIndex()) &&
               row_ < rowCountOf(*view_);
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const QAbstractItemModel* model = view_->model();
        const auto read = [&](int role) {
            // A header has no model index, so its text comes from headerData, and both kinds of
            // cell share the choice of roles below.
            return row_ < 0 ? model->headerData(column_, Qt::Horizontal, role).toString()
                            : model->data(index(), role).toString();
        };
        switch (t) {
        case QAccessible::Name: {
            // The accessible text goes first, so a model can give words for a cell whose displayed
            // text reads badly aloud.
            const QString name = read(Qt::AccessibleTextRole);
            return name.isEmpty() ? read(Qt::DisplayRole) : name;
        }
        case QAccessible::Description:
            return read(Qt::AccessibleDescriptionRole);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        if (row_ < 0) {
            const QHeaderView* header = view_->horizontalHeader();
            if (header->isHidden())
                return {};
            const QPoint left =
                header->mapToGlobal(QPoint(header->sectionViewportPosition(column_), 0));
            return QRect(left, QSize(header->sectionSize(column_), header->height()));
        }
        // visualRect answers in viewport coordinates, while assistive tools expect screen
        // coordinates. An empty one is returned as an empty rectangle instead of being moved to a
        // place on the screen.
        const QRect shown = view_->visualRect(index());
        return shown.isEmpty() ? QRect()
                               : shown.translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override {
        return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid())
            return state;
        // Both rectangles are in screen coordinates. A cell with no place on the screen has a null
        // rectangle, which intersects nothing, so it is reported as invisible.
        const QRect view(view_->mapToGlobal(QPoint(0, 0)), view_->size());
        state.invisible = !view_->isVisible() || !view.intersects(rect());
        if (row_ < 0)
            return state;
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        const QModelIndex current = view_->currentIndex();
        // Compared as table columns, so that when the current index is in the picture column, the
        // row's first cell has the focus, the same one focusChild gives.
        state.focused = current.isValid() && current.row() == row_ &&
                        tableColumnOf(readColumns(*view_), current.column()) == columnIndex();
        state.multiSelectable = view_->selectionMode() == QAbstractItemView::MultiSelection;
        state.extSelectable = view_->selectionMode() == QAbstractItemView::ExtendedSelection;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Headers do not offer the cell interface, as their row of -1 is no row of the table.
        if (type == QAccessible::TableCellInterface && row_ >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override {
        // The order matters: isValid() vouches for the view and the model that index()
        // dereferences.
        return isValid() && row_ >= 0 && view_->selectionModel() &&
               view_->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override {
        if (!view_)
            return -1;
        // Unlike tableColumnOf, this gives -1 for a column no longer read, for example one hidden
        // after the cell was made, and such a cell never counts as focused.
        const std::vector<int> columns = readColumns(*view_);
        const auto found = std::find(columns.begin(), columns.end(), column_);
        return found != columns.end() ? static_cast<int>(found - columns.begin()) : -1;
    }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  private:
    // Needs a live view with a model, so callers check isValid() first, and a row that is not -1.
    QModelIndex index() const { return view_->model()->index(row_, column_, view_->rootIndex()); }

    QPointer<View> view_;
    int row_;
    int column_;
};

// The view as a table. Every count is asked of the model and the selection when wanted.
template <class View> class RowTable : public QAccessibleWidget, public QAccessibleTableInterface {
    using Cell = RowCell<View>;

  public:
    explicit RowTable(View* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~RowTable() override {
        // The registry would keep the cells after the table is gone, so the table lets them go
        // itself.
        forgetCells([](const Cell&) { return true; });
    }
    // A copy would hold the same ids, and both destructors would let the same cells go.
    RowTable(const RowTable&) = delete;
    RowTable& operator=(const RowTable&) = delete;

    View* view() const { return static_cast<View*>(widget()); }

    // The cell, or with row -1 the header, of this model column; the same object each time.
    QAccessibleInterface* cell(int row, int modelColumn) const {
        // Looked up by id and not by pointer. The id comes from registering the new cell, which
        // also passes its ownership to the registry.
        const quint64 key = keyOf(row, modelColumn);
        if (const auto kept = cells_.constFind(key); kept != cells_.constEnd())
            return QAccessible::accessibleInterface(*kept);
        auto* made = new Cell(view(), row, modelColumn); // the registry owns it
        cells_.insert(key, QAccessible::registerAccessibleInterface(made));
        // The 3001st cell queues one trim, and the flag keeps the later cells of the same request
        // from queuing more.
        if (cells_.size() > maxKeptCells && !trimQueued_) {
            trimQueued_ = true;
            // Not now: the caller may still hold cells of this request.
            QMetaObject::invokeMethod(
                view(),
                [this] {
                    trimQueued_ = false;
                    // With no current index this is -1, and then only the headers are kept.
                    const int current = view()->currentIndex().row();
                    forgetCells(
                        [current](const Cell& c) { return c.row() >= 0 && c.row() != current; });
                },
                Qt::QueuedConnection);
        }
        return made;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override {
        const int width = columnCount();
        // A model without rows still has its headers as children: 3 columns and 0 rows give 3.
        // With no columns to read there are no children at all.
        return width == 0 ? 0 : (rowCount() + 1) * width;
    }
    QAccessibleInterface* child(int index) const override {
        const std::vector<int> columns = readColumns(*view());
        const int width = static_cast<int>(columns.size());
        if (index < 0 || width == 0 || index >= (rowCount() + 1) * width)
            return nullptr;
        // With 3 columns, index 16 gives row 16 / 3 - 1 = 4 and table column 16 % 3 = 1, while
        // index 2 gives row -1, the header of the third column. The range check above also turns
        // the -1 of childIndexOf into no child.
        return cell(index / width - 1, columns[static_cast<size_t>(index % width)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only cells of this table have these roles and this view as parent.
        if (!child ||
            (child->role() != QAccessible::Cell && child->role() != QAccessible::ColumnHeader))
            return -1;
        const QAccessibleInterface* parent = child->parent();
        if (!parent || parent->object() != view())
            return -1;
        const auto* c = static_cast<const Cell*>(child);
        const std::vector<int> columns = readColumns(*view());
        const auto found = std::find(columns.begin(), columns.end(), c->modelColumn());
        // A kept cell can outlast its place: its column may have been hidden or its row removed,
        // and then it is no child.
        if (found == columns.end() || c->row() >= rowCount())
            return -1;
        return (c->row() + 1) * static_cast<int>(columns.size()) +
               static_cast<int>(found - columns.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        const QHeaderView* header = view()->horizontalHeader();
        // The header is a widget of its own beside the viewport, so it is tried first and in its
        // own coordinates.
        const QPoint onHeader = header->mapFromGlobal(global);
        if (header->isVisible() && header->rect().contains(onHeader)) {
            const int column = header->logicalIndexAt(onHeader.x());
            return column >= 0 ? cell(-1, column) : nullptr;
        }
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(global));
        // A point on a picture gives the row's first cell, and a point below the last row gives an
        // invalid index and so no child.
        return child(childIndexOf(*view(), index));
    }
    QAccessibleInterface* focusChild() const override {
        return child(childIndexOf(*view(), view()->currentIndex()));
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        const std::vector<int> columns = readColumns(*view());
        // The column counts among the columns read, and headers cannot be reached here because row
        // -1 is refused.
        if (row < 0 || row >= rowCount() || column < 0 ||
            column >= static_cast<int>(columns.size()))
            return nullptr;
        return cell(row, columns[static_cast<size_t>(column)]);
    }
    QString columnDescription(int column) const override {
        const std::vector<int> columns = readColumns(*view());
        if (column < 0 || column >= static_cast<int>(columns.size()))
            return {};
        return view()
            ->model()
            ->headerData(columns[static_cast<size_t>(column)], Qt::Horizontal)
            .toString();
    }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return static_cast<int>(readColumns(*view()).size()); }
    int rowCount() const override { return rowCountOf(*view()); }

    // Rows are selected whole: the selection is a few ranges, whatever the number of rows.
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (!view()->selectionModel())
            return rows;
        for (const QItemSelectionRange& range : view()->selectionModel()->selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.append(row);
        // Ranges may share rows when they cover different columns: 2 to 4 and 4 to 5 give 2, 3, 4,
        // 4, 5, which becomes 2, 3, 4, 5. unique drops only neighbours, so the sort must come
        // first.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> selected;
        // This may be null, but selectedRows() is then empty and the loop below never uses it.
        const QItemSelectionModel* selection = view()->selectionModel();
        for (const int row : selectedRows())
            for (const int column : readColumns(*view()))
                if (selection->isSelected(view()->model()->index(row, column, view()->rootIndex())))
                    selected.append(cell(row, column));
        return selected;
    }
    int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }
    // Without the test for rows, an empty table would count 0 of 0 as selected and report its
    // columns as selected too. The column queries below all rest on this answer, since a column is
    // selected only through its rows.
    bool allRowsSelected() const { return rowCount() > 0 && selectedRowCount() == rowCount(); }
    QList<int> selectedColumns() const override {
        QList<int> columns;
        if (allRowsSelected())
            for (int column = 0; column < columnCount(); ++column)
                columns.append(column);
        return columns;
    }
    int selectedColumnCount() const override { return allRowsSelected() ? columnCount() : 0; }
    bool isColumnSelected(int column) const override {
        return column >= 0 && column < columnCount() && allRowsSelected();
    }
    bool isRowSelected(int row) const override {
        const std::vector<int> columns = readColumns(*view());
        if (!view()->selectionModel() || columns.empty() || row < 0 || row >= rowCount())
            return false;
        // One cell answers for the row because rows are selected whole, and the first column read
        // is the one asked.
        return view()->selectionModel()->isSelected(
            view()->model()->index(row, columns.front(), view()->rootIndex()));
    }
    bool selectRow(int row) override {
        if (row < 0 || row >= rowCount() || !view()->selectionModel() ||
            view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        // In the other modes the row is added to what is already selected, and the current index
        // stays where it is.
        if (view()->selectionMode() == QAbstractItemView::SingleSelection)
            view()->selectRow(row); // the current row too, as a click makes it
        else
            view()->selectionModel()->select(view()->model()->index(row, 0, view()->rootIndex()),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
        return true;
    }
    bool unselectRow(int row) override {
        // This also vouches for the row's range and for the selection model used below.
        if (!isRowSelected(row))
            return false;
        // One selected row stays selected, as a person cannot unselect it either.
        if (view()->selectionMode() == QAbstractItemView::SingleSelection &&
            selectedRowCount() == 1)
            return false;
        view()->selectionModel()->select(view()->model()->index(row, 0, view()->rootIndex()),
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // The cells say what stands at their place now; only a change of rows or columns
        // leaves cells at places that are gone.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            forgetCells([](const Cell&) { return true; });
    }

  private:
    static quint64 keyOf(int row, int modelColumn) {
        // Row + 1 fills the upper 32 bits and the model column the lower, so no two places share a
        // key. Row 4, column 2 gives 5 and 2, and the header of column 2 gives 0 and 2.
        return (static_cast<quint64>(static_cast<quint32>(row + 1)) << 32) |
               static_cast<quint32>(modelColumn);
    }

    template <typename Which> void forgetCells(Which which) const {
        for (auto kept = cells_.begin(); kept != cells_.end();) {
            // Null when the registry no longer knows the id; then only the entry is dropped.
            // Otherwise the cell is deleted before its entry, and c must not be used after that.
            const auto* c = static_cast<const Cell*>(QAccessible::accessibleInterface(*kept));
            if (!c || which(*c)) {
                if (c)
                    QAccessible::deleteAccessibleInterface(*kept);
                kept = cells_.erase(kept);
            } else {
                ++kept;
            }
        }
    }

    // Filled and trimmed from const queries, hence mutable, like the flag below.
    mutable QHash<quint64, QAccessible::Id> cells_;
    mutable bool trimQueued_ = false;
};

template <class View> QList<QAccessibleInterface*> RowCell<View>::columnHeaderCells() const {
    if (!view_ || view_->horizontalHeader()->isHidden())
        return {};
    // Defined after RowTable because it calls its cell(). The cast relies on makeInterface having
    // made the interface of this view.
    auto* table = static_cast<RowTable<View>*>(QAccessible::queryAccessibleInterface(view_.data()));
    return {table->cell(-1, column_)};
}

// Qt asks with the object's class name and then those of its base classes, so subclasses of these
// two views are served as well. A null answer leaves the object to the other factories.
QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("UniformRowView"))
        if (auto* view = qobject_cast<UniformRowView*>(object))
            return new RowTable<UniformRowView>(view); // the registry owns it
    // The program's own tables: Qt's reading of a table view counts its hidden columns.
    if (className == QLatin1String("KeyTableView"))
        if (auto* view = qobject_cast<QTableView*>(object))
            return new RowTable<QTableView>(view);
    return nullptr;
}

template <class View> void tell(View* view, QAccessible::Event type, const QModelIndex& index) {
    // An index with no child, as when every column is hidden, is not announced.
    const int child = childIndexOf(*view, index);
    if (child < 0)
        return;
    QAccessibleEvent event(view, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}
} // namespace

void installUniformRowAccessibility() {
    // A static is initialised once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&makeInterface);
        return true;
    }();
    (void)installed;
}

void tellCurrentCell(UniformRowView* view, const QModelIndex& current) {
    // The cheap test comes first: with no assistive tool active, moving through a list costs no
    // column lookup and makes no event.
    if (QAccessible::isActive() && current.isValid())
        tell(view, QAccessible::Focus, current);
}

void tellCurrentCell(QTableView* view, const QModelIndex& current) {
    if (QAccessible::isActive() && current.isValid())
        tell(view, QAccessible::Focus, current);
}

namespace {
template <class View>
void tellSelection(View* view, const QItemSelection& selected, const QItemSelection& deselected) {
    // The ranges start at their top left index. Where that is a picture, tell() names the row's
    // first cell instead.
    if (!QAccessible::isActive())
        return;
    // As a table view tells it: the first cell that joined and the first that left.
    if (!selected.isEmpty())
        tell(view, QAccessible::SelectionAdd, selected.first().topLeft());
    if (!deselected.isEmpty())
        tell(view, QAccessible::SelectionRemove, deselected.first().topLeft());
}
} // namespace

void tellSelectionChanged(UniformRowView* view, const QItemSelection& selected,
                          const QItemSelection& deselected) {
    tellSelection(view, selected, deselected);
}

void tellSelectionChanged(QTableView* view, const QItemSelection& selected,
                          const QItemSelection& deselected) {
    tellSelection(view, selected, deselected);
}

void tellDataChanged(UniformRowView* view, const QModelIndex& topLeft,
                     const QModelIndex& bottomRight) {
    if (!QAccessible::isActive() || !topLeft.isValid() || !bottomRight.isValid())
        return;
    // DataChanged is the one type for which modelChange keeps the cells, so a tool's objects
    // survive a change of contents.
    QAccessibleTableModelChangeEvent event(view, QAccessibleTableModelChangeEvent::DataChanged);
    event.setFirstRow(topLeft.row());
    event.setFirstColumn(topLeft.column());
    event.setLastRow(bottomRight.row());
    event.setLastColumn(bottomRight.column());
    QAccessible::updateAccessibility(&event);
}
