/*
 * Seals a secret with a key read from a file and writes the result as marked base64 text, and does
 * the reverse. protect() and unprotect() both get the key through loadKey(), which reads the file
 * again for each call, so the object keeps no key; only protect() lets it create or replace one.
 * Problems with the key are described in failure_, which both calls clear first.
 */
#include "platform/secret_protection_sodium.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view marker = "sbx1:";

std::string toBase64(const unsigned char* data, size_t size) {
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating null, which is dropped here.
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::optional<std::vector<unsigned char>> fromBase64(std::string_view text) {
    // Four characters give at most three bytes, so a buffer as long as the text is enough.
    std::vector<unsigned char> out(text.size());
    size_t length = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

} // namespace

SodiumSecretProtection::SodiumSecretProtection(std::string keyPath)
    : keyPath_(std::move(keyPath)) {}

std::string SodiumSecretProtection::defaultKeyPath() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".";
    return base + "/quiltra-tpv/token.key";
}

// Returns the key's raw bytes. Without createIfMissing, a missing or damaged file yields nothing
// and the disk is left untouched.
std::optional<std::string> SodiumSecretProtection::loadKey(bool createIfMissing) {
    if (sodium_init() < 0)
        return std::nullopt;
    std::string key(crypto_secretbox_KEYBYTES, '\0');
    bool damaged = false;
    {
        FileDescriptor fd(::open(keyPath_.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() >= 0) {
            struct stat info {};
            // Only a file of exactly the key's length is accepted: with a 32-byte key, one of 31
            // or 33 bytes counts as damaged.
            if (::fstat(fd.get(), &info) == 0 && info.st_size == static_cast<off_t>(key.size()) &&
                ::read(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()))
                return key;
            damaged = true;
        } else if (errno != ENOENT) {
            damaged = true;
        }
    }
    if (damaged)
        failure_ =
            "la clave que protege el token (" + keyPath_ + ") está dañada o no se puede leer";
    if (!createIfMissing)
        return std::nullopt;
    std::error_code ignored;
    const auto dir = std::filesystem::path(keyPath_).parent_path();
    // True only when the directory was created now, so the mode of an existing one is left alone.
    // A creation error surfaces at mkostemp below.
    if (!dir.empty() && std::filesystem::create_directories(dir, ignored))
        ::chmod(dir.c_str(), 0700);
    randombytes_buf(key.data(), key.size());
    // Written whole to a file of its own, then put in place in one step: a crash leaves the
    // old key or the new one, never a part of one.
    std::string temporary = keyPath_ + ".XXXXXX";
    // Fills in the X's of the name in place. The file sits beside the key because rename and link
    // cannot cross file systems.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        failure_ = cannotWrite(std::strerror(errno));
        return std::nullopt;
    }
    const bool written =
        ::fchmod(fd.get(), 0600) == 0 &&
        ::write(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
        ::fsync(fd.get()) == 0;
    // Saved now because the link, rename and unlink below can overwrite errno.
    const int writeError = errno;
    bool placed = false;
    int placeError = 0;
    if (written) {
        // A damaged key is replaced; a missing one is created only if no other process
        // created it meanwhile, and then the loser reads the winner's.
        placed = damaged ? ::rename(temporary.c_str(), keyPath_.c_str()) == 0
                         : ::link(temporary.c_str(), keyPath_.c_str()) == 0;
        placeError = errno;
    }
    ::unlink(temporary.c_str());
    if (placed) {
        if (damaged)
            std::fprintf(stderr, "Nueva clave para el token en %s\n", keyPath_.c_str());
        return key;
    }
    // link found the name taken, where rename would have overwritten it. The retry passes false,
    // so it only reads and cannot recurse again.
    if (written && !damaged && placeError == EEXIST)
        return loadKey(false);
    failure_ = cannotWrite(std::strerror(written ? placeError : writeError));
    return std::nullopt;
}

std::string SodiumSecretProtection::cannotWrite(const char* reason) const {
    return "no se puede escribir la clave que protege el token en " + keyPath_ + ": " + reason;
}

std::optional<std::string> SodiumSecretProtection::protect(const std::string& plain) {
    failure_.clear();
    const auto key = loadKey(true);
    if (!key)
        return std::nullopt;
    // One buffer holds 24 bytes of nonce, 16 of tag and a ciphertext as long as the plain text: a
    // 10-byte secret gives 50 bytes, which is 68 base64 characters, or 73 with the marker.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    unsigned char* nonce = box.data();
    // Each call needs a fresh nonce: repeating one under the same key would break the encryption.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key->data()));
    return std::string(marker) + toBase64(box.data(), box.size());
}

bool SodiumSecretProtection::isProtected(const std::string& stored) const {
    return stored.starts_with(marker);
}

std::optional<std::string> SodiumSecretProtection::unprotect(const std::string& stored) {
    failure_.clear();
    // Text without the marker was stored in the clear and is returned unchanged, with no key
    // needed.
    if (!isProtected(stored))
        return stored;
    const auto box = fromBase64(std::string_view(stored).substr(marker.size()));
    // Fewer than 40 bytes cannot hold nonce and tag, and would make the size computed for plain
    // below wrap around.
    if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    const auto key = loadKey(false);
    if (!key) {
        if (failure_.empty())
            failure_ = "no está la clave que protege el token (" + keyPath_ + ")";
        return std::nullopt;
    }
    std::string plain(box->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The tag is verified here, so a wrong key and altered text both fail instead of yielding
    // garbage.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   box->data() + crypto_secretbox_NONCEBYTES,
                                   box->size() - crypto_secretbox_NONCEBYTES, box->data(),
                                   reinterpret_cast<const unsigned char*>(key->data())) != 0) {
        failure_ = "la clave que protege el token (" + keyPath_ +
                   ") no es la que lo protegió: está dañada o fue reemplazada";
        return std::nullopt;
    }
    return plain;
}
