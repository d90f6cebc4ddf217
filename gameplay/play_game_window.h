#pragma once
// TPlay_Game_Window: the screen on which a level is played. One window that owns the
// board's tiles, the timer and stars, the power-up buttons and a state machine that
// runs the whole game: the intro, the wait for taps, each link that joins or fails,
// the reshuffle when no move is left, hints, shuffle and bomber, the cleared board and
// the hand-over to the result window. Every step is a state entered after a delay
// (Next(state, delay)); animations run on the board's own elements.
//
// Files: play_game_window.cpp (state machine, taps, buttons, keys), play_game_board.cpp
// (tile pool, masks, slides, reshuffle, framing), play_game_timer.cpp (clock, stars,
// power-ups, tutorial hand).

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/window_pattern.h"
#include "core/board_mask.h"
#include "core/cell.h"
#include "engine/geometry.h"
#include "engine/sprite.h"
#include "gameplay/play_partners.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine
class TPa_Image;
class TPa_Point_Image;
class TPa_Ptr_Image;
class TPaShadow_Image;

class TPlay_Game_Window : public TWindow<TPlay_Game_Window> {
 public:
  static constexpr std::string_view Window_Name = "TPlay_Game_Window";
  static constexpr std::string_view Resource_Path = "Window/TPlay_Game_Window";

  enum class TGameState {
    None = 0, Start_Game, Display_Level, Display_Ready, Display_Go, Display_Go1, Wait_Input,
    Disp_Zuvo_OK0, Disp_Zuvo_OK1, Disp_Zuvo_Error0, Disp_Zuvo_Error1,
    Disp_Zuvo_NoMore0, Disp_Zuvo_NoMore1, Disp_Zuvo_NoMore2, Disp_Zuvo_NoMore3, Disp_Zuvo_NoMore4,
    Display_Mission_Complete0, Display_Mission_Complete1, Display_Mission_Complete2, Display_Star_Score,
    Display_Hints0, Display_Hints1, Display_Shuffle0, Display_Bomber0, Display_Bomber1,
  };
  static const char* State_Name(TGameState state);

  static constexpr int kPool = 100;
  static constexpr int kDots = 200;

  // The screens around the window; the stand-in until they exist.
  static void Set_Partners(std::shared_ptr<TPlay_Partners> partners);
  static TPlay_Partners& Partners();

  void Configure(const engine::LayoutFields& fields) override;

  // Starts a game of Level with the puzzle model's current level.
  void Show();
  void Hide();
  void Next(TGameState _state, float delay);
  bool IsNext(TGameState _state) const { return FGameState == _state && FNext_GameState == TGameState::None; }
  TGameState GameState() const { return FGameState; }
  TGameState Next_GameState() const { return FNext_GameState; }
  float Next_Delay() const { return FNext_Delay; }
  bool Is_You_Win();

  // ---- board ----
  TPa_Image* Get_Free_Pa_Image();
  void Sort_Pa_Image();
  bool Check_Can_Zuvo();
  void Update_Piece_Text(int _cc);
  int Piece_Count() const { return FPa_Flag_ary.Count() / 2; }
  const TBoard_Mask& Pa_Base_ary() const { return FPa_Base_ary; }
  const TBoard_Mask& Pa_Flag_ary() const { return FPa_Flag_ary; }
  bool Pa_Move_Flag() const { return FPa_Move_Flag; }
  int Pa_Move_Dir() const { return FPa_Move_Dir; }
  // The tile standing (Active_Flag) on a cell, or null.
  TPa_Image* Pa_At(int x, int y) const;
  TPa_Image* Hint_Pa() const { return FHint_Pa; }
  TPa_Image* Hint_Pb() const { return FHint_Pb; }
  TPa_Image* Select_A() const { return FSelect_Pa_ImageA; }
  TPa_Image* Select_B() const { return FSelect_Pa_ImageB; }
  const std::vector<engine::SpriteRef>& Pa_Sprite_List() const { return FPa_Sprite_List; }
  const std::vector<engine::SpriteRef>& Pa_Sprite_ary() const { return FPa_Sprite_ary; }
  // Stands in for the layout's set in tests of the picture walk.
  void Set_Pa_Sprite_ary(std::vector<engine::SpriteRef> set) { FPa_Sprite_ary = std::move(set); }
  void Choose_Pa_Sprites();
  // The board area's scale for a shape spanning cells_x by cells_y in an area of that
  // size: its larger side (at least 6 cells) as wide as the full board, times
  // min(W, H) / W; on an area lower than wide, larger as far as the shape still fits.
  static float Board_Zoom(engine::Vec2 area, int cells_x, int cells_y);

