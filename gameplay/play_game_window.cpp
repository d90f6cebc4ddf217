/*
 * Runs one level of the tile game as a state machine, from the deal to the result window. Next
 * stores a state and a delay; OnFrame counts the delay down, and Enter_State passes the state to
 * the handler of its phase, which usually schedules the following one. Taps, keys and buttons act
 * only while the machine waits for input, and a joined pair, a bomb or a reshuffle leads back to
 * that wait until no tile is left. Sound, effects and other windows are reached through the shared
 * partners object. Setup must come before Show, and Show before a game can run.
 */
#include "gameplay/play_game_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/fader_image.h"
#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/helper_scene.h"
#include "base/info_window.h"
#include "base/menu_cursor.h"
#include "base/text_datas.h"
#include "common/debug_log.h"
#include "common/random_source.h"
#include "common/state_reset.h"
#include "core/play_rules.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"
#include "engine/ad_service.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/image_codec.h"
#include "engine/layout_fields.h"
#include "engine/rect_transform.h"
#include "engine/resource_store.h"
#include "engine/text.h"
#include "engine/tween_runner.h"
#include "engine/web_client.h"
#include "gameplay/pa_image.h"
#include "gameplay/pa_point_image.h"
#include "gameplay/pa_ptr_image.h"
#include "gameplay/pa_shadow_image.h"
#include "gameplay/play_stand_in.h"
#include "net/event_args.h"
#include "net/leaderboard_datas.h"
#include "net/title_client.h"

using TGameState = TPlay_Game_Window::TGameState;

// Show picks a track by the level modulo the length, so level 11 starts again at the first. The
// length in the type must match the list: a shorter list would leave null names at its end for
// some levels to pick.
const std::array<const char*, 11> TPlay_Game_Window::Bgm_ary = {
    "Bgm/After_School_Jamboree", "Bgm/Bunny_Hop", "Bgm/Cuckoo_Clock", "Bgm/Darktown_Strutters_Ball",
    "Bgm/Fantasyland", "Bgm/Happy_Birthday_Mambo", "Bgm/How_About_It", "Bgm/Jigsaw_Puzzle",
    "Bgm/Merengue_de_Limon", "Bgm/Rainbow_Forest", "Bgm/Robot_Boogie"};
// Chosen the same way but from 18 names, so music and background drift apart: level 20 gets track
// 9 and picture 2, counted from 0, and the same pair returns after 198 levels.
const std::array<const char*, 18> TPlay_Game_Window::Background_ary = {
    "Bg00.jpg", "Bg01.jpg", "Bg02.jpg", "Bg03.jpg", "Bg04.jpg", "Bg05.jpg", "Bg06.jpg", "Bg07.jpg", "Bg08.jpg",
    "Bg09.jpg", "Bg10.jpg", "Bg11.jpg", "Bg12.jpg", "Bg13.jpg", "Bg14.jpg", "Bg15.jpg", "Bg16.jpg", "Bg17.jpg"};

