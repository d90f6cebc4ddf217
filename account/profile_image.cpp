/*
 * Turns a requested address into a sprite on the element, one request at a time per frame. The
 * Show() overloads only record the wish; OnFrame() gives it a ticket and starts the chain:
 * Start_Download() resolves Graph addresses, then Fetch() tries the sprites in memory, the cached
 * file on the worker, and last the web, whose answer is stored by the worker. Each branch of that
 * chain ends in one Put() or Put_Default(), which balances the ++FLoading made at its start.
 * Failed addresses are listed in Error_Url_List, shared by all instances.
 */
#include "account/profile_image.h"

#include <algorithm>

#include "account/picture_worker.h"
#include "account/profile_cache.h"
#include "base/helper_patterns.h"
#include "common/debug_log.h"
#include "common/state_reset.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "net/user.h"
#include "net/wire/wire_json.h"

namespace {

constexpr float kFade = 0.125f;

const quellor::StateReset kError_Url_List_Reset("TProFile_Image::Error_Url_List",
                                                [] { TProFile_Image::Error_Url_List.clear(); });

std::shared_ptr<engine::ImageCodec> Codec() { return engine::Engine::Current().Options().image_codec; }

}  // namespace

void TProFile_Image::OnCreate() {
  Self_Image = Object().GetComponent<engine::Image>();
  // Taken before a Show() can change the element, since this sprite is the default that
  // Put_Default() and Showing_Default() rely on later.
  if (Self_Image) FProFile_Sprite = Self_Image->sprite;
}

bool TProFile_Image::Showing_Default() const { return Self_Image && Self_Image->sprite == FProFile_Sprite; }

void TProFile_Image::Show(const std::string& _image_url) {
  // A repeated address on an active object is no new request, so the picture does not fade again.
  // The exception is an empty address while another sprite is up: after Show(sprite) the address
  // is empty too, and Show("") must still bring the default back.
  if (Object().ActiveInScene() && FImage_Url == _image_url && !(_image_url.empty() && !Showing_Default()))
    return;
  FImage_Url = _image_url;
  FUpdate_Flag = true;
  if (Self_Image) Self_Image->color = engine::Color{0, 0, 0, 1};
  Object().SetActive(true);
}

void TProFile_Image::Show(const TUser& _user) { Show(_user.Image_Url.value_or("")); }

void TProFile_Image::Show(engine::SpriteRef _empty_sprite) {
  FEmpty_Sprite = std::move(_empty_sprite);
  // Forgets the address, so that asking for the former picture again is not taken for a repeat.
  FImage_Url.clear();
  FUpdate_Flag = true;
  if (Self_Image) Self_Image->color = engine::Color{0, 0, 0, 1};
  Object().SetActive(true);
}

// With a null sprite OnFrame() falls back to the default picture.
void TProFile_Image::Empty() { Show(engine::SpriteRef()); }

void TProFile_Image::Hiden() { Object().SetActive(false); }

void TProFile_Image::OnFrame() {
  if (FUpdate_Flag) {
    FUpdate_Flag = false;
    // The ticket also advances when no download follows, so that an earlier download still under
    // way cannot replace the default picture. Several Show() calls before this frame make one
    // request, for the last address.
    const unsigned ticket = ++FTicket;
    if (THelper::IsUrl(FImage_Url)) {
      Start_Download(FImage_Url, ticket);
    } else {
      if (Self_Image) Self_Image->sprite = FEmpty_Sprite ? FEmpty_Sprite : FProFile_Sprite;
      FEmpty_Sprite.reset();
      FFader_Time = kFade;
    }
  }
  if (FFader_Time > 0 && Self_Image) {
    FFader_Time = std::max(0.0f, FFader_Time - engine::Time().frame_time);
    // The fade runs from black to full colour: 0.125 s left gives k = 0, 0.0625 s gives 0.5, and 0
    // gives 1.
    const float k = 1 - std::min(1.0f, 8 * FFader_Time);
    Self_Image->color = engine::Color{k, k, k, 1};
  }
}

void TProFile_Image::Start_Download(std::string url, unsigned ticket) {
  ++FLoading;
  const std::string& graph = TProFile_Cache::Settings().facebook_graph_url;
  if (!graph.empty() && url.rfind(graph, 0) == 0) {
    if (Is_Error(url)) return Put_Default(ticket);
    // Asks Graph to answer with JSON instead of redirecting to the picture. An address ending in
    // "picture" gets "?redirect=false"; one ending in "picture?type=large" gets "&redirect=false".
    const std::string ask = url + (url.find('?') == std::string::npos ? "?" : "&") + "redirect=false";
    engine::Web().Get(
        ask,
        [this, url, ticket](const engine::WebResponse& r) {
          if (!r.Ok()) {
            Add_Error(url);
            return Put_Default(ticket);
          }
          // {"data": {"url": "..."}}: the final picture's address names the cache file.
          const auto json = quellor::wire::Parse_Json(r.body);
          std::string final_url;
          // Each level is checked before it is entered, as the body may be any JSON or none. An
          // answer without a usable address shows the default but is not listed as an error, so a
          // later request asks again.
          if (json && json->is_object() && json->contains("data") && (*json)["data"].is_object() &&
              (*json)["data"].contains("url") && (*json)["data"]["url"].is_string())
            final_url = (*json)["data"]["url"].get<std::string>();
          if (!THelper::IsUrl(final_url)) return Put_Default(ticket);
          Fetch(final_url, ticket);
        },
        this);
    return;
  }
  Fetch(std::move(url), ticket);
}

