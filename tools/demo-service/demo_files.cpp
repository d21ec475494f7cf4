/*
 * Builds small files in memory and returns their bytes in a std::string: a bitmap, a WAV tone, an
 * SVG icon and a PDF. The bitmap and the tone are put together byte by byte with put16 and put32,
 * and since their headers hold the sizes, these are worked out before any data is written. The PDF
 * is drawn with cairo, which hands its output to appendToString piece by piece. The functions
 * share no state and touch no disk.
 */
#include "demo_files.h"

#include "store/json_read.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <memory>

namespace {

// Low byte first, as both BMP and WAV require: 0x1234 is written as 34 12.
void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// The callback cairo calls with each piece of the PDF. closure is the string passed when the
// surface was made, so that string must live as long as the surface can still write.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

std::string money(double amount) {
    char text[64];
    std::snprintf(text, sizeof text, "$ %.2f", amount);
    return text;
}

} // namespace

std::string itemBitmap(int64_t itemId) {
    constexpr int side = 40;
    constexpr uint32_t pixelBytes = side * side * 3; // rows of 120 bytes need no padding
    std::string out = "BM";
    // The pixels follow 54 bytes of headers, 14 for the file and 40 for the picture, so the file
    // has 54 + 4800 = 4854 bytes.
    put32(out, 54 + pixelBytes);
    put32(out, 0);
    put32(out, 54);
    // The size of the second header, which only happens to equal side.
    put32(out, 40);
    put32(out, side);
    // A positive height means that the rows are stored from the bottom up, so y = 0 below is the
    // lowest row.
    put32(out, side);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, pixelBytes);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // The multiplication spreads neighbouring ids over distant colours, and the cast keeps the low
    // 32 bits. Item 1 gives 0x9E3779B1, hence the bytes B1, 79 and 37, stored in BMP order as
    // blue, green and red.
    const auto h = static_cast<uint32_t>(itemId * 2654435761u);
    const unsigned char background[3] = {static_cast<unsigned char>(h),
                                         static_cast<unsigned char>(h >> 8),
                                         static_cast<unsigned char>(h >> 16)};
    const int stripe = static_cast<int>(itemId % 37);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Marks a diagonal stripe, placed by the id, and a 12 x 12 block in the middle that
            // shows the low eight bits of the id along its diagonals. At (14, 14) the sum 28
            // leaves 4, so bit 4 decides. Marked pixels get the inverse of the background.
            const bool mark = (x + y) % 40 == stripe || (x >= 14 && x < 26 && y >= 14 && y < 26 &&
                                                         ((itemId >> ((x + y) % 8)) & 1));
            for (int c = 0; c < 3; ++c)
                out += static_cast<char>(mark ? 255 - background[c] : background[c]);
        }
    }
    return out;
}

std::string toneWav(double frequency, double seconds) {
    constexpr uint32_t rate = 22050;
    const auto samples = static_cast<uint32_t>(rate * seconds);
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: of the 44 header bytes 36 remain, plus two
    // bytes for each sample.
    put32(out, 36 + samples * 2);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        // Rises over the first 400 samples and falls over the last 400, about 18 ms each, so that
        // the tone does not click at its ends. At i = 200 of a long tone the factor is 0.5.
        const double fade = std::min(1.0, std::min(i, samples - i) / 400.0);
        const auto v = static_cast<int16_t>(
            std::lround(9000 * fade * std::sin(2 * M_PI * frequency * i / rate)));
        put16(out, static_cast<uint16_t>(v));
    }
    return out;
}

std::string iconSvg() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 "
           "64\"><rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"12\" fill=\"#1b6ca8\"/>"
           "<text x=\"32\" y=\"44\" font-size=\"34\" text-anchor=\"middle\" fill=\"#fff\" "
           "font-family=\"sans-serif\">Q</text></svg>";
}

std::string quotationPdf(const std::string& heading, const Json::Value& q) {
    std::string pdf;
    // The page is A4 in points. pdf is declared before the surface, so it outlives it.
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_pdf_surface_create_for_stream(appendToString, &pdf, 595, 842));
    {
        std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
        cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr.get(), 18);
        double y = 60;
        // Draws at the current height and then moves y down by step, so step is the space after
        // the line, not before it.
        const auto line = [&](const std::string& text, double step = 16) {
            cairo_move_to(cr.get(), 50, y);
            cairo_show_text(cr.get(), text.c_str());
            y += step;
        };
        line(heading, 30);
        cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr.get(), 11);
        line("Cliente: " + readText(q, "nombre"));
        line("Documento: " + readText(q, "numdoc") + " (tipo " + readText(q, "tipodoc") + ")");
        line("Dirección: " + readText(q, "direccion"));
        line("Título: " + readText(q, "titulo"), 28);
        double total = 0;
        const Json::Value& items = member(q, "items");
        for (Json::ArrayIndex i = 0; i < arraySize(items); ++i) {
            const double subtotal = readNumber(items[i], "cant") * readReal(items[i], "preciou");
            total += subtotal;
            line(std::to_string(readNumber(items[i], "cant")) + " x " +
                 readText(items[i], "titulo") + "   " + money(readReal(items[i], "preciou")) +
                 "   = " + money(subtotal));
            // The heading and customer lines leave y at 166, so the 40th item line is drawn at 790
            // and takes y to 806, which starts a new page. The font set on the context stays in
            // force there.
            if (y > 800) {
                cairo_show_page(cr.get());
                y = 60;
            }
        }
        y += 12;
        cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_BOLD);
        line("Total: " + money(total));
    }
    // Finishing makes cairo write the rest of the document into pdf, so it must come before the
    // return. The context has already gone with the block above.
    cairo_surface_finish(surface.get());
    return pdf;
}
