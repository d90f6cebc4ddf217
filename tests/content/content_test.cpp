// The generated media, checked as the game uses it: every name a layout, a scene or
// the resource list (assets/CONTENT.md) gives resolves and decodes; the tile set's
// outlines differ; the music loops without a gap; the clips share one loudness.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/debug_log.h"
#include "engine/app_paths.h"
#include "engine/audio_system.h"
#include "engine/image_codec.h"
#include "engine/resource_store.h"
#include "engine/sdl/sdl_image_codec.h"
#include "tools/loudness.h"
#include "tools/ogg_vorbis.h"
#include "tools/outline_mask.h"

namespace {

namespace fs = std::filesystem;

// Reads the generated pictures, music and clips from the asset and build folders and checks what
// they hold, so the media must have been generated before the tests run. The Content tests gather
// names from layouts, scenes and the resource list and load them through the game's ResourceStore,
// or decode shipped files and tiles directly. The Music and SoundClips tests bypass the store and
// measure decoded samples, with the tracks shared through one cache. Two further tests check the
// measuring tools themselves, the outline masks and the loudness meter, on shapes and tones with
// known answers.
const fs::path kAssets = engine::AppPaths::SourceAssets();
const fs::path kGenerated = QUELLOR_GENERATED_RESOURCES_DIR;
const fs::path kShipped = QUELLOR_GENERATED_SHIPPED_DIR;

// A file that cannot be opened gives an empty string rather than an error, so a missing file shows
// up later as a failed decode, a parse error or an empty sample list.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Content : public ::testing::Test {
 protected:
  // Setting a sink hands back the one before it. It is kept for the whole suite and put back in
  // TearDownTestSuite, so other suites in the same program log as before.
  static void SetUpTestSuite() { previous_ = quellor::SetDebugLogSink([](std::string_view) {}); }
  void SetUp() override {
    // Clips as the game's null output reads them: the length from the file's header.
    store_.SetClipLoader([](const fs::path& file, std::string name) {
      auto clip = std::make_shared<engine::AudioClip>();
      clip->name = std::move(name);
      clip->path = file.string();
      clip->length = engine::ReadClipLength(file);
      return engine::AudioClipRef(clip);
    });
  }
  static void TearDownTestSuite() { quellor::SetDebugLogSink(std::move(previous_)); }
  engine::sdl::SdlImageCodec codec_;
  // The store is given the address of codec_, so codec_ has to stay declared above it: members are
  // destroyed in reverse order, and the codec then outlives the store.
  engine::ResourceStore store_{{kAssets / "resources", kGenerated}, &codec_};
  static quellor::DebugLogSink previous_;

  std::optional<engine::Picture> Decode(const fs::path& file) {
    std::string bytes = ReadAll(file), error;
    // The span only views the bytes, which therefore have to live until the decode returns.
    return engine::DecodePicture(codec_, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                 64 << 20, error);
  }
};
quellor::DebugLogSink Content::previous_;

// Media a layout names: sprites and clips by path, shipped files by file name.
void CollectNames(const nlohmann::json& node, std::set<std::string>& sprites, std::set<std::string>& clips,
                  std::set<std::string>& shipped, const std::string& key = {}) {
  if (node.is_object()) {
    for (const auto& [k, v] : node.items()) CollectNames(v, sprites, clips, shipped, k);
  } else if (node.is_array()) {
    // Array elements keep the key of the array that holds them, so {"Sprites": ["Ui/Star"]} files
    // Ui/Star under "Sprites" and it counts as a sprite.
    for (const auto& v : node) CollectNames(v, sprites, clips, shipped, key);
  } else if (node.is_string()) {
    std::string s = node.get<std::string>();
    if (s.empty()) return;
    // A clip is known by its key or by its folder: a path under Bgm/ or Sound/ counts as a clip
    // whatever key it stands under.
    bool clip_key = key.find("AudioClip") != std::string::npos || key.find("audioClip") != std::string::npos ||
                    key.find("Clip") != std::string::npos || s.starts_with("Bgm/") || s.starts_with("Sound/");
    bool sprite_key = key == "sprite" || key.find("Sprite") != std::string::npos;
    // The order decides. A file name with an extension is a shipped file even under a sprite key,
    // so "Bg03.jpg" is not looked up as a sprite, and a clip path wins over a sprite key. Strings
    // that fit none of the three are not media and are dropped.
    if (s.ends_with(".jpg") || s.ends_with(".png")) shipped.insert(s);
    else if (clip_key) clips.insert(s);
    else if (sprite_key) sprites.insert(s);
  }
}

