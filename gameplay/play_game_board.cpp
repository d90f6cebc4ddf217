// The board of the play window: tile pool, masks, drawing order, path dots, removal
// and slides, the remaining-move check, the reshuffle and the framing.
#include <algorithm>
#include <cmath>

#include "base/text_datas.h"
#include "common/debug_log.h"
#include "common/random_source.h"
#include "core/play_rules.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"
#include "engine/easing.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "engine/tween_runner.h"
#include "gameplay/pa_image.h"
#include "gameplay/pa_point_image.h"
#include "gameplay/pa_ptr_image.h"
#include "gameplay/pa_shadow_image.h"
#include "gameplay/play_game_window.h"

using TGameState = TPlay_Game_Window::TGameState;

namespace {
TCell Cell_Of(const TPa_Image* pa) { return {pa->Index_X, pa->Index_Y}; }

// Room a shape needs beyond its cells (74 units each), at zoom 1: the cursor mark
// (104 units) round the outer tiles, and the 3 units by which the tile formula's middle
// lies off the group's, on either side.
constexpr float kShape_Margin = (104 - 74) + 2 * 3;
// The side of the area at which a full board is drawn at zoom 1: a portrait phone's width.
constexpr float kDesigned_Board_Side = 800;
// The strips' designed width; beside the board they keep it.
constexpr float kStrip_Width = 800;

// A strip as the player sees it: its own rectangle and every picture or text shown in
// it (the timer's plate reaches below its strip).
engine::Bounds Drawn_Extent(const engine::GameObject& strip) {
  engine::Bounds b = strip.Rect().WorldRect();
  auto add = [&b](const engine::GameObject& o, auto& self) -> void {
    for (size_t i = 0; i < o.ChildCount(); ++i) {
      const engine::GameObject& child = *o.Child(i);
      if (!child.ActiveInScene()) continue;
      if (child.GetComponent<engine::Image>() || child.GetComponent<engine::Text>()) {
        const engine::Bounds r = child.Rect().WorldRect();
        b.min = {std::min(b.min.x, r.min.x), std::min(b.min.y, r.min.y)};
        b.max = {std::max(b.max.x, r.max.x), std::max(b.max.y, r.max.y)};
      }
      self(child, self);
    }
  };
  add(strip, add);
  return b;
}
}  // namespace

float TPlay_Game_Window::Board_Zoom(engine::Vec2 area, int cells_x, int cells_y) {
  const int w = std::max(6, cells_x), h = std::max(6, cells_y);
  // As designed for an area as wide as the full board, in proportion on a larger one (a
  // landscape window gives the board its height)...
  const float shape = std::min(10.0f / w, 10.0f / h);
  const float designed = shape * std::min(area.x, area.y) / kDesigned_Board_Side;
  // ... as far as the ring (one cell outside the shape, where links may run) and the
  // cursor mark round the outer tiles stay in the area, so every link is seen whole.
  const float ring = std::min(area.x / (74.0f * static_cast<float>(cells_x + 2) + kShape_Margin),
                              area.y / (74.0f * static_cast<float>(cells_y + 2) + kShape_Margin));
  return std::max(0.0f, std::min(designed, ring));
}

TPa_Image* TPlay_Game_Window::Get_Free_Pa_Image() {
  for (auto* pa : Pa_Image_ary) {
    if (!pa->Shown()) return pa;
  }
  return nullptr;
}

TPa_Image* TPlay_Game_Window::Pa_At(int x, int y) const {
  for (auto* pa : Pa_Image_ary) {
    if (pa->Active_Flag() && pa->Index_X == x && pa->Index_Y == y) return pa;
  }
  return nullptr;
}

std::vector<TPa_Image*> TPlay_Game_Window::Active_Tiles() const {
  std::vector<TPa_Image*> tiles;
  for (auto* pa : Pa_Image_ary) {
    if (pa->Active_Flag()) tiles.push_back(pa);
  }
  return tiles;
}

void TPlay_Game_Window::Choose_Slide_Mode() {
  const int dir = SlideDirection(Level);
  FPa_Move_Flag = dir >= 0;
  FPa_Move_Dir = FPa_Move_Flag ? dir : 0;
}

void TPlay_Game_Window::Choose_Pa_Sprites() {
  FPa_Sprite_List.clear();
  const int n = static_cast<int>(FPa_Sprite_ary.size());
  // The walk is bounded to n steps: a set whose size shares a factor with 65 would
  // otherwise never end.
  for (int k = 0; k < n && static_cast<int>(FPa_Sprite_List.size()) < 64; ++k) {
    const auto& sprite = FPa_Sprite_ary[static_cast<size_t>(((65LL * k + Level) % n + n) % n)];
    if (std::find(FPa_Sprite_List.begin(), FPa_Sprite_List.end(), sprite) == FPa_Sprite_List.end())
      FPa_Sprite_List.push_back(sprite);
  }
}

