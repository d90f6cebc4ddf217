/*
 * Plays a recorded opponent's game on a small board beside the player's own. Show takes the record
 * in TZuvo_Data::Instance0, works out the starting tiles from its commands and sets FIndex back to
 * the first one. Service_Update then runs once a frame: it hands each command whose time has come
 * to Play_Command, and counts down two delayed effects that Play_Command starts, the refresh of
 * the piece count and the verdict. Setup has to have found the child objects first, so the entry
 * points return early while Ready is false.
 */
#include "gameplay/challenger_group.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/flash_image.h"
#include "base/helper_audio.h"
#include "base/text_datas.h"
#include "common/random_source.h"
#include "core/play_rules.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"
#include "engine/easing.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/resource_store.h"
#include "engine/text.h"
#include "engine/tween_runner.h"
#include "gameplay/play_game_window.h"
#include "gameplay/spa_image.h"
#include "gameplay/spa_shadow_image.h"
#include "net/user.h"

namespace {
// Guards the y * 10 + x index into the 100 flags in Show, where cell (9, 9) gives 99, the last
// slot, and the target of a slide in Play_Command.
bool On_Board(TCell c) { return c.x >= 0 && c.x < 10 && c.y >= 0 && c.y < 10; }

// Lowers its own copy of the code, so "US" loads "flags/us". The casts to unsigned char are needed
// because tolower and isalpha are undefined for negative char values. Show hides the flag image
// when this gives null.
engine::SpriteRef Flag_Sprite(std::string code) {
  for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Only a two-letter code names a flag resource; anything else shows none.
  if (code.size() != 2 || !std::isalpha(static_cast<unsigned char>(code[0])) ||
      !std::isalpha(static_cast<unsigned char>(code[1])))
    return nullptr;
  return engine::Resources().LoadSprite("flags/" + code);
}
}  // namespace

void TChallenger_Group::Configure(const engine::LayoutFields& f) {
  Computer_Sprite = f.Sprite("Computer_Sprite");
  ProFile_Sprite_ary = f.Sprites("ProFile_Sprite_ary");
  Pa0_AudioClip = f.Clip("Pa0_AudioClip");
  SClick1_AudioClip = f.Clip("SClick1_AudioClip");
  Lost_AudioClip = f.Clip("Lost_AudioClip");
}

// Each small tile gets its own copy of Pa0_AudioClip here, so Configure has to load the clips
// before this runs.
void TChallenger_Group::Setup(TSetup& s) {
  for (int i = 0; i < kPool; ++i) {
    const std::string n = " (" + std::to_string(i) + ")";
    SPa_Image_ary[static_cast<size_t>(i)] = s.Child<TSPa_Image>("TSPa_Image" + n);
    SPa_Image_ary[static_cast<size_t>(i)]->Pa0_AudioClip = Pa0_AudioClip;
    SPaShadow_Image_ary[static_cast<size_t>(i)] = s.Child<TSPaShadow_Image>("TSPaShadow_Image" + n);
  }
  ProFile_Image = s.Child<engine::Image>("ProFile_Image");
  Flag_Image = s.Child<engine::Image>("Flag_Image");
  NickName_Text = s.Child<engine::Text>("NickName_Text");
  SPiece_Text = s.Child<engine::Text>("SPiece_Text");
  You_Win_Image = s.Child<TFlash_Image>("You_Win_Image");
  You_Lost_Image = s.Child<TFlash_Image>("You_Lost_Image");
  Battle_Image = s.Child<TFlash_Image>("Battle_Image");
  for (int i = 0; i < 3; ++i)
    Star_Image_ary[static_cast<size_t>(i)] = s.Child<engine::Image>("Star_Image (" + std::to_string(i) + ")");
  SpeedLine_Image = s.Child<engine::Image>("SpeedLine_Image");
  SPa_Bg_Image = s.Child<engine::Image>("SPa_Bg_Image");
  iOS_Image = s.Child<engine::Image>("iOS_Image");
  Android_Image = s.Child<engine::Image>("Android_Image");
  Desktop_Image = s.Child<engine::Image>("Desktop_Image");
  NickName_Image = s.Child<engine::Image>("NickName_Image");
  PaBg_Image = s.Child<engine::Image>("PaBg_Image");
  // The layout keeps them on to be found; none shows before a challenge deals them.
  for (TSPa_Image* spa : SPa_Image_ary) spa->Hide();
  for (TSPaShadow_Image* shadow : SPaShadow_Image_ary) shadow->Hide(false);
  SpeedLine_Image->Object().SetActive(false);
}

