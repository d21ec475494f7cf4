/*
 * Finds, downloads and opens the PDFs of invoices and budgets. Downloads and openings run through
 * runBlocking, and their results come back in captured locals; the message boxes are shown only
 * after it returns. An invoice already on disk skips the download, while fetchDocument itself
 * downloads whenever it gets a path.
 */
#include "counter/documents.h"

#include "core/workspace.h"
#include "sync/blocking_call.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"

#include <filesystem>

namespace {

const char* failureText(OpenResult result) {
    switch (result) {
    case OpenResult::FileMissing:
        return "Archivo no encontrado";
    case OpenResult::FolderMissing:
        return "Ruta no encontrada";
    case OpenResult::AccessDenied:
        return "Acceso denegado";
    case OpenResult::NoApplication:
        return "No hay aplicación asociada a la extensión PDF";
    default:
        return "Error desconocido";
    }
}

} // namespace

void openDocumentFile(const std::string& path, const CounterDesk& desk) {
    std::error_code error;
    // If no absolute path can be formed, the path is used as it was given.
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    // The desktop's opener may take seconds to answer: the window waits busy, not frozen.
    OpenResult result = OpenResult::Unknown;
    runBlocking([&] { result = desk.documents.open(absolute.lexically_normal().string()); });
    if (result != OpenResult::Opened)
        desk.prompts.message("Info", failureText(result), PromptIcon::Information);
}

// The explicit length 3 keeps the null character in the set; read as a plain C string, the set
// would end before it. A number such as "A/1" gives an empty path.
std::string invoiceDocumentPath(const std::string& snfactura) {
    // The number comes from the service and names a file: it must not reach another folder.
    if (snfactura.empty() || snfactura == "." || snfactura == ".." ||
        snfactura.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return {};
    return dataDir() + "/facturas/" + snfactura + ".pdf";
}

std::string budgetDocumentPath(int32_t quotationId) {
    return dataDir() + "/presupuestos/" + std::to_string(quotationId) + ".pdf";
}

bool fetchDocument(const std::string& url, const std::string& path, const FetchFailureBox& box,
                   const CounterDesk& desk) {
    // Stays false for an empty path, so nothing is requested and the box appears as for a failed
    // download.
    bool stored = false;
    if (!path.empty())
        runBlocking([&] { stored = downloadFile(url, path, pdfSignature); });
    if (!stored)
        desk.prompts.message(box.caption, box.text, box.icon);
    return stored;
}

void openInvoiceDocument(int32_t idfactura, const std::string& snfactura, const CounterDesk& desk) {
    const std::string path = invoiceDocumentPath(snfactura);
    std::error_code error;
    // An error while looking counts as not present and leads to a download. An empty path does
    // too, and fetchDocument then refuses it with the box.
    const bool present = !path.empty() && std::filesystem::exists(path, error);
    if (present ||
        fetchDocument(apiUrlWithId("getfactura", idfactura), path,
                      {"Notificación", "No se ha podido descargar la factura", PromptIcon::None},
                      desk))
        openDocumentFile(path, desk);
}