TEST_F(Content, EveryMediaNameOfTheLayoutsAndScenesResolvesAndDecodes) {
  std::set<std::string> sprites, clips, shipped;
  int layouts = 0;
  for (const fs::path& root : {kAssets / "resources", kAssets / "scenes"})
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.path().extension() == ".json") {
        CollectNames(nlohmann::json::parse(ReadAll(e.path())), sprites, clips, shipped);
        ++layouts;
      }
  // Without these two guards, an empty or moved folder would leave nothing to check and the loops
  // below would pass.
  ASSERT_GT(layouts, 3);
  ASSERT_FALSE(sprites.empty());
  for (const auto& name : sprites) {
    auto sprite = store_.LoadSprite(name);
    EXPECT_TRUE(sprite && sprite->width > 0 && sprite->height > 0) << "sprite " << name;
  }
  for (const auto& name : clips) {
    auto clip = store_.LoadClip(name);
    EXPECT_TRUE(clip && clip->length > 0) << "clip " << name;
  }
  for (const auto& name : shipped) {
    engine::AppPaths paths = engine::AppPaths::UnderFolder("/nonexistent", kAssets);
    paths.generated_shipped = kShipped;
    EXPECT_TRUE(Decode(paths.ShippedFile(name))) << "shipped " << name;
  }
}

// Names in backticks in the resource list, with "A_00 … A_05" ranges spelled out.
std::vector<std::string> ListedNames() {
  std::string text = ReadAll(kAssets / "CONTENT.md");
  std::vector<std::string> names;
  // Group 1 is a single name or the start of a range, group 3 the end of the range, empty for a
  // single name. A name needs exactly one slash and no dot, so a backticked file name such as
  // Bg00.jpg is not taken.
  std::regex token(R"(`([A-Za-z]+/[A-Za-z0-9_]+)`( … `([A-Za-z]+/[A-Za-z0-9_]+)`)?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it) {
    std::string first = (*it)[1], last = (*it)[3];
    if (last.empty()) {
      names.push_back(first);
      continue;
    }
    // Index of the first trailing digit. For "Sound/A_00" to "Sound/A_05" it is 8, which gives
    // from 0, to 5 and width 2. The same index cuts the last name, so both ends of a range need
    // prefixes of equal length, and a range whose first name has no number makes stoi throw.
    size_t digits = first.find_last_not_of("0123456789") + 1;
    int from = std::stoi(first.substr(digits)), to = std::stoi(last.substr(digits));
    int width = static_cast<int>(first.size() - digits);
    for (int i = from; i <= to; ++i) {
      std::string n = std::to_string(i);
      // Pads to the width of the first number: 5 becomes "05" at width 2. The min keeps the count
      // of zeros from going below zero when a number outgrows the width, as 10 does in a range
      // that starts at 8.
      names.push_back(first.substr(0, digits) + std::string(width - std::min<int>(width, n.size()), '0') + n);
    }
  }
  return names;
}

TEST_F(Content, EveryListedResourceExistsAndDecodes) {
  auto names = ListedNames();
  // Catches a list whose notation no longer fits the pattern, which would otherwise leave almost
  // nothing to check.
  ASSERT_GT(names.size(), 200u);
  int pictures = 0, sounds = 0;
  for (const auto& name : names) {
    if (name.starts_with("Bgm/") || name.starts_with("Sound/")) {
      auto clip = store_.LoadClip(name);
      EXPECT_TRUE(clip && clip->length > 0) << name;
      ++sounds;
    } else {
      auto sprite = store_.LoadSprite(name);
      EXPECT_TRUE(sprite && sprite->width > 0) << name;
      ++pictures;
    }
  }
  EXPECT_GT(pictures, 150);
  EXPECT_GT(sounds, 40);
  for (int i = 0; i < 18; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Bg%02d.jpg", i);
    auto picture = Decode(kShipped / name);
    ASSERT_TRUE(picture) << name;
    EXPECT_GE(picture->Width(), 1080) << name;
    EXPECT_GE(picture->Height(), 1920) << name;
  }
  int flags = 0;
  // The comparison adds 1 for a picture and 0 for any other file in the folder.
  for (const auto& e : fs::directory_iterator(kGenerated / "flags")) flags += e.path().extension() == ".png";
  EXPECT_EQ(flags, 249);  // every ISO 3166-1 country
}