void TChallenger_Group::OnFirstFrame() {
  if (!Ready()) return;
  SpeedLine_Image->Object().SetActive(false);
}

// Takes the cells two by two as joined pairs and puts each link 3 + NextBelow(7) seconds after the
// one before. An odd last cell is left out, and an empty list gives only the star falls and a
// completion at time 0.
void TChallenger_Group::Make_Computer_Record(TZuvo_Data& record, const std::vector<TCell>& cells) {
  record.Clear();
  struct TItem {
    float t;
    TCmd_Type type;
    TCell pa, pb;
  };
  std::vector<TItem> items;
  float t = 0;
  for (size_t k = 0; k + 1 < cells.size(); k += 2) {
    t += static_cast<float>(3 + RandomSource::Shared().NextBelow(7));
    items.push_back({t, TCmd_Type::Zuvo, cells[k], cells[k + 1]});
  }
  // The computer never fails a link nor earns time back: its stars fall where the
  // player's would in such a game.
  const float b = TimeBudget(cells.size());
  items.push_back({StarFallTime(2, b), TCmd_Type::FallStar2, {}, {}});
  items.push_back({StarFallTime(1, b), TCmd_Type::FallStar1, {}, {}});
  items.push_back({StarFallTime(0, b), TCmd_Type::FallStar0, {}, {}});
  items.push_back({t, TCmd_Type::Complete, {}, {}});
  // Equal times must keep the order of insertion: the last link and Complete share the same t, and
  // the link has to play first because Complete ends the playback. With a last link at 40 s, a
  // star due at 60 s sorts behind Complete and so never falls.
  std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& c) { return a.t < c.t; });
  for (const TItem& i : items) {
    switch (i.type) {
      case TCmd_Type::Zuvo: record.Add_Zuvo(i.t, i.pa, i.pb); break;
      case TCmd_Type::FallStar2: record.Add_FallStar2(i.t); break;
      case TCmd_Type::FallStar1: record.Add_FallStar1(i.t); break;
      case TCmd_Type::FallStar0: record.Add_FallStar0(i.t); break;
      default: record.Add_Complete(i.t); break;
    }
  }
}