namespace {
// Built on first use, so the slot exists whatever the order in which static objects are
// constructed.
std::shared_ptr<TPlay_Partners>& Partners_Slot() {
  static std::shared_ptr<TPlay_Partners> partners;
  return partners;
}
const quellor::StateReset kPartners_Reset("TPlay_Game_Window partners", [] { Partners_Slot().reset(); });
std::string Text(int n) { return TText_Datas::Instance().Get_Menu_Text(n); }
// The point halfway between two tiles (either may be missing).
engine::Vec3 Between(const TPa_Image* a, const TPa_Image* b) {
  // With both missing the answer is the origin; with one missing the other stands in for it, so
  // the result is that tile's own position.
  if (!a && !b) return {};
  engine::Vec3 pa = (a ? a : b)->Object().Rect().WorldPosition();
  engine::Vec3 pb = (b ? b : a)->Object().Rect().WorldPosition();
  return {(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2};
}
// Taken in world space so that tiles and buttons under different parents can be compared.
engine::Vec2 Centre_Of(const engine::GameObject& o) { return o.Rect().WorldRect().Centre(); }
}  // namespace

void TPlay_Game_Window::Set_Partners(std::shared_ptr<TPlay_Partners> partners) {
  Partners_Slot() = std::move(partners);
}

TPlay_Partners& TPlay_Game_Window::Partners() {
  auto& slot = Partners_Slot();
  if (!slot) slot = std::make_shared<TPlay_Stand_In>();
  return *slot;
}

// The names are looked up by the state's number and must follow the order of the enum; a new state
// needs its name at the same place.
const char* TPlay_Game_Window::State_Name(TGameState state) {
  static const char* const kNames[] = {
      "None", "Start_Game", "Display_Level", "Display_Ready", "Display_Go", "Display_Go1", "Wait_Input",
      "Disp_Zuvo_OK0", "Disp_Zuvo_OK1", "Disp_Zuvo_Error0", "Disp_Zuvo_Error1", "Disp_Zuvo_NoMore0",
      "Disp_Zuvo_NoMore1", "Disp_Zuvo_NoMore2", "Disp_Zuvo_NoMore3", "Disp_Zuvo_NoMore4",
      "Display_Mission_Complete0", "Display_Mission_Complete1", "Display_Mission_Complete2",
      "Display_Star_Score", "Display_Hints0", "Display_Hints1", "Display_Shuffle0", "Display_Bomber0",
      "Display_Bomber1"};
  return kNames[static_cast<int>(state)];
}

void TPlay_Game_Window::Configure(const engine::LayoutFields& fields) {
  Pa_Cover_Sprite = fields.Sprite("Pa_Cover_Sprite");
  FPa_Sprite_ary = fields.Sprites("Pa_Sprite_ary");
}

// Finds the window's parts by name and wires the buttons. The number in a tile's name is also its
// place in Pa_Image_ary, and the click listener passes that number on.
void TPlay_Game_Window::Setup(TSetup& s) {
  FSelf_Rect = &Object().Rect();
  FTimer_Group = s.Object("Timer_Group");
  FGame_Content = s.Object("Game_Content");
  FBoard_Overlay = s.Object("Board_Overlay");
  FPa_Group = s.Object("Pa_Group");
  Challenger_Group = s.Object("Challenger_Group");
  FPaShdow_Group = s.Object("PaShdow_Group");
  FPower_Group = s.Object("Power_Group");
  Piece_Text = s.Child<engine::Text>("Piece_Text");
  for (int i = 0; i < 3; ++i) Star_Image_ary[i] = s.Child<engine::Image>("Star" + std::to_string(i));
  Time_Bar_Image = s.Child<engine::Image>("Timer_Bar_Image");
  Play_Time_Text = s.Child<engine::Text>("Play_Time_Text");
  Timer_Label_Text = s.Child<engine::Text>("Timer_Label_Text");
  Options_Button = s.Child<engine::Button>("Options_Button");
  Hints_Button = s.Child<engine::Button>("Hints_Button");
  Shuffle_Button = s.Child<engine::Button>("Shuffle_Button");
  Bomber_Button = s.Child<engine::Button>("Bomber_Button");
  Back_Button = s.Child<engine::Button>("Back_Button");
  Hints_Button_Text = s.Child<engine::Text>("Hints_Button_Text");
  Shuffle_Button_Text = s.Child<engine::Text>("Shuffle_Button_Text");
  Bomber_Button_Text = s.Child<engine::Text>("Bomber_Button_Text");
  Hand_Image = s.Child<engine::Image>("Hand_Image");
  Pa_Bg_Image = s.Child<engine::Image>("Pa_Bg_Image");
  Cursor_Image = s.Optional<engine::Image>("Cursor_Image");

  const TPlay_Clips& clips = Partners().Clips();
  // Emptied first, as are the lists of dots and shadows, so that a repeated Setup would not append
  // the same parts again.
  Pa_Image_ary.clear();
  for (int i = 0; i < kPool; ++i) {
    auto* pa = s.Child<TPa_Image>("Pa_Image (" + std::to_string(i) + ")");
    pa->Pa0_AudioClip = clips.Pa0_AudioClip;
    pa->Pa1_AudioClip = clips.Pa1_AudioClip;
    Pa_Image_ary.push_back(pa);
    // The button is looked up under the tile's own name because it sits on the same object as the
    // tile.
    s.Child<engine::Button>(pa->Object().Name())->AddClickListener([this, i] { On_Pa_Click(i); });
  }
  Pa_Point_Image_ary.clear();
  for (int i = 0; i < kDots; ++i) {
    Pa_Point_Image_ary.push_back(s.Child<TPa_Point_Image>("Pa_Point_Image (" + std::to_string(i) + ")"));
  }
  PaShadow_Image_ary.clear();
  for (int i = 0; i < kPool; ++i) {
    PaShadow_Image_ary.push_back(s.Child<TPaShadow_Image>("PaShadow_Image (" + std::to_string(i) + ")"));
  }
  // Pointers to the members, so that the loop can fill them. The first two mark the selected
  // tiles, the last two the tiles of a hint.
  TPa_Ptr_Image** marks[] = {&Pa_Ptr0, &Pa_Ptr1, &Pa_Ptr2, &Pa_Ptr3};
  for (int i = 0; i < 4; ++i)
    *marks[i] = s.Child<TPa_Ptr_Image>("Pa_Ptr_Image (" + std::to_string(i) + ")");

  Hints_Button->AddClickListener([this] {
    Sound(Partners().Clips().Click_AudioClip);
    // The click sounds in any case, but the power-up starts only if IsNext accepts Wait_Input, so
    // a press during an animation spends nothing.
    if (IsNext(TGameState::Wait_Input)) Used_Hints();
  });
  Shuffle_Button->AddClickListener([this] {
    Sound(Partners().Clips().Click_AudioClip);
    if (IsNext(TGameState::Wait_Input)) Used_Shuffle();
  });
  Bomber_Button->AddClickListener([this] {
    Sound(Partners().Clips().Click_AudioClip);
    if (IsNext(TGameState::Wait_Input)) Used_Bomber();
  });
  Options_Button->AddClickListener([this] {
    Sound(Partners().Clips().Click_AudioClip);
    On_Options();
  });
  Back_Button->AddClickListener([this] {
    Sound(Partners().Clips().Click_AudioClip);
    On_Back();
  });
  // The layout keeps every element switched on so that it can be found; none shows
  // before a game deals it.
  Hide_Board_Elements();
}

// Called at the end of Setup and again by Show, so it has to cope with elements that are already
// hidden. Cursor_Image is the one part that may be missing. Shadows go with false here and with
// true when the cleared board is uncovered.
void TPlay_Game_Window::Hide_Board_Elements() {
  for (auto* pa : Pa_Image_ary) pa->Hide();
  for (auto* shadow : PaShadow_Image_ary) shadow->Hide(false);
  for (auto* mark : {Pa_Ptr0, Pa_Ptr1, Pa_Ptr2, Pa_Ptr3}) mark->Hide();
  for (auto* star : Star_Image_ary) star->Object().SetActive(false);
  for (auto* dot : Pa_Point_Image_ary) dot->Hide();
  Pa_Bg_Image->Object().SetActive(false);
  Hand_Image->Object().SetActive(false);
  if (Cursor_Image) Cursor_Image->Object().SetActive(false);
}

void TPlay_Game_Window::OnFirstFrame() {
  if (!Ready()) return;
  // Registered under this window's address, which OnDestroy uses to take the listener off again.
  // The labels are refreshed by the answers, not at the moment a point is spent.
  TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) {
    if (e.ID == TEventArgs::IDs::Ret_Use_Hint) {
      Sound(Partners().Clips().Show_Hints_AudioClip);
      Update_Hints_Button_Text();
    } else if (e.ID == TEventArgs::IDs::Ret_Buy_Item) {
      // The title manager's refresh after a granted item, until it exists.
      Update_Hints_Button_Text();
    }
  });
}

