/*
 * Builds two plain texts of a quotation, one with its header fields and one for the customer, from
 * the lines as they are, without asking the catalogue. Both share lineText and unroundedTotal and
 * write amounts with formatMoney, which cuts decimals instead of rounding them.
 */
#include "quote/quotation_text.h"

#include "quote/number_format.h"

namespace {

// "%d x %s ": the title is always followed by a blank of its own.
std::string lineText(const CotizacionItem& line) {
    return std::to_string(line.cant) + " x " + line.titulo + " ";
}

// From the unrounded prices, unlike the editor's own total.
double unroundedTotal(const Cotizacion& quotation) {
    // With two decimals, 3 units at 1.006 make 3.018, which formatMoney cuts to 3.01;
    // computeTotals rounds the price first and gets 3.03.
    double total = 0.0;
    for (const auto& line : quotation.items)
        total += line.cant * line.preciou;
    return total;
}

} // namespace

std::string quotationDetailText(const Cotizacion& q) {
    std::string text;
    text += "Título: " + q.titulo + "\r\n";
    text += "Precios: " + std::to_string(q.tipocobro) + "\r\n";
    text += "Nombre: " + q.nombre + "\r\n";
    text += "Num Doc: " + q.numdoc + "\r\n";
    text += "Tipo Documento: " + q.tipodoc + "\r\n";
    text += "Tipo Responsable: " + q.tiporesponsable + "\r\n";
    text += "Dirección: " + q.direccion + "\r\n";
    text += "Data Extra: " + q.dataextra + "\r\n\r\n";
    // An incomplete quotation ends here, before its lines and total are written.
    if (q.incompleta != 0)
        return text + "\r\n\r\n\r\n\r\n\r\n...DESCARGANDO...\r\n";
    for (const auto& line : q.items) {
        text += lineText(line) + " ( " + formatMoney(line.preciou) +
                " ) = " + formatMoney(line.cant * line.preciou) + "\r\n";
    }
    text += "\nTotal: " + formatMoney(unroundedTotal(q));
    return text;
}

std::string quotationClipboardText(const Cotizacion& q) {
    std::string text;
    for (const auto& line : q.items) {
        text += lineText(line);
        // With "$" and no decimals, two units at 50 read "( 2 x $ 50 ) = $ 100"; below two units
        // the factor is left out.
        if (line.cant < 2)
            text += " ( " + formatMoney(line.preciou) + " ) = ";
        else
            text += " ( " + std::to_string(line.cant) + " x " + formatMoney(line.preciou) + " ) = ";
        text += formatMoney(line.cant * line.preciou) + "\n";
    }
    text += "\nTotal: " + formatMoney(unroundedTotal(q));
    text += "\nPrecio Final IVA Incluido.\n\nPor favor revise el detalle de los productos.";
    text += "\nEl presupuesto no reserva stock.";
    text += "\nPresupuesto válido por 24hs.";
    return text;
}
