/*
 * Lays out, paints and navigates a table by arithmetic: a row's top is its number times
 * rowHeight_, less the vertical scroll value, so finding, drawing or scrolling to a row needs no
 * stored position. Column places, order and visibility come from header_. updateGeometries() turns
 * the row count, row height and header length into scroll ranges, and runs after a change of
 * model, row height or header layout. Painting, hit tests and selection then read the scroll bar
 * values through the offset methods. Keys go to rowKeys_ first and reach the base class, and so
 * moveCursor(), only if not taken there.
 */
#include "gui/uniform_row_view.h"

#include "gui/uniform_row_accessible.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>

UniformRowView::UniformRowView(QWidget* parent)
    : QAbstractItemView(parent), header_(new QHeaderView(Qt::Horizontal, this)) {
    installUniformRowAccessibility();
    setSelectionBehavior(SelectRows);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    // A column resized, added or hidden changes both the sideways scroll range and the place of
    // the cells, so the ranges are set anew and the whole viewport is drawn again.
    const auto relayout = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(header_, &QHeaderView::sectionResized, this, relayout);
    connect(header_, &QHeaderView::sectionCountChanged, this, relayout);
    connect(header_, &QHeaderView::geometriesChanged, this, relayout);
}

UniformRowView::~UniformRowView() {
    disconnect(header_, nullptr, this, nullptr);
}

void UniformRowView::setModel(QAbstractItemModel* model) {
    // The base class takes the model first, so that a relayout set off by the header's own
    // setModel() already counts the new model's rows.
    QAbstractItemView::setModel(model);
    header_->setModel(model);
    updateGeometries();
}

void UniformRowView::setRowHeight(int pixels) {
    // At least 1, because rowAt(), moveCursor(), setSelection() and paintEvent() divide by it.
    rowHeight_ = std::max(1, pixels);
    updateGeometries();
    viewport()->update();
}

void UniformRowView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>&) {
    // The rows on screen are drawn again; the base class would measure every changed cell,
    // a million of them when the whole list changed.
    viewport()->update();
    tellDataChanged(this, topLeft, bottomRight);
}

void UniformRowView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    tellCurrentCell(this, current);
    QAbstractItemView::currentChanged(current, previous);
}

void UniformRowView::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
    tellSelectionChanged(this, selected, deselected);
    QAbstractItemView::selectionChanged(selected, deselected);
}

int UniformRowView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformRowView::rowAt(int y) const {
    // Division rounds toward zero, so without this check y = -5 at offset 0 would give row 0
    // instead of none. With rows of 24 and an offset of 100, y = 50 gives 150 / 24, row 6.
    if (y < 0)
        return -1;
    const int row = (y + verticalOffset()) / rowHeight_;
    return row < rowCount() ? row : -1;
}

QModelIndex UniformRowView::firstVisibleIndexOfRow(int row) const {
    // Goes by visual order, so a column moved to the front counts as first. The index is invalid
    // when there is no model or every column is hidden.
    for (int visual = 0; model() && visual < header_->count(); ++visual) {
        const int column = header_->logicalIndex(visual);
        if (!header_->isSectionHidden(column))
            return model()->index(row, column, rootIndex());
    }
    return {};
}

void UniformRowView::selectRow(int row) {
    if (row < 0 || row >= rowCount() || !selectionModel())
        return;
    selectionModel()->setCurrentIndex(firstVisibleIndexOfRow(row),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
}

QRect UniformRowView::visualRect(const QModelIndex& index) const {
    // The empty rectangle stands for a cell that has no place here. A row merely scrolled out of
    // view still gets its true position, negative above the viewport: row 2 of height 24 at offset
    // 100 starts at -52.
    if (!index.isValid() || index.model() != model() || isIndexHidden(index))
        return {};
    return QRect(header_->sectionViewportPosition(index.column()),
                 index.row() * rowHeight_ - verticalOffset(), header_->sectionSize(index.column()),
                 rowHeight_);
}

void UniformRowView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    updateGeometries(); // the ranges follow the rows at once, even before a pending layout
    const int top = index.row() * rowHeight_;
    const int height = viewport()->height();
    int value = verticalScrollBar()->value();
    switch (hint) {
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + rowHeight_ - height;
        break;
    case PositionAtCenter:
        value = top - (height - rowHeight_) / 2;
        break;
    // Moves only as far as needed, and not at all for a row fully in view. With rows of 24 in a
    // viewport of 240 at value 0, row 10 ends at 264, so the value becomes 24.
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (top + rowHeight_ > value + height)
            value = top + rowHeight_ - height;
        break;
    }
    // The scroll bar clamps to its range, so the negative values that centring an early row can
    // give need no check above.
    verticalScrollBar()->setValue(value);
    // A cell in a hidden column still brings its row into view; only the sideways part is skipped.
    if (isIndexHidden(index))
        return;
    const int left = header_->sectionPosition(index.column());
    const int right = left + header_->sectionSize(index.column());
    int sideways = horizontalScrollBar()->value();
    if (left < sideways)
        sideways = left;
    else if (right > sideways + viewport()->width())
        sideways = std::min(left, right - viewport()->width());
    horizontalScrollBar()->setValue(sideways);
}

QModelIndex UniformRowView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    const int column = header_->logicalIndexAt(point.x());
    if (row < 0 || column < 0 || !model())
        return {};
    return model()->index(row, column, rootIndex());
}

void UniformRowView::keyPressEvent(QKeyEvent* event) {
    // Read before the base class handles the key, so that keyHandled() gets the cell from before
    // the move as well as the one after it.
    const QModelIndex current = currentIndex();
    if (rowKeys_.takeKey(event, current))
        return;
    QAbstractItemView::keyPressEvent(event);
    rowKeys_.keyHandled(current, currentIndex());
}