// The listener and the picture request both call back into this window, so both have to end with
// it.
void TPlay_Game_Window::OnDestroy() {
  TEventArgs::Remove_OnEventArgs(this);
  if (FPicture_Request) engine::Web().Cancel(FPicture_Request);
}

void TPlay_Game_Window::Sound(const engine::AudioClipRef& clip) { THelper::PlaySound(clip); }

void TPlay_Game_Window::Info(const std::string& text) {
  if (auto* info = TInfo_Window::Instance()) info->Show(text);
}

void TPlay_Game_Window::Info_Hide() {
  if (auto* info = TInfo_Window::Instance()) info->Hide();
}

// Prepares a game but deals nothing yet: the tiles are laid out when OnFrame enters Start_Game.
// Level, Challenger_Flag and the board's data must be set before. If Prepare fails, nothing is
// changed after it.
void TPlay_Game_Window::Show() {
  if (!Prepare()) return;
  TPlay_Partners& partners = Partners();
  // A game played before (a retry) leaves nothing behind: picture, shadows, marks, dots.
  Hide_Board_Elements();
  Choose_Slide_Mode();
  // A negative level counts as 0, since the cast to an unsigned type would turn it into a huge
  // number and an arbitrary track.
  THelper::PlayMusic(Bgm_ary[static_cast<size_t>(std::max(0, Level)) % Bgm_ary.size()], 1, 1, true);
  THelper::Show_AdMob_Banner();
  // The advert's height is taken off before Frame_Board runs below, so that the board is framed in
  // the space that remains.
  FSelf_Rect->Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
  Object().SetActive(true);
  Timer_Label_Text->SetText(TText_Datas::Format("Level {0} Time:", {std::to_string(Level)}));
  Reset_Timer();
  Challenger_Group->SetActive(Challenger_Flag == 1);
  if (Challenger_Flag == 1) partners.Challenger_Show(TZuvo_Data::Instance0().User);
  Frame_Board();
  partners.Show_Effects();
  partners.Background_On(Background_ary[static_cast<size_t>(std::max(0, Level)) % Background_ary.size()]);
  Play_Time_Text->SetText(Print_Timer(0, 20, false));
  Piece_Text->SetText("");
  FSelect_Pa_ImageA = FSelect_Pa_ImageB = nullptr;
  FZuvo_OK_List.clear();
  FBomber_Flag = false;
  FBomber_Time = 0;
  FCursor = {FPa_X0, FPa_Y0};
  FStrip_Focus = nullptr;
  Next(TGameState::Start_Game, 0);
}

void TPlay_Game_Window::Hide() { Object().SetActive(false); }

// Only notes what comes next; OnFrame enters it once the delay, in seconds, has run out. A second
// call before that replaces the first together with its delay. None is the exception: it stops the
// current state at once.
void TPlay_Game_Window::Next(TGameState _state, float delay) {
  FNext_Delay = delay;
  FNext_GameState = _state;
  if (_state == TGameState::None) FGameState = TGameState::None;
}

// Below 3 there is no win, 4 is a win by itself, and the remaining values leave the answer to the
// challenger.
bool TPlay_Game_Window::Is_You_Win() {
  const int state = TTitle_Client::Instance().Play_Game_Cmd_State;
  if (state < 3) return false;
  if (state == 4) return true;
  return Partners().Challenger_Is_You_Win();
}

// Goes through the button so that the key gives the same sound and action as a tap. It returns
// true even before the window is ready.
bool TPlay_Game_Window::OnBack() {
  if (Ready()) Back_Button->Click();
  return true;
}

void TPlay_Game_Window::OnFrame() {
  if (!Ready()) return;
  // A player who switches away (or whose phone sends the game to the background)
  // comes back to the pause window, not to a board whose clock ran on. The fader covers
  // the window this frame, so the clock stops at once.
  if (engine::Input().FocusLost() && Is_In_Play() && Is_Front()) {
    On_Back();
    return;
  }
  // The window changed its shape (resized, full screen): the board is framed anew.
  if (FFramed_Size.x > 0 && (FSelf_Rect->Size().x != FFramed_Size.x || FSelf_Rect->Size().y != FFramed_Size.y))
    Frame_Board();
  Stars_Frame();
  bool enter = true;
  // A delay that runs out in this frame lets the state in during the same frame; a delay of 0
  // needs no countdown at all.
  if (FNext_Delay > 0) {
    FNext_Delay -= engine::Time().frame_time;
    if (FNext_Delay > 0) enter = false;
  }
  if (enter && FNext_GameState != TGameState::None) {
    const TGameState state = FNext_GameState;
    FGameState = state;
    // Cleared before Enter_State, because the handlers call Next themselves and clearing
    // afterwards would wipe out what they scheduled.
    FNext_GameState = TGameState::None;
    Enter_State(state);
  }
  switch (FGameState) {
    case TGameState::Display_Ready:
    case TGameState::Display_Go:
    case TGameState::Display_Go1:
      // The intro ends when the bar is full, not after a fixed delay, which is why Display_Go1
      // schedules nothing itself. The bar has been filling since Display_Ready.
      if (Update_TimeBar_In() && FGameState == TGameState::Display_Go1 && FNext_GameState == TGameState::None)
        Next(TGameState::Wait_Input, 0);
      break;
    case TGameState::Wait_Input:
    // The clock keeps running through a failed link, while a joined pair, a hint, a shuffle or a
    // bomb stops it.
    case TGameState::Disp_Zuvo_Error0:
    case TGameState::Disp_Zuvo_Error1:
      Update_TimeBar_Run();
      if (Is_Front()) Partners().Challenger_Service_Update();
      break;
    case TGameState::Display_Mission_Complete0:
      // Nothing more is done once the next state is scheduled. Without this test Next would start
      // its 1.5 s again in every frame and the state would never be left. An empty list goes
      // straight to that wait.
      if (FNext_GameState == TGameState::None) {
        if (!FFire_Work_Pos.empty()) {
          Partners().Diplay_Fire_Work(FFire_Work_Pos.front(), 0);
          FFire_Work_Pos.erase(FFire_Work_Pos.begin());
        }
        if (FFire_Work_Pos.empty()) Next(TGameState::Display_Mission_Complete1, 1.5f);
      }
      break;
    default:
      break;
  }
  Hand_Frame();
  Bomber_Shake_Frame();
  Keys();
}

