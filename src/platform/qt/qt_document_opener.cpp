#include "platform/qt/qt_document_opener.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

std::string defaultApplicationFor(const std::string& mimeType) {
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    if (xdgMime.isEmpty() || QStandardPaths::findExecutable("xdg-open").isEmpty())
        return {};
    QProcess query;
    // Fixed program and arguments, no shell: the MIME type is the only variable part.
    query.start(xdgMime, {"query", "default", QString::fromStdString(mimeType)});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit ||
        query.exitCode() != 0)
        return {};
    return query.readAllStandardOutput().trimmed().toStdString();
}

OpenResult QtDocumentOpener::open(const std::string& path) {
    const QFileInfo file(QString::fromStdString(path));
    if (!file.absoluteDir().exists())
        return OpenResult::FolderMissing;
    if (!file.exists())
        return OpenResult::FileMissing;
    if (!file.isFile() || !file.isReadable())
        return OpenResult::AccessDenied;
    const QString mimeType = QMimeDatabase().mimeTypeForFile(file).name();
    if (defaultApplicationFor(mimeType.toStdString()).empty())
        return OpenResult::NoApplication;
    // The desktop's own opener, given the absolute path as its one argument and no shell:
    // a path is never taken for a URL, an option or a command.
    const QString xdgOpen = QStandardPaths::findExecutable("xdg-open");
    return QProcess::startDetached(xdgOpen, {file.absoluteFilePath()}) ? OpenResult::Opened
                                                                       : OpenResult::Unknown;
}
