/*
 * PNG and JPEG bytes become RGBA pictures here, and pictures become file bytes again, all in
 * memory. Decoding wraps the input in a read stream, lets SDL_image load it, converts the surface
 * to RGBA32 and copies its rows into a Picture. Encoding goes the other way: the picture is copied
 * to a surface, and SDL_image saves that through a custom stream whose writes append to a byte
 * vector. Failures come back as an empty optional, and decoding also fills in the error text.
 */
#include "engine/sdl/sdl_image_codec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

namespace engine::sdl {
namespace {

// An SDL write stream into a byte vector.
struct Sink {
  std::vector<uint8_t> bytes;
};

// SDL expects the number of objects written, not bytes, so this returns count; a smaller number
// would read as a failed write.
size_t SinkWrite(SDL_RWops* ops, const void* data, size_t size, size_t count) {
  auto* sink = static_cast<Sink*>(ops->hidden.unknown.data1);
  const auto* p = static_cast<const uint8_t*>(data);
  sink->bytes.insert(sink->bytes.end(), p, p + size * count);
  return count;
}
Sint64 SinkSize(SDL_RWops* ops) { return static_cast<Sink*>(ops->hidden.unknown.data1)->bytes.size(); }
Sint64 SinkSeek(SDL_RWops* ops, Sint64, int) { return SinkSize(ops); }
size_t SinkRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
int SinkClose(SDL_RWops* ops) { SDL_FreeRW(ops); return 0; }

// The stream holds a bare pointer to the sink, so the sink must outlive it. Closing the stream
// frees the SDL_RWops and leaves the collected bytes alone.
SDL_RWops* OpenSink(Sink& sink) {
  SDL_RWops* ops = SDL_AllocRW();
  if (!ops) return nullptr;
  ops->size = SinkSize;
  ops->seek = SinkSeek;
  ops->read = SinkRead;
  ops->write = SinkWrite;
  ops->close = SinkClose;
  ops->type = SDL_RWOPS_UNKNOWN;
  ops->hidden.unknown.data1 = &sink;
  return ops;
}

SDL_Surface* ToSurface(const Picture& picture) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, picture.Width(), picture.Height(), 32,
                                                  SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  // Copied row by row because a surface's pitch may be larger than width * 4, while the picture's
  // rows are packed.
  for (int y = 0; y < picture.Height(); ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                picture.Rgba().data() + static_cast<size_t>(y) * picture.Width() * 4,
                static_cast<size_t>(picture.Width()) * 4);
  return s;
}

}  // namespace

SdlImageCodec::SdlImageCodec() { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); }
SdlImageCodec::~SdlImageCodec() { IMG_Quit(); }

std::optional<Picture> SdlImageCodec::Decode(std::span<const uint8_t> bytes, std::string& error) {
  SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!in) { error = SDL_GetError(); return std::nullopt; }
  // The 1 hands the stream over to SDL_image, which closes it on failure too, so no path here
  // frees it.
  SDL_Surface* loaded = IMG_Load_RW(in, 1);
  if (!loaded) { error = IMG_GetError(); return std::nullopt; }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) { error = SDL_GetError(); return std::nullopt; }
  Picture picture(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(picture.Rgba().data() + static_cast<size_t>(y) * rgba->w * 4,
                static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch,
                static_cast<size_t>(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return picture;
}

std::optional<std::vector<uint8_t>> SdlImageCodec::EncodePng(const Picture& picture) {
  if (picture.Empty()) return std::nullopt;
  SDL_Surface* s = ToSurface(picture);
  if (!s) return std::nullopt;
  Sink sink;
  SDL_RWops* out = OpenSink(sink);
  int rc = out ? IMG_SavePNG_RW(s, out, 1) : -1;
  SDL_FreeSurface(s);
  if (rc != 0) return std::nullopt;
  // The explicit move is needed because sink.bytes is a member, which a plain return would copy.
  return std::move(sink.bytes);
}

std::optional<std::vector<uint8_t>> SdlImageCodec::EncodeJpeg(const Picture& picture, int quality) {
  if (picture.Empty()) return std::nullopt;
  SDL_Surface* s = ToSurface(picture);
  if (!s) return std::nullopt;
  Sink sink;
  SDL_RWops* out = OpenSink(sink);
  int rc = out ? IMG_SaveJPG_RW(s, out, 1, std::clamp(quality, 1, 100)) : -1;
  SDL_FreeSurface(s);
  if (rc != 0) return std::nullopt;
  return std::move(sink.bytes);
}

}  // namespace engine::sdl
