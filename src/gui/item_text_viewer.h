#pragma once

#include <QDialog>

// A read-only window with an item's title and description. Several may be open.
class ItemTextViewer : public QDialog {
    Q_OBJECT
  public:
    ItemTextViewer(int32_t itemId, QWidget* owner);
    int32_t itemId() const { return itemId_; }

  private:
    int32_t itemId_;
};

// Opens a viewer for the item, modeless, deleted when closed.
void openItemTextViewer(int32_t itemId, QWidget* owner);