TEST_F(Content, NineSliceBordersComeFromTheSidecarAndAnUnusableOneIsIgnored) {
  auto button = store_.LoadSprite("Ui/Button_Green");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->border.left, 40);
  EXPECT_EQ(button->border.top, 40);
  EXPECT_EQ(button->border.right, 40);
  EXPECT_EQ(button->border.bottom, 48);
  EXPECT_FALSE(store_.LoadSprite("Ui/Star")->border.Any());
  // Borders wider than the picture are refused: the sprite is drawn whole.
  fs::path folder = fs::temp_directory_path() / ("quellor-slice-" + std::to_string(::getpid()));
  fs::create_directories(folder / "Ui");
  fs::copy_file(kGenerated / "Ui/Button_Green.png", folder / "Ui/Wide.png");
  // The temporary stream is closed at the end of this statement, so the sidecar is complete on
  // disk before the store looks for it.
  std::ofstream(folder / "Ui/Wide.slice") << "100 40 100 40\n";
  // This store has the temporary folder as its only root, so Ui/Wide can come from nowhere else.
  engine::ResourceStore other({folder}, &codec_);
  auto wide = other.LoadSprite("Ui/Wide");
  ASSERT_TRUE(wide);
  EXPECT_FALSE(wide->border.Any());
  fs::remove_all(folder);
}

// Colour weighted by alpha, so pixels compare by what they show: a fully transparent pixel is
// black whatever colour it stores, and white at half alpha gives 0.5 in each channel.
std::array<double, 3> Rgb(const engine::Picture& p, int x, int y) {
  engine::Color c = p.Pixel(x, y);
  return {c.r * c.a, c.g * c.a, c.b * c.a};
}

TEST_F(Content, SeventyTwoTilesWithNamesInOrderAndOutlinesOfTheirOwn) {
  auto face = Decode(kGenerated / "Tiles/Pa_Face.png");
  ASSERT_TRUE(face);
  std::vector<std::vector<bool>> masks;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(kGenerated / "Tiles"))
    if (std::regex_match(e.path().stem().string(), std::regex("Pa_[0-9]+"))) names.insert(e.path().stem().string());
  // The pattern above leaves out Pa_Face. With two-digit names, 72 different ones that start at 00
  // and end at 71 leave no gap, and the set's text order is also the number order.
  ASSERT_EQ(names.size(), 72u);
  EXPECT_EQ(*names.begin(), "Pa_00");
  EXPECT_EQ(*names.rbegin(), "Pa_71");
  for (const auto& name : names) {
    auto tile = Decode(kGenerated / "Tiles" / (name + ".png"));
    ASSERT_TRUE(tile) << name;
    // The face is read at the tile's coordinates, so the two pictures have to match in size.
    ASSERT_EQ(tile->Width(), face->Width());
    masks.push_back(media::OutlineMask(tile->Width(), tile->Height(), [&](int x, int y) { return Rgb(*tile, x, y); },
                                       [&](int x, int y) { return Rgb(*face, x, y); }));
    int ink = static_cast<int>(std::count(masks.back().begin(), masks.back().end(), true));
    EXPECT_GT(ink, 120) << name << " shows too little";  // a subject, not an empty face
  }
  // Compares each pair once, 72 * 71 / 2 = 2556 in all. The masks were added in name order, so an
  // index is also the tile's number in the message.
  for (size_t i = 0; i < masks.size(); ++i)
    for (size_t j = i + 1; j < masks.size(); ++j)
      EXPECT_LE(media::Overlap(masks[i], masks[j]), media::kSameOutline) << "Pa_" << i << " and Pa_" << j;
}