// For a real opponent the record must already be in Instance0 when this is called, since the board
// is built from it here. A null user means the computer plays, and its made-up record overwrites
// Instance0.
void TChallenger_Group::Show(const std::shared_ptr<TUser>& _data) {
  if (!Object().ActiveSelf()) Object().SetActive(true);
  if (!Ready()) return;
  // A countdown left from the previous battle would otherwise refresh the count or give a verdict
  // in the new one.
  FPiece_Due = FVerdict_Due = false;
  FUpdate_Piece_Text_Time = FDisplay_You_Lost_Time = 0;
  engine::Tweens().Kill(SpeedLine_Image->Object());
  engine::Tweens().Kill(SPa_Bg_Image->Object());
  SpeedLine_Image->Object().SetActive(false);
  SPa_Bg_Image->Object().SetActive(false);
  for (TSPa_Image* spa : SPa_Image_ary) spa->Hide();

  TZuvo_Data& record = TZuvo_Data::Instance0();
  iOS_Image->Object().SetActive(false);
  Android_Image->Object().SetActive(false);
  Desktop_Image->Object().SetActive(false);
  // The picture is picked by Id modulo the number of shipped ones, so a player keeps the same one
  // from battle to battle: Id 17 with 5 pictures gives index 2.
  if (_data) {
    NickName_Text->SetText(_data->NickName.value_or(""));
    // The player's own picture comes with the remote pictures; until then a shipped one.
    ProFile_Image->sprite = ProFile_Sprite_ary.empty()
                                ? Computer_Sprite
                                : ProFile_Sprite_ary[static_cast<size_t>(std::abs(_data->Id)) % ProFile_Sprite_ary.size()];
    Flag_Image->sprite = Flag_Sprite(_data->Country.value_or(""));
    const std::string os = _data->OS.value_or("");
    // iOS is tested first and rules out Android, so a text naming both lights only the iOS mark.
    const bool ios = os.find("iOS") != std::string::npos || os.find("iPhone") != std::string::npos;
    iOS_Image->Object().SetActive(ios);
    Android_Image->Object().SetActive(!ios && os.find("Android") != std::string::npos);
    Desktop_Image->Object().SetActive(TUser::Is_Desktop_OS(os));
  } else {
    NickName_Text->SetText(TText_Datas::Instance().Get_Menu_Text(58));
    Flag_Image->sprite = Flag_Sprite("US");
    ProFile_Image->sprite = Computer_Sprite;
    // This has to come before the starting board is gathered below, which reads the same record.
    Make_Computer_Record(record, TZuvo::Instance().Pa_ary);
  }
  Flag_Image->Object().SetActive(Flag_Image->sprite != nullptr);

  // The opponent's starting board: every cell a removal or a slide names.
  std::array<bool, 100> start{};
  // Cells are gathered as flags before tiles are dealt, so a cell named by several commands, such
  // as a slide and a later removal, gets one tile.
  for (const TCmd_Data& c : record.Zuvo_Cmd_List()) {
    if (c.Cmd_Type != TCmd_Type::Zuvo && c.Cmd_Type != TCmd_Type::MovePa) continue;
    for (TCell cell : {c.Pa, c.Pb})
      if (On_Board(cell)) start[static_cast<size_t>(cell.y * 10 + cell.x)] = true;
  }
  for (TSPaShadow_Image* shadow : SPaShadow_Image_ary) shadow->Hide(false);
  // Counts occupied cells rather than all cells, so gaps in the board leave no jump in the value
  // passed to Fade_In: the 41st tile gets 1.0 wherever it lies.
  int n = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      if (!start[static_cast<size_t>(y * 10 + x)]) continue;
      TSPa_Image* spa = Get_Free_SPa_Image();
      TSPaShadow_Image* shadow = Get_Free_SPaShadow_Image();
      if (spa) spa->Fade_In(x, y, 0.025f * static_cast<float>(n));
      if (shadow) shadow->Show(x, y);
      ++n;
    }

  Update_Piece_Text(Piece_Count());
  Battle_Image->Show(true);
  You_Win_Image->Hide();
  You_Lost_Image->Hide();
  for (int i = 0; i < 3; ++i) {
    engine::Image* star = Star_Image_ary[static_cast<size_t>(i)];
    // A star still falling from the last battle would go on shrinking and then switch itself off.
    // The new tweens start 0.5, 1.0 and 1.5 s from now.
    engine::Tweens().Kill(star->Object());
    star->Object().SetActive(true);
    star->Rect().scale = {0, 0, 1};
    engine::Tweens()
        .Scale(star->Object(), {1, 1, 1}, 0.25f)
        .SetEase(engine::Ease::OutExpo)
        .SetDelay(0.5f * static_cast<float>(i + 1));
  }
  FIndex = 0;
  Object().SetActive(true);
}

// Without a play window the clock reads 0, so only commands timed at 0 or earlier are played.
void TChallenger_Group::Service_Update() {
  TPlay_Game_Window* window = TPlay_Game_Window::Instance();
  Service_Update(window ? window->Play_Time() : 0, engine::Time().frame_time);
}

