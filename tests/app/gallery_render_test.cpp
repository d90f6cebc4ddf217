// The gallery drawn headless with the SDL backend: chosen pixels, text extents,
// label caching and the gallery's working parts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/gallery_scene.h"
#include "app/game_behaviours.h"
#include "common/debug_log.h"
#include "common/random_source.h"
#include "engine/audio_system.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/scroll_view.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_input.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/text.h"

namespace quellor::app {
namespace {

using engine::Color;
using engine::Vec2;

// Records what the sound model asks to be played.
class RecordingAudio : public engine::NullAudioOutput {
 public:
  // Notes the path, then lets the null output hand out the voice, so that an AudioSource goes on
  // as it would with any output. The list only grows, so tests compare its size with all the
  // sounds started since SetUp.
  Voice Start(const engine::AudioClip& clip, float volume, bool loop) override {
    started.push_back(clip.path);
    return NullAudioOutput::Start(clip, volume, loop);
  }
  std::vector<std::string> started;
};

// The static keeps one measurer for the whole run, so the fonts are loaded once. Renderer and
// engine share it, which makes measured and drawn text agree.
std::shared_ptr<engine::sdl::TtfTextMeasurer> Fonts() {
  static auto fonts = std::make_shared<engine::sdl::TtfTextMeasurer>();
  return fonts;
}

class GalleryRender : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_sink_ = quellor::SetDebugLogSink([](std::string_view) {});
    RandomSource::Shared().Seed(7);
    engine::sdl::WindowOptions wo;
    wo.headless = true;
    wo.headless_density = Density();
    std::string error;
    window_ = engine::sdl::SdlWindow::Open(wo, error);
    ASSERT_TRUE(window_) << error;
    ASSERT_TRUE(Fonts()->Ok());
    renderer_ = std::make_shared<engine::sdl::SdlRenderer>(window_->Renderer(), Fonts());
    folder_ = std::filesystem::temp_directory_path() / ("quellor-gallery-test-" + std::to_string(::getpid()));
    engine::EngineOptions eo;
    eo.paths = engine::AppPaths::UnderFolder(folder_, engine::AppPaths::SourceAssets());
    eo.extra_resource_roots.push_back(QUELLOR_GENERATED_RESOURCES_DIR);
    eo.screen_width = window_->PixelWidth();
    eo.screen_height = window_->PixelHeight();
    eo.text_measurer = Fonts();
    eo.image_codec = std::make_shared<engine::sdl::SdlImageCodec>();
    eo.renderer = renderer_;
    eo.audio = audio_;
    engine_ = std::make_unique<engine::Engine>(std::move(eo));
    RegisterGameBehaviours();
    ASSERT_TRUE(engine_->LoadSceneNow("gallery"));
  }
  // Drawable pixels per window point.
  virtual int Density() const { return 1; }
  void TearDown() override {
    engine_.reset();
    renderer_.reset();
    window_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    quellor::SetDebugLogSink(std::move(previous_sink_));
  }

