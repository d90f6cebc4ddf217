// The review sheet: every generated picture in one PNG with its resource name, a
// short preview of every music track around its loop seam (3 s before it, 9 s after),
// and every sound clip in one file.

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <fstream>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/canvas.h"
#include "tools/media_group.h"
#include "tools/ogg_vorbis.h"

namespace fs = std::filesystem;

namespace media {
namespace {

// In pixels: each picture gets a square of kCell with a strip of kLabel below it for the name, so
// a row is 184 high and the sheet 3300 wide.
constexpr int kCell = 150, kLabel = 34, kColumns = 22;

// Wraps the text to width, centres it and blends it over the sheet. Without a font it does
// nothing, so the sheet still comes out, only unlabelled.
void Label(TTF_Font* font, Canvas& sheet, const std::string& text, int x, int y, int width) {
  if (!font) return;
  SDL_Surface* rendered = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{40, 44, 60, 255}, width);
  if (!rendered) return;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(rendered);
  if (!s) return;
  // Text wider than the column starts at x instead of shifting left into the neighbouring cell.
  int ox = x + std::max(0, (width - s->w) / 2);
  // Lines beyond the label strip are cut off so that they don't run into the row below.
  for (int yy = 0; yy < std::min(s->h, kLabel); ++yy) {
    auto* row = static_cast<const uint8_t*>(s->pixels) + yy * s->pitch;
    for (int xx = 0; xx < s->w; ++xx)
      sheet.Blend(ox + xx, y + yy, {row[4 * xx] / 255.0f, row[4 * xx + 1] / 255.0f, row[4 * xx + 2] / 255.0f, row[4 * xx + 3] / 255.0f});
  }
  SDL_FreeSurface(s);
}

// Our own clips: 16-bit mono PCM WAV.
bool ReadWav(const fs::path& file, std::vector<float>& out, int& rate) {
  std::ifstream in(file, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
  };
  // The size check has to come before the fixed read at offset 24, since u32 does no bounds check
  // of its own.
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0) return false;
  rate = static_cast<int>(u32(24));
  // Walks the chunks: each has a 4-byte name, a 4-byte size and then its body. With a 16-byte
  // format chunk at 12, the next one is at 12 + 8 + 16 = 36.
  for (size_t at = 12; at + 8 <= b.size(); at += 8 + u32(at + 4))
    if (b.compare(at, 4, "data") == 0) {
      // The end is capped at the file size, so a cut-off file yields the samples it has. Dividing
      // by 32768 maps them to -1 up to just below 1.
      for (size_t i = at + 8; i + 1 < std::min<size_t>(b.size(), at + 8 + u32(at + 4)); i += 2)
        out.push_back(static_cast<int16_t>(uint16_t(uint8_t(b[i])) | uint16_t(uint8_t(b[i + 1])) << 8) / 32768.0f);
      return true;
    }
  return false;
}

}  // namespace