// The two times have separate uses: _play_time releases commands, while _dt runs the countdowns,
// which therefore go on even when the play clock stands still.
void TChallenger_Group::Service_Update(float _play_time, float _dt) {
  if (!Ready() || !Object().ActiveSelf()) return;
  // FIndex is advanced before Play_Command's body runs. That order matters because Complete sets
  // FIndex to the end of the list, which a later increment would spoil. One long frame may play
  // several commands.
  const auto& list = TZuvo_Data::Instance0().Zuvo_Cmd_List();
  while (FIndex < list.size() && list[FIndex].Time_Tick <= _play_time) Play_Command(FIndex++);
  // The count is read when the countdown ends, not when a link plays: links at 10.0 and 10.3 s
  // share one refresh near 10.5 s that covers both.
  if (FPiece_Due) {
    FUpdate_Piece_Text_Time -= _dt;
    if (FUpdate_Piece_Text_Time <= 0) {
      FPiece_Due = false;
      THelper::PlaySound(SClick1_AudioClip);
      Update_Piece_Text(Piece_Count());
      Speed_Line_Flash();
    }
  }
  if (FVerdict_Due) {
    FDisplay_You_Lost_Time -= _dt;
    if (FDisplay_You_Lost_Time <= 0) {
      FVerdict_Due = false;
      // The player may have cleared the board during the half second of waiting. Display_You_Win
      // has then hidden Battle_Image, and the loss is dropped.
      if (Battle_Open()) Show_You_Lost();
    }
  }
  // A flash ends by hiding the speed lines at alpha 0, so after a loss they are switched on again
  // at full alpha and stay.
  if (Is_You_Lost() && !SpeedLine_Image->Object().ActiveSelf()) {
    SpeedLine_Image->color = {1, 1, 1, 1};
    SpeedLine_Image->Object().SetActive(true);
  }
}

void TChallenger_Group::Play_Command(size_t index) {
  const auto& list = TZuvo_Data::Instance0().Zuvo_Cmd_List();
  const TCmd_Data& c = list[index];
  switch (c.Cmd_Type) {
    case TCmd_Type::Zuvo:
      for (TCell cell : {c.Pa, c.Pb})
        if (TSPa_Image* spa = Get_SPa_Image(cell.x, cell.y)) spa->Fade_Out(0.5f);
      // A link while one is pending keeps the pending time: a quick run of links still
      // shows the count every half second instead of only after the run.
      if (!FPiece_Due) FUpdate_Piece_Text_Time = 0.5f;
      FPiece_Due = true;
      break;
    case TCmd_Type::MovePa:
      if (TSPa_Image* spa = Get_SPa_Image(c.Pa.x, c.Pa.y); spa && On_Board(c.Pb)) spa->MovePa(c.Pb.x, c.Pb.y);
      break;
    case TCmd_Type::FallStar0:
    case TCmd_Type::FallStar1:
    case TCmd_Type::FallStar2: {
      // The index is the enumerator's value minus 3, so FallStar0, FallStar1 and FallStar2 must be
      // 3, 4 and 5 to reach slots 0, 1 and 2.
      engine::Image* star = Star_Image_ary[static_cast<size_t>(static_cast<int>(c.Cmd_Type) - 3)];
      // Stops the entrance tween from Show, which may still be waiting or running and would grow
      // the star back.
      engine::Tweens().Kill(star->Object());
      star->Rect().scale = {1.25f, 1.25f, 1};
      engine::Tweens()
          .Scale(star->Object(), {0, 0, 1}, 0.25f)
          .SetEase(engine::Ease::InExpo)
          .OnComplete([star] { star->Object().SetActive(false); });
      break;
    }
    case TCmd_Type::Complete:
      // Drops the rest of the record, so stars due after the completion stay up.
      FIndex = list.size();
      FVerdict_Due = true;
      // As long as the piece countdown, which Service_Update handles first, so a last link in the
      // same frame has its count refreshed before the verdict shows.
      FDisplay_You_Lost_Time = 0.5f;
      break;
    default:
      break;
  }
}

