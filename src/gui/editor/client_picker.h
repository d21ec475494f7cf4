#pragma once

#include "gui/key_table_view.h"
#include "gui/list_table.h"
#include "gui/scan_catcher.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include <string>

// "Lista de Clientes": the merchant's clients narrowed by a filter; gives the chosen one.
class ClientPicker : public QDialog {
    Q_OBJECT
  public:
    explicit ClientPicker(QWidget* owner);

    // Lists the clients whose search text holds every word of the filter; the first one
    // shown is selected, for Enter to choose.
    void fillClientList(const std::string& filterText);
    // The chosen client's id, or -1 when the user cancelled.
    int32_t chosenId() const { return chosenId_; }
    // The codes a scanner typed while the picker was open, in order: they belong to the
    // editor's "Barcode:", never to the filter.
    const QStringList& keptScans() const { return keptScans_; }

    ListTable& clientTable() { return clientTable_; }
    QLineEdit* filter() const { return filter_; }

  protected:
    // The filter's Up, Down, Page Up and Page Down move in the list and its Enter chooses:
    // type, arrow, Enter. Text typed anywhere in the picker goes to the filter, or is a scan.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void choose(int row);
    void keepScan(const QString& code);

    ListTable clientTable_;
    KeyTableView* list_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLabel* scanNote_ = nullptr;
    ScanCatcher* scanCatcher_ = nullptr; // owned by the filter
    QStringList keptScans_;
    int32_t chosenId_ = -1;
};

struct ClientChoice {
    int32_t id = -1;   // -1: cancelled
    QStringList scans; // see ClientPicker::keptScans
};

// Runs the picker modally over the owner.
ClientChoice pickClient(QWidget* owner);