  // ---- timer, stars, power-ups ----
  float Play_Time() const { return FPlay_Time; }
  float Star_Time0() const { return FPlay_Star_Time0; }
  float Star_Time1() const { return FPlay_Star_Time1; }
  int Star() const;
  bool Is_Display_Star(int _idx) const;
  // Gives or takes play time (within the budget); returns the change it made.
  float Add_Play_Time1(float _v);
  // "+5 s" or "-10 s" rising from where the pair stood, when the time changed.
  void Show_Time_Change(float _seconds, engine::Vec3 _at);
  void Display_Star(int _idx, int _flag, float _delay);
  bool Update_TimeBar_In();
  void Update_TimeBar_Run();
  static std::string Print_Timer(float _time, int _font, bool _run);
  void Update_Hints_Button_Text();
  void Used_Hints();
  void Used_Shuffle();
  void Used_Bomber();
  void Buy_Free_Hints_HandleShowResult(bool finished);
  void Display_Hand_Sprite();

  // The front-most window under "Canvas", the info line and the banner strip aside, with
  // no advert over it: the clock, the challenger's replay, the hand and the keys run only
  // then. The info line takes no input and is the window's own banner, so its fade does
  // not stop the clock.
  bool Is_Front() const;
  // Between the intro and the cleared board: the board is the player's, whether it waits
  // for a tap or animates a link, a reshuffle or a power-up.
  bool Is_In_Play() const;

  // ---- keyboard and gamepad cursor ----
  TCell Cursor() const { return FCursor; }
  bool Cursor_Shown() const;
  // The strip button the cursor stands on (it left the board past an edge), or null.
  engine::Button* Cursor_Button() const { return FStrip_Focus; }

  int Level = 0;
  std::optional<std::string> Level_Data;
  int Challenger_Id = 0;
  int Challenger_Flag = 0;
  // The level's picture, fetched at the start of the game; null when it failed.
  engine::SpriteRef Url_Sprite;

  std::vector<TPa_Image*> Pa_Image_ary;
  std::vector<TPa_Point_Image*> Pa_Point_Image_ary;
  std::vector<TPaShadow_Image*> PaShadow_Image_ary;
  TPa_Ptr_Image *Pa_Ptr0 = nullptr, *Pa_Ptr1 = nullptr, *Pa_Ptr2 = nullptr, *Pa_Ptr3 = nullptr;
  engine::SpriteRef Pa_Cover_Sprite;

  engine::Text *Timer_Label_Text = nullptr, *Play_Time_Text = nullptr, *Piece_Text = nullptr;
  engine::Button *Options_Button = nullptr, *Back_Button = nullptr, *Hints_Button = nullptr,
                 *Shuffle_Button = nullptr, *Bomber_Button = nullptr;
  engine::Text *Hints_Button_Text = nullptr, *Shuffle_Button_Text = nullptr, *Bomber_Button_Text = nullptr;
  engine::Image *Hand_Image = nullptr, *Pa_Bg_Image = nullptr, *Time_Bar_Image = nullptr,
                *Cursor_Image = nullptr;
  std::array<engine::Image*, 3> Star_Image_ary{};

  static const std::array<const char*, 11> Bgm_ary;
  static const std::array<const char*, 18> Background_ary;

 protected:
  void Setup(TSetup& s) override;
  void OnFirstFrame() override;
  void OnFrame() override;
  bool OnBack() override;
  void OnAfterFrame() override;
  void OnDestroy() override;

