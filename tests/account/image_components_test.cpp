// The picture components: profile pictures through the device cache (hit, miss, a
// corrupt file, a download that is no picture or too large, the bound on the cache's
// size, Facebook's two-step address), shipped-file pictures and their fade, flags, and
// the two resizes.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "account/options_window.h"
#include "account/streaming_assets_image.h"
#include "account_fixture.h"
#include "engine/image.h"
#include "engine/image_codec.h"
#include "scripted_http_server.h"

namespace {

namespace fs = std::filesystem;

engine::Picture Solid(int w, int h, engine::Color c) {
  engine::Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.SetPixel(x, y, c);
  return p;
}

std::string Png(engine::ImageCodec& codec, const engine::Picture& p) {
  auto bytes = codec.EncodePng(p);
  return std::string(bytes->begin(), bytes->end());
}

// One device and one scripted web server per test. The server answers by the start of the path,
// and anything under /pic/ gets the same 60 x 30 red PNG, so a test can make up as many distinct
// addresses as it needs and still know what must appear.
class ImageComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<TDevice>(Fresh_Device("pictures"));
    codec = device->h->GetEngine().Codec();
    // Encoded before the server exists, because its replies hand out this string.
    red_png = Png(*codec, Solid(60, 30, {1, 0, 0, 1}));
    server = std::make_unique<TScripted_Http_Server>([this](const TRecorded_Request& r) {
      TScripted_Reply reply;
      const std::string& t = r.Target;
      if (t.rfind("/pic/", 0) == 0) reply.Body = red_png;
      else if (t.rfind("/slow/", 0) == 0) {
        // The same picture 300 ms late, which leaves a test time to show something else while the
        // request is open.
        reply.Body = red_png;
        reply.Delay = std::chrono::milliseconds(300);
      }
      else if (t == "/text") reply.Body = "<html>not a picture</html>";
      else if (t.rfind("/graph/", 0) == 0) reply.Body = R"({"data":{"url":")" + Url("/pic/fb.png") + R"("}})";
      else reply.Status = 404;
      return reply;
    });
  }
  void TearDown() override {
    server.reset();
    device.reset();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server->Port()) + path; }
  TProFile_Image& Pic(int i) {
    return *device->h->FindAny("Test_ProFile" + std::to_string(i))->GetComponent<TProFile_Image>();
  }
  // Counts by prefix: "/pic/" takes in every picture asked for, while a full path with its query
  // narrows the count to one address.
  size_t Requests_To(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : server->Requests()) n += r.Target.rfind(path, 0) == 0;
    return n;
  }
  // Shows the address and waits until the element holds its answer.
  void Show_And_Wait(TProFile_Image& pic, const std::string& url) {
    pic.Show(url);
    device->h->Step();
    // Is_Shown also becomes true when the default picture is the answer, so failed downloads end
    // this wait too. A failed ASSERT here leaves only this helper; the test itself goes on.
    ASSERT_TRUE(device->Run_Until([&] { return pic.Is_Shown(); })) << url;
    device->h->Step(5);
  }
  const engine::Picture* Shown(TProFile_Image& pic) {
    auto& sprite = pic.Element()->sprite;
    return sprite ? sprite->picture.get() : nullptr;
  }
  // The server's picture is 60 x 30, so 100 x 100 shows that it was resized to the fixed size
  // without keeping its proportions.
  void Expect_Red_100(TProFile_Image& pic) {
    const engine::Picture* p = Shown(pic);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Width(), 100);
    EXPECT_EQ(p->Height(), 100);
    EXPECT_EQ(p->Pixel(50, 50), (engine::Color{1, 0, 0, 1}));
    EXPECT_FALSE(pic.Showing_Default());
  }

  std::unique_ptr<TDevice> device;
  engine::ImageCodec* codec = nullptr;
  std::string red_png;
  std::unique_ptr<TScripted_Http_Server> server;
};

