/*
 * Settles a request before any transport is involved. AnswerWithoutNetwork sorts the address: a
 * file address is decoded, checked against the allowed folders and read, another address goes
 * through the web-address rule, and what passes is left to the caller. Results and failures alike
 * are written into the response, so callers handle them as they would a network reply.
 */
#include "engine/web_file_address.h"

#include <fstream>
#include <sstream>
#include <string_view>

#include "common/ascii_text.h"
#include "common/web_address.h"

namespace engine {

namespace {

// Decodes in one pass, so "%2541" becomes "%41" and no further. An incomplete or non-hex escape
// such as "%4" or "%zz" stays as written.
std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int hi = -1, lo = -1;
    if (s[i] == '%' && i + 2 < s.size() && (hi = quellor::HexValue(s[i + 1])) >= 0 && (lo = quellor::HexValue(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Resolves both paths, links and ".." included, then compares them name by name; a plain text
// prefix would take "/data/website" to be inside "/data/web". A path that cannot be resolved
// counts as outside.
bool IsUnder(const std::filesystem::path& file, const std::filesystem::path& root) {
  std::error_code ec;
  auto f = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  auto r = std::filesystem::weakly_canonical(root, ec);
  if (ec) return false;
  auto fi = f.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++fi) {
    if (ri->empty()) continue;  // a trailing separator
    if (fi == f.end() || *fi != *ri) return false;
  }
  return true;
}

}  // namespace

void ReadFileAddress(const std::string& url, const std::vector<std::filesystem::path>& roots,
                     WebResponse& response) {
  std::filesystem::path file = PercentDecode(std::string_view(url).substr(7));
  bool allowed = false;
  for (const auto& root : roots) allowed = allowed || IsUnder(file, root);
  std::ifstream in(file, std::ios::binary);
  // Tested before the result of opening, so an address outside the folders gets the same error
  // whether or not the file exists.
  if (!allowed) {
    response.error = "file address outside the allowed folders";
    response.failure = WebFailure::Other;
  } else if (!in) {
    response.error = "file not found";
    response.failure = WebFailure::Other;
  } else {
    std::ostringstream body;
    body << in.rdbuf();
    response.body = body.str();
    response.status = 200;
  }
}

bool AnswerWithoutNetwork(const std::string& url, const WebSettings& settings, WebResponse& response) {
  // Matches the prefix at position 0 only, in lower case; any other spelling goes to the
  // web-address rule.
  if (url.rfind("file://", 0) == 0) {
    ReadFileAddress(url, settings.file_roots, response);
    return true;
  }
  if (std::string why; !quellor::IsAllowedWebAddress(url, &why)) {
    response.error = "unsupported address: " + why;
    response.failure = WebFailure::Other;
    return true;
  }
  return false;
}

}  // namespace engine
