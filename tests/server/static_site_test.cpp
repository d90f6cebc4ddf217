// The web page under /play/: a folder the test writes, served by a real server on a
// loopback port: types, compression, caching and revalidation, the policy, and every
// way out of the folder refused.

#include "server/static_site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "net/wire/zlib_stream.h"
#include "server_client.h"

namespace quellor::server::testing {
namespace {

namespace fs = std::filesystem;

// Checks the serving of a web folder over HTTP, then two path helpers by themselves. The fixture's
// Configure writes the folder and puts its path in the server's settings. Each test on that
// fixture sends requests to the server's port and compares status, headers and body with the
// constants or with the bytes on disk. Some tests rewrite files between requests, so they also
// need changes to show without a restart. The tests after the fixtures send no requests: one
// expects Start to fail, the others call StaticSite's functions directly.
std::string Gunzip(const std::string& packed) {
  // A failed inflate turns into this text, so the caller's comparison fails and prints it instead
  // of throwing.
  return quellor::wire::Inflate(packed, 1 << 26, quellor::wire::Stream_Framing::Gzip).value_or("(not one gzip stream)");
}

void Write(const fs::path& path, const std::string& bytes) {
  // Makes nested folders such as art/ on demand; a folder that is already there is no error.
  fs::create_directories(path.parent_path());
  // Binary mode keeps the bytes exact. An existing file is replaced, and the temporary stream
  // closes at the end of the statement, so the content is written out before the next request.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Text that compresses well, long enough to be worth it.
std::string Repeated(const std::string& line, int times) {
  std::string text;
  // The digit runs 0 to 6 and starts again: Repeated("code", 300) gives 300 lines of 6 bytes,
  // "code0" to "code6" with their line ends, 1800 bytes in all.
  for (int i = 0; i < times; ++i) text += line + std::to_string(i % 7) + "\n";
  return text;
}

// The policy test holds hashes of the inline style and the inline script in this text. Changing
// one byte inside either element, spaces included, means changing its hash there too.
const std::string kIndex =
    "<!doctype html><html><head><style>body{margin:0}</style><script src=\"quellor.js\"></script>"
    "</head><body><canvas id=\"canvas\"></canvas><script>Module.go();</script></body></html>\n";
const std::string kScript = Repeated("function step(){ return frame + 1; } // the page's script ", 200);
// The words "never served" are what the refusal test looks for in each body, so they must stay in
// this text.
const std::string kSecret = "the server's own file, never served\n";

// The served folder page_ lies inside dir_, with secret.txt beside it, so a single step up from
// the page reaches a file that must not be served.
class WebPage : public ServerTest {
 protected:
  // The folder has to exist before the server starts, since Start refuses a web_dir that is
  // missing.
  void Configure(GameServerSettings& s) override {
    page_ = dir_ / "page";
    Write(page_ / "index.html", kIndex);
    Write(page_ / "quellor.js", kScript);
    // The length 8 is given because the literal holds zero bytes: built from the bare pointer, the
    // string would end at the first one and be empty.
    Write(page_ / "quellor.wasm", std::string("\0asm\1\0\0\0", 8) + Repeated("code", 300));
    Write(page_ / "quellor.data", Repeated("packed files ", 300));
    // A fixed seed gives the same noise on every run, so whether gzip saves anything does not
    // vary.
    std::mt19937 random(7);
    std::string noise(4000, '\0');
    for (auto& c : noise) c = static_cast<char>(random());
    Write(page_ / "noise.data", noise);  // packed media inside: gzip saves nothing
    Write(page_ / "quellor.3f9a01c2.wasm", std::string("\0asm\1\0\0\0", 8));
    // The 600 equal bytes would shrink well under gzip, so a plain answer for this file cannot be
    // put down to poor compression. The ogg and woff2 files are padded for the same reason.
    Write(page_ / "art/tile.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(600, 'p'));
    Write(page_ / "sound/link.ogg", "OggS" + std::string(600, 'o'));
    Write(page_ / "levels.json", "{\"levels\":3000}");
    Write(page_ / "fonts/sans.ttf", std::string(600, 'f'));
    Write(page_ / "fonts/sans.woff2", "wOF2" + std::string(600, 'w'));
    Write(page_ / "sub/inner.txt", "inner\n");
    Write(page_ / ".hidden", "hidden\n");
    Write(dir_ / "secret.txt", kSecret);
    fs::create_symlink(dir_ / "secret.txt", page_ / "escape.txt");
    fs::create_symlink(dir_, page_ / "up");
    // The relative target is resolved from the link's own folder, so it leads to page_/quellor.js.
    fs::create_symlink("quellor.js", page_ / "alias.js");  // inside the folder: served
    s.web_dir = page_.string();
  }

  // The target is passed on as written, escapes and dots included; the tests of refused paths
  // depend on that.
  HttpReply Get(const std::string& target, const std::map<std::string, std::string>& headers = {}) {
    return HttpExchange(Port(), "GET", target, "", "", headers);
  }

  fs::path page_;
};

TEST_F(WebPage, EachFileGoesWithItsType) {
  struct Case {
    std::string target, file, type;
  };
  // The last three rows reach one file by other names: through a link, with a query that plays no
  // part in the look-up, and with %71, which decodes to "q".
  const Case cases[] = {
      {"/play/", "index.html", "text/html; charset=utf-8"},
      {"/play/index.html", "index.html", "text/html; charset=utf-8"},
      {"/play/quellor.js", "quellor.js", "text/javascript; charset=utf-8"},
      {"/play/quellor.wasm", "quellor.wasm", "application/wasm"},
      {"/play/quellor.data", "quellor.data", "application/octet-stream"},
      {"/play/art/tile.png", "art/tile.png", "image/png"},
      {"/play/sound/link.ogg", "sound/link.ogg", "audio/ogg"},
      {"/play/levels.json", "levels.json", "application/json"},
      {"/play/fonts/sans.ttf", "fonts/sans.ttf", "font/ttf"},
      {"/play/fonts/sans.woff2", "fonts/sans.woff2", "font/woff2"},
      {"/play/sub/inner.txt", "sub/inner.txt", "text/plain; charset=utf-8"},
      {"/play/alias.js", "quellor.js", "text/javascript; charset=utf-8"},
      {"/play/quellor.js?v=2", "quellor.js", "text/javascript; charset=utf-8"},
      {"/play/%71uellor.js", "quellor.js", "text/javascript; charset=utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::ifstream in(page_ / c.file, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HttpReply r = Get(c.target);
    ASSERT_EQ(r.status, 200u);
    // A missing header reads as an empty string here, so it fails the comparison. Absence is
    // checked with count() instead.
    EXPECT_EQ(r.headers["content-type"], c.type);
    EXPECT_EQ(r.body, expected);
    EXPECT_EQ(r.headers.count("content-encoding"), 0u);  // the client did not ask for gzip
    EXPECT_EQ(r.headers["x-content-type-options"], "nosniff");
    EXPECT_EQ(r.headers["x-frame-options"], "DENY");
    EXPECT_NE(r.headers["content-security-policy"].find("default-src 'self'"), std::string::npos);
  }
}

TEST_F(WebPage, PlayWithoutItsSlashIsSentToIt) {
  // The slash matters to the page's relative addresses: from /play a browser resolves quellor.js
  // to /quellor.js, from /play/ to /play/quellor.js.
  HttpReply bare = Get("/play");
  EXPECT_EQ(bare.status, 301u);
  EXPECT_EQ(bare.headers["location"], "/play/");
  HttpReply query = Get("/play?autoplay=1");
  EXPECT_EQ(query.status, 301u);
  EXPECT_EQ(query.headers["location"], "/play/?autoplay=1");
  // Not the site's: a path that only starts with the same letters.
  EXPECT_EQ(Get("/playground").status, 404u);
}

TEST_F(WebPage, TheDocumentIsRevalidatedAndAnsweredNotModified) {
  HttpReply first = Get("/play/");
  ASSERT_EQ(first.status, 200u);
  const std::string tag = first.headers["etag"];
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(first.headers["cache-control"], "no-cache");

  // Four forms that must match: the tag itself, its weak form, the tag within a list, and the star
  // that matches any current file.
  for (const std::string& if_none_match : {tag, "W/" + tag, "\"other\", " + tag, std::string("*")}) {
    SCOPED_TRACE(if_none_match);
    HttpReply again = Get("/play/", {{"If-None-Match", if_none_match}});
    EXPECT_EQ(again.status, 304u);
    EXPECT_EQ(again.body, "");
    EXPECT_EQ(again.headers["etag"], tag);
    EXPECT_EQ(again.headers["cache-control"], "no-cache");
  }
  EXPECT_EQ(Get("/play/", {{"If-None-Match", "\"other\""}}).status, 200u);

  // A new build of the page: the kept copy is not served, the tag changes.
  Write(page_ / "index.html", kIndex + "<!-- build 2 -->\n");
  // The rewritten document is also longer, so the change does not show in the file's time alone.
  HttpReply changed = Get("/play/", {{"If-None-Match", tag}});
  EXPECT_EQ(changed.status, 200u);
  EXPECT_EQ(changed.body, kIndex + "<!-- build 2 -->\n");
  EXPECT_NE(changed.headers["etag"], tag);
}

TEST_F(WebPage, HashedNamesAreKeptForAYearOthersRevalidated) {
  // 31536000 seconds are 365 days of 86400. Such an answer is not asked for again in that time, so
  // new content needs a new name.
  EXPECT_EQ(Get("/play/quellor.3f9a01c2.wasm").headers["cache-control"], "public, max-age=31536000, immutable");
  EXPECT_EQ(Get("/play/quellor.wasm").headers["cache-control"], "no-cache");
  EXPECT_EQ(Get("/play/art/tile.png").headers["cache-control"], "no-cache");
  HttpReply wasm = Get("/play/quellor.wasm");
  EXPECT_EQ(Get("/play/quellor.wasm", {{"If-None-Match", wasm.headers["etag"]}}).status, 304u);
}

TEST_F(WebPage, CompressibleFilesAreGzippedForClientsThatTakeIt) {
  struct Case {
    std::string target, file, accept;
    bool gzipped;
  };
  // The accept column covers the weighing: a q of 0.5 still takes gzip, a star stands for it, and
  // an explicit gzip;q=0 wins over the star beside it.
  const Case cases[] = {
      {"/play/quellor.js", "quellor.js", "gzip, deflate, br", true},
      {"/play/quellor.wasm", "quellor.wasm", "gzip", true},
      {"/play/quellor.data", "quellor.data", "deflate, gzip;q=0.5", true},
      {"/play/quellor.data", "quellor.data", "*", true},
      {"/play/quellor.js", "quellor.js", "gzip;q=0", false},
      {"/play/quellor.js", "quellor.js", "br", false},
      {"/play/quellor.js", "quellor.js", "*, gzip;q=0.000", false},
      {"/play/art/tile.png", "art/tile.png", "gzip", false},  // compressed already
      {"/play/sound/link.ogg", "sound/link.ogg", "gzip", false},
      {"/play/fonts/sans.woff2", "fonts/sans.woff2", "gzip", false},
      {"/play/noise.data", "noise.data", "gzip", false},  // not worth it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " / " + c.accept);
    std::ifstream in(page_ / c.file, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Twice: compressed once, then the kept copy.
    for (int round = 0; round < 2; ++round) {
      HttpReply r = Get(c.target, {{"Accept-Encoding", c.accept}});
      ASSERT_EQ(r.status, 200u);
      if (c.gzipped) {
        EXPECT_EQ(r.headers["content-encoding"], "gzip");
        EXPECT_LT(r.body.size(), expected.size());
        EXPECT_EQ(Gunzip(r.body), expected);
        EXPECT_EQ(r.headers["vary"], "Accept-Encoding");
      } else {
        EXPECT_EQ(r.headers.count("content-encoding"), 0u);
        EXPECT_EQ(r.body, expected);
      }
    }
  }
  // The two forms have tags of their own, so a cache never answers one with the other.
  HttpReply packed = Get("/play/quellor.js", {{"Accept-Encoding", "gzip"}});
  HttpReply plain = Get("/play/quellor.js");
  EXPECT_NE(packed.headers["etag"], plain.headers["etag"]);
  // The plain form's tag does not match when the client takes gzip, because the answer chosen is
  // the packed one: the full body is sent. With the packed tag the same request gets 304.
  EXPECT_EQ(Get("/play/quellor.js", {{"If-None-Match", plain.headers["etag"]}, {"Accept-Encoding", "gzip"}}).status,
            200u);
  EXPECT_EQ(Get("/play/quellor.js", {{"If-None-Match", packed.headers["etag"]}, {"Accept-Encoding", "gzip"}}).status,
            304u);
}

TEST_F(WebPage, AGzipFileBesideTheOriginalIsServedWhileItIsNotOlder) {
  // The file beside holds different words, so that what is served shows which was used.
  const std::string original = Repeated("{\"original\": true} ", 100);
  const std::string beside = Repeated("{\"from the gz file\": true} ", 100);
  // The original is written first, so the .gz beside it is not the older of the two.
  Write(page_ / "big.json", original);
  Write(page_ / "big.json.gz", quellor::wire::Deflate(beside, quellor::wire::Stream_Framing::Gzip));
  HttpReply r = Get("/play/big.json", {{"Accept-Encoding", "gzip"}});
  ASSERT_EQ(r.status, 200u);
  EXPECT_EQ(r.headers["content-encoding"], "gzip");
  EXPECT_EQ(r.headers["content-type"], "application/json");
  EXPECT_EQ(Gunzip(r.body), beside);
  EXPECT_EQ(Get("/play/big.json").body, original);  // to a client without gzip, the original

  // The original rebuilt after its .gz: the stale one is passed over.
  fs::last_write_time(page_ / "big.json.gz", fs::last_write_time(page_ / "big.json") - std::chrono::hours(1));
  // The body is still gzip, but now made from the original. The answer served from the .gz a
  // moment ago must not be reused either.
  EXPECT_EQ(Gunzip(Get("/play/big.json", {{"Accept-Encoding", "gzip"}}).body), original);
}

TEST_F(WebPage, NothingOutsideTheFolderIsServed) {
  // The escapes stand for a dot (%2e), a slash (%2f) and a backslash (%5c), in either case of the
  // hex digits. Mixed with plain ones they check that refusal looks at the decoded path.
  const std::string targets[] = {
      "/play/../test.sqlite",
      "/play/../secret.txt",
      "/play/%2e%2e/secret.txt",
      "/play/%2E%2E%2Fsecret.txt",
      "/play/..%2fsecret.txt",
      "/play/sub/../../secret.txt",
      "/play/sub/%2e%2e/%2e%2e/secret.txt",
      "/play/%5c..%5csecret.txt",
      "/play/escape.txt",    // a link out of the folder
      "/play/up/secret.txt", // a link to a folder outside
      "/play/.hidden",
      "/play/index.html%00.png",
      "/play/sub//inner.txt",
      "/play/%zz",
      "/play/%2",
      "/play/./index.html",
  };
  for (const auto& target : targets) {
    SCOPED_TRACE(target);
    HttpReply r = Get(target);
    // Either status counts as a refusal; the body checks below make sure that no content comes
    // along with it.
    EXPECT_TRUE(r.status == 400u || r.status == 404u) << r.status;
    EXPECT_EQ(r.body.find("never served"), std::string::npos);
    EXPECT_EQ(r.body.find("hidden"), std::string::npos);
    // A SQLite file begins with this word, so the database's bytes would be noticed here.
    EXPECT_EQ(r.body.find("SQLite"), std::string::npos);
  }
}

TEST_F(WebPage, AFolderIsNeverListed) {
  EXPECT_EQ(Get("/play/sub").status, 404u);
  EXPECT_EQ(Get("/play/sub/").status, 404u);  // no index.html in it
  // Added after the 404 for the same path, so that earlier refusal must not be remembered.
  Write(page_ / "sub/index.html", "<p>sub</p>");
  EXPECT_EQ(Get("/play/sub/").body, "<p>sub</p>");
}

TEST_F(WebPage, OnlyGetAndHeadAreAnswered) {
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    SCOPED_TRACE(method);
    HttpReply r = HttpExchange(Port(), method, "/play/index.html", "text/plain", "x");
    EXPECT_EQ(r.status, 405u);
    EXPECT_EQ(r.headers["allow"], "GET, HEAD");
  }
  // HEAD: the GET's fields, its length, and no body (the next answer follows at once).
  RawClient client(Port());
  // Both requests go out in one write on one connection. Body bytes wrongly sent for the HEAD
  // would land before the second status line.
  client.Send("HEAD /play/quellor.js HTTP/1.1\r\nHost: x\r\n\r\nGET /play/levels.json HTTP/1.1\r\nHost: x\r\n"
              "Connection: close\r\n\r\n");
  const std::string both = client.Read("{\"levels\":3000}");
  // The search starts at 1 to pass over the first status line at 0.
  const size_t second = both.find("HTTP/1.1", 1);
  ASSERT_NE(second, std::string::npos) << both;
  const std::string head = both.substr(0, second);
  EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
  EXPECT_NE(head.find("Content-Length: " + std::to_string(kScript.size()) + "\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Type: text/javascript"), std::string::npos) << head;
  EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");  // nothing after the fields
  EXPECT_NE(both.find("{\"levels\":3000}", second), std::string::npos);
}

TEST_F(WebPage, ThePolicyLetsThePageRunAndNothingElse) {
  const std::string policy = Get("/play/").headers["content-security-policy"];
  for (const char* part :
       {"default-src 'self'", "script-src 'self' 'wasm-unsafe-eval'", "connect-src 'self'", "img-src 'self' data: blob:",
        "media-src 'self' blob:", "object-src 'none'", "base-uri 'none'", "frame-ancestors 'none'",
        // the document's own inline script and style, by their hashes
        "'sha256-6nKNmIAS7OuFmLMEJzR6ePvRuDiwWKj4b86DRDTOxqs='", "'sha256-IAdwN3biDCQ3brrgp1m8kBEsPQYyqfREKOEfeoREopc='"})
    EXPECT_NE(policy.find(part), std::string::npos) << part << " not in " << policy;
  EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
  // The opening quote is part of the search: the policy does contain 'wasm-unsafe-eval', which
  // ends in the same letters but does not match.
  EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos) << policy;
  // A script with its own address needs no hash: only the two inline elements have one.
  size_t hashes = 0;
  for (size_t at = policy.find("'sha256-"); at != std::string::npos; at = policy.find("'sha256-", at + 1)) ++hashes;
  EXPECT_EQ(hashes, 2u) << policy;
  // Refusals carry the policy too.
  EXPECT_NE(Get("/play/missing.js").headers["content-security-policy"].find("frame-ancestors 'none'"),
            std::string::npos);
}

TEST_F(WebPage, TheCommandsStillAnswerBesideIt) {
  EXPECT_FALSE(LoginGuest("web-page-device").empty());
  // The root stays with the commands: a GET there is refused for its method, not answered with the
  // page.
  EXPECT_EQ(Get("/").status, 405u);
}

// Overrides nothing, so web_dir keeps what ServerTest gives it.
class NoWebPage : public ServerTest {};

TEST_F(NoWebPage, NothingIsServedWhenNoFolderIsSet) {
  // Without a folder even /play gets 404, not the redirect to /play/.
  EXPECT_EQ(HttpExchange(Port(), "GET", "/play/").status, 404u);
  EXPECT_EQ(HttpExchange(Port(), "GET", "/play").status, 404u);
}

TEST(WebPageFolder, AMissingFolderStopsTheStart) {
  GameServerSettings settings;
  settings.listen_port = 0;
  settings.db_path = (fs::temp_directory_path() / "quellor-no-web-page.sqlite").string();
  settings.web_dir = "/nonexistent/quellor-web-page";
  GameServer server(settings);
  std::string error;
  EXPECT_FALSE(server.Start(&error));
  EXPECT_NE(error.find("--web-dir"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(settings.db_path));  // refused before the database was opened
}

TEST(WebPagePaths, RelativePathsDecodeOnceAndRefuseEveryWayOut) {
  struct Case {
    std::string below;
    std::optional<std::string> relative;
  };
  // Checks must follow decoding: "a%2f..%2fx" becomes "a/../x" and is refused for its middle part.
  // Decoding runs once, so "%252e%252e" gives the harmless name "%2e%2e".
  const Case cases[] = {
      {"", "index.html"},
      {"a/", "a/index.html"},
      {"quellor.js", "quellor.js"},
      {"art/tile%20one.png", "art/tile one.png"},
      {"%252e%252e", "%2e%2e"},  // decoded once: a file of that name, not a way up
      {"..", std::nullopt},
      {"a/..", std::nullopt},
      {"%2e%2e/x", std::nullopt},
      {"a%2f..%2fx", std::nullopt},
      {".well-known/x", std::nullopt},
      {"a//b", std::nullopt},
      {"a%00b", std::nullopt},
      {"a%0ab", std::nullopt},
      {"a%5cb", std::nullopt},
      {"a\\b", std::nullopt},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"%g0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StaticSite::RelativePath(c.below), c.relative) << c.below;
}

TEST(WebPagePaths, HashedNamesAreThoseWithEightHexDigitsBeforeTheExtension) {
  // Eight is the least, not the exact count: sixteen digits pass, the seven of "3f9a01c" do not.
  // The digits may follow a dot, a dash or an underscore, or be the whole name as in
  // "3f9a01c2ab.js"; "deadbeef12" fails for want of an extension.
  const std::pair<const char*, bool> cases[] = {
      {"quellor.3f9a01c2.wasm", true},      {"quellor-3F9A01C2.js", true},  {"a_0123456789abcdef.data", true},
      {"sub/quellor.3f9a01c2.wasm", true},  {"quellor.wasm", false},        {"quellor.3f9a01c.wasm", false},
      {"quellor.3f9a01cg.wasm", false},     {"deadbeef12", false},          {"3f9a01c2ab.js", true},
      {"index.html", false},
  };
  for (const auto& [name, hashed] : cases) EXPECT_EQ(StaticSite::IsHashedName(name), hashed) << name;
}

}  // namespace
}  // namespace quellor::server::testing