  // Each frame is a fixed thirtieth of a second, so 30 steps make one second of game time however
  // fast the test runs.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine_->Step(1.0f / 30);
  }
  // The name must exist in the scene, since a reference is returned; the expectation puts the
  // missing name in the log.
  engine::GameObject& Object(const char* name) {
    engine::GameObject* o = engine_->Scene().Find(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  // The middle of the element in canvas units, as both Tap and PixelAt take them. Events for
  // SdlInput need pixels and go through CanvasToScreen first.
  Vec2 Centre(const char* name) {
    auto r = Object(name).Rect().WorldRect();
    return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
  }
  std::string TextOf(const char* name) { return Object(name).GetComponent<engine::Text>()->GetText(); }
  // Press and release are queued together and handled in one step, so a whole click costs a single
  // frame.
  void Tap(Vec2 at) {
    engine_->Input().QueuePointerDown(at);
    engine_->Input().QueuePointerUp(at);
    Step();
  }
  // The drawn frame's pixel at a canvas point.
  Color PixelAt(const engine::Picture& frame, Vec2 canvas) {
    // Canvas y grows upwards from the middle and screen y downwards from the top. At 450 pixels
    // for 800 units, the point (0, 300) lies 168.75 pixels above row 400, so it is read near (225,
    // 231).
    Vec2 p = engine_->CanvasToScreen(canvas);
    return frame.Pixel(static_cast<int>(p.x), static_cast<int>(p.y));
  }
  // Reads back what the last Step drew, so a change shows only after another Step. If reading
  // fails, the test is marked failed and gets an empty picture.
  engine::Picture Frame() {
    auto frame = window_->ReadPixels();
    EXPECT_TRUE(frame.has_value());
    return frame ? *frame : engine::Picture();
  }

  quellor::DebugLogSink previous_sink_;
  std::unique_ptr<engine::sdl::SdlWindow> window_;
  std::shared_ptr<engine::sdl::SdlRenderer> renderer_;
  std::filesystem::path folder_;
  std::unique_ptr<engine::Engine> engine_;
  std::shared_ptr<RecordingAudio> audio_ = std::make_shared<RecordingAudio>();
};

// The default tolerance is four steps of an 8-bit channel, enough for rounding in blending. Alpha
// is not compared.
void ExpectColor(Color got, Color want, const char* where, float tolerance = 4.0f / 255) {
  EXPECT_NEAR(got.r, want.r, tolerance) << where;
  EXPECT_NEAR(got.g, want.g, tolerance) << where;
  EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

Color Over(Color top, float alpha, Color under) { return engine::Lerp(under, top, alpha); }

TEST_F(GalleryRender, ChosenPixelsShowTheElementsWhereTheModelPutsThem) {
  Step(3);
  engine::Picture frame = Frame();
  ASSERT_EQ(frame.Width(), 450);
  ASSERT_EQ(frame.Height(), 800);
  // Taken from the renderer, so the expected values follow a change of the background.
  Color clear = renderer_->clear_color;
  // The slider points lie on either side of its value: the fill ends at 0.6 * 460 = 276 units from
  // the left, the first point is at 138 and the second at 414.
  const struct {
    const char* where;
    Vec2 at;
    Color want;
  } cases[] = {
      {"plain image", Centre("Plain_Image"), {0.9f, 0.3f, 0.35f}},
      // A row inside the scroll view is drawn, one below its rectangle is clipped.
      {"visible row", {150, -385}, {0.22f, 0.25f, 0.34f}},
      {"clipped row", {-80, -625}, clear},
      // Group alpha 0.5 over the background.
      {"faded panel", {210, -365}, Over({0.5f, 0.3f, 0.8f}, 0.5f, clear)},
      // The slider's fill reaches its value (0.6 of 460 from x = -320), not further.
      {"slider fill", {-320 + 460 * 0.3f, 60}, {0.35f, 0.75f, 1}},
      {"slider track", {-320 + 460 * 0.9f, 60}, {0.25f, 0.27f, 0.36f}},
  };
  for (const auto& c : cases) ExpectColor(PixelAt(frame, c.at), c.want, c.where);
}

// The bounding box of what a label surface shows, in pixels.
struct Ink {
  // The starting values mark an empty box: with no ink max_x stays below min_x, which the label
  // test checks before it works out a width.
  int min_x = 1 << 30, max_x = -1, colored = 0, gray = 0;
};
Ink InkOf(SDL_Surface* s) {
  Ink ink;
  for (int y = 0; y < s->h; ++y) {
    // pitch counts bytes and may include padding, so the row is found on a byte pointer before the
    // cast to 32-bit pixels.
    auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      Uint32 p = row[x];
      // Alpha is the top byte. Pixels less than half opaque are skipped, so the faint edges of
      // glyphs do not widen the box.
      if ((p >> 24) < 128) continue;
      ink.min_x = std::min(ink.min_x, x);
      ink.max_x = std::max(ink.max_x, x);
      // A pixel counts as coloured when its strongest and weakest channels differ by more than 60.
      // White text has a spread of 0 and counts as gray; (255, 200, 60) has 195 and counts as
      // coloured.
      int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      (std::max({r, g, b}) - std::min({r, g, b}) > 60 ? ink.colored : ink.gray)++;
    }
  }
  return ink;
}

// A 16-pixel sprite with a 4-pixel red frame around green, sliced 4 4 4 4.
engine::SpriteRef FramedSprite() {
  auto picture = std::make_shared<engine::Picture>(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The frame takes columns and rows 0 to 3 and 12 to 15, which leaves an 8 x 8 green middle.
      bool frame = x < 4 || y < 4 || x >= 12 || y >= 12;
      picture->SetPixel(x, y, frame ? Color{1, 0, 0, 1} : Color{0, 1, 0, 1});
    }
  auto sprite = std::make_shared<engine::Sprite>(*engine::Sprite::Whole(picture));
  sprite->border = {4, 4, 4, 4};
  return sprite;
}

TEST_F(GalleryRender, SlicedImagesKeepTheirCornersAndStretchTheMiddle) {
  // 400 x 120 units; corners of 4 pixels at border_scale 10 cover 40 units.
  auto& o = engine_->Scene().CreateObject("Sliced", &Object("Canvas"));
  o.Rect().anchored_position = {0, 300};
  o.Rect().SetSize({400, 120});
  auto* image = &o.AddComponent<engine::Image>();
  image->sprite = FramedSprite();
  image->border_scale = 10;
  // Sliced, the borders are 40 units wide, so 20 and 385 are red and 70 is green. Drawn whole,
  // each of the 16 pixels covers 400 / 16 = 25 units and the frame 100, so the same 70 is red.
  // Half filled, the image ends at 200 and the right border is cut away, not moved in, so 190 is
  // green.
  const struct {
    const char* where;
    bool sliced;
    float fill;
    float x;  // canvas units from the element's left edge, on its middle row
    bool red;
  } cases[] = {
      {"sliced: in the left border", true, 1, 20, true},
      {"sliced: past the border, the stretched middle", true, 1, 70, false},
      {"sliced: the right border", true, 1, 385, true},
      {"whole: a quarter of the width is frame", false, 1, 70, true},
      {"sliced, half filled: the cut end shows the middle", true, 0.5f, 190, false},
  };
  for (const auto& c : cases) {
    image->sliced = c.sliced;
    image->fill_amount = c.fill;
    Step();
    // The element is 400 wide and centred on x = 0, so its left edge is at -200. Its middle row, y
    // = 300, is clear of the top and bottom borders.
    Color got = PixelAt(Frame(), {-200 + c.x, 300});
    // Red and green are both tested against the expected answer, so a blend of the two can't pass
    // for either.
    EXPECT_EQ(got.r > 0.8f && got.g < 0.2f, c.red) << c.where;
    EXPECT_EQ(got.g > 0.8f && got.r < 0.2f, !c.red) << c.where;
  }
  image->fill_amount = 0.5f;
  Step();
  Color beyond = PixelAt(Frame(), {-200 + 300, 300});
  EXPECT_FALSE(beyond.r > 0.8f && beyond.g < 0.2f) << "nothing drawn past the fill";
}

// A sliced sprite of one colour: whatever its size, place and scale, no line may show
// where its nine pieces meet.
TEST_F(GalleryRender, SlicedPiecesMeetWithoutALine) {
  auto picture = std::make_shared<engine::Picture>(40, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) picture->SetPixel(x, y, Color{0.2f, 0.8f, 0.4f, 1});
  auto sprite = std::make_shared<engine::Sprite>(*engine::Sprite::Whole(picture));
  sprite->border = {12, 9, 12, 11};
  // A dark backdrop over the whole canvas makes faults stand out: it would shine through a gap
  // between pieces, and nothing else of the gallery lies behind the sprite.
  auto& backdrop = engine_->Scene().CreateObject("Seam_Backdrop", &Object("Canvas"));
  backdrop.Rect().Stretch({0, 0}, {0, 0});
  backdrop.AddComponent<engine::Image>().color = Color{0.1f, 0.1f, 0.3f, 1};
  auto& o = engine_->Scene().CreateObject("Seam_Probe", &Object("Canvas"));
  auto* image = &o.AddComponent<engine::Image>();
  image->sprite = sprite;
  // Broken positions and sizes put the inner edges between pixels, where lines would appear. With
  // alpha below 1 an overlap shows too, because the shared pixels would be blended twice.
  const struct {
    Vec2 position, size;
    float border_scale, alpha, scale;
  } cases[] = {
      {{0, 0}, {301.3f, 97.7f}, 1, 1, 1},      {{0.37f, 0.71f}, {301.3f, 97.7f}, 1, 0.6f, 1},
      {{13.1f, -7.9f}, {248.6f, 131.2f}, 0.75f, 0.5f, 1}, {{-51.55f, 20.35f}, {99.9f, 61.1f}, 1.3f, 0.8f, 1},
      {{7.77f, 3.33f}, {333.3f, 155.5f}, 0.5f, 0.7f, 0.93f},
  };
  for (const auto& c : cases) {
    o.Rect().anchored_position = c.position;
    o.Rect().SetSize(c.size);
    o.Rect().scale = {c.scale, c.scale, 1};
    image->border_scale = c.border_scale;
    image->color = Color{1, 1, 1, c.alpha};
    // The order matters: the backdrop goes over the gallery first, then the probe over the
    // backdrop. The other way round, the opaque backdrop would cover the probe.
    backdrop.BringToFront();
    o.BringToFront();
    Step();
    engine::Picture frame = Frame();
    SDL_FRect r{};
    auto b = o.Rect().WorldRect();
    // The y values are crossed because canvas y points up: the top left on screen is the smallest
    // x with the largest y.
    Vec2 lo = engine_->CanvasToScreen({b.min.x, b.max.y}), hi = engine_->CanvasToScreen({b.max.x, b.min.y});
    // The scan stays inside the outer edge, whose pixels may be only partly covered. With edges at
    // 55.3 and 224.8 it runs from 57 to 222.
    int x0 = static_cast<int>(std::ceil(lo.x)) + 1, x1 = static_cast<int>(std::floor(hi.x)) - 2;
    int y0 = static_cast<int>(std::ceil(lo.y)) + 1, y1 = static_cast<int>(std::floor(hi.y)) - 2;
    (void)r;
    // Pixels are compared with one of the sprite's own, not with a computed colour, so the same
    // check serves each alpha in the table.
    Color first = frame.Pixel(x0, y0);
    int odd = 0;
    std::string where;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        Color p = frame.Pixel(x, y);
        // The differences of the three channels are added up, and a total of three 8-bit steps is
        // let through as rounding.
        if (std::abs(p.r - first.r) + std::abs(p.g - first.g) + std::abs(p.b - first.b) > 3.0f / 255) {
          if (!odd++) where = std::to_string(x) + "," + std::to_string(y);
        }
      }
    EXPECT_EQ(odd, 0) << "size " << c.size.x << " x " << c.size.y << " alpha " << c.alpha << ": first at " << where;
  }
}