void TProFile_Image::Fetch(std::string url, unsigned ticket) {
  if (auto sprite = TProFile_Cache::Remembered(url)) return Put(sprite, ticket);
  auto codec = Codec();
  if (!codec) return Put_Default(ticket);
  // Worked out here because the path depends on the current engine, which the job must not use.
  const auto file = TProFile_Cache::File_For(url);
  TPicture_Worker::Run<std::optional<engine::Picture>>(
      [codec, file] { return TProFile_Cache::Read(*codec, file); },
      [this, url, file, ticket, codec](std::optional<engine::Picture> cached) {
        if (cached) {
          auto sprite = engine::Sprite::Whole(std::make_shared<engine::Picture>(std::move(*cached)));
          TProFile_Cache::Remember(url, sprite);
          return Put(sprite, ticket);
        }
        // Looked up only after memory and disk have missed, so a picture cached earlier still
        // shows when its address is listed.
        if (Is_Error(url)) return Put_Default(ticket);
        engine::Web().Get(
            url,
            [this, url, file, ticket, codec](const engine::WebResponse& r) {
              const auto& settings = TProFile_Cache::Settings();
              if (!r.Ok() || r.body.size() > settings.max_download_bytes) {
                quellor::DebugLog("ProFile: no picture from " + url +
                                  (r.Ok() ? " (too large)" : " (" + (r.error.empty() ? "status " + std::to_string(r.status) : r.error) + ")"));
                Add_Error(url);
                return Put_Default(ticket);
              }
              // The job runs after this callback has returned, so it needs its own copy of the
              // body; the limits are likewise copied from the settings on the main thread.
              auto bytes = std::make_shared<std::string>(r.body);
              const int64_t max_pixels = settings.max_pixels;
              const std::uintmax_t bound = settings.cache_bytes;
              TPicture_Worker::Run<std::optional<engine::Picture>>(
                  [codec, file, bytes, max_pixels, bound] {
                    const auto* p = reinterpret_cast<const uint8_t*>(bytes->data());
                    return TProFile_Cache::Store(*codec, file, {p, bytes->size()}, max_pixels, bound);
                  },
                  [this, url, ticket](std::optional<engine::Picture> stored) {
                    if (!stored) {
                      quellor::DebugLog("ProFile: not a usable picture: " + url);
                      // Listing the address keeps the same unusable bytes from being downloaded at
                      // each request.
                      Add_Error(url);
                      return Put_Default(ticket);
                    }
                    auto sprite = engine::Sprite::Whole(std::make_shared<engine::Picture>(std::move(*stored)));
                    TProFile_Cache::Remember(url, sprite);
                    Put(sprite, ticket);
                  },
                  this);
            },
            this);
      },
      this);
}

void TProFile_Image::Put(engine::SpriteRef sprite, unsigned ticket) {
  // Counted down before the ticket test, because an outdated answer ends its request too. If B is
  // asked for while A loads, B's answer sets the sprite and leaves FLoading at 1; A's late answer
  // brings it to 0 and changes nothing else.
  --FLoading;
  if (ticket != FTicket) return;
  if (Self_Image) Self_Image->sprite = std::move(sprite);
  FFader_Time = kFade;
}

void TProFile_Image::Put_Default(unsigned ticket) { Put(FProFile_Sprite, ticket); }

void TProFile_Image::Add_Error(const std::string& url) {
  if (!Is_Error(url)) Error_Url_List.push_back(url);
}

bool TProFile_Image::Is_Error(const std::string& url) {
  return std::find(Error_Url_List.begin(), Error_Url_List.end(), url) != Error_Url_List.end();
}

std::vector<uint8_t> TProFile_Image::Image_Bytes() const {
  auto codec = Codec();
  if (!Self_Image || !Self_Image->sprite || !Self_Image->sprite->picture || !codec) return {};
  auto jpeg = codec->EncodeJpeg(*Self_Image->sprite->picture, engine::kDefaultJpegQuality);
  return jpeg ? *jpeg : std::vector<uint8_t>();
}

engine::Picture TProFile_Image::ScaleTexture(const engine::Picture& source, int targetWidth, int targetHeight) {
  return source.Scaled(targetWidth, targetHeight);
}