void TPlay_Game_Window::OnAfterFrame() {
  if (!Ready()) return;
  Partners().Background_LateUpdate();
  Move_Bookkeeping();
}

// Each phase of a game enters its own states; None enters nothing.
void TPlay_Game_Window::Enter_State(TGameState state) {
  switch (state) {
    case TGameState::None:
      break;
    case TGameState::Start_Game:
    case TGameState::Display_Level:
    case TGameState::Display_Ready:
    case TGameState::Display_Go:
    case TGameState::Display_Go1:
    case TGameState::Wait_Input:
      Enter_Intro(state);
      break;
    case TGameState::Disp_Zuvo_OK0:
    case TGameState::Disp_Zuvo_OK1:
    case TGameState::Disp_Zuvo_Error0:
    case TGameState::Disp_Zuvo_Error1:
      Enter_Link(state);
      break;
    case TGameState::Disp_Zuvo_NoMore0:
    case TGameState::Disp_Zuvo_NoMore1:
    case TGameState::Disp_Zuvo_NoMore2:
    case TGameState::Disp_Zuvo_NoMore3:
    case TGameState::Disp_Zuvo_NoMore4:
      Enter_Reshuffle(state);
      break;
    case TGameState::Display_Mission_Complete0:
    case TGameState::Display_Mission_Complete1:
    case TGameState::Display_Mission_Complete2:
    case TGameState::Display_Star_Score:
      Enter_Cleared(state);
      break;
    case TGameState::Display_Hints0:
    case TGameState::Display_Hints1:
    case TGameState::Display_Shuffle0:
    case TGameState::Display_Bomber0:
    case TGameState::Display_Bomber1:
      Enter_Power_Up(state);
      break;
  }
}

// The level's number, "Ready", "Go" with the tiles flying in, then the wait for taps.
void TPlay_Game_Window::Enter_Intro(TGameState state) {
  const TPlay_Clips& clips = Partners().Clips();
  switch (state) {
    case TGameState::Start_Game:
      Hand_Image->Object().SetActive(false);
      TZuvo_Data::Instance1().Clear();
      Update_Hints_Button_Text();
      Layout_Pa();
      Fetch_Level_Picture();
      Next(TGameState::Display_Level, 0);
      break;
    case TGameState::Display_Level:
      Info(TText_Datas::Format("Level {0}", {std::to_string(Level)}));
      Next(TGameState::Display_Ready, 1);
      break;
    case TGameState::Display_Ready:
      Sound(clips.Ready_AudioClip);
      Info("Ready");
      Next(TGameState::Display_Go, 1);
      break;
    case TGameState::Display_Go: {
      Sound(clips.Go_AudioClip);
      Info("Go");
      int n = 0;
      for (auto* pa : Pa_Image_ary) {
        // Only tiles that are shown take a number, so gaps in the board do not delay the others.
        // They start 0.01 s apart: of 100 tiles the last starts at 0.99 s, just before
        // Display_Go1.
        if (pa->Shown()) pa->Show(nullptr, 0.01f * n++);
      }
      Sort_Pa_Image();
      Next(TGameState::Display_Go1, 1);
      break;
    }
    case TGameState::Display_Go1:
      Partners().Background_FaderGray();
      Info_Hide();
      break;
    case TGameState::Wait_Input:
      quellor::DebugLog("TGameState.Wait_Input");
      // Starts anew at each entry, so the hand also waits three seconds after every joined pair.
      if (Level == 1) FDisplay_Hand_Delay_Time = 3;
      Pa_Ptr0->Hide();
      Pa_Ptr1->Hide();
      // Each link, hint, bomb and reshuffle that leaves tiles comes back through here, so a board
      // without a move is caught here whatever caused it. A new deal that has no move either is
      // dealt again.
      if (!Check_Can_Zuvo()) Next(TGameState::Disp_Zuvo_NoMore0, 0);
      break;
    default:
      break;
  }
}

// A pair that joins (its path, then the tiles go) or one that does not (a shake, a fine).
void TPlay_Game_Window::Enter_Link(TGameState state) {
  const TPlay_Clips& clips = Partners().Clips();
  switch (state) {
    case TGameState::Disp_Zuvo_OK0:
      Pa_Ptr2->Hide();
      Pa_Ptr3->Hide();
      Sound(clips.Zuvo_AudioClip);
      Draw_Path_Dots();
      // The same list that the bomber fills, so Disp_Zuvo_OK1 can remove a pair or a bomb's
      // targets without knowing which it was.
      FZuvo_OK_List = {FSelect_Pa_ImageA, FSelect_Pa_ImageB};
      // Kept now because Disp_Zuvo_OK1 clears the selection before it needs the place for the time
      // note.
      FLink_Point = Between(FSelect_Pa_ImageA, FSelect_Pa_ImageB);
      Next(TGameState::Disp_Zuvo_OK1, FPath_Delay + 0.25f);
      break;
    case TGameState::Disp_Zuvo_OK1:
      // The removal has to come before Piece_Count, which then decides between going on and
      // finishing the level.
      Remove_Zuvo_OK_List();
      Clear_Selection();
      Pa_Ptr0->Hide();
      Pa_Ptr1->Hide();
      if (Piece_Count() > 0) {
        Show_Time_Change(Add_Play_Time1(kLink_Refund), FLink_Point);
        Next(TGameState::Wait_Input, 0);
      } else {
        // While the bomber's shake still runs, the finish waits a second for the board to come to
        // rest.
        Next(TGameState::Display_Mission_Complete0, FBomber_Time > 0 ? 1.0f : 0.0f);
      }
      break;
    case TGameState::Disp_Zuvo_Error0:
      // The second tile may be missing: tapping the selected tile again leads here with only the
      // first one set. Between copes with that as well.
      if (FSelect_Pa_ImageA) {
        FSelect_Pa_ImageA->Shake(0);
        Pa_Ptr0->Shake(FSelect_Pa_ImageA->Object(), 0);
      }
      if (FSelect_Pa_ImageB) {
        FSelect_Pa_ImageB->Shake(0);
        Pa_Ptr1->Shake(FSelect_Pa_ImageB->Object(), 0);
      }
      Show_Time_Change(Add_Play_Time1(-kFailed_Link_Cost), Between(FSelect_Pa_ImageA, FSelect_Pa_ImageB));
      Sound(clips.Error_AudioClip);
      Next(TGameState::Disp_Zuvo_Error1, 0.25f);
      break;
    case TGameState::Disp_Zuvo_Error1:
      // The selection is held for the 0.25 s of the shake and dropped only here; the marks on the
      // tiles go when Wait_Input is entered.
      Clear_Selection();
      Next(TGameState::Wait_Input, 0);
      break;
    default:
      break;
  }
}