// Draws one overlay label from the UI pass, as debug readouts do.
class OverlayProbe : public engine::Behaviour {
 protected:
  void OnUiPass() override {
    // The label is placed in screen pixels from the top left, not in canvas units; the test looks
    // for its magenta in the same 200 x 40 rectangle.
    engine::DrawLabel({10, 10, 200, 40, "FPS 60 幀", 28, Color{1, 0, 1, 1}, engine::TextAlign::UpperLeft});
  }
};

TEST_F(GalleryRender, WorldSpritesFollowTheCameraAndOverlayLabelsAreOnTop) {
  engine_->Scene().CreateObject("Probe").AddComponent<OverlayProbe>();
  Step(2);
  engine::Picture frame = Frame();
  // World_Tile stands at (1.9, -4.25) world units; the camera shows 10 units top to
  // bottom around the origin, so 80 pixels a unit on the 800-pixel-high output.
  Color tile = frame.Pixel(225 + static_cast<int>(1.9f * 80), 400 + static_cast<int>(4.25f * 80));
  EXPECT_GT(tile.r, tile.b + 0.3f);  // its orange tint
  int magenta = 0;
  for (int y = 10; y < 50; ++y)
    for (int x = 10; x < 210; ++x) {
      Color c = frame.Pixel(x, y);
      magenta += c.r > 0.8f && c.b > 0.8f && c.g < 0.3f;
    }
  // Glyphs cover only part of the 8000 pixels searched, so a small count is enough to show that
  // the text is there and not hidden by the canvas.
  EXPECT_GT(magenta, 40);
  engine_->Scene().camera_position = {1.9f, -4.25f};  // now the tile is in the middle
  Step();
  frame = Frame();
  Color centre = frame.Pixel(225, 400);
  EXPECT_GT(centre.r, centre.b + 0.3f);
}

