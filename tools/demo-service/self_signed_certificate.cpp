/*
 * Builds a self-signed P-256 certificate with OpenSSL and writes it and its key as PEM files. The
 * certificate is put together in memory, signed last, and only then are the files opened, so a
 * failure before that leaves the disk untouched. OpenSSL objects and files are held by unique_ptr
 * with the small deleters below, which frees them on every return.
 */
#include "self_signed_certificate.h"

#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertificateFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The certificate is both issuer and subject in the context, as it signs itself. The "hash" value
// is computed from the public key in it, so the key must be set before that extension is added.
// X509_add_ext stores a copy, and ours is still freed here.
bool addExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

} // namespace

bool writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath,
                                const std::string& alternativeNames) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertificateFree> certificate(X509_new());
    if (!key || !certificate)
        return false;
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return false;
    serial[0] &= 0x7f; // a positive serial number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet =
        number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    // The order matters: the name is filled in before it is copied as the issuer, and the
    // signature comes last because it covers everything else. Version 2 means X.509 v3, which
    // extensions need. Validity starts an hour back, for clients whose clock runs behind, and ends
    // in 365 days.
    const bool ok =
        serialSet && X509_set_version(certificate.get(), 2) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) &&
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 60L * 60 * 24 * 365) &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("quiltra-demo-service"),
                                   -1, -1, 0) == 1 &&
        X509_set_issuer_name(certificate.get(), name) == 1 &&
        X509_set_pubkey(certificate.get(), key.get()) == 1 &&
        addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE") &&
        addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
        addExtension(certificate.get(), NID_subject_alt_name, alternativeNames) &&
        addExtension(certificate.get(), NID_subject_key_identifier, "hash") &&
        X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0;
    if (!ok)
        return false;

    // A new file asks for mode 0666, which this mask cuts to 0600. The mask belongs to the whole
    // process, so it is put back before the certificate is opened.
    const mode_t previous = ::umask(077);
    std::unique_ptr<std::FILE, FileClose> keyFile(std::fopen(keyPath.c_str(), "wb"));
    ::umask(previous);
    std::unique_ptr<std::FILE, FileClose> certificateFile(
        std::fopen(certificatePath.c_str(), "wb"));
    return keyFile && certificateFile &&
           PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ==
               1 &&
           PEM_write_X509(certificateFile.get(), certificate.get()) == 1;
}
