/*
 * Holds a report list's titles, texts, pictures and notes in a table model, and wraps that model
 * and its view in a layer that takes UTF-8 text and plain column and row numbers. attach() creates
 * the model and must come before the calls that use the view or the model; columns are added next,
 * then rows. rows_, images_ and notes_ run in parallel, one entry per row, so whatever adds or
 * removes a row changes all three. ListTable's own columnCount and rowCount follow the model only
 * when changes go through ListTable.
 */
#include "gui/list_table.h"

#include "core/process_exit.h"
#include "gui/full_text_tips.h"
#include "gui/key_table_view.h"
#include "gui/text_conversion.h"
#include "gui/touch_support.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

int ListTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant ListTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const auto row = static_cast<size_t>(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // A row may hold fewer cells than there are columns; the ones past its end read as empty.
        const QStringList& cells = rows_[row];
        return index.column() < cells.size() ? cells[index.column()] : QString();
    }
    // A note is not only for the mouse: a finger sees its mark, a screen reader reads it.
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole || role == Qt::FontRole ||
        (role == Qt::DecorationRole && hasNote(index))) {
        // A decoration request gets here only for a cell with a note, so the note's mark takes the
        // place of the cell's picture.
        const QStringList& notes = notes_[row];
        if (index.column() >= notes.size() || notes[index.column()].isEmpty())
            return {};
        if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole)
            return notes[index.column()];
        if (role == Qt::DecorationRole)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
        QFont bold; // only the weight: the rest is the view's
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::DecorationRole && imageSource_) {
        const auto& images = images_[row];
        const auto column = static_cast<size_t>(index.column());
        if (column < images.size() && images[column] >= 0)
            return imageSource_(images[column]);
    }
    return {};
}

bool ListTableModel::hasNote(const QModelIndex& index) const {
    const QStringList& notes = notes_[static_cast<size_t>(index.row())];
    return index.column() < notes.size() && !notes[index.column()].isEmpty();
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section < titles_.size())
        return titles_[section];
    return {};
}

void ListTableModel::addColumn(const QString& title) {
    // First and last are the same number: one column at the end. Existing rows are not lengthened,
    // since data() fills in for absent cells.
    beginInsertColumns({}, static_cast<int>(titles_.size()), static_cast<int>(titles_.size()));
    titles_.append(title);
    endInsertColumns();
}

void ListTableModel::appendRow(const QString& firstCell) {
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    rows_.push_back(QStringList{firstCell});
    images_.emplace_back();
    notes_.emplace_back();
    endInsertRows();
}

void ListTableModel::appendRows(std::vector<QStringList> rows) {
    // Qt's insert range includes its last row, so an empty list would give a last before the
    // first. With 10 rows held, 3 more announce 10 to 12.
    if (rows.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (auto& row : rows) {
        rows_.push_back(std::move(row));
        images_.emplace_back();
        notes_.emplace_back();
    }
    endInsertRows();
}

void ListTableModel::insertRow(int at) {
    // Out-of-range positions go to the nearer end: with 5 rows, 99 inserts at 5, after the last,
    // and -1 at 0.
    at = std::clamp(at, 0, static_cast<int>(rows_.size()));
    beginInsertRows({}, at, at);
    rows_.insert(rows_.begin() + at, QStringList{});
    images_.insert(images_.begin() + at, std::vector<int>{});
    notes_.insert(notes_.begin() + at, QStringList{});
    endInsertRows();
}

void ListTableModel::removeRow(int at) {
    if (at < 0 || at >= static_cast<int>(rows_.size()))
        return;
    beginRemoveRows({}, at, at);
    rows_.erase(rows_.begin() + at);
    images_.erase(images_.begin() + at);
    notes_.erase(notes_.begin() + at);
    endRemoveRows();
}

void ListTableModel::setText(int row, int column, const QString& text) {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0)
        return;
    QStringList& cells = rows_[static_cast<size_t>(row)];
    // The row grows just far enough: a row of 1 cell written at column 3 is filled with empty
    // cells up to 4 in all.
    while (cells.size() <= column)
        cells.append(QString());
    cells[column] = text;
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

void ListTableModel::setImage(int row, int column, int imageIndex) {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0)
        return;
    auto& images = images_[static_cast<size_t>(row)];
    // New slots are filled with -1, because 0 would be taken for the picture with index 0.
    if (images.size() <= static_cast<size_t>(column))
        images.resize(static_cast<size_t>(column) + 1, -1);
    images[static_cast<size_t>(column)] = imageIndex;
    emit dataChanged(index(row, column), index(row, column), {Qt::DecorationRole});
}

void ListTableModel::setNote(int row, int column, const QString& note) {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0)
        return;
    QStringList& notes = notes_[static_cast<size_t>(row)];
    // Taking away a note from a cell that never had one needs no longer list and no repaint.
    if (column >= notes.size() && note.isEmpty())
        return;
    while (notes.size() <= column)
        notes.append(QString());
    if (notes[column] == note)
        return;
    notes[column] = note;
    emit dataChanged(
        index(row, column), index(row, column),
        {Qt::ToolTipRole, Qt::AccessibleDescriptionRole, Qt::FontRole, Qt::DecorationRole});
}

