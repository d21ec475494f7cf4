#include "platform/qt/qt_document_opener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool QtDocumentOpener::open(const std::string& path) {
    // A local file only: a path is never taken for a URL or a command.
    const QFileInfo file(QString::fromStdString(path));
    if (!file.isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}
