#pragma once
// TChallenger_Group: the opponent's small board above the player's. The opponent's
// recorded play (TZuvo_Data::Instance0) is played back on the player's own play clock:
// pairs vanish, tiles slide and stars fall at the moments the opponent did them. When
// the opponent's completion comes up first the small board shows "you lost"; when the
// player clears the board while the battle is open it shows "you win". Without a
// recorded opponent the computer plays a made-up record.
//
// A record that does not fit the level plays what it can: a command naming a cell
// without a small tile (or off the board) does nothing for that cell, commands are
// played in the record's order whenever their time has come (a time going backwards
// plays at once), and a record without a completion never wins.

#include <array>
#include <memory>
#include <string_view>

#include "base/setup.h"
#include "engine/audio_clip.h"
#include "core/cell.h"
#include "engine/sprite.h"

namespace engine {
class Image;
class Text;
}  // namespace engine
class TFlash_Image;
class TSPa_Image;
class TSPaShadow_Image;
class TUser;
class TZuvo_Data;

class TChallenger_Group : public TSetup_Behaviour {
 public:
  static constexpr int kPool = 100;

  void Configure(const engine::LayoutFields& fields) override;

  void Show(const std::shared_ptr<TUser>& _data);
  // One frame of replay on the play window's clock.
  void Service_Update();
  // The same on a given clock and frame time (what the play window passes).
  void Service_Update(float _play_time, float _dt);
  void Display_You_Win();
  bool Is_You_Win() const;
  bool Is_You_Lost() const;
  bool Battle_Open() const;

  TSPa_Image* Get_SPa_Image(int _idx_x, int _idx_y) const;
  TSPa_Image* Get_Free_SPa_Image() const;
  TSPaShadow_Image* Get_Free_SPaShadow_Image() const;
  void Update_Piece_Text(int _cc);
  int Piece_Count() const;
  size_t Index() const { return FIndex; }

  // Fills the record with the computer's play of the level's cells.
  static void Make_Computer_Record(TZuvo_Data& record, const std::vector<TCell>& cells);

  std::array<TSPa_Image*, kPool> SPa_Image_ary{};
  std::array<TSPaShadow_Image*, kPool> SPaShadow_Image_ary{};
  engine::Image *ProFile_Image = nullptr, *Flag_Image = nullptr;
  engine::Text *NickName_Text = nullptr, *SPiece_Text = nullptr;
  engine::SpriteRef Computer_Sprite;
  std::vector<engine::SpriteRef> ProFile_Sprite_ary;  // shown for a player until remote pictures come
  TFlash_Image *You_Win_Image = nullptr, *You_Lost_Image = nullptr, *Battle_Image = nullptr;
  std::array<engine::Image*, 3> Star_Image_ary{};
  engine::Image *SpeedLine_Image = nullptr, *SPa_Bg_Image = nullptr;
  engine::Image *iOS_Image = nullptr, *Android_Image = nullptr, *Desktop_Image = nullptr, *NickName_Image = nullptr, *PaBg_Image = nullptr;
  engine::AudioClipRef Pa0_AudioClip, SClick1_AudioClip, Lost_AudioClip;

 protected:
  void Setup(TSetup& s) override;
  void OnFirstFrame() override;

 private:
  void Play_Command(size_t index);
  void Speed_Line_Flash();
  void Show_You_Lost();

  size_t FIndex = 0;
  float FUpdate_Piece_Text_Time = 0;
  float FDisplay_You_Lost_Time = 0;
  bool FPiece_Due = false, FVerdict_Due = false;
};