// No move left: say so, gather the tiles, deal them anew, "Ready", "Go".
void TPlay_Game_Window::Enter_Reshuffle(TGameState state) {
  const TPlay_Clips& clips = Partners().Clips();
  switch (state) {
    case TGameState::Disp_Zuvo_NoMore0:
      Hand_Image->Object().SetActive(false);
      Sound(clips.Incorrect_AudioClip);
      Info(Text(23));
      Next(TGameState::Disp_Zuvo_NoMore1, 1);
      break;
    case TGameState::Disp_Zuvo_NoMore1:
      Sound(clips.Clock2_AudioClip);
      Info(Text(24));
      Collect_For_Reshuffle();
      // One second and 0.01 s for each sprite in the list: 40 sprites give 1.4 s.
      Next(TGameState::Disp_Zuvo_NoMore2, 1 + 0.01f * static_cast<float>(FTemp_Pa_Sprite_list.size()));
      break;
    case TGameState::Disp_Zuvo_NoMore2:
      Sound(clips.Ready_AudioClip);
      Info("Ready");
      Deal_Reshuffle();
      // At least a second, and longer only beyond 100 sprites: 120 give 1.2 s.
      Next(TGameState::Disp_Zuvo_NoMore3, std::max(1.0f, 0.01f * static_cast<float>(FTemp_Pa_Sprite_list.size())));
      break;
    case TGameState::Disp_Zuvo_NoMore3:
      Sound(clips.Go_AudioClip);
      Info("Go");
      Next(TGameState::Disp_Zuvo_NoMore4, 0.25f);
      break;
    case TGameState::Disp_Zuvo_NoMore4:
      Info_Hide();
      Next(TGameState::Wait_Input, 0);
      break;
    default:
      break;
  }
}

// The cleared board: fireworks and the level's picture, "Mission Complete", the
// challenger's verdict, then the result window.
void TPlay_Game_Window::Enter_Cleared(TGameState state) {
  TPlay_Partners& partners = Partners();
  const TPlay_Clips& clips = partners.Clips();
  switch (state) {
    case TGameState::Display_Mission_Complete0:
      partners.Challenger_Display_You_Win();
      // The clock stopped when the last link or bomb left Wait_Input, so this is the final time.
      TZuvo_Data::Instance1().Add_Complete(FPlay_Time);
      // No Next follows: OnFrame moves on by itself when the fireworks collected here are used up.
      Uncover_Board();
      break;
    case TGameState::Display_Mission_Complete1:
      partners.Background_FaderWhite();
      Sound(clips.Mission_Complete_AudioClip);
      Info("Mission Complete");
      Next(TGameState::Display_Mission_Complete2, 1.5f);
      break;
    case TGameState::Display_Mission_Complete2:
      if (Challenger_Flag >= 1) {
        // A Challenger_Flag of 2 wins whatever the challenger says. With a flag of 0 there is no
        // verdict, and the state passes on without a wait.
        if (partners.Challenger_Is_You_Win() || Challenger_Flag == 2) {
          Info("You Win");
          Sound(clips.Win_AudioClip);
        } else {
          Info("You Lost");
          Sound(clips.Lost1_AudioClip);
        }
      }
      Next(TGameState::Display_Star_Score, Challenger_Flag >= 1 ? 1.0f : 0.0f);
      break;
    case TGameState::Display_Star_Score:
      // The banner leaves first: the result card shows once it has faded.
      if (auto* info = TInfo_Window::Instance(); info && info->Showing()) {
        info->Hide();
        // The state schedules itself again for the time the banner needs to fade. On that second
        // entry Showing() should be false, and the result is handed over.
        Next(TGameState::Display_Star_Score, TInfo_Window::kHide_Seconds);
        break;
      }
      Hand_Over_Result();
      break;
    default:
      break;
  }
}

// Up to ten fireworks where the last shadows stood (OnFrame sets them off one a frame),
// the shadows gone and the level's picture fading in.
void TPlay_Game_Window::Uncover_Board() {
  FFire_Work_Pos.clear();
  // The places are collected before the shadows are hidden, since a hidden shadow no longer tells
  // that it stood there.
  for (auto* shadow : PaShadow_Image_ary) {
    if (shadow->Shown()) FFire_Work_Pos.push_back(shadow->Rect().WorldPosition());
  }
  // Drops random entries instead of cutting the end off, so the ten that stay can lie anywhere
  // among the shadows.
  while (FFire_Work_Pos.size() > 10) {
    FFire_Work_Pos.erase(FFire_Work_Pos.begin() +
                         RandomSource::Shared().NextBelow(static_cast<int>(FFire_Work_Pos.size())));
  }
  for (auto* shadow : PaShadow_Image_ary) {
    if (shadow->Shown()) shadow->Hide(true);
  }
  // Url_Sprite is null while the picture has not arrived or could not be read. The image then
  // stays off and the finish goes on without it. The alpha starts at 0 so that the fade begins
  // from nothing.
  Pa_Bg_Image->sprite = Url_Sprite;
  Pa_Bg_Image->color = {1, 1, 1, 0};
  Pa_Bg_Image->Object().SetActive(Url_Sprite != nullptr);
  if (Url_Sprite) engine::Tweens().Fade(Pa_Bg_Image->Object(), 1, 0.5f);
}