TEST_F(ImageComponents, MissDownloadsAndCachesThenHitReadsTheFile) {
  const std::string url = Url("/pic/ann.png");
  Show_And_Wait(Pic(0), url);
  Expect_Red_100(Pic(0));
  EXPECT_EQ(Requests_To("/pic/"), 1u);
  // The cache file is named by the MD5 of the address, in the device's own folder, so a new device
  // starts with no cached pictures.
  const fs::path file = device->h->Folder() / "cache" / "user" / THelper::MD5Hash(url);
  ASSERT_TRUE(fs::exists(file)) << file;
  auto bytes = engine::ResourceStore::ReadFile(file);
  int w = 0, h = 0;
  ASSERT_TRUE(engine::ReadPictureSize({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, w, h));
  // The resized picture is what gets stored, not the 60 x 30 bytes that were downloaded.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(100, 100));
  // A fresh run (nothing in memory) reads the cache file, with no request.
  TProFile_Cache::Reset();
  Show_And_Wait(Pic(1), url);
  Expect_Red_100(Pic(1));
  // Still the one request from the first element, so the second element's picture came from the
  // file.
  EXPECT_EQ(Requests_To("/pic/"), 1u);
  // The same address again while shown does nothing at all.
  Pic(1).Show(url);
  // A load that started over would have turned the element black first, as the fade test below
  // shows.
  EXPECT_EQ(Pic(1).Element()->color, engine::Color::White());
}

TEST_F(ImageComponents, PictureFadesInFromBlackInAnEighthOfASecond) {
  Pic(0).Show(Url("/pic/fade.png"));
  EXPECT_EQ(Pic(0).Element()->color, engine::Color::Black());
  ASSERT_TRUE(device->Run_Until([&] { return Pic(0).Is_Shown(); }));
  // Read on the first frame that counts as shown: the picture is already there but less than half
  // faded in. The 0.125 s stepped next must complete the fade.
  const float k = Pic(0).Element()->color.r;
  EXPECT_LT(k, 0.5f);
  device->h->StepSeconds(0.125f);
  EXPECT_EQ(Pic(0).Element()->color, engine::Color::White());
}

TEST_F(ImageComponents, CorruptCacheFileIsFetchedAgain) {
  const std::string url = Url("/pic/corrupt.png");
  const fs::path file = TProFile_Cache::File_For(url);
  fs::create_directories(file.parent_path());
  // Three kinds of bad file: a PNG cut in half, text that is no picture, and a sound PNG of 40 x
  // 40. The last one decodes, so only its size, which is not 100 x 100, gives it away.
  for (const std::string& bad : {red_png.substr(0, red_png.size() / 2), std::string("garbage"),
                                 Png(*codec, Solid(40, 40, {0, 0, 1, 1}))}) {
    // The unnamed stream closes at the end of this statement, so the bad bytes are on disk before
    // the cache looks for them.
    std::ofstream(file, std::ios::binary) << bad;
    TProFile_Cache::Reset();
    const size_t before = Requests_To("/pic/");
    // Clears the element first: from the second round on it already shows this address, and
    // showing the same address again does nothing.
    Pic(0).Empty();
    device->h->Step(2);
    Show_And_Wait(Pic(0), url);
    Expect_Red_100(Pic(0));
    EXPECT_EQ(Requests_To("/pic/"), before + 1);
    // The bad file has been replaced: its length is that of a 100 x 100 red PNG from the same
    // encoder.
    EXPECT_EQ(fs::file_size(file), Png(*codec, Solid(100, 100, {1, 0, 0, 1})).size());
  }
}

TEST_F(ImageComponents, UnusableDownloadsLeaveTheDefaultAndAreNotAskedAgain) {
  // One byte less than the red PNG, so /pic/too-large.png fails on size alone. The other two paths
  // fail for their own reasons: /text is no picture and /missing.png gets the 404.
  TProFile_Cache::Settings().max_download_bytes = red_png.size() - 1;
  for (const char* path : {"/text", "/missing.png", "/pic/too-large.png"}) {
    const std::string url = Url(path);
    Show_And_Wait(Pic(0), url);
    EXPECT_TRUE(Pic(0).Showing_Default()) << path;
    EXPECT_FALSE(fs::exists(TProFile_Cache::File_For(url))) << path;
    const size_t asked = server->Requests().size();
    // A second element asks for the same address. The failure is remembered for the address and
    // not for the element, so the request count must stay where it was.
    Show_And_Wait(Pic(1), url);
    EXPECT_TRUE(Pic(1).Showing_Default()) << path;
    EXPECT_EQ(server->Requests().size(), asked) << path << ": failed in this run, not asked again";
  }
}

TEST_F(ImageComponents, CacheStaysWithinItsBoundDroppingTheOldest) {
  const auto one = Png(*codec, Solid(100, 100, {1, 0, 0, 1})).size();
  // Room for exactly three files, since the six pictures are all the same red 100 x 100 and so
  // take the same number of bytes.
  TProFile_Cache::Settings().cache_bytes = 3 * one;
  std::vector<std::string> urls;
  for (int i = 0; i < 6; ++i) {
    urls.push_back(Url("/pic/bound" + std::to_string(i) + ".png"));
    // Elements 0 to 3 take the first four pictures, then 0 and 1 are used again for pictures 4 and
    // 5.
    Show_And_Wait(Pic(i % 4), urls.back());
    Expect_Red_100(Pic(i % 4));
  }
  std::uintmax_t total = 0;
  for (const auto& e : fs::directory_iterator(TProFile_Cache::Folder())) total += e.file_size();
  EXPECT_LE(total, 3 * one);
  // With six stored and room for three, pictures 0 to 2 are dropped and 3 to 5 remain.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fs::exists(TProFile_Cache::File_For(urls[i])), i >= 3) << i;
}

TEST_F(ImageComponents, FacebookAddressAsksForTheFinalAddressFirst) {
  // Points the graph prefix at the scripted server, so that an address beginning with it takes the
  // two-step way: the first reply is JSON whose data.url names the picture to download.
  TProFile_Cache::Settings().facebook_graph_url = Url("/graph/");
  const std::string url = Url("/graph/4/picture?type=large");
  Show_And_Wait(Pic(0), url);
  Expect_Red_100(Pic(0));
  // The query already has a parameter, so redirect=false is joined on with "&".
  EXPECT_EQ(Requests_To("/graph/4/picture?type=large&redirect=false"), 1u);
  EXPECT_EQ(Requests_To("/pic/fb.png"), 1u);
  EXPECT_TRUE(fs::exists(TProFile_Cache::File_For(Url("/pic/fb.png")))) << "named after the final address";
  TProFile_Cache::Reset();
  // Set again after the reset, so that the second element's address still counts as a graph
  // address.
  TProFile_Cache::Settings().facebook_graph_url = Url("/graph/");
  Show_And_Wait(Pic(1), url);
  Expect_Red_100(Pic(1));
  // The graph is asked once for each element, as the cache file can only be found once the final
  // address is known.
  EXPECT_EQ(Requests_To("/graph/"), 2u);
  EXPECT_EQ(Requests_To("/pic/fb.png"), 1u) << "later uses make only the first request";
}

TEST_F(ImageComponents, NonAddressesShowTheDefaultOrTheStandBy) {
  Show_And_Wait(Pic(0), Url("/pic/x.png"));
  // Makes sure a real picture is up, or the default expected next could simply have been there
  // from the start.
  ASSERT_FALSE(Pic(0).Showing_Default());
  Show_And_Wait(Pic(0), "Default");
  EXPECT_TRUE(Pic(0).Showing_Default());
  auto stand_by = engine::Sprite::Whole(std::make_shared<engine::Picture>(Solid(8, 8, {0, 1, 0, 1})));
  Pic(0).Show(stand_by);
  device->h->Step();
  // The same sprite object, not a resized copy: a picture given directly is shown as it is.
  EXPECT_EQ(Pic(0).Element()->sprite, stand_by);
  Pic(0).Show("");
  device->h->Step();
  EXPECT_TRUE(Pic(0).Showing_Default()) << "an empty address brings the default back";
}

TEST_F(ImageComponents, ALaterPictureIsNotCoveredByASlowDownload) {
  Pic(0).Show(Url("/slow/old.png"));
  // Lets the slow request go out before the picked picture replaces it.
  device->h->Step(2);
  auto picked = engine::Sprite::Whole(std::make_shared<engine::Picture>(Solid(128, 128, {0, 0, 1, 1})));
  Pic(0).Show(picked);
  device->h->Step();
  ASSERT_TRUE(device->Run_Until([&] { return Pic(0).Is_Shown(); }));
  // Shows that the slow download was really asked for; without it the test could pass with nothing
  // to compete against.
  ASSERT_EQ(Requests_To("/slow/"), 1u);
  EXPECT_EQ(Pic(0).Element()->sprite, picked);
}

TEST_F(ImageComponents, FlagsByLowerCaseCodeWithTheOldPictureForUnknownOnes) {
  auto& flag = *device->h->FindAny("Test_Flag")->GetComponent<TFlag_Image>();
  auto* image = flag.Object().GetComponent<engine::Image>();
  const auto before = image->sprite;
  flag.Country_Code("TW");
  EXPECT_EQ(flag.Country_Code(), "tw");
  ASSERT_NE(image->sprite, before);
  const auto tw = image->sprite;
  flag.Country_Code("tw");
  EXPECT_EQ(image->sprite, tw) << "one sprite per code";
  // None of these has a flag, and each must leave the sprite of "tw" in place and the object
  // active. "zz" has the form of a code and is looked up; the empty one and the two with path
  // characters must not reach the lookup, which the count of 2 at the end confirms.
  for (const char* code : {"zz", "", "../Sprites/White", "TW/../x"}) {
    flag.Country_Code(code);
    EXPECT_EQ(image->sprite, tw) << code;
    EXPECT_TRUE(flag.Object().ActiveSelf());
  }
  flag.Hiden();
  EXPECT_FALSE(flag.Object().ActiveSelf());
  EXPECT_EQ(TFlag_Image::Flags_Sprite_List.size(), 2u) << "tw and zz looked up once each";
}

TEST_F(ImageComponents, ShippedPictureReadsThenFadesInAfterThreeFrames) {
  auto& pic = *device->h->FindAny("Test_Background")->GetComponent<TStreamingAssets_Image>();
  auto* image = pic.Object().GetComponent<engine::Image>();
  pic.Set_FileName(Url("/pic/bg.png"));
  EXPECT_EQ(image->color, engine::Color::Black());
  ASSERT_TRUE(device->Run_Until([&] { return image->sprite != nullptr; }));
  // Unlike a profile picture, this one keeps its own width of 60.
  EXPECT_EQ(image->sprite->picture->Width(), 60);
  // The sprite is set while the element is still black; the fade starts only after the three
  // frames stepped below.
  EXPECT_EQ(image->color, engine::Color::Black());
  EXPECT_FALSE(pic.Is_ReadOK());
  device->h->Step(3);
  // 0.25 s is partway through the fade, hence the wide limits on the colour; the 0.3 s that follow
  // bring it to 0.55 s, enough to finish.
  device->h->StepSeconds(0.25f);
  EXPECT_GT(image->color.r, 0.2f);
  EXPECT_LT(image->color.r, 0.9f);
  EXPECT_FALSE(pic.Is_ReadOK());
  device->h->StepSeconds(0.3f);
  EXPECT_TRUE(pic.Is_ReadOK());
  EXPECT_EQ(image->color, engine::Color::White());
  // The same name again: the fade alone, at once, without a read.
  const size_t asked = server->Requests().size();
  pic.Set_FileName(Url("/pic/bg.png"));
  EXPECT_FALSE(pic.Is_ReadOK());
  device->h->StepSeconds(0.55f);
  EXPECT_TRUE(pic.Is_ReadOK());
  EXPECT_EQ(server->Requests().size(), asked);
}

TEST_F(ImageComponents, UrlImageReadsShippedFilesOnly) {
  auto& pic = *device->h->FindAny("Test_Url_Image")->GetComponent<TUrl_Image>();
  auto* image = pic.Object().GetComponent<engine::Image>();
  // Its scene gives it "settings.ini", a shipped file that is no picture.
  device->h->Step(10);
  EXPECT_EQ(pic.Get_FileName(), "settings.ini");
  EXPECT_EQ(image->sprite, nullptr);
  EXPECT_EQ(image->color, engine::Color::Black());
  EXPECT_FALSE(pic.Is_ReadOK());
  // A web address and a name that climbs out of its folder: neither may give a sprite, and the
  // count below shows that the first did not even cause a request.
  for (const std::string& name : {Url("/pic/web.png"), std::string("../shipped/settings.ini")}) {
    pic.Set_FileName(name);
    device->h->Step(10);
    EXPECT_EQ(image->sprite, nullptr) << name;
  }
  EXPECT_EQ(Requests_To("/pic/web.png"), 0u);
  // A picture among the shipped files (a folder the build may add), with a backslash.
  engine::Web().Settings().file_roots.push_back(engine::AppPaths::SourceAssets() / "test" / "account" / "shipped");
  // With its backslashes taken as separators, this leads to the very picture loaded just below, so
  // what is turned down is the ".." in the name.
  pic.Set_FileName("sub\\..\\Account_Test.png");
  device->h->Step(10);
  EXPECT_EQ(image->sprite, nullptr) << "a name that climbs is refused";
  pic.Set_FileName("Account_Test.png");
  ASSERT_TRUE(device->Run_Until([&] { return pic.Is_ReadOK(); }));
  ASSERT_NE(image->sprite, nullptr);
  EXPECT_EQ(image->sprite->picture->Width(), 2);
  EXPECT_EQ(image->color, engine::Color::White());
}

TEST(PictureResizes, ScaleTakesTheWholeAndClipTakesTheCentre) {
  const engine::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
  // 300 x 150 in three bands of columns: the centre crop keeps only the middle band.
  engine::Picture wide(300, 150);
  // A centred 150 x 150 square covers columns 75 to 224 and green covers 74 to 225. The spare
  // column on each side keeps red and blue out even if the resize blends neighbouring pixels.
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 300; ++x) wide.SetPixel(x, y, x < 74 ? red : x < 226 ? green : blue);
  const engine::Picture clipped = TOptions_Window::ClipTexture(wide, 128, 128);
  ASSERT_EQ(std::make_pair(clipped.Width(), clipped.Height()), std::make_pair(128, 128));
  for (int x : {1, 64, 126}) EXPECT_EQ(clipped.Pixel(x, 64), green) << x;
  // 100 x 400 in three bands of rows.
  engine::Picture tall(100, 400);
  // The same by height: the centred 100 x 100 square covers rows 150 to 249 and green covers 148
  // to 251, two spare rows on each side.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 100; ++x) tall.SetPixel(x, y, y < 148 ? red : y < 252 ? green : blue);
  const engine::Picture band = TOptions_Window::ClipTexture(tall, 128, 128);
  for (int y : {1, 64, 126}) EXPECT_EQ(band.Pixel(64, y), green) << y;
  // The scale keeps everything, squeezed.
  const engine::Picture scaled = TProFile_Image::ScaleTexture(wide, 100, 100);
  // Going from 300 to 100 columns is a factor of 3, so columns 5, 50 and 95 come from about 15,
  // 150 and 285, one in each band.
  EXPECT_EQ(scaled.Pixel(5, 50), red);
  EXPECT_EQ(scaled.Pixel(50, 50), green);
  EXPECT_EQ(scaled.Pixel(95, 50), blue);
}

}  // namespace
