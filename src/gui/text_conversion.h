#pragma once

#include <QString>
#include <string>

// UTF-8 inside the program, the toolkit's UTF-16 at every window call. Invalid UTF-8 becomes
// replacement characters.
inline QString toUtf16(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string toUtf8(const QString& text) {
    return text.toStdString();
}