// The cleared level's figures to the result window, which offers back, retry and next.
void TPlay_Game_Window::Hand_Over_Result() {
  TPlay_Partners& partners = Partners();
  TPlay_Result result;
  result.Level = Level;
  result.Star = Star();
  result.Play_Time = FPlay_Time;
  const auto& owner = TLeaderBoard_Datas::Instance().Owner_LeaderBoard_User_Data;
  // Without leaderboard data for the player the earlier stars count as 0.
  result.Old_Stars = owner ? owner->Star : 0;
  const int level = Level;
  result.Back = [] { Partners().Go_Title_Data(); };
  result.Retry = [level] { Partners().Play_Level(level); };
  result.Next = [] { Partners().Play_Level(0); };
  Off();
  partners.Show_Result(std::move(result));
}

// A hint's two aims, a shuffle (through the reshuffle's states) or a bomber's targets,
// each after its line on the info strip.
void TPlay_Game_Window::Enter_Power_Up(TGameState state) {
  switch (state) {
    case TGameState::Display_Hints0:
      Hand_Image->Object().SetActive(false);
      Info(Text(100));
      Next(TGameState::Display_Hints1, 0.5f);
      break;
    case TGameState::Display_Hints1:
      // If either tile is missing, the aims are left out and play simply goes on.
      if (FHint_Pa && FHint_Pb) {
        Partners().Diplay_Aim(FHint_Pa->Rect().WorldPosition(), 0);
        Partners().Diplay_Aim(FHint_Pb->Rect().WorldPosition(), 0.25f);
        Pa_Ptr2->Flash(FHint_Pa->Object(), 0);
        Pa_Ptr3->Flash(FHint_Pb->Object(), 0);
      }
      Info_Hide();
      Next(TGameState::Wait_Input, 0);
      break;
    case TGameState::Display_Shuffle0:
      Hand_Image->Object().SetActive(false);
      Info(Text(101));
      // Joins the reshuffle after its opening message; from there both take the same way back to
      // Wait_Input.
      Next(TGameState::Disp_Zuvo_NoMore1, 0.5f);
      break;
    case TGameState::Display_Bomber0:
      FBomber_Flag = true;
      Hand_Image->Object().SetActive(false);
      Info(Text(102));
      Next(TGameState::Display_Bomber1, 0.5f);
      break;
    case TGameState::Display_Bomber1:
      Info_Hide();
      Choose_Bomber_Targets();
      // Enters the removal directly, as a bomb has no path to draw. The wait outlasts the last hit
      // by 0.75 s: with six targets the last hit comes at 1 s and the removal at 1.75 s.
      Next(TGameState::Disp_Zuvo_OK1, 1 + 0.125f * static_cast<float>(FZuvo_OK_List.size()));
      break;
    default:
      break;
  }
}

void TPlay_Game_Window::Clear_Selection() { FSelect_Pa_ImageA = FSelect_Pa_ImageB = nullptr; }

// The first two marks belong to the selection, the last two to a hint, which a caller can leave
// standing with false.
void TPlay_Game_Window::Hide_Marks(bool hints_too) {
  Pa_Ptr0->Hide();
  Pa_Ptr1->Hide();
  if (hints_too) {
    Pa_Ptr2->Hide();
    Pa_Ptr3->Hide();
  }
}

// The first tap selects, and the second tests the pair and schedules the outcome. Taps are ignored
// outside Wait_Input and on a busy tile, so no third tile can join a pair that is being judged.
void TPlay_Game_Window::On_Pa_Click(int index) {
  if (!IsNext(TGameState::Wait_Input)) return;
  TPa_Image* pa = Pa_Image_ary[index];
  if (pa->Busy_Flag()) return;
  Hand_Image->Object().SetActive(false);
  // The keyboard cursor follows the tap, so a player who changes to the keys goes on from this
  // tile.
  FCursor = {pa->Index_X, pa->Index_Y};
  const TPlay_Clips& clips = Partners().Clips();
  if (pa == FSelect_Pa_ImageA || pa == FSelect_Pa_ImageB) {
    // Tapping a selected tile again is treated as a failed link, with the same shake and the same
    // loss of time.
    Next(TGameState::Disp_Zuvo_Error0, 0);
  } else if (!FSelect_Pa_ImageA) {
    Sound(clips.Click_AudioClip);
    FSelect_Pa_ImageA = pa;
    Pa_Ptr0->Show(pa->Object());
    Sort_Pa_Image();
  } else if (!FSelect_Pa_ImageB) {
    Sound(clips.Click_AudioClip);
    FSelect_Pa_ImageB = pa;
    Pa_Ptr1->Show(pa->Object());
    Sort_Pa_Image();
    // The pictures are compared first, so the search for a path runs only for two equal tiles.
    const bool joined = FSelect_Pa_ImageA->Pa_Sprite() == FSelect_Pa_ImageB->Pa_Sprite() &&
                        TZuvo::Instance().Check_Can_LinkTo(FSelect_Pa_ImageA->Index_X, FSelect_Pa_ImageA->Index_Y,
                                                           pa->Index_X, pa->Index_Y, FPa_Flag_ary, false);
    Next(joined ? TGameState::Disp_Zuvo_OK0 : TGameState::Disp_Zuvo_Error0, 0);
  }
}