void UniformRowView::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    // The current cell is read after the base handler, which may itself choose one when there was
    // none.
    rowKeys_.focusTaken(event, currentIndex());
}

QModelIndex UniformRowView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current cell, -1 makes a step down land on row 0, while the max() calls keep upward
    // moves from going below 0.
    int row = current.isValid() ? current.row() : -1;
    // Whole rows that fit, and at least one, so that the page keys still move in a viewport lower
    // than a row.
    const int page = std::max(1, viewport()->height() / rowHeight_);
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = std::max(0, row - 1);
        break;
    case MoveDown:
    case MoveNext:
        row = std::min(count - 1, row + 1);
        break;
    case MovePageUp:
        row = std::max(0, row - page);
        break;
    case MovePageDown:
        row = std::min(count - 1, std::max(0, row) + page);
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        row = std::max(0, row);
        break;
    }
    // Keeps the column while moving between rows. Left and right thus stay on the same cell,
    // unless its column is hidden or there is no current cell.
    return current.isValid() && !isIndexHidden(current)
               ? model()->index(row, current.column(), rootIndex())
               : firstVisibleIndexOfRow(row);
}

int UniformRowView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int UniformRowView::verticalOffset() const {
    return verticalScrollBar()->value();
}

bool UniformRowView::isIndexHidden(const QModelIndex& index) const {
    return header_->isSectionHidden(index.column());
}

void UniformRowView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int count = rowCount();
    const QRect r = rect.normalized();
    // Only the height of the rectangle matters, as rows are selected whole: from y = 30 to 80 at
    // offset 0, with rows of 24, it takes rows 1 to 3.
    const int top = std::max(0, (r.top() + verticalOffset()) / rowHeight_);
    const int bottom = std::min(count - 1, (r.bottom() + verticalOffset()) / rowHeight_);
    if (!selectionModel() || count == 0 || top > bottom) {
        // The command is still carried out with nothing to select, so a click below the last row
        // can clear the old selection.
        if (selectionModel())
            selectionModel()->select(QItemSelection(), command);
        return;
    }
    // The range spans hidden columns too, so that isRowSelected() in paintEvent() finds the row
    // selected in full.
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    selectionModel()->select(QItemSelection(model()->index(top, 0, rootIndex()),
                                            model()->index(bottom, lastColumn, rootIndex())),
                             command);
}

QRegion UniformRowView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect shown = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        // Bands as wide as the viewport, clipped to it, so a selection of a million rows gives no
        // region beyond what is shown.
        const QRect rows(0, range.top() * rowHeight_ - verticalOffset(), shown.width(),
                         (range.bottom() - range.top() + 1) * rowHeight_);
        region += rows.intersected(shown);
    }
    return region;
}

void UniformRowView::updateGeometries() {
    const int headerHeight = header_->isHidden() ? 0 : header_->sizeHint().height();
    setViewportMargins(0, headerHeight, 0, 0);
    // Read after the margins are set, since they move and shrink the viewport; the header then
    // fills the strip left free above it.
    const QRect shown = viewport()->geometry();
    header_->setGeometry(shown.left(), shown.top() - headerHeight, shown.width(), headerHeight);
    verticalScrollBar()->setSingleStep(rowHeight_);
    verticalScrollBar()->setPageStep(std::max(rowHeight_, shown.height()));
    // The largest value puts the last row at the bottom edge: 100 rows of 24 in a height of 300
    // give 2100. Rows that all fit give 0.
    verticalScrollBar()->setRange(0, std::max(0, rowCount() * rowHeight_ - shown.height()));
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setPageStep(shown.width());
    horizontalScrollBar()->setRange(0, std::max(0, header_->length() - shown.width()));
    QAbstractItemView::updateGeometries();
}

void UniformRowView::scrollContentsBy(int dx, int dy) {
    // The header lies outside the viewport and has to be shifted along with the columns; scrolling
    // up or down leaves it in place.
    if (dx != 0)
        header_->setOffset(horizontalScrollBar()->value());
    QAbstractItemView::scrollContentsBy(dx, dy);
}

void UniformRowView::paintEvent(QPaintEvent*) {
    const int count = rowCount();
    if (count == 0 || !model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // One option serves all cells, so each starts again from this state; otherwise the selected or
    // focus flag of one cell would carry over to the next.
    const QStyle::State base = option.state;
    const QColor grid = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QModelIndex current = currentIndex();
    // Only rows that touch the viewport are visited, whatever the row count: offset 100, height
    // 240 and rows of 24 give rows 4 to 14.
    const int first = verticalOffset() / rowHeight_;
    const int last = std::min(count - 1, (verticalOffset() + viewport()->height()) / rowHeight_);
    for (int row = first; row <= last; ++row) {
        const bool selected = selectionModel() && selectionModel()->isRowSelected(row, rootIndex());
        for (int visual = 0; visual < header_->count(); ++visual) {
            const int column = header_->logicalIndex(visual);
            if (header_->isSectionHidden(column))
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            option.rect = visualRect(index);
            option.state = base;
            if (selected)
                option.state |= QStyle::State_Selected;
            if (index == current && hasFocus())
                option.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(index)->paint(&painter, option, index);
            // Set again for each cell, as a delegate may leave another pen behind. The lines go on
            // after the cell's content, along the right and bottom edges inside its rectangle, so
            // they add nothing to the row height.
            painter.setPen(grid);
            painter.drawLine(option.rect.topRight(), option.rect.bottomRight());
            painter.drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        }
    }
}
