#pragma once
// A self-signed certificate and its key for a server on a LAN: the players' games
// trust exactly this certificate (the game's --server-ca), no authority is involved.

#include <filesystem>
#include <string>

namespace quellor::server {

struct SelfSignedFiles {
  std::filesystem::path cert;  // PEM, for the players and for --tls-cert
  std::filesystem::path key;   // PEM, mode 0600, for --tls-key only
};

// The host is a name ("quiz-box.lan") or an address ("192.168.1.20", "::1"); it is
// the certificate's subject and its only subject alternative name. Files that exist
// already are not replaced. False with error on any failure.
bool MakeSelfSignedCert(const std::string& host, const std::filesystem::path& folder, int days,
                        SelfSignedFiles* files, std::string* error);

}  // namespace quellor::server