void TPlay_Game_Window::Layout_Pa() {
  Choose_Pa_Sprites();
  for (auto* shadow : PaShadow_Image_ary) shadow->Hide(false);
  FPa_Flag_ary.Clear();
  FPa_Base_ary.Clear();
  for (auto* pa : Pa_Image_ary) pa->Hide();
  const auto& cells = TZuvo::Instance().Pa_ary;
  const size_t m = FPa_Sprite_List.size();
  if (cells.size() % 2 != 0) quellor::DebugLog("Layout: an odd number of tiles (" + std::to_string(cells.size()) + ")");
  for (size_t i = 0; i < cells.size() && i < static_cast<size_t>(kPool); ++i) {
    const TCell c = cells[i];
    TPa_Image* pa = Get_Free_Pa_Image();
    if (!pa || !FPa_Base_ary.Contains(c.x, c.y) || FPa_Flag_ary.Get(c.x, c.y)) continue;
    engine::SpriteRef picture = m > 0 ? FPa_Sprite_List[(i / 2) % m] : nullptr;
    pa->Fade_In(c.x, c.y, Pa_Cover_Sprite, picture, static_cast<float>(i + 1) * 0.01f);
    FPa_Flag_ary.Set(c.x, c.y, true);
    FPa_Base_ary.Set(c.x, c.y, true);
    PaShadow_Image_ary[i]->Show(c.x, c.y);
  }
  Sort_Pa_Image();
  Update_Piece_Text(Piece_Count());
}

void TPlay_Game_Window::Sort_Pa_Image() {
  std::vector<engine::GameObject*> children;
  for (size_t i = 0; i < FPa_Group->ChildCount(); ++i) children.push_back(FPa_Group->Child(i));
  std::vector<engine::Vec3> pos;
  for (auto* c : children) pos.push_back(c->Rect().WorldPosition());
  auto before = [&](size_t a, size_t b) {
    return pos[a].y > pos[b].y || (pos[a].y == pos[b].y && pos[a].x < pos[b].x);
  };
  bool swapped = true;
  for (size_t end = children.size(); swapped && end > 1; --end) {
    swapped = false;
    for (size_t i = 0; i + 1 < end; ++i) {
      if (before(i + 1, i)) {
        std::swap(children[i], children[i + 1]);
        std::swap(pos[i], pos[i + 1]);
        swapped = true;
      }
    }
  }
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i]->SiblingIndex() != static_cast<int>(i)) children[i]->SetSiblingIndex(static_cast<int>(i));
  }
}

bool TPlay_Game_Window::Check_Can_Zuvo() {
  FHint_Pa = FHint_Pb = nullptr;
  const auto tiles = Active_Tiles();
  TZuvo& zuvo = TZuvo::Instance();
  for (size_t i = 0; i < tiles.size(); ++i) {
    for (size_t j = i + 1; j < tiles.size(); ++j) {
      if (tiles[i]->Displayed_Sprite() != tiles[j]->Displayed_Sprite()) continue;
      if (zuvo.Check_Can_LinkTo(tiles[i]->Index_X, tiles[i]->Index_Y, tiles[j]->Index_X, tiles[j]->Index_Y,
                                FPa_Flag_ary, true)) {
        FHint_Pa = tiles[i];
        FHint_Pb = tiles[j];
        return true;
      }
    }
  }
  return false;
}

void TPlay_Game_Window::Update_Piece_Text(int _cc) {
  Piece_Text->SetText(TText_Datas::Format("<size=64>{0}</size><size=32> piece </size>", {std::to_string(_cc)}));
  engine::GameObject& text = Piece_Text->Object();
  engine::Tweens().Kill(text);
  text.Rect().scale = {1.5f, 1.5f, 1};
  engine::Tweens().Scale(text, {1, 1, 1}, 0.25f).SetEase(engine::Ease::OutExpo);
}

