#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's own pictures, drawn here so that nothing depends on image files.
QIcon applicationIcon(); // 107 large and 108 small
// One size of it, for the icon files the desktop shows.
QImage applicationIconImage(int side);
QPixmap connectedIcon(); // 135, a green dot
QPixmap offlineIcon();
// Reachable, but the last request went wrong.
QPixmap troubledIcon(); // 136, a red dot
// Bold "Segoe UI" 18 pixels high, or the closest the system has; for the quotation total.
const QFont& boldFont();
