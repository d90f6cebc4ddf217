/*
 * Reads a picture by name and fades it in on the UI image, the sprite view or both. Read() turns
 * the name into a web or file address, fetches it, has the worker decode it and sets the sprite a
 * few frames before Start_Fade(); OnFrame() then raises the colour. Since the name can change at
 * any of these waits, each later step compares its ticket with FRead_Ticket and gives up when a
 * newer read has begun.
 */
#include "account/streaming_assets_image.h"

#include <algorithm>

#include "account/picture_worker.h"
#include "account/profile_cache.h"
#include "base/helper_patterns.h"
#include "common/debug_log.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/image_codec.h"
#include "engine/layout_fields.h"
#include "engine/resource_store.h"
#include "engine/sprite_view.h"

namespace {

constexpr float kFade = 0.5f;

// The shipped file of that name: in the first folder file addresses may be read from
// that has it (the shipped files, and any the build adds), else the shipped folder.
std::filesystem::path Shipped_File(const std::string& name) {
  std::error_code ec;
  for (const auto& root : engine::Web().Settings().file_roots)
    if (std::filesystem::is_regular_file(root / name, ec)) return root / name;
  // Returned without a check; Read() deals with an answer that is not Ok.
  return engine::Engine::Current().Paths().shipped / name;
}

}  // namespace

void TStreamingAssets_Image::Configure(const engine::LayoutFields& fields) {
  FileName = fields.String("FileName", FileName);
}

void TStreamingAssets_Image::OnCreate() {
  FSelf_Image = Object().GetComponent<engine::Image>();
  FSelf_Sprite_View = Object().GetComponent<engine::SpriteView>();
}

void TStreamingAssets_Image::OnFirstFrame() {
  FIs_ReadOK = false;
  if (FileName.empty()) return;
  Set_Color(0);
  Read();
}

void TStreamingAssets_Image::Set_FileName(const std::string& _filename) {
  FIs_ReadOK = false;
  Set_Color(0);
  if (_filename == FileName) {
    Start_Fade();
    return;
  }
  FileName = _filename;
  Read();
}

void TStreamingAssets_Image::Read() {
  // Taken before the name is checked, so that a refused name also outdates a read still under way.
  const unsigned ticket = ++FRead_Ticket;
  std::string n = FileName;
  // Backslashes become slashes first, so that the path check and the file lookup see the same
  // separators.
  std::replace(n.begin(), n.end(), '\\', '/');
  std::string address;
  // For TUrl_Image the first test fails, so a web address has to pass as a shipped path or is
  // refused.
  if (Allows_Web() && THelper::IsUrl(n)) {
    address = n;
  } else if (engine::ResourceStore::IsSafePath(n)) {
    address = "file://" + Shipped_File(n).string();
  } else {
    // A name that climbs out of the shipped files is not read.
    quellor::DebugLog("Shipped picture refused: " + n);
    Set_Sprite(nullptr);
    return;
  }
  engine::Web().Get(
      address,
      [this, ticket, address](const engine::WebResponse& r) {
        if (ticket != FRead_Ticket) return;
        auto codec = engine::Engine::Current().Options().image_codec;
        if (!r.Ok() || !codec) {
          quellor::DebugLog("Shipped picture not read: " + address);
          Set_Sprite(nullptr);
          return;
        }
        auto bytes = std::make_shared<std::string>(r.body);
        // Read on the main thread and passed by value, so the job does not touch the engine's
        // settings.
        const int64_t max_pixels = engine::Resources().max_picture_pixels;
        TPicture_Worker::Run<std::optional<engine::Picture>>(
            [codec, bytes, max_pixels] {
              std::string error;
              const auto* p = reinterpret_cast<const uint8_t*>(bytes->data());
              return engine::DecodePicture(*codec, {p, bytes->size()}, max_pixels, error);
            },
            [this, ticket](std::optional<engine::Picture> picture) {
              if (ticket != FRead_Ticket) return;
              if (!picture) {
                Set_Sprite(nullptr);
                return;
              }
              Set_Sprite(engine::Sprite::Whole(std::make_shared<engine::Picture>(std::move(*picture))));
              // The new sprite stays black for three frames, which keeps the frames right after
              // the swap out of the fade's time.
              engine::Tasks().AfterFrames(3, [this, ticket] {
                if (ticket == FRead_Ticket) Start_Fade();
              }, this);
            },
            this);
      },
      this);
}

void TStreamingAssets_Image::Start_Fade() {
  FFading = true;
  FFade_Start = engine::Time().real_time;
}

void TStreamingAssets_Image::OnFrame() {
  if (!FFading) return;
  const float t = static_cast<float>(engine::Time().real_time - FFade_Start);
  // Full colour is reached at kFade: 0.25 s gives 0.5 and 0.5 s gives 1, so the factor 2 and kFade
  // must change together.
  Set_Color(std::min(1.0f, 2 * t));
  // The small tolerance lets a time that rounds to just under 0.5 end the fade without waiting for
  // another frame.
  if (t >= kFade - 1e-5f) {
    FFading = false;
    FIs_ReadOK = true;
  }
}

void TStreamingAssets_Image::Set_Color(float k) {
  const engine::Color c{k, k, k, 1};
  if (FSelf_Image) FSelf_Image->color = c;
  if (FSelf_Sprite_View) FSelf_Sprite_View->color = c;
}

void TStreamingAssets_Image::Set_Sprite(engine::SpriteRef sprite) {
  // Copied here and moved only in the next line, as an object may have both components.
  if (FSelf_Image) FSelf_Image->sprite = sprite;
  if (FSelf_Sprite_View) FSelf_Sprite_View->sprite = std::move(sprite);
}