void TPlay_Game_Window::Draw_Path_Dots() {
  const auto& path = TZuvo::Instance().Link_Path_List();
  const int n = static_cast<int>(path.size());
  int i = 2;
  float d = 0;
  auto P = [](TCell c) { return ToPa_Pos(c.x, c.y); };
  for (int k = 0; k + 1 < n && i <= kDots - 5; ++k) {
    const engine::Vec2 a = P(path[k]), b = P(path[k + 1]);
    if (k == 0) {
      Pa_Point_Image_ary[0]->Show(a, d);
    } else {
      Pa_Point_Image_ary[i]->Show(a, d);
      ++i;
    }
    for (int q = 1; q <= 3; ++q)
      Pa_Point_Image_ary[i + q - 1]->Show(engine::Lerp(a, b, 0.25f * q), d + 0.0025f * q);
    const bool last = k == n - 2;
    Pa_Point_Image_ary[last ? 1 : i + 3]->Show(b, d + 0.01f);
    i += last ? 3 : 4;
    d += 0.0125f;
  }
  FPath_Delay = d;
}

void TPlay_Game_Window::Remove_Zuvo_OK_List() {
  TPlay_Partners& partners = Partners();
  const auto& sounds = partners.Clips().Disappear_AudioClip_ary;
  if (!sounds.empty()) Sound(sounds[static_cast<size_t>(RandomSource::Shared().NextBelow(static_cast<int>(sounds.size())))]);
  for (auto* dot : Pa_Point_Image_ary) dot->Hide();
  for (auto* pa : FZuvo_OK_List) {
    FPa_Flag_ary.Set(pa->Index_X, pa->Index_Y, false);
    if (FBomber_Flag) partners.Diplay_AirExplode(pa->Rect().WorldPosition(), 0);
    else partners.Display_Words_OK(pa->Rect().WorldPosition(), 0);
  }
  if (FBomber_Flag) {
    FBomber_Flag = false;
    FBomber_Time = 1;
  }
  TZuvo_Data& record = TZuvo_Data::Instance1();
  for (size_t k = 0; k + 1 < FZuvo_OK_List.size(); k += 2) {
    record.Add_Zuvo(FPlay_Time, Cell_Of(FZuvo_OK_List[k]), Cell_Of(FZuvo_OK_List[k + 1]));
    FZuvo_OK_List[k]->Fade_Out(0);
    FZuvo_OK_List[k + 1]->Fade_Out(0);
  }
  if (FZuvo_OK_List.size() % 2 != 0) {
    // A lone tile (a board with an odd count) goes without a record: no pair to name.
    quellor::DebugLog("Removal: a tile without a partner at " + Cell_Of(FZuvo_OK_List.back()).ToString());
    FZuvo_OK_List.back()->Fade_Out(0);
  }
  FMove_Pa_List.clear();
  if (FPa_Move_Flag) Slide_After_Removal();
  Update_Piece_Text(Piece_Count());
}

void TPlay_Game_Window::Slide_After_Removal() {
  std::vector<TCell> removed;
  for (auto* pa : FZuvo_OK_List) removed.push_back(Cell_Of(pa));
  // The removed tiles' cells are already free in the mask; the tiles that slide are
  // found on it before any of them moves.
  std::vector<TPa_Image*> moving;
  const auto slides = SlidesAfterRemoval(FPa_Flag_ary, FPa_Base_ary, removed, FPa_Move_Dir);
  for (const auto& [from, to] : slides) {
    TPa_Image* pa = Pa_At(from.x, from.y);
    if (!pa) quellor::DebugLog("Slide: no tile at " + from.ToString());
    moving.push_back(pa);
  }
  for (const auto& [from, to] : slides) FPa_Flag_ary.Set(from.x, from.y, false);
  for (const auto& [from, to] : slides) FPa_Flag_ary.Set(to.x, to.y, true);
  for (size_t k = 0; k < slides.size(); ++k) {
    const auto& [from, to] = slides[k];
    TZuvo_Data::Instance1().Add_MovePa(FPlay_Time, from, to);
    if (!moving[k]) continue;
    moving[k]->MovPa(to.x, to.y);
    FMove_Pa_List.push_back(moving[k]);
  }
}

void TPlay_Game_Window::Move_Bookkeeping() {
  if (FMove_Pa_List.empty()) return;
  std::erase_if(FMove_Pa_List, [](TPa_Image* pa) { return !pa->Move_Flag(); });
  if (!FMove_Pa_List.empty()) Sort_Pa_Image();
}

void TPlay_Game_Window::Collect_For_Reshuffle() {
  FTemp_Pa_Sprite_list.clear();
  float delay = 0;
  for (auto* pa : Pa_Image_ary) {
    if (!pa->Active_Flag()) continue;
    FTemp_Pa_Sprite_list.push_back(pa->Displayed_Sprite());
    pa->Show(Pa_Cover_Sprite, delay);
    delay += 0.01f;
  }
}

