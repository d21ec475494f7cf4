/*
 * Keeps the newest lines of a log as UTF-8 and paints, selects, copies and gives them to screen
 * readers. LogView::append passes text to LogLines, which files it into blocks, notes where each
 * line starts and reports how many old lines it dropped. The view then shifts its scroll position
 * and selection by that number, since both are row numbers counted from the oldest line kept.
 * Painting and copying fetch lines by row on demand, and LogText builds its text anew at each
 * request.
 */
#include "gui/log_view.h"

#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// Adds to the open last line or starts a new one, without its line end. The extra 1 in the size
// sums is room for the '\n' that append() adds afterwards. A piece longer than blockBytes gets a
// block reserved to its size, so no line is split.
void LogLines::appendPiece(std::string_view piece) {
    if (!lastLineOpen_) {
        if (blocks_.empty() || blocks_.back().size() + piece.size() + 1 > blockBytes) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::max(blockBytes, piece.size() + 1));
        }
        starts_.push_back({static_cast<uint32_t>(blocks_.size() - 1),
                           static_cast<uint32_t>(blocks_.back().size())});
    } else if (blocks_.back().size() + piece.size() + 1 > blocks_.back().capacity()) {
        // The open line moves to a new block with what it already holds.
        const Start start = starts_.back();
        std::string moved = blocks_[start.block].substr(start.offset);
        // text() joins the blocks as they are, so the moved part must be cut from the old block or
        // it would show twice.
        blocks_[start.block].resize(start.offset);
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(blockBytes, moved.size() + piece.size() + 1));
        blocks_.back() = std::move(moved);
        starts_.back() = {static_cast<uint32_t>(blocks_.size() - 1), 0};
    }
    blocks_.back().append(piece);
}

size_t LogLines::dropOldest() {
    // With keep_ at 200000 nothing goes until there are 250001 lines. The oldest line to keep is
    // then row 50001, and the block it lies in stays whole, so more than keep_ lines can remain.
    if (starts_.size() <= keep_ + keep_ / 4)
        return 0;
    // Whole blocks before the one holding the oldest line to keep.
    const uint32_t firstKeptBlock = starts_[starts_.size() - keep_].block;
    if (firstKeptBlock == 0)
        return 0;
    const auto firstKept =
        std::lower_bound(starts_.begin(), starts_.end(), firstKeptBlock,
                         [](const Start& start, uint32_t block) { return start.block < block; });
    const auto dropped = static_cast<size_t>(firstKept - starts_.begin());
    blocks_.erase(blocks_.begin(), blocks_.begin() + firstKeptBlock);
    starts_.erase(starts_.begin(), firstKept);
    // The remaining blocks moved to the front of the vector; the offsets inside them still hold.
    for (Start& start : starts_)
        start.block -= firstKeptBlock;
    return dropped;
}

size_t LogLines::append(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        std::string_view piece =
            text.substr(at, end == std::string_view::npos ? text.npos : end - at);
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        appendPiece(piece);
        if (end == std::string_view::npos) {
            // Text without a line end leaves the line open: "ab" and then "c\n" make the one line
            // "abc".
            lastLineOpen_ = true;
            break;
        }
        blocks_.back().push_back('\n');
        lastLineOpen_ = false;
        at = end + 1;
    }
    return dropOldest();
}

size_t LogLines::lineBytes(int row) const {
    if (row < 0 || row >= rowCount())
        return 0;
    const Start start = starts_[static_cast<size_t>(row)];
    const std::string& block = blocks_[start.block];
    // Only the last line can lack a '\n'; it runs to the end of its block.
    const size_t end = block.find('\n', start.offset);
    return (end == std::string::npos ? block.size() : end) - start.offset;
}

QString LogLines::line(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    const Start start = starts_[static_cast<size_t>(row)];
    return QString::fromUtf8(blocks_[start.block].data() + start.offset,
                             static_cast<qsizetype>(lineBytes(row)));
}

QString LogLines::text() const {
    std::string all;
    for (const auto& block : blocks_)
        all += block;
    return QString::fromUtf8(all.data(), static_cast<qsizetype>(all.size()));
}

QString LogLines::newest(int count) const {
    QString text;
    // With 1200 rows and a count of 500 this starts at row 700; with fewer rows than asked, at 0.
    for (int row = std::max(0, rowCount() - count); row < rowCount(); ++row) {
        if (!text.isEmpty())
            text += '\n';
        text += line(row);
    }
    return text;
}

namespace {

// The log as read-only text of its newest lines; the last character is where the reader starts.
class LogText : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit LogText(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? shown() : QAccessibleWidget::text(t);
    }

    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        // mid() takes a negative length as everything to the end, so an end before the start is
        // made 0.
        return shown().mid(startOffset, std::max(0, endOffset - startOffset));
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

  private:
    // Offsets count from the start of these lines, so they shift as the log grows past
    // readableLines.
    QString shown() const {
        return static_cast<const LogView*>(widget())->lines().newest(LogView::readableLines);
    }
};

// Qt offers the class names in the object's ancestry; null leaves the object to the next factory.
// The string must match the name Q_OBJECT records for the class, or the log is read as a plain
// widget.
QAccessibleInterface* makeLogText(const QString& className, QObject* object) {
    if (className == QLatin1String("LogView"))
        if (auto* view = qobject_cast<LogView*>(object))
            return new LogText(view); // the registry owns it
    return nullptr;
}

} // namespace