TEST_F(GalleryRender, LabelsMixScriptsAndKeepTheirMeasuredWidth) {
  Step();
  const struct {
    const char* text;
    bool expect_color;
  } cases[] = {
      {"Latin text", false},
      {"繁體中文 連連看", false},
      {"简体中文 连连看", false},
      {"😀🎉🧩", true},
      {"Mix 混合 😀 abc", true},
  };
  auto& label_object = engine_->Scene().CreateObject("Probe", &Object("Canvas"));
  label_object.Rect().SetSize({780, 100});
  auto& text = label_object.AddComponent<engine::Text>();
  text.font_size = 40;
  // Without wrapping the text stays on one line, so the width of its ink can be held against
  // PreferredWidth.
  text.wrap = false;
  // White text has no colour of its own, so coloured ink can come only from emoji glyphs.
  text.color = Color::White();
  // Pixels per canvas unit, 0.5625 for a canvas 800 units wide on 450 pixels; the font size 40
  // becomes 22.5 pixels.
  float ppu = 450.0f / 800;
  for (const auto& c : cases) {
    text.SetText(c.text);
    float bw = 0, bh = 0;
    SDL_Surface* s = renderer_->Painter().RenderLabelSurface(text, ppu, bw, bh);
    ASSERT_NE(s, nullptr) << c.text;
    Ink ink = InkOf(s);
    // The caller owns the surface. It is freed as soon as the ink is measured, before an assertion
    // can leave the test.
    SDL_FreeSurface(s);
    float measured_px = text.PreferredWidth() * ppu;
    ASSERT_GT(ink.max_x, ink.min_x) << c.text;
    float inked = static_cast<float>(ink.max_x - ink.min_x + 1);
    // Ink lies within the measured advance, and fills most of it (glyphs were found).
    EXPECT_LE(inked, measured_px + 3) << c.text;
    EXPECT_GE(inked, measured_px * 0.8f) << c.text;
    if (c.expect_color) EXPECT_GT(ink.colored, 50) << c.text << ": colour emoji";
    else EXPECT_EQ(ink.colored, 0) << c.text << ": white text only";
  }
}

