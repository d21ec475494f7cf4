#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

// Compresses text into the gzip format as it comes, piece by piece, as a web server does with
// an answer it sends while it is still being read.
class GzipStream {
  public:
    GzipStream();
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // The compressed bytes for this piece, flushed so that the client can read them at once.
    std::string add(std::string_view text);
    // The compressed end of the stream.
    std::string finish();
    // The whole stream for this text at once: one piece and the end.
    std::string whole(std::string_view text);

  private:
    std::string deflateInto(std::string_view text, int flush);

    z_stream stream_{};
    bool ready_ = false;
};

// A whole text at once.
std::string gzipText(std::string_view text);

// Whether an Accept-Encoding header accepts gzip ("gzip" or "*" listed, with no q=0).
bool acceptsGzip(std::string_view acceptEncoding);
