#pragma once
// The game's web page: a built folder of files served under /play/. Only files inside
// the folder (after every symbolic link is followed) are served, never a listing, to
// GET and HEAD alone. Compressible files go gzipped to clients that take it: a ".gz"
// file beside the original when it is at least as new, else compressed here once and
// kept. Documents are revalidated each time (ETag, 304); files whose names carry a
// content hash are cached by browsers for a year. Every answer carries the page's
// content security policy, with the hashes of the document's own inline scripts and
// styles.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/http_front.h"
#include "server/lru_map.h"

namespace quellor::server {

class StaticSite {
 public:
  static constexpr std::string_view kPrefix = "/play";

  // The folder must exist; null with a reason otherwise. At most cache_bytes of files
  // and their compressed forms are kept in memory.
  static std::unique_ptr<StaticSite> Open(const std::string& folder, size_t cache_bytes, std::string* error);

  // Whether a request path (without its query) is the site's: "/play" or below "/play/".
  static bool Owns(std::string_view path);

  // The answer to a request the site owns. With only_cached, nothing when the answer
  // needs a file read or compressed first (a job for a slow thread).
  std::optional<HttpResponse> Serve(const HttpRequest& request, bool only_cached);

  // The file a path below the prefix names, relative to the folder ("" and a trailing
  // "/" name index.html): percent escapes decoded once; nothing for a malformed escape,
  // a control character or backslash, an empty segment, or a segment beginning with "."
  // ("." and ".." among them).
  static std::optional<std::string> RelativePath(std::string_view below_prefix);

  // The Content-Type of a file by its name's extension.
  static std::string_view TypeOf(std::string_view name);

  // Whether a name carries a content hash or version: a part of at least 8 hex digits
  // between dots, dashes or underscores ("quellor.3f9a01c2.wasm").
  static bool IsHashedName(std::string_view name);

  // Whether an Accept-Encoding value takes gzip.
  static bool AcceptsGzip(std::string_view accept_encoding);

  // The policy of a document whose inline scripts and styles are these bytes' own.
  static std::string PolicyFor(std::string_view document);

 private:
  struct FileState {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileState&) const = default;
  };
  struct Entry {
    FileState state;
    std::shared_ptr<const std::string> bytes;
    // Compressed here; null when not tried yet or when compressing saves too little.
    std::shared_ptr<const std::string> gzip;
    bool gzip_tried = false;
    std::string policy;  // a document's own; empty: the default
  };
  struct Weigh {
    size_t operator()(const std::string& key, const std::shared_ptr<const Entry>& e) const;
  };
  enum class Found { kFile, kMissing, kNeedsDisk };

  StaticSite(std::string folder, size_t cache_bytes);
  // The file's state by its path (symbolic links followed); nothing unless a regular file.
  std::optional<FileState> StateOf(const std::string& relative) const;
  // The kept entry while it matches the file on disk; else read (unless only_cached).
  Found Load(const std::string& relative, bool only_cached, std::shared_ptr<const Entry>* out);
  std::shared_ptr<const Entry> Read(const std::string& relative) const;
  void Keep(const std::string& relative, std::shared_ptr<const Entry> entry);

  std::string folder_;
  size_t cache_bytes_;
  std::mutex mutex_;
  LruMap<std::string, std::shared_ptr<const Entry>, Weigh> cache_;
  std::string default_policy_;
};

}  // namespace quellor::server
