#pragma once

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

// The rows of a report list: texts per cell, and an optional picture per cell.
class ListTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using ImageSource = std::function<QPixmap(int imageIndex)>;
    explicit ListTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void addColumn(const QString& title);
    void appendRow(const QString& firstCell);
    void appendRows(std::vector<QStringList> rows);
    void insertRow(int at);
    void removeRow(int at);
    void setText(int row, int column, const QString& text);
    void setImage(int row, int column, int imageIndex);
    // A cell with a note shows in bold with a mark, the note as its tooltip and its accessible
    // description; an empty note takes it away.
    void setNote(int row, int column, const QString& note);
    void clear();
    QString text(int row, int column) const;
    void setImageSource(ImageSource source);

  private:
    QStringList titles_;
    std::vector<QStringList> rows_;
    std::vector<std::vector<int>> images_; // -1: no picture
    bool hasNote(const QModelIndex& index) const;
    std::vector<QStringList> notes_;
    ImageSource imageSource_;
};

// A table layer over a report list, addressing cells by column and row.
class ListTable {
  public:
    using CellEdited = std::function<void(int row, const std::string& text, void* context)>;

    // Takes over the view: its model, full-row single selection, grid lines.
    void attach(QTableView* view);
    void addColumn(const std::string& title);
    // Writes a cell; writing past the last row appends a row. A column beyond the defined ones
    // is a programming error and ends the program.
    void setCell(int column, int row, const std::string& text);
    void clearRows();
    // Appends many rows at once (each a list of cells from column 0): one model change instead
    // of one per cell.
    void appendRows(const std::vector<std::vector<std::string>>& rows);
    // Inserts an empty row; the caller fills it.
    void insertRow(int at);
    void removeRow(int at);
    // Sets a column's width in pixels; 0 hides it.
    void setColumnWidth(int column, int width);
    // The first selected row, or -1.
    int selectedRow() const;
    std::string cellText(int column, int row) const;
    // The cell read as a base-10 integer; throws std::invalid_argument or std::out_of_range
    // when the cell holds no number.
    int32_t cellNumber(int column, int row) const;
    // The same for slots and loops that must not throw: 0 when the cell holds no number.
    int32_t numberInCell(int column, int row) const noexcept;
    // Makes the row current and selected, scrolled into view unless the caller keeps the
    // list's place; a negative row clears the selection.
    void selectRow(int row, bool scrollIntoView = true);

    QTableView* view() const { return view_; }
    ListTableModel* model() const { return model_; }

    int columnCount = 0;
    int rowCount = 0;
    int filling = 0;
    int editableColumn = 0;
    CellEdited onCellEdited;
    void* callbackContext = nullptr;
    // The in-place edit box open over a cell of this table, if any.
    struct CellEdit {
        QPointer<QLineEdit> box;
        int row = -1;
        int column = -1;
    } cellEdit;

  private:
    QPointer<QTableView> view_;
    QPointer<ListTableModel> model_;
};
