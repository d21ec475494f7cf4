#pragma once

#include "gui/key_table_view.h"
#include "gui/list_table.h"

#include <QDialog>
#include <QLineEdit>

#include <string>

// "Lista de Clientes": the merchant's clients narrowed by a filter; gives the chosen one.
class ClientPicker : public QDialog {
    Q_OBJECT
  public:
    explicit ClientPicker(QWidget* owner);

    // Lists the clients whose search text holds every word of the filter.
    void fillClientList(const std::string& filterText);
    // The chosen client's id, or -1 when the user cancelled.
    int32_t chosenId() const { return chosenId_; }

    ListTable& clientTable() { return clientTable_; }
    QLineEdit* filter() const { return filter_; }

  protected:
    // The filter's Up, Down, Page Up and Page Down move in the list: type, arrow, Enter.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void choose(int row);

    ListTable clientTable_;
    KeyTableView* list_ = nullptr;
    QLineEdit* filter_ = nullptr;
    int32_t chosenId_ = -1;
};

// Runs the picker modally over the owner; the chosen client's id or -1.
int32_t pickClient(QWidget* owner);
