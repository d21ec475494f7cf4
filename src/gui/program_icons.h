#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>

// The program's own pictures, drawn here so that nothing depends on image files.
QIcon applicationIcon(); // 107 large and 108 small
QPixmap connectedIcon(); // 135, a green dot
QPixmap offlineIcon();   // 136, a red dot
// Bold "Segoe UI" 18 pixels high, or the closest the system has; for the quotation total.
const QFont& boldFont();