TEST_F(GalleryRender, LabelsAreRenderedAgainOnlyWhenTheyChange) {
  Step(2);
  int64_t renders = renderer_->Painter().LabelRenders();
  EXPECT_GT(renders, 10);
  Step(10);  // the tween, the bar and the sparkles move; no label changes
  EXPECT_EQ(renderer_->Painter().LabelRenders(), renders);
  Object("Greeting_Text").GetComponent<engine::Text>()->SetText("Changed 改變");
  Step(2);
  EXPECT_EQ(renderer_->Painter().LabelRenders(), renders + 1);
  // A larger text size is a change to every label with room to grow.
  engine_->SetTextScale(1.5f);
  Step(2);
  EXPECT_GT(renderer_->Painter().LabelRenders(), renders + 1);
}

TEST_F(GalleryRender, TheMusicToggleLoopsTheTitleTrackAndStopsIt) {
  Step();
  EXPECT_EQ(TextOf("Toggle_Text"), "Music 音乐 OFF");
  Tap(Centre("Music_Toggle"));
  // Asserted, not just expected, because the next line reads the first entry.
  ASSERT_EQ(audio_->started.size(), 1u);
  // Only the end of the path is compared, as the start depends on where the assets are.
  EXPECT_TRUE(audio_->started[0].ends_with("Bgm/Title.ogg")) << audio_->started[0];
  auto* source = Object("Canvas").GetComponent<engine::AudioSource>();
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_TRUE(source->loop);
  Tap(Centre("Music_Toggle"));
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_EQ(TextOf("Toggle_Text"), "Music 音乐 OFF");
}

