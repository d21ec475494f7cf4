#pragma once

#include <QItemSelection>
#include <QModelIndex>

class QTableView;
class UniformRowView;

// What assistive technology reads of a UniformRowView, and of a KeyTableView: a table of its
// shown text columns (hidden and picture columns left out) under their header texts, whose
// cells are made only when asked for, as Qt's own table views are read. Nothing is kept per row.

// Makes every UniformRowView and KeyTableView readable so; the views call it when made.
void installUniformRowAccessibility();

// The events a table view sends, for the view's current cell, selection and data.
// A KeyTableView tells them by these in place of Qt's, whose cell numbers count hidden columns.
void tellCurrentCell(UniformRowView* view, const QModelIndex& current);
void tellCurrentCell(QTableView* view, const QModelIndex& current);
void tellSelectionChanged(UniformRowView* view, const QItemSelection& selected,
                          const QItemSelection& deselected);
void tellSelectionChanged(QTableView* view, const QItemSelection& selected,
                          const QItemSelection& deselected);
void tellDataChanged(UniformRowView* view, const QModelIndex& topLeft,
                     const QModelIndex& bottomRight);