// Having no pictures at all ends the run here with false, before any audio preview. After that,
// unreadable inputs are skipped and only failed writes turn the result false.
bool MakeContactSheet(const GroupContext& ctx) {
  std::vector<std::pair<std::string, fs::path>> pictures;  // name, file
  for (const char* root : {"resources", "shipped"}) {
    fs::path base = ctx.generated / root;
    if (!fs::is_directory(base)) continue;
    for (const auto& e : fs::recursive_directory_iterator(base)) {
      auto ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".png" && ext != ".jpg")) continue;
      std::string name = fs::relative(e.path(), base).generic_string();
      // Names under resources lose their extension; those under shipped keep it.
      if (std::string(root) == "resources") name = name.substr(0, name.size() - ext.size());
      pictures.push_back({name, e.path()});
    }
  }
  // Directory iteration has no fixed order, so sorting by name keeps the layout stable between
  // runs.
  std::sort(pictures.begin(), pictures.end());
  if (pictures.empty()) {
    std::fprintf(stderr, "quellor-media: no pictures under %s\n", ctx.generated.string().c_str());
    return false;
  }
  // Rounds up: 45 pictures need (45 + 21) / 22 = 3 rows.
  int rows = (static_cast<int>(pictures.size()) + kColumns - 1) / kColumns;
  Canvas sheet(kColumns * kCell, rows * (kCell + kLabel), Hex(0xF4F1EA));
  TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", 13);
  for (size_t i = 0; i < pictures.size(); ++i) {
    int x = static_cast<int>(i % kColumns) * kCell, y = static_cast<int>(i / kColumns) * (kCell + kLabel);
    // A checked ground shows what is transparent.
    for (int yy = 6; yy < kCell - 6; ++yy)
      for (int xx = 6; xx < kCell - 6; ++xx)
        sheet.At(x + xx, y + yy) = ((xx / 10 + yy / 10) % 2) ? Hex(0xDCD8D0) : Hex(0xC8C4BC);
    Canvas picture;
    // An unreadable picture leaves its checked cell empty and unlabelled, while the others keep
    // their places.
    if (!ReadPicture(pictures[i].second, picture)) continue;
    // Fits the picture into 134 by 134, leaving 8 pixels on each side, and never enlarges: 268 by
    // 134 gets scale 0.5 and becomes 134 by 67. The lower bound of 1 below keeps very thin
    // pictures visible.
    float scale = std::min(1.0f, std::min((kCell - 16.0f) / picture.Width(), (kCell - 16.0f) / picture.Height()));
    int w = std::max(1, static_cast<int>(picture.Width() * scale)), h = std::max(1, static_cast<int>(picture.Height() * scale));
    sheet.Draw(scale < 1 ? picture.Resized(w, h) : picture, x + (kCell - w) / 2, y + (kCell - h) / 2);
    Label(font, sheet, pictures[i].first, x + 2, y + kCell, kCell - 4);
  }
  if (font) TTF_CloseFont(font);
  bool ok = WritePng(sheet, ctx.out / "contact-sheet.png");
  std::printf("contact sheet: %s (%zu pictures)\n", (ctx.out / "contact-sheet.png").string().c_str(), pictures.size());
  fs::path music = ctx.generated / "resources" / "Bgm";
  if (fs::is_directory(music)) {
    for (const auto& e : fs::directory_iterator(music)) {
      if (e.path().extension() != ".ogg") continue;
      StereoSound track, preview;
      if (!ReadOggVorbis(e.path(), track)) continue;
      size_t before = 3 * static_cast<size_t>(track.rate), after = 9 * static_cast<size_t>(track.rate);
      size_t n = track.left.size();
      // Tracks shorter than 3 or 9 seconds give what they have, which keeps the iterators below in
      // range. The count comes from the left channel, so both channels must be equally long.
      before = std::min(before, n);
      after = std::min(after, n);
      preview.rate = track.rate;
      // The end of the track goes first and its beginning follows, so the loop seam is heard in
      // the middle of the preview.
      preview.left.assign(track.left.end() - before, track.left.end());
      preview.right.assign(track.right.end() - before, track.right.end());
      preview.left.insert(preview.left.end(), track.left.begin(), track.left.begin() + after);
      preview.right.insert(preview.right.end(), track.right.begin(), track.right.begin() + after);
      // The write stands before "&& ok" so that an earlier failure doesn't stop later previews
      // from being written.
      ok = WriteOggVorbis(preview, ctx.out / "previews" / e.path().filename(), 0.3f) && ok;
    }
    std::printf("previews: %s (3 s before each track's loop seam, 9 s after)\n", (ctx.out / "previews").string().c_str());
  }
  // Every clip in name order, half a second apart, in one file.
  fs::path clips = ctx.generated / "resources" / "Sound";
  if (fs::is_directory(clips)) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(clips))
      if (e.path().extension() == ".wav") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    StereoSound all;
    for (const auto& f : files) {
      std::vector<float> s;
      int rate = 0;
      // Nothing here resamples, so a clip whose rate differs from the default rate of StereoSound
      // is left out.
      if (!ReadWav(f, s, rate) || rate != all.rate) continue;
      // Half a second of silence is added to the clip itself, then the mono samples go to both
      // sides.
      s.resize(s.size() + all.rate / 2, 0.0f);
      all.left.insert(all.left.end(), s.begin(), s.end());
      all.right.insert(all.right.end(), s.begin(), s.end());
    }
    if (!all.left.empty()) {
      ok = WriteOggVorbis(all, ctx.out / "previews" / "Sound_clips.ogg", 0.5f) && ok;
      std::printf("clips: %s (%zu clips in name order)\n", (ctx.out / "previews" / "Sound_clips.ogg").string().c_str(), files.size());
    }
  }
  return ok;
}

}  // namespace media
