#pragma once

#include <QItemSelection>
#include <QModelIndex>

class UniformRowView;

// What assistive technology reads of a UniformRowView: a table of its shown text columns
// (hidden and picture columns left out) under their header texts, whose cells are made only
// when asked for, as Qt's own table views are read. Nothing is kept per row.

// Makes every UniformRowView readable so; the views call it when made.
void installUniformRowAccessibility();

// The events a table view sends, for the view's current cell, selection and data.
void tellCurrentCell(UniformRowView* view, const QModelIndex& current);
void tellSelectionChanged(UniformRowView* view, const QItemSelection& selected,
                          const QItemSelection& deselected);
void tellDataChanged(UniformRowView* view, const QModelIndex& topLeft,
                     const QModelIndex& bottomRight);
