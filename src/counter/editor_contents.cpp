/*
 * Copies the header texts unchanged and looks up the codes behind the selector labels. Only header
 * fields are written: the quotation's id and lines stay as they were.
 */
#include "counter/editor_contents.h"

#include "quote/code_tables.h"
#include "quote/working_quotation.h"

void readHeader(Cotizacion& quotation, const HeaderTexts& header) {
    quotation.titulo = header.titulo;
    quotation.nombre = header.nombre;
    quotation.direccion = header.direccion;
    quotation.dataextra = header.dataextra;
    quotation.numdoc = header.numdoc;
    quotation.tipodoc = codeForLabel(documentTypes, header.documentTypeLabel);
    quotation.tipocobro = findPriceListByTitle(header.priceListTitle);
    quotation.tiporesponsable = codeForLabel(ivaCategories, header.ivaCategoryLabel);
    quotation.reservado = header.reservado ? 1 : 0;
}
