/*
 * Pins down, character by character, the two texts made from a quotation: the one for the
 * clipboard and the detailed one with client data. Both read the global currentNumberFormat, so
 * the fixture sets it before each test and resets it afterwards. The texts differ in line endings,
 * in how a line shows its quantity, and in what follows the total.
 */
#include "quote/quotation_text.h"
#include "store/config_store.h"

#include <gtest/gtest.h>

class QuotationTextTest : public ::testing::Test {
  protected:
    void SetUp() override { currentNumberFormat = NumberFormat{2, "$", ".", ","}; }
    void TearDown() override { currentNumberFormat = {}; }

    static Cotizacion tornilloTuerca() {
        Cotizacion q;
        // Both lines come to 10,00, one as 1 x 10 and the other as 2 x 5, so the expected total is
        // 20,00.
        q.items = {CotizacionItem{1, 1, "T", "Tornillo", 10.0, 21.0},
                   CotizacionItem{2, 2, "U", "Tuerca", 5.0, 21.0}};
        return q;
    }
};

TEST_F(QuotationTextTest, ClipboardTextIsByteExact) {
    // The parentheses repeat the quantity only when it is above one: "( $ 10,00 )" for one unit,
    // "( 2 x $ 5,00 )" for two.
    EXPECT_EQ(quotationClipboardText(tornilloTuerca()),
              "1 x Tornillo  ( $ 10,00 ) = $ 10,00\n"
              "2 x Tuerca  ( 2 x $ 5,00 ) = $ 10,00\n"
              "\n"
              "Total: $ 20,00\n"
              "Precio Final IVA Incluido.\n"
              "\n"
              "Por favor revise el detalle de los productos.\n"
              "El presupuesto no reserva stock.\n"
              "Presupuesto válido por 24hs.");
}

TEST_F(QuotationTextTest, ClipboardTextWithoutLinesAndWithAnEmptyTitle) {
    Cotizacion q;
    EXPECT_TRUE(quotationClipboardText(q).starts_with("\nTotal: $ 0,00\nPrecio Final"));
    // Amounts are cut to two decimals, not rounded, and the line amount comes from the full price:
    // 3 x 999.999 = 2999.997 gives 2.999,99, while multiplying the cut price would give 2.999,97.
    // The empty title leaves three spaces in a row.
    q.items = {CotizacionItem{1, 3, "", "", 999.999, 0}};
    EXPECT_TRUE(quotationClipboardText(q).starts_with("3 x   ( 3 x $ 999,99 ) = $ 2.999,99\n"));
}

TEST_F(QuotationTextTest, DetailTextShowsCodesLinesAndTotal) {
    Cotizacion q = tornilloTuerca();
    q.titulo = "Obra Ñandú";
    q.tipocobro = 2;
    q.nombre = "José";
    q.numdoc = "20-1";
    q.tipodoc = "80";
    q.tiporesponsable = "1";
    q.direccion = "Av. Perú";
    q.dataextra = "x";
    // Lines end in \r\n here, except for the bare \n before the total, and the parentheses hold
    // just the unit price even for two units.
    EXPECT_EQ(quotationDetailText(q), "Título: Obra Ñandú\r\n"
                                      "Precios: 2\r\n"
                                      "Nombre: José\r\n"
                                      "Num Doc: 20-1\r\n"
                                      "Tipo Documento: 80\r\n"
                                      "Tipo Responsable: 1\r\n"
                                      "Dirección: Av. Perú\r\n"
                                      "Data Extra: x\r\n\r\n"
                                      "1 x Tornillo  ( $ 10,00 ) = $ 10,00\r\n"
                                      "2 x Tuerca  ( $ 5,00 ) = $ 10,00\r\n"
                                      "\nTotal: $ 20,00");
}

TEST_F(QuotationTextTest, DetailTextOfIncompleteAndEmptyQuotations) {
    Cotizacion q = tornilloTuerca();
    // The flag outweighs the content: the two items are still in the quotation, yet the text shows
    // the download notice in place of lines and total.
    q.incompleta = 1;
    const std::string header = "Título: \r\nPrecios: 0\r\nNombre: \r\nNum Doc: \r\n"
                               "Tipo Documento: 0\r\nTipo Responsable: 0\r\nDirección: \r\n"
                               "Data Extra: \r\n\r\n";
    EXPECT_EQ(quotationDetailText(q), header + "\r\n\r\n\r\n\r\n\r\n...DESCARGANDO...\r\n");
    EXPECT_EQ(quotationDetailText(Cotizacion{}), header + "\nTotal: $ 0,00");
}