// Fades to the cover first and opens the pause window behind it, or opens it at once when there is
// no fader. The callbacks copy the level and hold no pointer to this window, which retrying or
// leaving may replace.
void TPlay_Game_Window::On_Back() {
  const int level = Level;
  auto* fader = TFader_Image::Instance();
  auto uncover = [] {
    if (auto* f = TFader_Image::Instance()) f->FaderOut(0.25f, nullptr);
  };
  auto open = [level, uncover] {
    Partners().Show_Pause([] { Partners().Go_Title_Data(); },
                          [level, uncover] {
                            Partners().Play_Level(level);
                            uncover();
                          },
                          uncover);
  };
  if (fader) fader->FaderIn(0.25f, open);
  else open();
}

// Covers the screen twice, once to open the options and once to close them, so that neither change
// is seen. The fader is looked up again at each step, and without one the steps follow directly.
void TPlay_Game_Window::On_Options() {
  auto* fader = TFader_Image::Instance();
  auto open = [] {
    Partners().Show_Options([] {
      auto off = [] {
        Partners().Off_Options();
        if (auto* again = TFader_Image::Instance()) again->FaderOut(0.25f, nullptr);
      };
      if (auto* f = TFader_Image::Instance()) f->FaderIn(0.25f, off);
      else off();
    });
    if (auto* f = TFader_Image::Instance()) f->FaderOut(0.25f, nullptr);
  };
  if (fader) fader->FaderIn(0.25f, open);
  else open();
}

void TPlay_Game_Window::Fetch_Level_Picture() {
  Url_Sprite.reset();
  // An answer still on its way belongs to an earlier deal and must not put its picture under this
  // board.
  if (FPicture_Request) engine::Web().Cancel(FPicture_Request);
  FPicture_Request = 0;
  std::string url = TZuvo::Instance().Png_Url;
  for (char& c : url) {
    if (c == '\\') c = '/';
  }
  if (url.empty()) return;
  FPicture_Request = engine::Web().Get(
      url,
      [this](const engine::WebResponse& r) {
        // Cleared first, whatever the answer was, so that neither OnDestroy nor the next deal
        // cancels a request that is already over. The failures below only write to the log; the
        // level can be played without its picture.
        FPicture_Request = 0;
        if (!r.Ok()) {
          quellor::DebugLog("Level picture: " + (r.error.empty() ? "status " + std::to_string(r.status) : r.error));
          return;
        }
        std::string error;
        const auto* bytes = reinterpret_cast<const uint8_t*>(r.body.data());
        auto picture = engine::DecodePicture(*engine::Engine::Current().Codec(), {bytes, r.body.size()},
                                             4096 * 4096, error);
        if (!picture) {
          quellor::DebugLog("Level picture: " + error);
          return;
        }
        Url_Sprite = engine::Sprite::Whole(std::make_shared<engine::Picture>(std::move(*picture)), "Url_Sprite");
      },
      this);
}

// ---- keyboard and gamepad ----

bool TPlay_Game_Window::Cursor_Shown() const { return Cursor_Image && Cursor_Image->Object().ActiveSelf(); }

void TPlay_Game_Window::Move_Cursor(int dx, int dy) {
  FCursor_Used = true;
  // To the next standing tile that way: in the same line if there is one, else the
  // nearest one ahead; with none ahead it stays, never resting on an empty cell.
  TPa_Image* best = nullptr;
  int best_score = 0;
  for (TPa_Image* pa : Active_Tiles()) {
    const int ox = pa->Index_X - FCursor.x, oy = pa->Index_Y - FCursor.y;
    // along counts the cells in the direction pressed, across the cells off to the side. Going
    // right, a tile 3 cells ahead scores 3, while one a cell ahead and a cell down scores 1000 + 1
    // + 2 = 1003, so the tile in line wins even though it is further away.
    const int along = ox * dx + oy * dy, across = std::abs(ox * dy - oy * dx);
    // Leaves out tiles behind or directly beside the cursor, and the cursor's own tile as well.
    if (along <= 0) continue;
    const int score = across == 0 ? along : 1000 + along + 2 * across;
    if (!best || score < best_score) best = pa, best_score = score;
  }
  if (best) {
    FCursor = {best->Index_X, best->Index_Y};
    return;
  }
  // Nothing further up or down: onto the strip that way, to its button nearest the
  // cursor's column (the board's rows run downwards, the strips' y upwards).
  if (dy == 0) return;
  const std::vector<engine::Button*> strip = Strip_Buttons(dy);
  const TPa_Image* here = Pa_At(FCursor.x, FCursor.y);
  const float x = here ? Centre_Of(here->Object()).x : 0;
  engine::Button* nearest = nullptr;
  for (engine::Button* b : strip) {
    if (!nearest || std::fabs(Centre_Of(b->Object()).x - x) < std::fabs(Centre_Of(nearest->Object()).x - x))
      nearest = b;
  }
  // With no usable button in that strip this stays null, and the cursor remains on the board.
  FStrip_Focus = nearest;
}

// A negative side means the top strip. Buttons that are hidden or cannot be pressed are left out.
// Sorting by position on screen makes the neighbour in the list the neighbour the player sees,
// wherever the layout puts the buttons.
std::vector<engine::Button*> TPlay_Game_Window::Strip_Buttons(int side) const {
  std::vector<engine::Button*> strip;
  const std::vector<engine::Button*> all =
      side < 0 ? std::vector<engine::Button*>{Back_Button, Options_Button}
               : std::vector<engine::Button*>{Hints_Button, Shuffle_Button, Bomber_Button};
  for (engine::Button* b : all) {
    if (b && b->Interactable() && b->Object().ActiveInScene()) strip.push_back(b);
  }
  std::sort(strip.begin(), strip.end(), [](engine::Button* a, engine::Button* b) {
    return Centre_Of(a->Object()).x < Centre_Of(b->Object()).x;
  });
  return strip;
}

