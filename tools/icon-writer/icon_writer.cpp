// Writes the program's icon as PNG files in the hicolor layout under the given folder, at
// build time, from the same drawing the window uses.
#include "gui/program_icons.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: icon-writer CARPETA NOMBRE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QString("%1/%2x%2/apps").arg(root).arg(side);
        const QString file = dir + "/" + QString::fromLocal8Bit(argv[2]) + ".png";
        if (!QDir().mkpath(dir) || !applicationIconImage(side).save(file, "PNG")) {
            std::fprintf(stderr, "no se pudo escribir %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