void TPlay_Game_Window::Deal_Reshuffle() {
  TBoard_Mask mask = FPa_Flag_ary;
  quellor::DebugLog("Reshuffle: " + std::to_string(mask.Count()) + " cells");
  // Tiles standing now, by cell, before the generator may clear a lone one.
  std::vector<TPa_Image*> standing = Active_Tiles();
  const auto order = TZuvo::Instance().Generate_Level(mask);
  auto& pictures = FTemp_Pa_Sprite_list;
  // Pairwise exchange passes, by name; equal names keep their order.
  auto name = [](const engine::SpriteRef& s) { return s ? s->name : std::string(); };
  for (size_t pass = 0; pass < pictures.size(); ++pass) {
    bool swapped = false;
    for (size_t i = 0; i + 1 < pictures.size(); ++i) {
      if (name(pictures[i + 1]) < name(pictures[i])) {
        std::swap(pictures[i], pictures[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  if (order.size() != pictures.size())
    quellor::DebugLog(std::to_string(order.size()) + ":" + std::to_string(pictures.size()));
  // Dealt in pairs: a picture without a partner (an odd board) would shift every later
  // pair by one and leave a board that no reshuffle can make solvable.
  std::vector<engine::SpriteRef> paired, single;
  for (size_t i = 0; i < pictures.size();) {
    if (i + 1 < pictures.size() && pictures[i] == pictures[i + 1]) {
      paired.push_back(pictures[i]);
      paired.push_back(pictures[i + 1]);
      i += 2;
    } else {
      single.push_back(pictures[i++]);
    }
  }
  std::vector<bool> dealt(standing.size(), false);
  for (size_t j = 0; j < order.size() && j < paired.size(); ++j) {
    TPa_Image* pa = nullptr;
    for (size_t k = 0; k < standing.size(); ++k) {
      if (!dealt[k] && standing[k]->Index_X == order[j].x && standing[k]->Index_Y == order[j].y) {
        pa = standing[k];
        dealt[k] = true;
        break;
      }
    }
    if (!pa) {
      quellor::DebugLog("Error!!!");
      continue;
    }
    pa->Show(paired[j], 0.01f * static_cast<float>(j));
  }
  // The generator leaves a lone tile out of its order; it is taken off the board, which
  // the order was made for. Any other tile left over shows a picture without a partner.
  for (size_t k = 0; k < standing.size(); ++k) {
    if (dealt[k]) continue;
    TPa_Image* pa = standing[k];
    if (!mask.Get(pa->Index_X, pa->Index_Y)) {
      FPa_Flag_ary.Set(pa->Index_X, pa->Index_Y, false);
      pa->Fade_Out(0);
      quellor::DebugLog("Reshuffle: a lone tile removed at " + Cell_Of(pa).ToString());
    } else {
      engine::SpriteRef picture = pa->Pa_Sprite();
      if (!single.empty()) {
        picture = single.back();
        single.pop_back();
      }
      pa->Show(picture, 0);
    }
  }
  Update_Piece_Text(Piece_Count());
}

void TPlay_Game_Window::Place_Strips_And_Area() {
  engine::RectTransform& timer = FTimer_Group->Rect();
  engine::RectTransform& power = FPower_Group->Rect();
  engine::RectTransform& content = FGame_Content->Rect();
  engine::RectTransform& challenger = Challenger_Group->Rect();
  const bool challenge = Challenger_Flag == 1;
  // A strip across the window (x0 = 0, width 0 with anchors 0..1) or in a column of the
  // given width at the window's left edge; top strips hang from upper, bottom ones stand
  // on lower.
  auto place = [](engine::RectTransform& r, float column, bool top, float upper, float lower) {
    r.anchor_min = {0, top ? 1.0f : 0.0f};
    r.anchor_max = {column > 0 ? 0.0f : 1.0f, top ? 1.0f : 0.0f};
    r.pivot = {0.5f, top ? 1.0f : 0.0f};
    r.SetOffsetMin({0, lower});
    r.SetOffsetMax({column, upper});
  };
  const float strip_top = challenge ? 332 : 100, strip_bottom = 300;
  content.scale = {1, 1, 1};
  const engine::Vec2 window_size = FSelf_Rect->Size();
  // In a landscape window the strips stand in a column beside the board when that leaves
  // it a larger side than the room between them stacked above and below.
  const float beside_side = std::min(window_size.x - kStrip_Width, window_size.y);
  const float stacked_side = std::min(window_size.x, window_size.y - strip_top - strip_bottom);
  const float column = beside_side > stacked_side ? kStrip_Width : 0;
  if (challenge) {
    place(challenger, column, true, 0, -232);
    place(timer, column, true, -232, -332);
  } else {
    place(timer, column, true, 0, -100);
  }
  place(power, column, false, strip_bottom, 0);
  const engine::Bounds window = FSelf_Rect->WorldRect();
  content.anchor_min = {0, 0};
  content.anchor_max = {1, 1};
  if (column > 0) {
    // The board takes the rest of the window's width, all of its height; where the window
    // is wide enough, as much is left free on the right as the column takes on the left,
    // so that the board stands in the window's middle.
    const float right = std::clamp(window_size.x - column - window_size.y, 0.0f, column);
    content.SetOffsetMin({column, 0});
    content.SetOffsetMax({-right, 0});
  } else {
    // The board area is the room left between what the top strips draw (timer, and the
    // challenger's board) and what the power-up strip draws (buttons, prices, the piece
    // counter), so that no tile lies under either.
    float top = Drawn_Extent(*FTimer_Group).min.y;
    if (challenge) top = std::min(top, Drawn_Extent(*Challenger_Group).min.y);
    const float floor = Drawn_Extent(*FPower_Group).max.y;
    content.SetOffsetMin({0, floor - window.min.y});
    content.SetOffsetMax({0, top - window.max.y});
  }
  FGame_Content_Position = content.anchored_position;
}

void TPlay_Game_Window::Frame_Board() {
  Place_Strips_And_Area();
  engine::RectTransform& content = FGame_Content->Rect();
  const auto& cells = TZuvo::Instance().Pa_ary;
  FPa_X0 = FPa_Y0 = 9;
  FPa_X1 = FPa_Y1 = 0;
  for (const TCell c : cells) {
    FPa_X0 = std::min(FPa_X0, c.x);
    FPa_X1 = std::max(FPa_X1, c.x);
    FPa_Y0 = std::min(FPa_Y0, c.y);
    FPa_Y1 = std::max(FPa_Y1, c.y);
  }
  if (cells.empty()) FPa_X0 = FPa_X1 = FPa_Y0 = FPa_Y1 = 0;
  const float a = FPa_X0 + (FPa_X1 - FPa_X0 + 1) / 2.0f - 5;
  const float b = FPa_Y0 + (FPa_Y1 - FPa_Y0 + 1) / 2.0f - 5;
  // The level's picture, revealed at the end, covers the shape's bounding cells.
  engine::RectTransform& picture = Pa_Bg_Image->Rect();
  picture.anchored_position = (ToPa_Pos(FPa_X0, FPa_Y0) + ToPa_Pos(FPa_X1, FPa_Y1)) * 0.5f;
  picture.SetSize({74.0f * (FPa_X1 - FPa_X0 + 1), 74.0f * (FPa_Y1 - FPa_Y0 + 1)});
  const int w = std::max(6, FPa_X1 - FPa_X0 + 1), h = std::max(6, FPa_Y1 - FPa_Y0 + 1);
  const float zoom = Board_Zoom(content.Size(), FPa_X1 - FPa_X0 + 1, FPa_Y1 - FPa_Y0 + 1);
  content.scale = {zoom, zoom, 1};
  // The board area is scaled about its centre, so the shift that brings the shape's
  // centre there is scaled with it; unscaled, a zoomed corner shape would sit off centre.
  content.anchored_position = FGame_Content_Position + engine::Vec2{-74 * a, 74 * b} * zoom;
  engine::RectTransform& overlay = FBoard_Overlay->Rect();
  overlay.anchor_min = content.anchor_min;
  overlay.anchor_max = content.anchor_max;
  overlay.pivot = content.pivot;
  overlay.anchored_position = content.anchored_position;
  overlay.size_delta = content.size_delta;
  overlay.scale = content.scale;
  overlay.rotation = content.rotation;
  // The bomber's shake moves the board from here.
  FDefault_anchoredPosition = content.anchored_position;
  FFramed_Size = FSelf_Rect->Size();
  quellor::DebugLog("Frame: x " + std::to_string(FPa_X0) + ".." + std::to_string(FPa_X1) + ", y " +
                    std::to_string(FPa_Y0) + ".." + std::to_string(FPa_Y1) + "; centre " +
                    quellor::FormatFloat7(a) + ", " + quellor::FormatFloat7(b) + "; w " + std::to_string(w) +
                    ", h " + std::to_string(h) + "; zoom " + quellor::FormatFloat7(zoom));
}
