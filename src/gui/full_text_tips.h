#pragma once

#include <QAbstractItemView>
#include <QStyledItemDelegate>

// Cells draw as usual; one too narrow for its text, which is elided, shows the whole text as
// its tooltip.
class FullTextTipDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The cell's text when the cell shows it cut, else an empty text.
    QString cutText(const QAbstractItemView* view, QStyleOptionViewItem option,
                    const QModelIndex& index) const;
};

// Gives the view the delegate above (owned by the view).
void showFullTextTips(QAbstractItemView* view);