 private:
  // play_game_window.cpp
  void Enter_State(TGameState state);
  void Enter_Intro(TGameState state);
  void Enter_Link(TGameState state);
  void Enter_Reshuffle(TGameState state);
  void Enter_Cleared(TGameState state);
  void Enter_Power_Up(TGameState state);
  void Uncover_Board();
  void Hand_Over_Result();
  void Hide_Board_Elements();
  void On_Pa_Click(int index);
  void On_Back();
  void On_Options();
  void Clear_Selection();
  void Hide_Marks(bool hints_too);
  void Info(const std::string& text);
  void Info_Hide();
  void Sound(const engine::AudioClipRef& clip);
  void Fetch_Level_Picture();
  void Keys();
  void Move_Cursor(int dx, int dy);
  // The buttons of the strip above the board (side < 0) or below it, left to right,
  // that can be pressed now.
  std::vector<engine::Button*> Strip_Buttons(int side) const;
  // Moves between the strip's buttons, or back onto the board's nearest tile.
  void Move_In_Strip(int dx, int dy);
  void Place_Cursor_Marks();
  // play_game_board.cpp
  void Choose_Slide_Mode();
  void Layout_Pa();
  void Draw_Path_Dots();
  void Remove_Zuvo_OK_List();
  void Slide_After_Removal();
  void Collect_For_Reshuffle();
  void Deal_Reshuffle();
  void Frame_Board();
  // The strips in the window's shape, and the board's area in the room they leave.
  void Place_Strips_And_Area();
  void Place_Board(engine::Vec2 position);
  void Move_Bookkeeping();
  std::vector<TPa_Image*> Active_Tiles() const;
  // play_game_timer.cpp
  void Reset_Timer();
  void Stars_Frame();
  void Hand_Frame();
  void Bomber_Shake_Frame();
  void Choose_Bomber_Targets();
  void Too_Few_Points();
  // Pays a shuffle or a bomber and goes on to its first state; too few points ask about a video.
  void Spend(int _cost, TGameState _next);

  TGameState FGameState = TGameState::None;
  TGameState FNext_GameState = TGameState::None;
  float FNext_Delay = 0;
  float FPath_Delay = 0;  // the delay after the dots of the last path

  engine::RectTransform* FSelf_Rect = nullptr;
  engine::GameObject *FTimer_Group = nullptr, *FGame_Content = nullptr, *FPa_Group = nullptr,
                     *Challenger_Group = nullptr, *FPaShdow_Group = nullptr,
                     *FPower_Group = nullptr;
  // The path, the marks, the cursor and the hand, drawn after the strips (a link through
  // the ring outside the shape reaches under them), framed exactly as Game_Content.
  engine::GameObject* FBoard_Overlay = nullptr;
  engine::Vec2 FDefault_anchoredPosition;
  engine::Vec2 FGame_Content_Position;  // where the offsets put the board area
  engine::Vec2 FFramed_Size;            // the window's size when the board was framed

  TPa_Image *FSelect_Pa_ImageA = nullptr, *FSelect_Pa_ImageB = nullptr;
  std::vector<TPa_Image*> FZuvo_OK_List;
  engine::Vec3 FLink_Point;  // between the pair of the last link, while its tiles go

  std::vector<engine::SpriteRef> FPa_Sprite_ary, FPa_Sprite_List, FTemp_Pa_Sprite_list;
  TBoard_Mask FPa_Base_ary{10, 10}, FPa_Flag_ary{10, 10};
  bool FPa_Move_Flag = false;
  int FPa_Move_Dir = 0;
  std::vector<TPa_Image*> FMove_Pa_List;
  int FPa_X0 = 0, FPa_X1 = 0, FPa_Y0 = 0, FPa_Y1 = 0;
  TPa_Image *FHint_Pa = nullptr, *FHint_Pb = nullptr;
  std::vector<engine::Vec3> FFire_Work_Pos;

  float FPlay_Time = 0, FPlay_Star_Time0 = 0, FPlay_Star_Time1 = 0;
  std::array<int, 3> Star_Dir_ary{};
  std::array<float, 3> Star_Time_ary{}, Star_Delay_Time_ary{};
  bool FBomber_Flag = false;
  float FBomber_Time = 0;
  float FDisplay_Hand_Time0 = 1.5f, FDisplay_Hand_Time1 = 0, FDisplay_Hand_Delay_Time = 0;
  bool FDisplay_Hand_FX = false;

  TCell FCursor{0, 0};
  bool FCursor_Used = false;  // shown once a key moved it
  // Past the board's top or bottom edge the cursor goes onto the strip's buttons.
  engine::Button* FStrip_Focus = nullptr;
  engine::Image* FStrip_Mark = nullptr;
  uint64_t FPicture_Request = 0;
};