void TChallenger_Group::Speed_Line_Flash() {
  engine::Tweens().Kill(SpeedLine_Image->Object());
  SpeedLine_Image->color = {1, 1, 1, 0};
  SpeedLine_Image->Object().SetActive(true);
  engine::Image* line = SpeedLine_Image;
  engine::Tweens()
      .Value(0, 1, 0.5f,
             [line](float v) { line->color.a = v < 0.25f ? 4 * v : v <= 0.75f ? 1 : 4 * (1 - v); },
             &line->Object())
      .OnComplete([line] { line->Object().SetActive(false); });
}

// Without a play window the background keeps the sprite it already had.
void TChallenger_Group::Show_You_Lost() {
  Battle_Image->Hide();
  You_Win_Image->Hide();
  You_Lost_Image->Show(true);
  THelper::PlaySound(Lost_AudioClip);
  if (TPlay_Game_Window* window = TPlay_Game_Window::Instance()) SPa_Bg_Image->sprite = window->Url_Sprite;
  SPa_Bg_Image->color = {1, 1, 1, 0};
  SPa_Bg_Image->Object().SetActive(true);
  engine::Tweens().Fade(SPa_Bg_Image->Object(), 1, 0.5f);
  for (TSPaShadow_Image* shadow : SPaShadow_Image_ary)
    if (shadow->Shown()) shadow->Hide(true);
}

// Once a loss is shown the battle is no longer open, so a later clear by the player cannot turn it
// into a win.
void TChallenger_Group::Display_You_Win() {
  if (!Ready() || !Battle_Open()) return;
  Battle_Image->Hide();
  You_Win_Image->Show(true);
  You_Lost_Image->Hide();
}

// The battle's state is kept nowhere else than in which of these three images is active. Code that
// shows or hides one of them therefore also changes the outcome.
bool TChallenger_Group::Battle_Open() const { return Ready() && Battle_Image->Object().ActiveSelf(); }
bool TChallenger_Group::Is_You_Win() const { return Ready() && You_Win_Image->Object().ActiveSelf(); }
bool TChallenger_Group::Is_You_Lost() const { return Ready() && You_Lost_Image->Object().ActiveSelf(); }

TSPa_Image* TChallenger_Group::Get_SPa_Image(int _idx_x, int _idx_y) const {
  // A tile already fading out has left its cell: a tile that slid in since is the one there.
  for (TSPa_Image* spa : SPa_Image_ary)
    if (spa->Shown() && spa->IsDisplay() && spa->Index_X == _idx_x && spa->Index_Y == _idx_y) return spa;
  return nullptr;
}

// Tests Shown alone, unlike Get_SPa_Image: a tile that is fading out has left its cell but is not
// yet free to be dealt again.
TSPa_Image* TChallenger_Group::Get_Free_SPa_Image() const {
  for (TSPa_Image* spa : SPa_Image_ary)
    if (!spa->Shown()) return spa;
  return nullptr;
}

TSPaShadow_Image* TChallenger_Group::Get_Free_SPaShadow_Image() const {
  for (TSPaShadow_Image* shadow : SPaShadow_Image_ary)
    if (!shadow->Shown()) return shadow;
  return nullptr;
}

// Counts pairs, not tiles: 36 standing tiles give 18, and an odd one is lost in the integer
// division.
int TChallenger_Group::Piece_Count() const {
  int n = 0;
  for (TSPa_Image* spa : SPa_Image_ary) n += spa->Shown() && spa->IsDisplay();
  return n / 2;
}

void TChallenger_Group::Update_Piece_Text(int _cc) {
  SPiece_Text->SetText(TText_Datas::Format("<size=64>{0}</size><size=32> piece </size>", {std::to_string(_cc)}));
  SPiece_Text->Object().Rect().scale = {1.5f, 1.5f, 1};
  engine::Tweens().Scale(SPiece_Text->Object(), {1, 1, 1}, 0.25f).SetEase(engine::Ease::OutExpo);
}
