/*
 * Passes the play window's requests on to the effects layer, the challenger's board, the pause
 * window and the result window. Each target is looked up again on every call, and an effect, board
 * update or result with no target is simply dropped. Three requests have a fallback instead: a
 * pause resumes at once, the win verdict is taken from the move records, and the move to the title
 * exits. The background goes another way: a shipped file is read, decoded and set on the scene's
 * image, and the two faders act only once a picture is there.
 */
#include "gameplay/play_stand_in.h"

#include "base/helper_format.h"
#include "base/helper_scene.h"
#include "base/message_window.h"
#include "base/text_datas.h"
#include "common/debug_log.h"
#include "core/zuvo_data.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/image_codec.h"
#include "engine/resource_store.h"
#include "engine/tween_runner.h"
#include "gameplay/play_game_window.h"
#include "gameplay/challenger_group.h"
#include "gameplay/fx_camera.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/star_score_window.h"

TPlay_Clips TPlay_Clips::Load() {
  engine::ResourceStore& r = engine::Resources();
  TPlay_Clips c;
  c.Click_AudioClip = r.LoadClip("Sound/Click");
  c.Error_AudioClip = r.LoadClip("Sound/Error");
  c.Hints_AudioClip = r.LoadClip("Sound/Hints");
  c.Ready_AudioClip = r.LoadClip("Sound/Ready");
  c.Incorrect_AudioClip = r.LoadClip("Sound/Incorrect");
  c.Clock2_AudioClip = r.LoadClip("Sound/Clock2");
  c.Warning_AudioClip = r.LoadClip("Sound/Warning");
  c.Go_AudioClip = r.LoadClip("Sound/Go");
  c.StarIn_AudioClip = r.LoadClip("Sound/StarIn");
  c.StarOut_AudioClip = r.LoadClip("Sound/StarOut");
  c.Pa0_AudioClip = r.LoadClip("Sound/Pa0");
  c.Pa1_AudioClip = r.LoadClip("Sound/Pa1");
  c.Zuvo_AudioClip = r.LoadClip("Sound/Zuvo");
  c.Mission_Complete_AudioClip = r.LoadClip("Sound/Mission_Complete");
  c.Win_AudioClip = r.LoadClip("Sound/Win");
  c.Lost1_AudioClip = r.LoadClip("Sound/Lost1");
  c.Show_Hints_AudioClip = r.LoadClip("Sound/Show_Hints");
  for (const char* name : {"Sound/Disappear_0", "Sound/Disappear_1", "Sound/Disappear_2", "Sound/Disappear_3"}) {
    // A clip that does not load is left out, so the list can hold fewer than four entries and an
    // index need not match the number in the resource name.
    if (auto clip = r.LoadClip(name)) c.Disappear_AudioClip_ary.push_back(clip);
  }
  return c;
}

const TPlay_Clips& TPlay_Stand_In::Clips() {
  if (!FClips_Loaded) {
    // The clips are loaded on the first call and kept, so later calls cost nothing. The reference
    // returned points into this object and lasts only as long as it does.
    FClips_Loaded = true;
    FClips = TPlay_Clips::Load();
  }
  return FClips;
}

void TPlay_Stand_In::Show_Pause(std::function<void()> back, std::function<void()> retry,
                                std::function<void()> resume) {
  // With no window to ask the player, nobody could ever answer, so the game resumes at once. The
  // callbacks are moved only in the branch that hands them over, which leaves resume intact for
  // the other one.
  if (auto* pause = TPause_Game_Window::Instance()) pause->Show(std::move(back), std::move(retry), std::move(resume));
  else if (resume) resume();
}

void TPlay_Stand_In::Show_Result(TPlay_Result result) {
  if (auto* window = TStar_Score_Window::Instance()) window->Show(std::move(result));
}

namespace {
TFX_Camera* Effects() { return TFX_Camera::Instance(); }
TChallenger_Group* Challenger() {
  // The group is searched for under the play window. If the window, the group or its component is
  // missing the result is null, and the callers below test for that.
  TPlay_Game_Window* window = TPlay_Game_Window::Instance();
  engine::GameObject* group = window ? window->Object().FindChild("Challenger_Group", true) : nullptr;
  return group ? group->GetComponent<TChallenger_Group>() : nullptr;
}
}  // namespace