void ListTableModel::clear() {
    beginResetModel();
    rows_.clear();
    images_.clear();
    notes_.clear();
    endResetModel();
}

QString ListTableModel::text(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0)
        return {};
    const QStringList& cells = rows_[static_cast<size_t>(row)];
    return column < cells.size() ? cells[column] : QString();
}

void ListTableModel::setImageSource(ImageSource source) {
    // A new source can change any picture, so the whole model is reset; the view loses its
    // selection and current cell with it.
    beginResetModel();
    imageSource_ = std::move(source);
    endResetModel();
}

void ListTable::attach(QTableView* view) {
    columnCount = 0;
    rowCount = 0;
    filling = 1;
    editableColumn = 0;
    onCellEdited = nullptr;
    callbackContext = nullptr;
    view_ = view;
    model_ = new ListTableModel(view); // the view owns it
    view->setModel(model_);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->verticalHeader()->hide();
    // Tall enough for a finger on a touch screen.
    view->verticalHeader()->setDefaultSectionSize(
        std::max(fingerHeight, view->fontMetrics().height() + 6));
    view->horizontalHeader()->setHighlightSections(false);
    showFullTextTips(view); // narrowed columns elide their texts
    enableTouch(view);
}

void ListTable::addColumn(const std::string& title) {
    model_->addColumn(toUtf16(title));
    // columnCount is still the index of the column just added; raising it first would size the
    // next one.
    view_->setColumnWidth(columnCount, 100);
    ++columnCount;
}

void ListTable::setCell(int column, int row, const std::string& text) {
    filling = 1;
    const QString converted = toUtf16(text);
    if (column >= columnCount) {
        exitWithReason(0, "ERROR, mas columnas que las definidas");
    }
    if (row >= rowCount) {
        model_->appendRow(converted);
        ++rowCount;
    }
    model_->setText(row, column, converted);
    filling = 0;
}

void ListTable::clearRows() {
    rowCount = 0;
    model_->clear();
}

void ListTable::appendRows(const std::vector<std::vector<std::string>>& rows) {
    filling = 1;
    std::vector<QStringList> converted;
    converted.reserve(rows.size());
    for (const auto& row : rows) {
        if (static_cast<int>(row.size()) > columnCount) {
            exitWithReason(0, "ERROR, mas columnas que las definidas");
        }
        QStringList cells;
        cells.reserve(static_cast<qsizetype>(row.size()));
        for (const auto& cell : row)
            cells.append(toUtf16(cell));
        converted.push_back(std::move(cells));
    }
    model_->appendRows(std::move(converted));
    rowCount += static_cast<int>(rows.size());
    filling = 0;
}

void ListTable::insertRow(int at) {
    // The model clamps the position and so adds a row for any value, which is why the count rises
    // unchecked.
    model_->insertRow(at);
    ++rowCount;
}

void ListTable::removeRow(int at) {
    // The same bounds as the model's own: without them the count would drop though no row went.
    if (at < 0 || at >= rowCount)
        return;
    model_->removeRow(at);
    --rowCount;
}

void ListTable::setColumnWidth(int column, int width) {
    view_->setColumnWidth(column, width);
    view_->setColumnHidden(column, width == 0);
}

int ListTable::selectedRow() const {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    // Qt gives the selected rows in no promised order, so the smallest is looked for.
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

std::string ListTable::cellText(int column, int row) const {
    // The cut is at 999 UTF-16 units, before the conversion, so the UTF-8 result can be longer
    // than 999 bytes. A cell that does not exist gives an empty string.
    return toUtf8(model_->text(row, column).left(999));
}

int32_t ListTable::cellNumber(int column, int row) const {
    // long has 64 bits here: the 32-bit range is checked, not wrapped.
    const long value = std::stol(cellText(column, row));
    // stol reads the leading number and stops at the first other character, so "12.50" gives 12;
    // an empty cell throws std::invalid_argument. 3000000000 fits the long but not int32_t and is
    // refused here.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw std::out_of_range("stol argument out of range");
    return static_cast<int32_t>(value);
}

int32_t ListTable::numberInCell(int column, int row) const noexcept {
    // Both exceptions of cellNumber derive from std::exception. The caller cannot tell a cell that
    // holds 0 from one that holds no number.
    try {
        return cellNumber(column, row);
    } catch (const std::exception&) {
        return 0;
    }
}

void ListTable::selectRow(int row, bool scrollIntoView) {
    auto* selection = view_->selectionModel();
    if (row < 0) {
        selection->clearSelection();
        // The current cell goes too, or the keys would still start from the old row.
        selection->clearCurrentIndex();
        return;
    }
    // The current cell on a shown column: the keys move from there.
    const QModelIndex index = model_->index(row, std::max(0, firstShownColumn(view_)));
    // ClearAndSelect with Rows replaces the old selection by the entire row, not just the one
    // cell; selectedRow() finds only rows selected whole.
    selection->setCurrentIndex(index,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (scrollIntoView)
        view_->scrollTo(index);
}