TEST_F(GalleryRender, ButtonSliderAndInputFieldWork) {
  Step();
  Tap(Centre("Sound_Button"));
  ASSERT_EQ(audio_->started.size(), 1u);
  EXPECT_TRUE(audio_->started[0].ends_with("Sound/Click.wav")) << audio_->started[0];
  EXPECT_NE(TextOf("Sound_Button_Text").find("×1"), std::string::npos);

  // A tap on the track sets the value: 0.25 * 460 = 115 units from the left end gives 25%.
  Tap({-320 + 460 * 0.25f, 60});
  EXPECT_EQ(TextOf("Slider_Value_Text"), "Volume 音量 25%");

  // The tap gives the field focus; queued text goes to the focused field.
  Tap(Centre("Name_Input"));
  engine_->Input().QueueText("Ada <b>");
  Step();
  // Typed tags must appear as plain characters, which is why rich_text has to be off on this
  // label.
  EXPECT_EQ(TextOf("Greeting_Text"), "Hello, Ada <b>!");
  EXPECT_FALSE(Object("Greeting_Text").GetComponent<engine::Text>()->rich_text);
}

TEST_F(GalleryRender, TheTweenKeepsRunning) {
  Step();
  float first = Object("Pulse_Image").Rect().scale.x;
  // Nine more steps are 0.3 seconds, enough for the scale to have moved on from the first reading.
  Step(9);
  float later = Object("Pulse_Image").Rect().scale.x;
  Step(60);  // two cycles on
  float much_later = Object("Pulse_Image").Rect().scale.x;
  EXPECT_NE(first, later);
  // Either later reading may be the one above 1.01, so the check does not hang on one exact phase
  // of the pulse.
  EXPECT_GT(std::max(later, much_later), 1.01f);
}

// SDL events as a player makes them, through SdlInput.
struct SdlEvents {
  static SDL_Event Mouse(Uint32 type, Vec2 px, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Sint32>(px.x);
    e.button.y = static_cast<Sint32>(px.y);
    return e;
  }
  // A finger's press and lift at a point normalised over the window.
  static void Touch(engine::sdl::SdlInput& input, float x, float y) {
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 3;
    finger.tfinger.x = x;
    finger.tfinger.y = y;
    input.Handle(finger);
    finger.type = SDL_FINGERUP;
    input.Handle(finger);
  }
  static SDL_Event Key(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    return e;
  }
};

TEST_F(GalleryRender, MouseTouchKeysTextAndWheelReachTheModel) {
  engine::sdl::SdlInput input(*window_, *engine_);
  Step();
  // The window is 450 x 800 points with one pixel per point.
  Vec2 button = engine_->CanvasToScreen(Centre("Sound_Button"));
  input.Handle(SdlEvents::Mouse(SDL_MOUSEBUTTONDOWN, button));
  input.Handle(SdlEvents::Mouse(SDL_MOUSEBUTTONUP, button));
  Step();
  EXPECT_EQ(audio_->started.size(), 1u);
  // Mouse events SDL makes up from touches are not a second press.
  input.Handle(SdlEvents::Mouse(SDL_MOUSEBUTTONDOWN, button, SDL_TOUCH_MOUSEID));
  input.Handle(SdlEvents::Mouse(SDL_MOUSEBUTTONUP, button, SDL_TOUCH_MOUSEID));
  Step();
  EXPECT_EQ(audio_->started.size(), 1u);
  // A finger (normalised coordinates) is the same pointer.
  SdlEvents::Touch(input, button.x / 450, button.y / 800);
  Step();
  EXPECT_EQ(audio_->started.size(), 2u);

  // Escape and the Android back key are the back key.
  for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
    input.Handle(SdlEvents::Key(SDL_KEYDOWN, key));
    Step();
    EXPECT_TRUE(engine_->Input().KeyDown(engine::Key::Escape)) << key;
    input.Handle(SdlEvents::Key(SDL_KEYUP, key));
    Step();
  }

  // The window losing focus and a phone's app going to the background are a focus loss;
  // the window gaining focus or being moved is not.
  struct TFocus_Case {
    Uint32 type;
    Uint8 window_event;
    bool lost;
  };
  for (const TFocus_Case& c : {TFocus_Case{SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, true},
                               TFocus_Case{SDL_APP_WILLENTERBACKGROUND, 0, true},
                               TFocus_Case{SDL_APP_DIDENTERBACKGROUND, 0, true},
                               TFocus_Case{SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, false},
                               TFocus_Case{SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, false}}) {
    SDL_Event e{};
    e.type = c.type;
    if (c.type == SDL_WINDOWEVENT) e.window.event = c.window_event;
    input.Handle(e);
    Step();
    EXPECT_EQ(engine_->Input().FocusLost(), c.lost) << c.type << " " << int{c.window_event};
    Step();
    EXPECT_FALSE(engine_->Input().FocusLost());
  }

  // Text input is on only while a field has focus, and goes to that field.
  input.SyncTextInput();
  EXPECT_FALSE(SDL_IsTextInputActive());
  Vec2 field = engine_->CanvasToScreen(Centre("Name_Input"));
  input.Handle(SdlEvents::Mouse(SDL_MOUSEBUTTONDOWN, field));
  input.Handle(SdlEvents::Mouse(SDL_MOUSEBUTTONUP, field));
  Step();
  input.SyncTextInput();
  EXPECT_TRUE(SDL_IsTextInputActive());
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "小明");
  input.Handle(text);
  Step();
  EXPECT_EQ(Object("Name_Input").GetComponent<engine::InputField>()->GetText(), "小明");
  input.Handle(SdlEvents::Key(SDL_KEYDOWN, SDLK_RETURN));
  Step();
  input.SyncTextInput();
  EXPECT_FALSE(SDL_IsTextInputActive());

  // The wheel scrolls the scroll view under the pointer: down shows what is below.
  auto* scroll = Object("List_Scroll").GetComponent<engine::ScrollView>();
  float before = scroll->VerticalPosition();
  Vec2 list = engine_->CanvasToScreen(Centre("List_Scroll"));
  SDL_WarpMouseInWindow(window_->Window(), static_cast<int>(list.x), static_cast<int>(list.y));
  SDL_PumpEvents();
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = -1;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  input.Handle(wheel);
  EXPECT_LT(scroll->VerticalPosition(), before);
}