TEST(OutlineMask, TellsTheSameShapeInAnotherColourFromAnotherShape) {
  // A disc and the same disc in another colour are the same outline; a bar is not.
  auto draw = [](int kind) {
    // Kind 0 is a red disc, 1 a green disc and 2 a red bar. The kind is captured by value because
    // the returned function outlives the call to draw.
    return [kind](int x, int y) -> std::array<double, 3> {
      bool disc = std::hypot(x - 64.0, y - 64.0) < 40, bar = std::abs(x - 64) < 12;
      bool in = kind == 2 ? bar : disc;
      if (!in) return {1, 1, 1};
      return kind == 1 ? std::array<double, 3>{0, 0.6, 0} : std::array<double, 3>{0.9, 0, 0};
    };
  };
  auto blank = [](int, int) { return std::array<double, 3>{1, 1, 1}; };
  auto red = media::OutlineMask(128, 128, draw(0), blank), green = media::OutlineMask(128, 128, draw(1), blank),
       bar = media::OutlineMask(128, 128, draw(2), blank);
  EXPECT_GT(media::Overlap(red, green), media::kSameOutline);
  // The bar has the red of the first disc, so only the shape can tell them apart.
  EXPECT_LT(media::Overlap(red, bar), media::kSameOutline);
}

const char* const kTracks[] = {"After_School_Jamboree", "Bunny_Hop", "Cuckoo_Clock", "Darktown_Strutters_Ball",
                               "Fantasyland", "Happy_Birthday_Mambo", "How_About_It", "Jigsaw_Puzzle",
                               "Merengue_de_Limon", "Rainbow_Forest", "Robot_Boogie", "Title", "Palmtrees", "Waiting"};

// Each track decoded once for the suite.
const media::StereoSound& Track(const std::string& name) {
  // The map lives as long as the program and its nodes do not move when others are added, so a
  // returned reference stays valid while further tracks are decoded.
  static std::map<std::string, media::StereoSound> decoded;
  auto [it, fresh] = decoded.try_emplace(name);
  if (fresh) media::ReadOggVorbis(kGenerated / "Bgm" / (name + ".ogg"), it->second);
  return it->second;
}

// Mean power in decibels relative to full scale: a constant 0.1 has a mean square of 0.01 and
// reads -20. The tiny addend keeps the logarithm finite, so pure silence reads -200. The range
// must not be empty and must lie within the samples.
double RmsDb(const std::vector<float>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count; ++i) sum += double(s[i]) * s[i];
  return 10 * std::log10(sum / count + 1e-20);
}

TEST(Music, EveryTrackLastsAMinuteAndLoopsWithoutAClickOrAGap) {
  for (const char* name : kTracks) {
    SCOPED_TRACE(name);
    fs::path file = kGenerated / "Bgm" / (std::string(name) + ".ogg");
    EXPECT_GE(engine::ReadClipLength(file), 60.0f);  // from the header, as the game reads it
    const media::StereoSound& s = Track(name);
    size_t n = s.left.size();
    ASSERT_GE(n, 60u * s.rate);
    for (const auto* ch : {&s.left, &s.right}) {
      // The step from the last sample to the first is no larger than the music's own
      // steps: the 99.9th percentile of the sample-to-sample differences.
      std::vector<float> steps(n - 1);
      for (size_t i = 0; i + 1 < n; ++i) steps[i] = std::abs((*ch)[i + 1] - (*ch)[i]);
      // Puts the value that a full sort would place at this index there, without sorting the rest.
      // With 2880000 samples there are 2879999 steps and the index is 2877119. Using this
      // percentile and not the maximum keeps a few sharp attacks from excusing an audible jump at
      // the seam.
      std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
      float typical = steps[steps.size() * 999 / 1000];
      EXPECT_LE(std::abs(ch->front() - ch->back()), typical);
      // Sound on both sides of the seam: no silent gap.
      size_t window = s.rate / 20;
      // The window is a twentieth of a second, 2205 samples at 44100 Hz, taken here from the start
      // of the loop and below from its end.
      EXPECT_GT(RmsDb(*ch, 0, window), -45);
      EXPECT_GT(RmsDb(*ch, n - window, window), -45);
    }
  }
}

TEST(Music, TracksDifferInTempoOrKeyAndDoNotClip) {
  std::set<size_t> lengths;
  for (const char* name : kTracks) {
    const media::StereoSound& s = Track(name);
    ASSERT_FALSE(s.left.empty()) << name;
    // Lengths are counted in whole tenths of a second, so loops of 60.03 s and 60.08 s both become
    // 600 and count as one.
    lengths.insert(s.left.size() / (s.rate / 10));
    float peak = 0;
    // Both channels are read with the left one's index, so they must be equally long.
    for (size_t i = 0; i < s.left.size(); ++i) peak = std::max({peak, std::abs(s.left[i]), std::abs(s.right[i])});
    EXPECT_LT(peak, 1.0f) << name;
  }
  EXPECT_GE(lengths.size(), 10u);  // loops of their own lengths: tempos and metres differ
}

