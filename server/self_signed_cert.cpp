/*
 * Makes a P-256 key and an X.509 certificate signed with it, and writes both as PEM files named
 * after the host. The host is checked first, because it goes into the file names, the subject and
 * the alternative name. The certificate is then filled in, signed, and only after that are files
 * created, so a failure in OpenSSL's part leaves nothing on disk.
 */
#include "server/self_signed_cert.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace quellor::server {
namespace {

bool IsAddress(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The narrow character set matters beyond DNS: a slash would lead the file name out of the folder,
// and a comma would start another entry in the alternative name's value.
bool IsHostName(const std::string& host) {
  return !host.empty() && host.size() <= 253 && host.front() != '-' && host.front() != '.' &&
         std::all_of(host.begin(), host.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
         });
}

// Builds the extension from OpenSSL's configuration syntax and appends it. The certificate is
// given as both issuer and subject, and the "hash" key identifier is computed from its public key,
// so the key must be set before this is called. X509_add_ext stores a copy, hence the free.
bool AddExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Opened only when it does not exist yet, with these permission bits.
FILE* CreateNew(const std::filesystem::path& file, mode_t mode) {
  // O_EXCL makes the open fail if the file has appeared since the caller's check, instead of
  // truncating it.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  return fd < 0 ? nullptr : fdopen(fd, "w");
}

}  // namespace

bool MakeSelfSignedCert(const std::string& host, const std::filesystem::path& folder, int days,
                        SelfSignedFiles* files, std::string* error) {
  const bool address = IsAddress(host);
  if (!address && !IsHostName(host)) return *error = "not a host name or address: " + host, false;
  std::string stem = "quellor-" + host;
  // IPv6 addresses bring colons: "::1" gives the stem "quellor-__1".
  std::replace(stem.begin(), stem.end(), ':', '_');
  files->cert = folder / (stem + ".crt");
  files->key = folder / (stem + ".key");
  std::error_code ec;
  if (std::filesystem::exists(files->cert, ec) || std::filesystem::exists(files->key, ec))
    return *error = files->cert.string() + " or its key exists already; not replaced", false;

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) return *error = "OpenSSL could not make a key", false;
  // The field counts from zero, so 2 means version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // DER integers are signed: a first byte of 0xff would need a zero byte before it, while 0x7f
  // keeps the serial within 16 bytes.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // Valid from five minutes ago, so that a player's clock running slightly behind does not reject
  // a new certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -300);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 86400);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
  // The issuer is a copy of the subject, so the CN has to be in the name by now.
  X509_set_issuer_name(cert.get(), name);
  // Its own authority, for this one host only.
  if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
      !AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), NID_subject_key_identifier, "hash") ||
      !AddExtension(cert.get(), NID_subject_alt_name, (address ? "IP:" : "DNS:") + host))
    return *error = "OpenSSL could not describe the certificate", false;
  // The signature covers all the fields above; a change made after it would invalidate it.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) return *error = "OpenSSL could not sign", false;

  FILE* k = CreateNew(files->key, 0600);
  if (!k) return *error = "cannot create " + files->key.string(), false;
  // No cipher and no passphrase: the key is stored in the clear, and the file's 0600 mode is what
  // restricts access to it.
  const bool key_ok = PEM_write_PrivateKey(k, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(k);
  FILE* c = CreateNew(files->cert, 0644);
  const bool cert_ok = c && PEM_write_X509(c, cert.get()) == 1;
  if (c) std::fclose(c);
  if (!key_ok || !cert_ok) {
    std::filesystem::remove(files->key, ec);
    std::filesystem::remove(files->cert, ec);
    return *error = "cannot write " + files->cert.string(), false;
  }
  return true;
}

}  // namespace quellor::server
