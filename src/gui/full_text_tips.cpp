/*
 * Shows the whole text of an elided cell as its tooltip. On a tooltip event helpEvent asks cutText
 * whether the style leaves the text enough room; a tooltip supplied by the model itself takes
 * precedence.
 */
#include "gui/full_text_tips.h"

#include <QHelpEvent>
#include <QToolTip>

QString FullTextTipDelegate::cutText(const QAbstractItemView* view, QStyleOptionViewItem option,
                                     const QModelIndex& index) const {
    initStyleOption(&option, index);
    if (option.text.isEmpty())
        return {};
    const QStyle* style = view->style();
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    // The margins the style leaves on both sides of the text it draws.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // In a room 100 pixels wide with a margin of 3, a text of 95 exceeds the 94 left and is
    // returned, while one of 94 fits and gives an empty text.
    return option.fontMetrics.horizontalAdvance(option.text) > room.width() - 2 * margin
               ? option.text
               : QString();
}

bool FullTextTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid() ||
        index.data(Qt::ToolTipRole).isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = cutText(view, option, index);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), text, view, option.rect);
    return true;
}

void showFullTextTips(QAbstractItemView* view) {
    // A view does not take ownership of its delegate, so the parent given here is what frees it.
    view->setItemDelegate(new FullTextTipDelegate(view));
}