// Walks the RIFF chunks up to the samples, which it takes to be 16-bit mono without looking at the
// format fields. The rate is read at a fixed offset, so the format chunk has to come first. A file
// with the wrong signature gives an empty list and leaves rate as it was.
std::vector<float> ReadWavMono16(const fs::path& file, int& rate) {
  std::string b = ReadAll(file);
  // Little-endian read. Each byte goes through uint8_t first because char may be signed, and a
  // byte from 0x80 up would otherwise spread its sign over the higher bits. The bytes 80 BB 00 00
  // give 48000.
  auto u32 = [&](size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                                     uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24; };
  std::vector<float> s;
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return s;
  rate = static_cast<int>(u32(24));
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = u32(at + 4);
    if (b.compare(at, 4, "data") == 0) {
      // Bounded by the chunk's stated size and also by the end of the file, so a size that is too
      // large cannot lead past the buffer. An odd last byte is left out.
      for (size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < b.size(); i += 2)
        s.push_back(static_cast<int16_t>(uint16_t(uint8_t(b[i])) | uint16_t(uint8_t(b[i + 1])) << 8) / 32768.0f);
      break;
    }
    // Skips the id and size, 8 bytes, and then the body: a format chunk of 16 bytes at 12 leads to
    // 36.
    at += 8 + size;
  }
  return s;
}

TEST(SoundClips, AllShareOneLoudnessWithinOneLuAndNoneClips) {
  // The first clip replaces both start values. With no clips the spread would be negative and
  // pass, which is why the count is checked as well.
  double lowest = 1e9, highest = -1e9;
  int count = 0;
  for (const auto& e : fs::directory_iterator(kGenerated / "Sound")) {
    if (e.path().extension() != ".wav") continue;
    int rate = 0;
    auto s = ReadWavMono16(e.path(), rate);
    ASSERT_FALSE(s.empty()) << e.path();
    EXPECT_LT(s.size(), static_cast<size_t>(rate) * 2) << e.path() << " is not short";
    double lufs = media::IntegratedLoudness({s}, rate);
    lowest = std::min(lowest, lufs);
    highest = std::max(highest, lufs);
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 0.95f) << e.path();
    ++count;
  }
  EXPECT_GE(count, 30);
  EXPECT_LE(highest - lowest, 1.0) << "from " << lowest << " to " << highest << " LUFS";
}

// Integrated loudness spreads a short cue over a 400 ms block; at its loudest tenth of a
// second the failed-link cue must still be as loud as the click that it answers.
TEST(SoundClips, TheFailedLinkIsHeardAsWellAsTheClick) {
  int rate = 0;
  auto error = ReadWavMono16(kGenerated / "Sound" / "Error.wav", rate);
  // Both reads write the same rate and the later one stays, so the two files must share a rate for
  // the measurements below.
  auto click = ReadWavMono16(kGenerated / "Sound" / "Click.wav", rate);
  ASSERT_FALSE(error.empty());
  ASSERT_FALSE(click.empty());
  double e = media::MaxWindowLoudness(error, rate, 0.1), c = media::MaxWindowLoudness(click, rate, 0.1);
  EXPECT_NEAR(e, c, 1.0) << "failed link " << e << " LUFS, click " << c << " LUFS";
}

TEST(Loudness, MeasuresAFullScaleSineAsTheStandardDoes) {
  // BS.1770: a 0 dBFS 997 Hz sine in one channel reads -3.01 LUFS.
  std::vector<float> sine(48000 * 3);
  // 997 is prime and shares no factor with 48000, so the samples do not repeat within a second and
  // come close to the true peak.
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(std::sin(2 * M_PI * 997 * i / 48000.0));
  EXPECT_NEAR(media::IntegratedLoudness({sine}, 48000), -3.01, 0.1);
  // A factor of 0.1 is 20 * log10(0.1) = -20 dB, which takes the expected reading from -3.01 to
  // -23.01.
  for (float& v : sine) v *= 0.1f;  // -20 dB
  EXPECT_NEAR(media::IntegratedLoudness({sine}, 48000), -23.01, 0.1);
  // A steady tone is as loud in any window as over its whole length.
  EXPECT_NEAR(media::MaxWindowLoudness(sine, 48000, 0.1), -23.01, 0.1);
}

}  // namespace
