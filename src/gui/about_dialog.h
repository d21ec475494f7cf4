#pragma once

#include <QDialog>

// "Acerca de...": the program's name and version.
class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