void TPlay_Game_Window::Move_In_Strip(int dx, int dy) {
  FCursor_Used = true;
  const bool top = FStrip_Focus == Back_Button || FStrip_Focus == Options_Button;
  const std::vector<engine::Button*> strip = Strip_Buttons(top ? -1 : 1);
  auto at = std::find(strip.begin(), strip.end(), FStrip_Focus);
  // The focused button can be switched off between two key presses; the focus then goes back to
  // the board and this key does nothing more.
  if (at == strip.end()) {
    FStrip_Focus = nullptr;
    return;
  }
  if (dx != 0) {
    const auto index = (at - strip.begin()) + dx;
    // The ends do not wrap round: going left from the first button keeps it focused.
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(strip.size())) FStrip_Focus = strip[static_cast<size_t>(index)];
    return;
  }
  // Back towards the board: to the standing tile nearest the button.
  if ((top && dy < 0) || (!top && dy > 0)) return;
  const engine::Vec2 from = Centre_Of(FStrip_Focus->Object());
  TPa_Image* nearest = nullptr;
  float nearest_distance = 0;
  for (TPa_Image* pa : Active_Tiles()) {
    const engine::Vec2 d = Centre_Of(pa->Object()) - from;
    // The squared distance is enough to compare by, so no root is taken.
    const float distance = d.x * d.x + d.y * d.y;
    if (!nearest || distance < nearest_distance) nearest = pa, nearest_distance = distance;
  }
  if (!nearest) return;  // an empty board: the strip is all there is
  FCursor = {nearest->Index_X, nearest->Index_Y};
  FStrip_Focus = nullptr;
}

// Compares states by their order in the enum: everything from Wait_Input on counts, apart from the
// run that ends the level. The scheduled state is tested too, so a level about to finish is no
// longer held up by the pause window. A new state must be placed in the enum with this in mind.
bool TPlay_Game_Window::Is_In_Play() const {
  auto ending = [](TGameState s) {
    return s >= TGameState::Display_Mission_Complete0 && s <= TGameState::Display_Star_Score;
  };
  return FGameState >= TGameState::Wait_Input && !ending(FGameState) && !ending(FNext_GameState);
}

// Goes through the siblings from the last one back, and the first that is active, not being
// destroyed and not see-through decides. The clock, the keys, the hand's animation and the
// challenger's updates wait on this answer. A window without a parent is never in front.
bool TPlay_Game_Window::Is_Front() const {
  const engine::GameObject* parent = Object().Parent();
  if (!parent) return false;
  // An advert is a root of its own, over every canvas.
  if (engine::Ads().CardShown()) return false;
  for (size_t i = parent->ChildCount(); i-- > 0;) {
    const engine::GameObject* sibling = parent->Child(i);
    if (!sibling->ActiveSelf() || sibling->Destroying() || THelper::See_Through(*sibling)) continue;
    if (sibling->Name() == "Info_Window") continue;  // a hint bubble leaves the board's keys alone
    return sibling == &Object();
  }
  return false;
}

// Keys end in the same button clicks as taps, so the sounds and the test for Wait_Input apply to
// them without being repeated here.
void TPlay_Game_Window::Keys() {
  if (!Is_Front()) return;
  engine::InputState& input = engine::Input();
  const std::pair<engine::Key, TCell> moves[] = {
      {engine::Key::Left, {-1, 0}}, {engine::Key::Right, {1, 0}}, {engine::Key::Up, {0, -1}}, {engine::Key::Down, {0, 1}}};
  for (const auto& [key, step] : moves) {
    if (!input.KeyDown(key)) continue;
    // Decided for each key in turn, since a first key may have moved the focus from the board to a
    // strip or back.
    if (FStrip_Focus) Move_In_Strip(step.x, step.y);
    else Move_Cursor(step.x, step.y);
  }
  if (input.KeyDown(engine::Key::Enter) || input.KeyDown(engine::Key::Space)) {
    FCursor_Used = true;
    if (FStrip_Focus) {
      if (FStrip_Focus->Interactable()) FStrip_Focus->Click();
    } else if (TPa_Image* pa = Pa_At(FCursor.x, FCursor.y)) {
      THelper::GetChild_Component<engine::Button>(&pa->Object(), pa->Object().Name(), false)->Click();
    }
  }
  if (input.KeyDown(engine::Key::H)) Hints_Button->Click();
  if (input.KeyDown(engine::Key::S)) Shuffle_Button->Click();
  if (input.KeyDown(engine::Key::B)) Bomber_Button->Click();
  // Comes last so that the marks show where this frame's keys have led.
  Place_Cursor_Marks();
}

void TPlay_Game_Window::Place_Cursor_Marks() {
  // A button that went away (switched off, no longer pressable) hands the cursor back.
  if (FStrip_Focus && (!FStrip_Focus->Interactable() || !FStrip_Focus->Object().ActiveInScene())) {
    FStrip_Focus = nullptr;
  }
  // No mark appears until a movement or confirm key has been used, so a player who only taps does
  // not see one.
  const bool show = FCursor_Used && FGameState != TGameState::None && FGameState != TGameState::Display_Star_Score;
  if (Cursor_Image) {
    Cursor_Image->Object().SetActive(show && !FStrip_Focus);
    if (show) Cursor_Image->Rect().anchored_position = ToPa_Pos(FCursor.x, FCursor.y) + engine::Vec2{-7.4f, 7.4f};
  }
  // Made the first time a strip button gets the focus, then kept and moved from button to button.
  if (show && FStrip_Focus && !FStrip_Mark) {
    // The menus' corner brackets: a mark of its own shape, not the tiles' selection.
    engine::GameObject& o = Object().Scene().CreateObject("Strip_Cursor_Mark");
    FStrip_Mark = &o.AddComponent<engine::Image>();
    FStrip_Mark->sprite = engine::Resources().LoadSprite("Ui/Focus_Corners");
    // The mark lies over the button and would otherwise catch the taps meant for it.
    FStrip_Mark->receives_taps = false;
  }
  if (!FStrip_Mark) return;
  engine::GameObject& mark = FStrip_Mark->Object();
  if (!show || !FStrip_Focus) {
    mark.SetActive(false);
    return;
  }
  // Fitted again in each frame that shows it, so it follows the button through its pop in size and
  // a change of the window.
  TMenu_Cursor::Fit_Mark(mark, FStrip_Focus->Object());
}
