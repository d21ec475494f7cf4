#pragma once

#include <QAbstractScrollArea>

#include <string>
#include <string_view>
#include <vector>

// The activity log's most recent lines, kept as UTF-8 in one buffer: appending costs the same
// whatever the log already holds, and a counter that runs for a week keeps only the newest
// lines in memory (every line also goes to the log file).
class LogLines {
  public:
    // Keeps at least `keep` lines; older ones go a block at a time once a quarter more piled up.
    explicit LogLines(size_t keep = 200000) : keep_(keep) {}
    // Appends text that carries its own line ends ("\n" or "\r\n"); a text without one goes
    // on the current last line. Gives how many of the oldest lines were let go.
    size_t append(std::string_view text);
    // Everything shown, lines joined by "\n".
    QString text() const;
    QString line(int row) const;
    // The last `count` lines joined by "\n".
    QString newest(int count) const;
    int rowCount() const { return static_cast<int>(starts_.size()); }
    // The line's length in bytes, without converting it.
    size_t lineBytes(int row) const;

  private:
    // Fixed-size blocks: growing one buffer would copy all of it now and then, a stall that
    // grows with the log. A line never spans two blocks.
    static constexpr size_t blockBytes = size_t{1} << 20;
    struct Start {
        uint32_t block;
        uint32_t offset;
    };
    void appendPiece(std::string_view piece);
    size_t dropOldest();
    size_t keep_;
    std::vector<std::string> blocks_;
    std::vector<Start> starts_; // where each line begins
    bool lastLineOpen_ = false;
};

// Shows the log: only the lines on screen are drawn, so appending stays cheap at any length.
// Read-only; lines are selected with the mouse (Shift extends, Ctrl+A takes all) and Ctrl+C
// copies them. It follows the newest line unless the user has scrolled up. A screen reader reads
// it as read-only text: its newest lines (readableLines of them), not the whole week's log.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    static constexpr int readableLines = 500;

    explicit LogView(QWidget* parent = nullptr, size_t keptLines = 200000);
    void append(std::string_view text);
    QString text() const { return lines_.text(); }
    const LogLines& lines() const { return lines_; }
    // The selected lines, first and last, or -1 when none.
    std::pair<int, int> selection() const;
    void selectLines(int first, int last);
    QString selectedText() const;

  signals:
    void appended();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int lineHeight() const;
    int lineAt(int y) const;
    void updateScrollRange();

    LogLines lines_;
    int anchor_ = -1;
    int cursor_ = -1;
    int widest_ = 0;     // pixels, for the sideways scroll
    size_t longest_ = 0; // bytes of the longest line measured
};
