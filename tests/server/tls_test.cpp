// HTTPS: the same front over TLS with a certificate of the test's own making.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <cstdio>
#include <random>

#include "server_client.h"

namespace quellor::server::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;

// A self-signed certificate for 127.0.0.1, written as PEM files.
bool MakeCertificate(const std::string& cert_path, const std::string& key_path) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) return false;
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // The validity starts a minute ago, so that a check made at once cannot find the certificate not
  // yet valid, and it ends an hour from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, which is what lets the client load this one certificate
  // as its own root.
  X509_set_issuer_name(cert, name);
  // Signing comes after every field is set, because the signature covers them all. X509_sign
  // returns the signature's length, or 0 on failure.
  const bool signed_ok = X509_sign(cert, key, EVP_sha256()) > 0;
  FILE* c = std::fopen(cert_path.c_str(), "w");
  FILE* k = std::fopen(key_path.c_str(), "w");
  // The null cipher writes the private key unencrypted, so the server can load it without a
  // passphrase. If either file could not be opened, nothing is written.
  const bool written = c && k && PEM_write_X509(c, cert) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  // Closing flushes the PEM text to disk before the function returns and the server reads the
  // files.
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
  return signed_ok && written;
}

class Tls : public ServerTest {
 protected:
  // ASSERT_TRUE returns from this function when the certificate cannot be made, so the TLS
  // settings are then left untouched. The certificate's path is kept in cert_ because the client
  // needs the same file to verify the server.
  void Configure(GameServerSettings& s) override {
    cert_ = (dir_ / "cert.pem").string();
    ASSERT_TRUE(MakeCertificate(cert_, (dir_ / "key.pem").string()));
    s.http.tls_cert_file = cert_;
    s.http.tls_key_file = (dir_ / "key.pem").string();
  }
  std::string cert_;
};

// One POST over TLS, trusting only the test's certificate; the status, 0 for none.
unsigned HttpsPost(uint16_t port, const std::string& cert, const std::string& type, const std::string& body,
                   std::string* reply_body) {
  asio::io_context ioc;
  ssl::context ctx(ssl::context::tls_client);
  ctx.load_verify_file(cert);
  // With verify_peer the handshake fails unless the server's certificate leads back to the file
  // loaded above, so a 200 also proves that the configured certificate is in use.
  ctx.set_verify_mode(ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(ioc, ctx);
  http::request<http::string_body> req(http::verb::post, "/", 11);
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, type);
  req.body() = body;
  // Sets Content-Length from the body, so it has to follow the assignment of the body.
  req.prepare_payload();
  // The callbacks hold references to the buffer, the response and the status, which must all live
  // until run() returns.
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  unsigned status = 0;
  // One deadline of 20 seconds covers connect, handshake, write and read together, as it is not
  // renewed between them. Beast applies it to asynchronous operations only, hence the chain of
  // callbacks.
  beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(20));
  beast::get_lowest_layer(stream).async_connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [&](beast::error_code ec) {
        // An error at any stage returns without starting the next one. No work is then left, run()
        // ends and the status is still 0.
        if (ec) return;
        stream.async_handshake(ssl::stream_base::client, [&](beast::error_code ec2) {
          if (ec2) return;
          http::async_write(stream, req, [&](beast::error_code ec3, size_t) {
            if (ec3) return;
            http::async_read(stream, buffer, res, [&](beast::error_code ec4, size_t) {
              if (ec4) return;
              status = res.result_int();
              *reply_body = res.body();
            });
          });
        });
      });
  ioc.run();
  return status;
}

TEST_F(Tls, CommandsTravelOverHttps) {
  // Searching backwards from position 0 can only match at the very start, so this tests the prefix
  // and leaves the port open.
  EXPECT_EQ(server_->Url().rfind("https://127.0.0.1:", 0), 0u) << server_->Url();
  TReq_Login login;
  login.Device_Id = "secure-phone";
  // The session is empty because a login is what creates one.
  const auto [type, body] = CommandForm("", quellor::wire::Encode(login), std::nullopt);
  std::string reply;
  ASSERT_EQ(HttpsPost(Port(), cert_, type, body, &reply), 200u);
  // The body is unpacked in the reverse order of its making: inflate first, then read the
  // envelope, whose Job_Id names the type of the reply.
  const auto text = quellor::wire::Inflate(reply);
  ASSERT_TRUE(text);
  const auto envelope = quellor::wire::Decode_Envelope(*text);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->Job_Id, "TRet_Login");
  // Plain HTTP on the TLS port gets no answer.
  EXPECT_EQ(HttpExchange(Port(), "GET", "/healthz", "", "", {}, 3000).status, 0u);
}

TEST(TlsSettings, AMissingCertificateStopsTheStart) {
  GameServerSettings s;
  // Port 0 lets the system choose a free port, and the random number in the database name keeps
  // parallel runs apart.
  s.listen_port = 0;
  s.db_path = (std::filesystem::temp_directory_path() / ("quellor-tls-" + std::to_string(std::random_device{}()))).string();
  s.http.tls_cert_file = "/nonexistent/cert.pem";
  s.http.tls_key_file = "/nonexistent/key.pem";
  GameServer server(s);
  std::string error;
  EXPECT_FALSE(server.Start(&error));
  EXPECT_NE(error.find("TLS"), std::string::npos) << error;
  // Start may have created the database before it failed. Removing a file that does not exist is
  // no error, so this works in either case; the -wal and -shm files are SQLite's companions to the
  // database.
  std::filesystem::remove(s.db_path);
  std::filesystem::remove(s.db_path + "-wal");
  std::filesystem::remove(s.db_path + "-shm");
}

}  // namespace
}  // namespace quellor::server::testing
