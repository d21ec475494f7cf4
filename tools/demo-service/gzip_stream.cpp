/*
 * Compresses text to gzip with one zlib stream per object, and reads an Accept-Encoding header to
 * tell whether the client takes gzip. All compression ends in deflateInto(), where the flush mode
 * alone tells a piece from the end. A streamed answer calls add() for each piece and then finish()
 * once; the zlib state carries over between those calls, so one object serves one answer.
 */
#include "gzip_stream.h"

#include <cctype>
#include <cstdlib>

namespace {

// What a web server compresses with by default: fast, and most of the gain on JSON.
constexpr int compressionLevel = 1;
// 15 bits of window, and 16 more for the gzip header and trailer instead of zlib's.
constexpr int gzipWindowBits = 15 + 16;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The q value of one entry ("gzip;q=0.5"): 1 when none is given.
double qualityOf(std::string_view parameters) {
    while (!parameters.empty()) {
        const size_t end = std::min(parameters.find(';'), parameters.size());
        const std::string_view parameter = trimmed(parameters.substr(0, end));
        // Needs something after "q=", so a bare "q=" is passed over and the quality stays 1. For
        // "gzip;q=0.5" the caller hands over "q=0.5" and gets 0.5.
        if (parameter.size() > 2 && sameLetters(parameter.substr(0, 2), "q="))
            return std::atof(std::string(parameter.substr(2)).c_str());
        parameters.remove_prefix(std::min(end + 1, parameters.size()));
    }
    return 1;
}

} // namespace

GzipStream::GzipStream() {
    ready_ = deflateInit2(&stream_, compressionLevel, Z_DEFLATED, gzipWindowBits, 8,
                          Z_DEFAULT_STRATEGY) == Z_OK;
}

GzipStream::~GzipStream() {
    if (ready_)
        deflateEnd(&stream_);
}

// Runs deflate through a 16 KiB buffer until a pass leaves room in it, the sign that zlib has
// nothing more to give for this flush mode. The result is empty when zlib could not be set up.
std::string GzipStream::deflateInto(std::string_view text, int flush) {
    std::string out;
    if (!ready_)
        return out;
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream_.avail_in = static_cast<uInt>(text.size());
    char buffer[16384];
    do {
        stream_.next_out = reinterpret_cast<Bytef*>(buffer);
        stream_.avail_out = sizeof buffer;
        if (deflate(&stream_, flush) == Z_STREAM_ERROR)
            break;
        out.append(buffer, sizeof buffer - stream_.avail_out);
    } while (stream_.avail_out == 0 || stream_.avail_in > 0);
    return out;
}

// The sync flush ends the piece on a byte boundary but keeps the window, so later pieces can still
// refer back to earlier text.
std::string GzipStream::add(std::string_view text) {
    return deflateInto(text, Z_SYNC_FLUSH);
}

std::string GzipStream::finish() {
    return deflateInto({}, Z_FINISH);
}

std::string GzipStream::whole(std::string_view text) {
    return deflateInto(text, Z_FINISH);
}

std::string gzipText(std::string_view text) {
    return GzipStream().whole(text);
}

bool acceptsGzip(std::string_view acceptEncoding) {
    bool any = false;
    while (!acceptEncoding.empty()) {
        const size_t end = std::min(acceptEncoding.find(','), acceptEncoding.size());
        const std::string_view entry = acceptEncoding.substr(0, end);
        const size_t semicolon = std::min(entry.find(';'), entry.size());
        const std::string_view name = trimmed(entry.substr(0, semicolon));
        const double quality = qualityOf(entry.substr(std::min(semicolon + 1, entry.size())));
        if (sameLetters(name, "gzip") || sameLetters(name, "x-gzip"))
            return quality > 0; // named, it decides
        // Only remembered, because a gzip entry further on overrides it: "*;q=0, gzip" gives true,
        // while "gzip;q=0, *" has already returned false above.
        if (name == "*")
            any = quality > 0;
        acceptEncoding.remove_prefix(std::min(end + 1, acceptEncoding.size()));
    }
    return any;
}
