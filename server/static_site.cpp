/*
 * Answers GET and HEAD requests below a URL prefix with files from one folder. Serve turns the
 * target into a checked relative name, has Load find the file in the cache or on disk, then picks
 * plain or gzip bytes, entity tag, policy and caching headers. Cached entries are immutable and
 * shared between threads; mutex_ guards the cache itself, and a kept entry counts only while a
 * fresh stat gives the same file state. With only_cached set, Serve returns nullopt where it would
 * have to read or compress a file.
 */
#include "server/static_site.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/ascii_text.h"
#include "common/debug_log.h"
#include "net/wire/zlib_stream.h"

namespace quellor::server {
namespace {

struct TypeRow {
  std::string_view extension;  // lower case, with its dot
  std::string_view type;
  // Decides in Serve whether a gzip form is looked for and whether Vary is sent.
  bool compressible;
};

// What a built page holds; anything else goes as bytes (nosniff keeps it so).
constexpr std::array<TypeRow, 22> kTypes = {{
    {".html", "text/html; charset=utf-8", true},
    {".htm", "text/html; charset=utf-8", true},
    {".js", "text/javascript; charset=utf-8", true},
    {".mjs", "text/javascript; charset=utf-8", true},
    {".wasm", "application/wasm", true},
    {".data", "application/octet-stream", true},
    {".json", "application/json", true},
    {".map", "application/json", true},
    {".webmanifest", "application/manifest+json", true},
    {".css", "text/css; charset=utf-8", true},
    {".txt", "text/plain; charset=utf-8", true},
    {".svg", "image/svg+xml", true},
    {".ico", "image/x-icon", true},
    {".ttf", "font/ttf", true},
    {".otf", "font/otf", true},
    {".woff", "font/woff", false},
    {".woff2", "font/woff2", false},
    {".png", "image/png", false},
    {".jpg", "image/jpeg", false},
    {".jpeg", "image/jpeg", false},
    {".ogg", "audio/ogg", false},
    {".gz", "application/gzip", false},
}};

constexpr std::string_view kBytes = "application/octet-stream";

// Folders are cut off first, so that a dot in "v1.2/readme" is not taken for the start of an
// extension. The last dot counts: "app.js.gz" gives the row of ".gz". Null when there is no dot or
// the extension is not listed.
const TypeRow* RowOf(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  const std::string extension = quellor::AsciiLower(name.substr(dot));
  for (const auto& row : kTypes)
    if (row.extension == extension) return &row;
  return nullptr;
}

// Calls f with each comma-separated item, trimmed.
template <class F>
void EachItem(std::string_view list, F f) {
  // "a,,b" hands f an empty item in the middle, but "a," ends after "a", because nothing is left
  // of the list.
  while (!list.empty()) {
    const size_t comma = list.find(',');
    f(quellor::TrimBlanks(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

// The leading space lets the result be appended straight to a directive. The encoded length macro
// counts the closing zero, so b64 is a C string: 32 digest bytes give 44 characters and the zero.
std::string Sha256Source(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string(" 'sha256-") + b64 + "'";
}

// The hashes of the document's inline elements of that tag ("script" without src,
// "style"), each as a policy source.
std::string InlineHashes(std::string_view document, std::string_view tag) {
  // Tags are searched in the lower-case copy, but the text hashed is cut from the document at the
  // same offsets: a browser hashes the element's exact text, so case and blanks must stay as they
  // are.
  const std::string lower = quellor::AsciiLower(document);
  const std::string open = "<" + std::string(tag), close = "</" + std::string(tag);
  std::string sources;
  size_t at = 0;
  while ((at = lower.find(open, at)) != std::string::npos) {
    const size_t after_name = at + open.size();
    if (after_name >= lower.size()) break;
    const char next = lower[after_name];
    // Only a whole tag name counts: "<styled>" begins with "<style" but is passed over.
    if (next != '>' && next != ' ' && next != '\t' && next != '\n' && next != '\r' && next != '/') {
      at = after_name;
      continue;
    }
    const size_t tag_end = lower.find('>', after_name);
    if (tag_end == std::string::npos) break;
    const std::string_view attributes = std::string_view(lower).substr(after_name, tag_end - after_name);
    bool has_src = false;
    // "src" counts as the attribute when a blank stands before it and '=' follows, blanks allowed
    // between: "data-src=" does not match, since '-' comes before it. A script with src has no
    // inline text to permit.
    for (size_t s = attributes.find("src"); s != std::string_view::npos; s = attributes.find("src", s + 1)) {
      const bool starts = s == 0 || attributes[s - 1] == ' ' || attributes[s - 1] == '\t' ||
                          attributes[s - 1] == '\n' || attributes[s - 1] == '\r';
      size_t e = s + 3;
      while (e < attributes.size() && (attributes[e] == ' ' || attributes[e] == '\t')) ++e;
      if (starts && e < attributes.size() && attributes[e] == '=') has_src = true;
    }
    const size_t content = tag_end + 1;
    const size_t end = lower.find(close, content);
    if (end == std::string::npos) break;
    if (!has_src) sources += Sha256Source(document.substr(content, end - content));
    // The search resumes behind the closing tag, so "<script" inside a script's own text does not
    // start another element.
    at = end + close.size();
  }
  return sources;
}

// Size and time in hex: 256 bytes modified at 4096 ns give "100-1000", quotes included, and
// "100-1000-gz" for the gzip form. The two forms need different tags because their bytes differ.
std::string Tag(const auto& state, bool gzip) {
  char text[64];
  std::snprintf(text, sizeof text, "\"%llx-%llx%s\"", static_cast<unsigned long long>(state.size),
                static_cast<unsigned long long>(state.modified_ns), gzip ? "-gz" : "");
  return text;
}

// If-None-Match against a tag: weak comparison, any of a list, or "*".
bool TagMatches(std::string_view if_none_match, std::string_view tag) {
  bool match = false;
  EachItem(if_none_match, [&](std::string_view item) {
    if (item == "*") match = true;
    // Dropping the weak mark from the client's item is what makes the comparison weak; the tags
    // made here carry none.
    if (item.substr(0, 2) == "W/") item.remove_prefix(2);
    if (item == tag) match = true;
  });
  return match;
}

HttpResponse Plain(unsigned status, std::string body, const std::string& policy) {
  HttpResponse r{status, "text/plain; charset=utf-8", std::move(body), {}, {}};
  r.content_security_policy = policy;
  r.frame_options = "DENY";
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace

// Approximates the memory an entry holds, so the cache's limit covers policies and gzip copies as
// well as file bytes. A new large field in Entry belongs in this sum.
size_t StaticSite::Weigh::operator()(const std::string& key, const std::shared_ptr<const Entry>& e) const {
  size_t weight = key.size() + sizeof(Entry) + e->policy.size();
  if (e->bytes) weight += e->bytes->size();
  if (e->gzip) weight += e->gzip->size();
  return weight;
}

StaticSite::StaticSite(std::string folder, size_t cache_bytes)
    : folder_(std::move(folder)), cache_bytes_(cache_bytes), cache_(cache_bytes), default_policy_(PolicyFor("")) {}

std::unique_ptr<StaticSite> StaticSite::Open(const std::string& folder, size_t cache_bytes, std::string* error) {
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = "the web page folder " + folder + " is not a folder";
    return nullptr;
  }
  // "/srv/web//" becomes "/srv/web", while "/" stays as it is.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return std::unique_ptr<StaticSite>(new StaticSite(std::move(path), cache_bytes));
}

// Expects the path without its query. The character after the prefix must be a slash, so a longer
// name that merely begins with the prefix is not taken.
bool StaticSite::Owns(std::string_view path) {
  return path == kPrefix || (path.size() > kPrefix.size() && path.substr(0, kPrefix.size()) == kPrefix &&
                             path[kPrefix.size()] == '/');
}

// Decodes first and checks afterwards, so "%2e%2e" is refused like ".." and "%2f" separates
// segments like a slash. The result has no leading slash and can be appended to the folder;
// nullopt means a bad path.
std::optional<std::string> StaticSite::RelativePath(std::string_view below_prefix) {
  std::string decoded;
  decoded.reserve(below_prefix.size());
  for (size_t i = 0; i < below_prefix.size(); ++i) {
    char c = below_prefix[i];
    if (c == '%') {
      // Two digits must follow: in "a%4" i is 1 and 1 + 2 reaches the size 3, so it is refused.
      // "a%41" passes and gives 4 * 16 + 1 = 65, 'A'.
      if (i + 2 >= below_prefix.size()) return std::nullopt;
      const int high = quellor::HexValue(below_prefix[i + 1]), low = quellor::HexValue(below_prefix[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    const auto byte = static_cast<unsigned char>(c);
    // A zero byte would end the path early in the C calls that open it. Bytes from 0x80 up pass,
    // so UTF-8 names work.
    if (byte < 0x20 || byte == 0x7f || c == '\\') return std::nullopt;
    decoded += c;
  }
  // "" becomes "index.html" and "docs/" becomes "docs/index.html".
  if (decoded.empty() || decoded.back() == '/') decoded += "index.html";
  if (decoded.size() > PATH_MAX / 2) return std::nullopt;
  size_t start = 0;
  while (start <= decoded.size()) {
    const size_t slash = std::min(decoded.find('/', start), decoded.size());
    const std::string_view segment = std::string_view(decoded).substr(start, slash - start);
    // An empty segment comes from a leading or doubled slash. Refusing a leading dot covers ".",
    // ".." and hidden files at once.
    if (segment.empty() || segment.front() == '.' || segment.size() > NAME_MAX) return std::nullopt;
    start = slash + 1;
  }
  return decoded;
}

std::string_view StaticSite::TypeOf(std::string_view name) {
  const TypeRow* row = RowOf(name);
  return row ? row->type : kBytes;
}

// True when a part before the extension is eight or more hex digits: "app.3f2a9c1b.js" is,
// "app-3f2a9c1b" is not, its last part being taken for the extension. Plain digits count too, so
// "photo-12345678.png" is cached as immutable and its content must not change under that name.
bool StaticSite::IsHashedName(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  size_t run = 0;
  bool hex = true;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.' || name[i] == '-' || name[i] == '_') {
      // The last part is the extension, never the hash.
      if (hex && run >= 8 && i != name.size()) return true;
      run = 0;
      hex = true;
      continue;
    }
    ++run;
    hex = hex && quellor::HexValue(name[i]) >= 0;
  }
  return false;
}

// A gzip item outranks "*" wherever it stands: "gzip;q=0, *" refuses. With neither present, as
// with an empty header, the answer is no.
bool StaticSite::AcceptsGzip(std::string_view accept_encoding) {
  std::optional<bool> gzip, any;
  EachItem(accept_encoding, [&](std::string_view item) {
    const size_t semicolon = item.find(';');
    const std::string coding = quellor::AsciiLower(quellor::TrimBlanks(item.substr(0, semicolon)));
    bool zero = false;
    if (semicolon != std::string_view::npos) {
      std::string params = quellor::AsciiLower(item.substr(semicolon + 1));
      std::string compact;
      for (char c : params)
        if (c != ' ' && c != '\t') compact += c;
      // q=0, q=0.0, q=0.000: refused.
      if (compact.rfind("q=0", 0) == 0 && compact.find_first_not_of("0.", 2) == std::string::npos) zero = true;
    }
    if (coding == "gzip" || coding == "x-gzip") gzip = !zero;
    if (coding == "*") any = !zero;
  });
  if (gzip) return *gzip;
  return any.value_or(false);
}

// Inline scripts and styles run only through their hashes, so the policy must be made from the
// very bytes that are served. An empty document gives the policy without hashes, used as the
// default.
std::string StaticSite::PolicyFor(std::string_view document) {
  return "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'" + InlineHashes(document, "script") +
         "; style-src 'self'" + InlineHashes(document, "style") +
         "; connect-src 'self'; img-src 'self' data: blob:; media-src 'self' blob:; font-src 'self'; "
         "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

// The time is one number of nanoseconds: 2 s and 5 ns give 2000000005. Folders and devices count
// as missing.
std::optional<StaticSite::FileState> StaticSite::StateOf(const std::string& relative) const {
  struct stat st {};
  const std::string path = folder_ + "/" + relative;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileState{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   static_cast<uint64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Read through a descriptor, and served only when the file it reads is the one the
// folder's real path leads to: a symbolic link out of the folder (or swapped in while
// the file is opened) is refused.
std::shared_ptr<const StaticSite::Entry> StaticSite::Read(const std::string& relative) const {
  const std::string path = folder_ + "/" + relative;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat below then refuses
  // what is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // With a null buffer realpath allocates its result, hence the frees. A failure becomes an empty
  // string, which the check below refuses.
  char* root_real = ::realpath(folder_.c_str(), nullptr);
  char* file_real = ::realpath(path.c_str(), nullptr);
  std::string root = root_real ? root_real : "", file = file_real ? file_real : "";
  std::free(root_real);
  std::free(file_real);
  struct stat real_st {};
  // The slash after the root matters: "/srv/web2/a" begins with "/srv/web" but lies outside it.
  // Device and inode then tie the resolved path to the descriptor already open.
  if (root.empty() || file.size() <= root.size() + 1 || file.compare(0, root.size(), root) != 0 ||
      (root != "/" && file[root.size()] != '/') || ::stat(file.c_str(), &real_st) != 0 ||
      real_st.st_dev != st.st_dev || real_st.st_ino != st.st_ino) {
    quellor::DebugLog("web page: refused " + relative + ", which leads out of the folder");
    return nullptr;
  }
  auto bytes = std::make_shared<std::string>();
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes->resize(got);  // a file cut short while read: served as it was read, revalidated next time
  auto entry = std::make_shared<Entry>();
  // Taken from the fstat made before reading, so a file modified during the read shows a different
  // state at the next Load and is read again.
  entry->state = FileState{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                           static_cast<uint64_t>(st.st_size),
                           static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  if (TypeOf(relative).rfind("text/html", 0) == 0) entry->policy = PolicyFor(*bytes);
  entry->bytes = std::move(bytes);
  return entry;
}

void StaticSite::Keep(const std::string& relative, std::shared_ptr<const Entry> entry) {
  // A file larger than half the cache is read each time rather than push out the rest
  // of the page.
  if (Weigh{}(relative, entry) > cache_bytes_ / 2) return;
  std::lock_guard lock(mutex_);
  cache_.Put(relative, std::move(entry));
}

StaticSite::Found StaticSite::Load(const std::string& relative, bool only_cached,
                                   std::shared_ptr<const Entry>* out) {
  // The stat runs even for only_cached, so a missing file is reported at once and a changed one is
  // not served from the cache.
  const auto state = StateOf(relative);
  if (!state) return Found::kMissing;
  {
    // The lock ends before the disk is read, so a slow read does not hold up other requests; two
    // threads may then read the same file, each storing its result. Copying the shared pointer
    // under the lock keeps the entry alive if it is evicted later.
    std::lock_guard lock(mutex_);
    if (auto* kept = cache_.Find(relative); kept && (*kept)->state == *state) {
      *out = *kept;
      return Found::kFile;
    }
  }
  if (only_cached) return Found::kNeedsDisk;
  auto entry = Read(relative);
  if (!entry) return Found::kMissing;
  Keep(relative, entry);
  *out = std::move(entry);
  return Found::kFile;
}

// The target must be one whose path Owns accepts: the code below cuts off the prefix and one slash
// without checking them.
std::optional<HttpResponse> StaticSite::Serve(const HttpRequest& request, bool only_cached) {
  const std::string_view target = request.target;
  const size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  if (request.method != "GET" && request.method != "HEAD") {
    HttpResponse r = Plain(405, "only GET and HEAD here\n", default_policy_);
    r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
  }
  // Without the closing slash, the page's relative links would resolve beside the prefix instead
  // of below it.
  if (path == kPrefix) {
    std::string location = std::string(kPrefix) + "/";
    if (question != std::string_view::npos) {
      const std::string_view query = target.substr(question);
      bool printable = true;
      // Blanks and control characters, line breaks above all, must not get into the Location
      // header; such a query is dropped and the redirect goes out without it.
      for (char c : query) printable = printable && c > 0x20 && c < 0x7f;
      if (printable) location += query;
    }
    HttpResponse r = Plain(301, "moved to " + location + "\n", default_policy_);
    r.headers.emplace_back("Location", location);
    return r;
  }
  const auto relative = RelativePath(path.substr(kPrefix.size() + 1));
  if (!relative) return Plain(400, "bad path\n", default_policy_);

  std::shared_ptr<const Entry> file;
  const Found found = Load(*relative, only_cached, &file);
  if (found == Found::kNeedsDisk) return std::nullopt;
  if (found == Found::kMissing) return Plain(404, "not found\n", default_policy_);

  const TypeRow* row = RowOf(*relative);
  const bool compressible = row && row->compressible;
  std::shared_ptr<const std::string> body = file->bytes;
  std::string tag = Tag(file->state, false);
  bool gzipped = false;
  if (compressible && AcceptsGzip(request.accept_encoding)) {
    std::shared_ptr<const Entry> beside;
    const Found found_gz = Load(*relative + ".gz", only_cached, &beside);
    if (found_gz == Found::kNeedsDisk) return std::nullopt;
    // A ready-made ".gz" older than its source would deliver outdated content, so it is passed
    // over and the file is compressed here instead.
    if (found_gz == Found::kFile && beside->state.modified_ns >= file->state.modified_ns) {
      body = beside->bytes;
      tag = Tag(beside->state, true);
      gzipped = true;
    } else {
      // Set even when the packed form was not worth keeping, so a cached file is not compressed
      // again on each request.
      if (!file->gzip_tried) {
        if (only_cached) return std::nullopt;
        // Entries are shared and const, so the result goes into a copy that replaces the cached
        // one; the file's bytes are shared, not duplicated.
        auto with_gzip = std::make_shared<Entry>(*file);
        std::string packed = quellor::wire::Deflate(*file->bytes, quellor::wire::Stream_Framing::Gzip);
        with_gzip->gzip_tried = true;
        // Kept when it saves a twentieth at least: packed media (Ogg, PNG) gain less
        // than that, and the client would spend its time inflating them for nothing.
        if (!packed.empty() && packed.size() < file->bytes->size() - file->bytes->size() / 20)
          with_gzip->gzip = std::make_shared<const std::string>(std::move(packed));
        file = with_gzip;
        Keep(*relative, file);
      }
      if (file->gzip) {
        body = file->gzip;
        tag = Tag(file->state, true);
        gzipped = true;
      }
    }
  }

  const std::string_view type = row ? row->type : kBytes;
  HttpResponse r{200, std::string(type), {}, tag, {}};
  const bool document = type.rfind("text/html", 0) == 0;
  // 31536000 seconds are 365 days. Documents are left out whatever their name, so a browser asks
  // again and learns of new hashed names; "no-cache" allows storing but demands a check by tag.
  r.cache_control = !document && IsHashedName(*relative) ? "public, max-age=31536000, immutable" : "no-cache";
  // Comes from the plain file even when a ".gz" beside it is sent: that entry's name is not HTML,
  // so it has no policy of its own.
  r.content_security_policy = file->policy.empty() ? default_policy_ : file->policy;
  r.frame_options = "DENY";
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // Sent with the plain form too, so a shared cache does not hand one client's form to another
  // that asked differently.
  if (compressible) r.headers.emplace_back("Vary", "Accept-Encoding");
  if (gzipped) r.headers.emplace_back("Content-Encoding", "gzip");
  // Compared with the tag of the form chosen above: a client that holds the plain form but now
  // accepts gzip gets the full gzip body, not a 304.
  if (TagMatches(request.if_none_match, tag)) {
    r.status = 304;
    return r;
  }
  // The response shares the bytes, which stay alive until it is done with them, even if the cache
  // drops the entry.
  r.shared_body = std::move(body);
  return r;
}

}  // namespace quellor::server