LogView::LogView(QWidget* parent, size_t keptLines)
    : QAbstractScrollArea(parent), lines_(keptLines) {
    static const bool readable = [] {
        QAccessible::installFactory(&makeLogText);
        return true;
    }();
    (void)readable;
    setAccessibleName("Bitácora"); // the tab's text; the program has one log
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    verticalScrollBar()->setSingleStep(1);
}

int LogView::lineHeight() const {
    return fontMetrics().height();
}

int LogView::lineAt(int y) const {
    const int row = verticalScrollBar()->value() + y / std::max(1, lineHeight());
    return std::clamp(row, 0, std::max(0, lines_.rowCount() - 1));
}

void LogView::updateScrollRange() {
    // Counts the lines that fit whole: 400 pixels at 18 each make 22, so 1000 rows scroll up to
    // 978 and the last page shows 978 to 999.
    const int visible = std::max(1, viewport()->height() / std::max(1, lineHeight()));
    verticalScrollBar()->setRange(0, std::max(0, lines_.rowCount() - visible));
    verticalScrollBar()->setPageStep(visible);
    horizontalScrollBar()->setRange(0, std::max(0, widest_ - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void LogView::append(std::string_view text) {
    if (text.empty())
        return;
    QScrollBar* bar = verticalScrollBar();
    // Read before the lines grow, because the new range would make a view at the end look scrolled
    // up.
    const bool following = bar->value() >= bar->maximum();
    const int before = lines_.rowCount();
    const size_t dropped = lines_.append(text);
    // Only a new line longer than any before is measured: the log's lines are alike, and the
    // margin covers one with wider letters.
    for (int row = std::max(0, before - static_cast<int>(dropped) - 1); row < lines_.rowCount();
         ++row) {
        // The loop begins one row before the new ones, as the text may have gone on the last line.
        const size_t bytes = lines_.lineBytes(row);
        if (bytes <= longest_)
            continue;
        longest_ = bytes;
        widest_ =
            std::max(widest_, fontMetrics().horizontalAdvance(lines_.line(row)) * 11 / 10 + 8);
    }
    if (dropped > 0) {
        // The rows on screen and the selection moved up with the lines let go.
        const int shift = static_cast<int>(dropped);
        // Done before updateScrollRange(): a shorter range could clamp the value first, and the
        // shift would then come on top.
        bar->setValue(std::max(0, bar->value() - shift));
        anchor_ = anchor_ - shift;
        cursor_ = std::max(0, cursor_ - shift);
        // An anchor that was dropped ends the whole selection, while a dropped cursor only moves
        // to row 0: anchor 900 and cursor 100 shifted by 400 become 500 and 0.
        if (anchor_ < 0)
            anchor_ = cursor_ = -1;
    }
    updateScrollRange();
    if (following)
        bar->setValue(bar->maximum());
    viewport()->update();
    emit appended();
}

std::pair<int, int> LogView::selection() const {
    if (anchor_ < 0)
        return {-1, -1};
    return {std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
}

void LogView::selectLines(int first, int last) {
    anchor_ = first;
    cursor_ = last;
    viewport()->update();
}

QString LogView::selectedText() const {
    const auto [first, last] = selection();
    QString text;
    // Ctrl+A on an empty log sets 0 and -1, which selection() orders as -1 and 0; the test on
    // first then gives no text. The test on rowCount() is needed because selectLines takes rows
    // unchecked.
    for (int row = std::max(0, first); first >= 0 && row <= last && row < lines_.rowCount(); ++row)
        text += lines_.line(row) + "\n";
    return text;
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = lineHeight();
    const int first = verticalScrollBar()->value();
    const int x = 4 - horizontalScrollBar()->value();
    const auto [selFirst, selLast] = selection();
    for (int row = first, y = 0; row < lines_.rowCount() && y < viewport()->height();
         ++row, y += height) {
        const QRect band(0, y, viewport()->width(), height);
        const bool selected = row >= selFirst && row <= selLast && selFirst >= 0;
        if (selected)
            painter.fillRect(band, palette().highlight());
        painter.setPen(selected ? palette().highlightedText().color() : palette().text().color());
        // The rectangle starts left of the viewport once scrolled sideways, so it is made wide
        // enough to still reach the right edge: widest_ 668 in 400 pixels, scrolled by 268, runs
        // from -264 to 804.
        painter.drawText(QRect(x, y, widest_ + viewport()->width(), height),
                         Qt::AlignLeft | Qt::AlignVCenter, lines_.line(row));
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Taken before the range changes: a lower viewport raises the maximum and would leave the view
    // short of its end.
    const bool following = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    updateScrollRange();
    if (following)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (lines_.rowCount() == 0)
        return;
    const int row = lineAt(event->position().toPoint().y());
    // A plain click starts a new selection; with Shift the anchor stays and only the cursor end
    // moves.
    if (!(event->modifiers() & Qt::ShiftModifier) || anchor_ < 0)
        anchor_ = row;
    cursor_ = row;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (anchor_ < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    cursor_ = lineAt(event->position().toPoint().y());
    viewport()->update();
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectLines(0, lines_.rowCount() - 1);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}