// A high-density display: the window is 450 x 800 points, its drawable twice that.
class GalleryRenderDense : public GalleryRender {
 protected:
  int Density() const override { return 2; }
};

// The frame is drawn at the drawable's pixels (not drawn small and scaled up), with the
// elements where the model puts them; a click or a touch given in window points lands
// on the element drawn there.
TEST_F(GalleryRenderDense, DrawsAtTheDrawablesPixelsAndTapsLandWhereDrawn) {
  EXPECT_EQ(window_->PixelWidth(), 900);
  EXPECT_EQ(window_->PixelHeight(), 1600);
  EXPECT_FLOAT_EQ(window_->PixelDensity(), 2);
  Step(3);
  engine::Picture frame = Frame();
  ASSERT_EQ(frame.Width(), 900);
  ASSERT_EQ(frame.Height(), 1600);
  ExpectColor(PixelAt(frame, Centre("Plain_Image")), {0.9f, 0.3f, 0.35f}, "plain image");
  ExpectColor(PixelAt(frame, {-320 + 460 * 0.3f, 60}), {0.35f, 0.75f, 1}, "slider fill");
  ExpectColor(PixelAt(frame, {-320 + 460 * 0.9f, 60}), {0.25f, 0.27f, 0.36f}, "slider track");

  engine::sdl::SdlInput input(*window_, *engine_);
  const Vec2 pixel = engine_->CanvasToScreen(Centre("Sound_Button"));
  const Vec2 point{pixel.x / 2, pixel.y / 2};
  input.Handle(SdlEvents::Mouse(SDL_MOUSEBUTTONDOWN, point));
  input.Handle(SdlEvents::Mouse(SDL_MOUSEBUTTONUP, point));
  Step();
  EXPECT_EQ(audio_->started.size(), 1u) << "a click at the button's window point";
  SdlEvents::Touch(input, point.x / 450, point.y / 800);  // normalised, whatever the density
  Step();
  EXPECT_EQ(audio_->started.size(), 2u) << "a touch on the button";
  // The slider set where it was clicked: a quarter along its track.
  const Vec2 quarter = engine_->CanvasToScreen({-320 + 460 * 0.25f, 60});
  input.Handle(SdlEvents::Mouse(SDL_MOUSEBUTTONDOWN, {quarter.x / 2, quarter.y / 2}));
  input.Handle(SdlEvents::Mouse(SDL_MOUSEBUTTONUP, {quarter.x / 2, quarter.y / 2}));
  Step();
  EXPECT_EQ(TextOf("Slider_Value_Text"), "Volume 音量 25%");
}

}  // namespace
}  // namespace quellor::app
