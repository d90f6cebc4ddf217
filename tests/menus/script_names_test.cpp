// Players' names in many scripts as the ranking rows and the challenger cards draw them
// (the SDL backend, offscreen): every character from a face that has it, right-to-left
// names in their order, long names cut with an ellipsis. The drawn rows and cards are
// put together in one picture each, written to $QUELLOR_SCREENSHOT_DIR when it is set
// (menus/README.md shows them).

#include <cstdlib>
#include <fstream>

#include "engine/text.h"
#include "menus/challenger_user_window.h"
#include "menus/leaderboard_window.h"
#include "menus_fixture.h"
#include "tests/offscreen_window.h"
#include "tests/script_names.h"

namespace {

class ScriptNames : public MenusTest {
 protected:
  void SetUp() override { ASSERT_TRUE(offscreen.window) << offscreen.error; }
  // The faults of name i as label draws it, with what the label was laid out at.
  std::vector<std::string> Faults(const engine::Text& label, size_t i) {
    const auto* runs = renderer->Painter().DrawnRuns(label);
    if (!runs) return {"not drawn"};
    std::vector<std::string> faults = Name_Faults(*runs, i);
    // Drawn as wide as it was measured (the same faces and shaping at another size).
    float drawn = 0;
    for (const auto& run : *runs) drawn += run.width;
    const float measured = label.Layout().width * renderer->PixelsPerUnit() * label.Rect().WorldScale().x;
    if (drawn < 0.9f * measured || drawn > measured + 2)
      faults.push_back("drawn " + std::to_string(drawn) + " px wide, measured " + std::to_string(measured));
    return faults;
  }
  void Save(const TContact_Sheet& sheet, const std::string& name) {
    const char* dir = std::getenv("QUELLOR_SCREENSHOT_DIR");
    auto png = h->GetEngine().Codec()->EncodePng(sheet.Sheet());
    ASSERT_TRUE(png);
    const auto file = (dir ? std::filesystem::path(dir) : folder) / name;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  }
  TOffscreen_Window offscreen;
  engine::sdl::SdlWindow* window = offscreen.window.get();
  engine::sdl::SdlRenderer* renderer = offscreen.renderer.get();
};

TEST_F(ScriptNames, RankingRowsAndChallengerCardsDrawEveryScript) {
  const std::vector<std::string> names = All_Test_Names();
  TMenus_Seed seed;
  seed.ranked_players = static_cast<int>(names.size());
  seed.nicknames = names;
  Start(seed, 10, true, offscreen.renderer, window->PixelWidth(), window->PixelHeight());

  ASSERT_TRUE(h->Tap("Rank_Button"));
  ASSERT_TRUE(Until([&] { return TLeaderBoard_Window::Is_Active() && !h->IsActive("Fader_Image"); }));
  TContact_Sheet rows;
  for (size_t i = 0; i < names.size(); ++i) {
    Scroll_To_Ranking_Row(static_cast<int>(i));
    ASSERT_TRUE(Until([&] { return TLeaderBoard_Datas::Instance().Get_By_Idx(static_cast<int>(i))->Flag == kRow_Filled; }));
    h->Step(12);  // the row fades in
    TLeaderBoard_CellView* row = nullptr;
    for (auto* cell : TLeaderBoard_User_Page::Instance()->scroller->ActiveCellViews()) {
      auto* c = dynamic_cast<TLeaderBoard_CellView*>(cell);
      if (c && !c->Entry().Header() && c->Entry().Idx() == static_cast<int>(i)) row = c;
    }
    ASSERT_NE(row, nullptr) << names[i];
    ASSERT_EQ(row->NickName_Text->GetText(), names[i]);
    for (const std::string& fault : Faults(*row->NickName_Text, i)) ADD_FAILURE() << "ranking row " << names[i] << ": " << fault;
    auto shot = window->ReadPixels();
    ASSERT_TRUE(shot);
    rows.Add(*shot, h->GetEngine(), row->Object().Rect().WorldRect());
  }
  EXPECT_EQ(rows.Parts(), names.size());
  Save(rows, "names_ranking_rows.png");
  h->PressBack();
  ASSERT_TRUE(Until([&] { return !TLeaderBoard_Window::Is_Active() && !h->IsActive("Fader_Image"); }));

  // The cards, five names at a time, as the server's offer of opponents would bring them.
  auto* window_of_cards = TChallenger_User_Window::Instance();
  ASSERT_NE(window_of_cards, nullptr);
  TContact_Sheet cards;
  for (size_t first = 0; first < names.size(); first += 5) {
    std::vector<std::shared_ptr<TUser>> offer;
    for (size_t i = first; i < std::min(names.size(), first + 5); ++i) {
      auto user = std::make_shared<TUser>();
      user->Id = 5000 + static_cast<int>(i);
      user->NickName = names[i];
      offer.push_back(user);
    }
    TTitle_Client::Instance().Challenger_User_ary = offer;
    window_of_cards->Show();
    h->StepSeconds(2.5f);  // every card has grown
    auto shot = window->ReadPixels();
    ASSERT_TRUE(shot);
    for (size_t k = 0; k < offer.size(); ++k) {
      TChallenger_User_Image* card = window_of_cards->Challenger_User_Image_ary[k];
      ASSERT_EQ(card->NickName_Text->GetText(), names[first + k]);
      for (const std::string& fault : Faults(*card->NickName_Text, first + k))
        ADD_FAILURE() << "challenger card " << names[first + k] << ": " << fault;
      cards.Add(*shot, h->GetEngine(), card->Object().Rect().WorldRect());
    }
    window_of_cards->Hide();
    h->Step();
  }
  EXPECT_EQ(cards.Parts(), names.size());
  Save(cards, "names_challenger_cards.png");
}

}  // namespace
