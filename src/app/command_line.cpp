/*
 * Sorts the arguments into one action and builds the help and version texts. Printing and exiting
 * are left to the caller.
 */
#include "app/command_line.h"

#include <string_view>

CommandLineAction parseCommandLine(int argc, char** argv) {
    if (argc <= 1)
        return CommandLineAction::Run;
    const std::string_view option = argv[1];
    // Help and version count only when alone: "--version x" ends as Invalid, while "-h x" passes
    // for a Qt option and runs.
    if (argc == 2 && (option == "--help" || option == "-h"))
        return CommandLineAction::Help;
    if (argc == 2 && option == "--version")
        return CommandLineAction::Version;
    // Qt's own options (-platform, -style...) still reach QApplication.
    if (option.starts_with("-") && !option.starts_with("--"))
        return CommandLineAction::Run;
    // Reached by a plain word such as "foo" and by an unknown "--foo".
    return CommandLineAction::Invalid;
}

std::string helpText() {
    return "Uso: quiltra-tpv [--help | --version]\n"
           "\n"
           "Punto de venta y cotizaciones de Quiltra. Trabaja en la carpeta desde la que se\n"
           "inicia: guarda todo en ./quiltra-data (bases, imágenes, ajustes.conf). Desde el\n"
           "menú del escritorio se inicia en la carpeta personal.\n"
           "\n"
           "  --help     muestra esta ayuda\n"
           "  --version  muestra la versión\n";
}

std::string versionText() {
    return "quiltra-tpv " QUILTRA_VERSION "\n";
}