void TPlay_Stand_In::Show_Effects() {
  if (auto* fx = Effects()) fx->Show();
}
void TPlay_Stand_In::Display_Words_OK(engine::Vec3 v, float t) {
  if (auto* fx = Effects()) fx->Display_Words_OK(v, t);
}
void TPlay_Stand_In::Diplay_Fire_Work(engine::Vec3 v, float t) {
  if (auto* fx = Effects()) fx->Diplay_Fire_Work(v, t);
}
void TPlay_Stand_In::Diplay_AirExplode(engine::Vec3 v, float t) {
  if (auto* fx = Effects()) fx->Diplay_AirExplode(v, t);
}
void TPlay_Stand_In::Diplay_Aim(engine::Vec3 v, float t) {
  if (auto* fx = Effects()) fx->Diplay_Aim(v, t);
}
void TPlay_Stand_In::Display_UI_Press_FX(engine::Vec3 v, float t) {
  if (auto* fx = Effects()) fx->Display_UI_Press_FX(v, t);
}

void TPlay_Stand_In::Challenger_Show(const std::shared_ptr<TUser>& user) {
  if (auto* c = Challenger()) c->Show(user);
}
void TPlay_Stand_In::Challenger_Service_Update() {
  if (auto* c = Challenger()) c->Service_Update();
}
void TPlay_Stand_In::Challenger_Display_You_Win() {
  if (auto* c = Challenger()) c->Display_You_Win();
}
bool TPlay_Stand_In::Challenger_Is_You_Win() {
  // The small board's verdict; without one, the records judge (a record that never
  // completes never wins).
  if (auto* c = Challenger(); c && c->Ready()) return c->Is_You_Win();
  // Instance1 is the player's record, the one the result windows submit, and Instance0 the
  // opponent's. The comparison is strict: 40 against 42 wins, 42 against 42 does not.
  return TZuvo_Data::Instance1().Complete_Time() < TZuvo_Data::Instance0().Complete_Time();
}

namespace {
engine::Image* Background() {
  // Found by name on each call, so no pointer is kept that could outlive the scene object.
  engine::GameObject* o = engine::Find("Play_Background");
  return o ? o->GetComponent<engine::Image>() : nullptr;
}
}  // namespace

void TPlay_Stand_In::Background_On(const std::string& file_name) {
  engine::Image* image = Background();
  if (!image) return;
  engine::Engine& e = engine::Engine::Current();
  const auto bytes = engine::ResourceStore::ReadFile(e.Paths().ShippedFile(file_name));
  engine::ImageCodec* codec = e.Codec();
  if (!bytes || !codec) return;  // the backdrop colour stays
  std::string error;
  auto picture = engine::DecodePicture(*codec, {reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()},
                                       4096 * 4096, error);
  if (!picture) {
    // A picture that cannot be decoded is only logged; the image keeps the sprite and colour it
    // had.
    quellor::DebugLog("Background: " + file_name + ": " + error);
    return;
  }
  image->sprite = engine::Sprite::Whole(std::make_shared<engine::Picture>(std::move(*picture)), file_name);
  // White replaces whatever colour the image had, such as the grey left by Background_FaderGray on
  // an earlier picture.
  image->color = {1, 1, 1, 1};
}

void TPlay_Stand_In::Background_FaderGray() {
  // Without a sprite the image is just the plain backdrop colour, which must not be tinted.
  if (engine::Image* image = Background(); image && image->sprite)
    engine::Tweens().Colorize(image->Object(), {0.62f, 0.62f, 0.66f, 1}, 1);
}

void TPlay_Stand_In::Background_FaderWhite() {
  if (engine::Image* image = Background(); image && image->sprite)
    engine::Tweens().Colorize(image->Object(), {1, 1, 1, 1}, 1);
}

void TPlay_Stand_In::Go_Title_Data() {
  // The hook is static and so shared by all instances; Hooks_Reset clears it, after which this
  // call exits again.
  if (On_Title_Data) On_Title_Data();
  else THelper::Exit();
}

void TPlay_Stand_In::Play_Level(int level) {
  if (On_Play_Level) On_Play_Level(level);
}
