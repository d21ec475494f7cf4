/*
 * Compresses a file in 256 KiB blocks into a ".tmp" beside the target, and renames that to the
 * target once reading, writing and closing have all succeeded.
 */
#include "core/gzip_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>
#include <zlib.h>

bool gzipFile(const std::string& from, const std::string& to) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(from.c_str(), "rb"),
                                                             &std::fclose);
    if (!in)
        return false;
    const std::string partial = to + ".tmp";
    gzFile out = gzopen(partial.c_str(), "wb6");
    if (!out)
        return false;
    std::vector<char> buffer(256 * 1024);
    bool written = true;
    for (size_t n; written && (n = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0;)
        written = gzwrite(out, buffer.data(), static_cast<unsigned>(n)) == static_cast<int>(n);
    written &= std::ferror(in.get()) == 0;
    // Runs even after a failed write, since &= does not short-circuit; closing writes the last
    // compressed bytes, so its result counts too.
    written &= gzclose(out) == Z_OK;
    std::error_code error;
    if (written)
        std::filesystem::rename(partial, to, error);
    if (!written || error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}
