// The account service through real posts: guests, bound logins, restoring, the
// lockout, forgotten keys and the profile.

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include "server/account_service.h"
#include "server/image_codec.h"
#include "server/picture_maker.h"
#include "server/reply_records.h"
#include "server_client.h"

namespace quellor::server::testing {
namespace {

using Account = ServerTest;

// Binds a name and key to the player whose session is given. The tests read Status_No in the
// reply: 1 when the player had no login before, 2 when an earlier one is replaced, -1 when the
// request is refused.
std::optional<TRet_Set_Login> SetLogin(uint16_t port, const std::string& session, const std::string& name,
                                       const std::string& key) {
  TReq_Set_Login req;
  req.Login_Name = name;
  req.Login_Key = key;
  return Send<TRet_Set_Login>(port, session, req);
}

// Asks for the account behind a name and key, on behalf of the player now logged in. Status_No is
// 1 when it is restored, -1 when name and key do not match or the form is bad, and -2 while the
// name is locked.
std::optional<TRet_Get_Login> GetLogin(uint16_t port, const std::string& session, const std::string& name,
                                       const std::string& key) {
  TReq_Get_Login req;
  req.Login_Name = name;
  req.Login_Key = key;
  return Send<TRet_Get_Login>(port, session, req);
}

// LoginGuest returns the session and writes the player's id through its pointer, so comparing ids
// shows whether two logins reached the same player.
TEST_F(Account, GuestIsKnownByItsDevice) {
  int first = 0, again = 0, other = 0;
  LoginGuest("phone-a", &first);
  LoginGuest("phone-a", &again);
  LoginGuest("phone-b", &other);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  // The request goes out directly here, with no session yet, because the whole reply is examined:
  // a fresh guest has hints and a nickname, but no country and no bound login.
  TReq_Login req;
  req.Device_Id = "phone-c";
  auto ret = Send<TRet_Login>(Port(), "", req);
  ASSERT_TRUE(ret);
  EXPECT_EQ(ret->Hints, 30);
  EXPECT_EQ(ret->User_Data->Country, "");
  EXPECT_FALSE(ret->User_Data->NickName->empty());
  EXPECT_EQ(ret->Login_Key, "");
  EXPECT_EQ(ret->Login_Name, "");
  EXPECT_EQ(ret->Session_Id->size(), 43u);
}

// The rows run in order and lean on the bindings made before them: the fourth is refused only
// because the third moved the first player to that address. Neither player reaches the limit of
// five tries: the first makes three, and four of the second's six rows are malformed and cost
// nothing.
TEST_F(Account, SetLoginStatuses) {
  const std::string a = LoginGuest("phone-a");
  const std::string b = LoginGuest("phone-b");
  struct {
    const std::string* session;
    const char* name;
    const char* key;
    int status;
  } cases[] = {
      {&a, "ann@example.com", "123456", 1},
      {&a, "ann@example.com", "654321", 2},        // same account, new key
      {&a, "ann.new@example.org", "123456", 2},    // renamed
      {&b, "ANN.NEW@example.org", "111111", -1},   // taken, compared without case
      {&b, "not an address", "111111", -1},
      {&b, "bob@example.com", "12345", -1},        // key too short
      {&b, "bob@example.com", "12345a", -1},       // not digits
      {&b, "bob@example.museum", "111111", -1},    // last label of five letters
      {&b, "bob@example.com", "111111", 1},
  };
  for (const auto& c : cases) {
    auto ret = SetLogin(Port(), *c.session, c.name, c.key);
    ASSERT_TRUE(ret) << c.name;
    EXPECT_EQ(ret->Status_No, c.status) << c.name << " " << c.key;
    // A positive status returns the name and key exactly as sent.
    if (c.status > 0) {
      EXPECT_EQ(ret->Login_Name, c.name);
      EXPECT_EQ(ret->Login_Key, c.key);
    } else {
      EXPECT_EQ(ret->Login_Key, "");  // a refused key is never echoed
    }
  }
}

// Binding a key hashes it: a player gets five tries in the lockout window, then waits
// out the lock like a name at get-login; forms that cannot be bound cost nothing.
TEST_F(Account, SetLoginIsRateLimitedLikeGetLogin) {
  const std::string a = LoginGuest("phone-a");
  // These come first so that a wrong count would show: if malformed names used up tries, three of
  // the five would be gone and the loop below would be refused at its third name, i = 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SetLogin(Port(), a, "not an address", "123456")->Status_No, -1);
  // The first bind answers 1 and the four renames answer 2, hence the check for a positive status
  // only.
  for (int i = 0; i < 5; ++i)
    EXPECT_GT(SetLogin(Port(), a, "ann" + std::to_string(i) + "@example.com", "123456")->Status_No, 0) << i;
  auto refused = SetLogin(Port(), a, "ann9@example.com", "123456");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Status_No, -1);
  EXPECT_EQ(refused->Login_Name, "ann4@example.com");  // the bound name stays
  // The fixture's clock is moved instead of waiting: 901 seconds is one past the 15 minute lock.
  // The next bind answers 2, not 1, since ann4 is still bound.
  now_ += 15 * 60 + 1;
  EXPECT_EQ(SetLogin(Port(), a, "ann9@example.com", "123456")->Status_No, 2);
}

TEST_F(Account, LoginWithNameAndKeyUsesThatAccount) {
  int owner = 0;
  const std::string a = LoginGuest("phone-a", &owner);
  ASSERT_EQ(SetLogin(Port(), a, "ann@example.com", "123456")->Status_No, 1);

  TReq_Login req;
  req.Device_Id = "phone-new";
  // Spelled differently from the bound name on purpose: the lookup ignores case, and the reply
  // gives the spelling that was stored.
  req.Login_Name = "Ann@Example.com";
  req.Login_Key = "123456";
  auto ret = Send<TRet_Login>(Port(), "", req);
  ASSERT_TRUE(ret);
  EXPECT_EQ(ret->User_Data->Id, owner);
  EXPECT_EQ(ret->Login_Key, "123456");
  EXPECT_EQ(ret->Login_Name, "ann@example.com");
  int linked = 0;
  LoginGuest("phone-new", &linked);  // the device now belongs to the account
  EXPECT_EQ(linked, owner);

  // A wrong key at login is no error. The device is logged in as if no name had been sent, so the
  // reply has to be told apart by its player id and its empty key.
  req.Device_Id = "phone-other";
  req.Login_Key = "999999";
  ret = Send<TRet_Login>(Port(), "", req);
  ASSERT_TRUE(ret);
  EXPECT_NE(ret->User_Data->Id, owner);  // a guest of its own
  EXPECT_EQ(ret->Login_Key, "");
}

TEST_F(Account, GetLoginRestoresAndLocksOut) {
  int owner = 0;
  const std::string a = LoginGuest("phone-a", &owner);
  ASSERT_EQ(SetLogin(Port(), a, "ann@example.com", "123456")->Status_No, 1);
  const std::string b = LoginGuest("phone-b");

  // A wrong key, an unknown name and a malformed one give the same status, so the reply does not
  // tell whether an address is bound.
  EXPECT_EQ(GetLogin(Port(), b, "ann@example.com", "000000")->Status_No, -1);
  EXPECT_EQ(GetLogin(Port(), b, "nobody@example.com", "123456")->Status_No, -1);
  EXPECT_EQ(GetLogin(Port(), b, "not an address", "123456")->Status_No, -1);

  // A restore moves the caller to the owner's account: it answers with a new session, ends the one
  // used to ask, and ties the device phone-b to the owner.
  auto ok = GetLogin(Port(), b, "ann@example.com", "123456");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Status_No, 1);
  EXPECT_EQ(ok->User_Data->Id, owner);
  EXPECT_EQ(ok->Login_Key, "123456");
  EXPECT_EQ(StatusOf(Port(), b, TReq_Title_Data{}), 401u);  // the old session is gone
  EXPECT_EQ(StatusOf(Port(), *ok->Session_Id, TReq_Title_Data{}), 200u);
  int linked = 0;
  LoginGuest("phone-b", &linked);
  EXPECT_EQ(linked, owner);

  // The wrong key sent from phone-b above does not shorten this run: the fifth failure here still
  // answers -1, and only the try after it answers -2.
  const std::string c = LoginGuest("phone-c");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetLogin(Port(), c, "ann@example.com", "000000")->Status_No, -1) << i;
  EXPECT_EQ(GetLogin(Port(), c, "ann@example.com", "123456")->Status_No, -2);  // locked, even with the key
  EXPECT_EQ(GetLogin(Port(), c, "ANN@example.com", "123456")->Status_No, -2);
  now_ += 15 * 60 + 1;
  EXPECT_EQ(GetLogin(Port(), c, "ann@example.com", "123456")->Status_No, 1);
}

// Times after the second run of failures: at 901 seconds the first lock's length has passed but
// the name is still locked; at 1801 seconds the 30 minutes are over. The refused try in between
// does not extend the lock.
TEST_F(Account, LocksGrowLonger) {
  const std::string a = LoginGuest("phone-a");
  ASSERT_EQ(SetLogin(Port(), a, "ann@example.com", "123456")->Status_No, 1);
  const std::string c = LoginGuest("phone-c");
  auto fail_five = [&] {
    for (int i = 0; i < 5; ++i) GetLogin(Port(), c, "ann@example.com", "000000");
  };
  fail_five();
  now_ += 15 * 60 + 1;
  fail_five();  // the second lock lasts 30 minutes
  now_ += 15 * 60 + 1;
  EXPECT_EQ(GetLogin(Port(), c, "ann@example.com", "123456")->Status_No, -2);
  now_ += 15 * 60;
  EXPECT_EQ(GetLogin(Port(), c, "ann@example.com", "123456")->Status_No, 1);
}

// A known and an unknown address both answer 1, so only the form of the name can cause a refusal.
TEST_F(Account, ForgetLogin) {
  const std::string a = LoginGuest("phone-a");
  ASSERT_EQ(SetLogin(Port(), a, "ann@example.com", "123456")->Status_No, 1);
  for (const char* name : {"ann@example.com", "nobody@example.com"}) {
    TReq_Forget_Login req;
    req.Login_Name = name;
    EXPECT_EQ(Send<TRet_Forget_Login>(Port(), a, req)->Status_No, 1) << name;
  }
  TReq_Forget_Login bad;
  bad.Login_Name = "ann at example";
  EXPECT_EQ(Send<TRet_Forget_Login>(Port(), a, bad)->Status_No, -1);
  TReq_Forget_Login many;
  many.Login_Name = "ann@example.com";
  // Repeated requests keep the same answer, whatever the service does with them.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Send<TRet_Forget_Login>(Port(), a, many)->Status_No, 1);
}

// Quotes and SQL words are ordinary text in a name: the 19 character DELETE row is stored
// unchanged. For length, 24 characters fit and the 26 character row is refused.
TEST_F(Account, NicknamesAreTrimmedCheckedAndStoredLiterally) {
  const std::string a = LoginGuest("phone-a");
  struct {
    std::string given;
    std::string stored;  // empty: refused, the old one stays
  } cases[] = {
      {"  Robert'); DROP TABLE players;--  ", ""},  // 33 characters: too long
      {"x'); DROP TABLE players;--", ""},
      {"'; DELETE FROM p;--", "'; DELETE FROM p;--"},
      {"  Ann  ", "Ann"},
      {std::string(24, 'z'), std::string(24, 'z')},
      {"\xe5\xb0\x8f\xe6\x98\x8e", "\xe5\xb0\x8f\xe6\x98\x8e"},
      {"bad\x01name", ""},
      {"   ", ""},
  };
  // A request with no fields set changes nothing and returns the profile, which gives the
  // generated nickname that the first refused rows must leave in place.
  std::string current = Send<TRet_Update_ProFile>(Port(), a, TReq_Update_ProFile{})->User_Data->NickName.value();
  for (const auto& c : cases) {
    TReq_Update_ProFile req;
    req.NickName = c.given;
    auto ret = Send<TRet_Update_ProFile>(Port(), a, req);
    ASSERT_TRUE(ret);
    // A refused name is not reported as an error; the reply shows the name still in force. After
    // the control character row, for example, that is the name from the row before it.
    if (!c.stored.empty()) current = c.stored;
    EXPECT_EQ(ret->User_Data->NickName, current) << c.given;
  }
  // The only player is in row 0 of the leaderboard, so this reads the stored name back through
  // another command.
  TReq_LeaderBoard_Data row;
  row.Idx = 0;
  EXPECT_EQ(Send<TRet_LeaderBoard_Data>(Port(), a, row)->Rank_Data->User_Data->NickName, current);
}

// An RGB picture, three bytes a pixel, with green and blue at 0 and red rising from left to right.
// At width 300 the last column is 299 * 255 / 300 = 254. The size is widened before multiplying so
// that the product is not computed in int.
Image Picture(int w, int h) {
  Image img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3, 0)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.At(x, y)[0] = static_cast<uint8_t>(x * 255 / w);
  return img;
}

// A JPEG the way the game sends a picked picture (quality 80).
std::string EncodeJpeg(const Image& img) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The error handler must be set before jpeg_create_compress, which already reports through it.
  // The standard handler ends the process on a fatal error, so no failure is checked below.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null pointer and zero size the library allocates the buffer itself and enlarges it as
  // needed; the caller has to free it.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(img.width);
  info.image_height = static_cast<JDIMENSION>(img.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. They also set a quality
  // of their own, so ours must come after them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg takes a non-const row though it only reads it. The loop advances because
    // jpeg_write_scanlines raises next_scanline.
    JSAMPROW row = const_cast<JSAMPROW>(img.At(0, static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Finishing flushes the last bytes and sets the final pointer and size, so the copy into the
  // string must come later.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

TEST_F(Account, ProfilePictureIsReencodedUnderANewName) {
  const std::string a = LoginGuest("phone-a");
  TReq_Update_ProFile req;
  req.NickName = "Ann";
  auto first = Send<TRet_Update_ProFile>(Port(), a, req, EncodePng(Picture(300, 200)));
  ASSERT_TRUE(first);
  const std::string url = first->User_Data->Image_Url.value();
  // rfind from position 0 tests for a prefix. Cutting the server's base address off the URL then
  // leaves the path to request.
  ASSERT_EQ(url.rfind(server_->Url() + "/profile/", 0), 0u) << url;
  const auto served = HttpExchange(Port(), "GET", url.substr(server_->Url().size()));
  ASSERT_EQ(served.status, 200u);
  EXPECT_EQ(served.headers.at("content-type"), "image/png");
  auto image = DecodePicture(served.body, 4096);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 128);
  EXPECT_EQ(image->height, 128);
  // Sending the ETag back must give 304, so a client that already holds the picture need not fetch
  // it again.
  EXPECT_EQ(HttpExchange(Port(), "GET", url.substr(server_->Url().size()), "", "",
                        {{"If-None-Match", served.headers.at("etag")}})
                .status,
            304u);

  auto second = Send<TRet_Update_ProFile>(Port(), a, req, EncodePng(Picture(64, 64)));
  ASSERT_TRUE(second);
  EXPECT_NE(second->User_Data->Image_Url, url);
  EXPECT_EQ(HttpExchange(Port(), "GET", url.substr(server_->Url().size())).status, 404u);  // the old one is gone

  // The game's own form: a JPEG.
  auto third = Send<TRet_Update_ProFile>(Port(), a, req, EncodeJpeg(Picture(640, 480)));
  ASSERT_TRUE(third);
  EXPECT_NE(third->User_Data->Image_Url, second->User_Data->Image_Url);
  const auto jpeg_served = HttpExchange(Port(), "GET", third->User_Data->Image_Url->substr(server_->Url().size()));
  ASSERT_EQ(jpeg_served.status, 200u);
  auto scaled = DecodePicture(jpeg_served.body, 4096);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width, 128);
  // Only the order of the two columns is compared, because JPEG loss and scaling shift the exact
  // values.
  EXPECT_GT(scaled->At(120, 64)[0], scaled->At(8, 64)[0]);  // the red ramp survives, left to right

  // Neither a non-picture nor a picture over 4096 pixels changes anything.
  for (const std::string& bytes : {std::string("plain text, not a picture"), EncodePng(Picture(4097, 2))}) {
    auto ret = Send<TRet_Update_ProFile>(Port(), a, req, bytes);
    ASSERT_TRUE(ret);
    EXPECT_EQ(ret->User_Data->Image_Url, third->User_Data->Image_Url);
  }
}

// With no room on the slow threads, the commands that hash keys and the pictures not
// yet drawn are turned away with 503, while the rest still answer.
class SlowQueueFull : public ServerTest {
  // A limit of 0 leaves no place for a waiting job, so work for the slow threads is refused at
  // once and the test needs no timing.
  void Configure(GameServerSettings& s) override { s.slow_queue_limit = 0; }
};

TEST_F(SlowQueueFull, KeyCommandsGetBusyOthersAnswer) {
  // A guest login still succeeds here, as it brings no key to hash.
  const std::string a = LoginGuest("phone-a");
  TReq_Set_Login set;
  set.Login_Name = "ann@example.com";
  set.Login_Key = "123456";
  EXPECT_EQ(StatusOf(Port(), a, set), 503u);
  TReq_Get_Login get;
  get.Login_Name = "ann@example.com";
  get.Login_Key = "123456";
  EXPECT_EQ(StatusOf(Port(), a, get), 503u);
  EXPECT_EQ(StatusOf(Port(), a, TReq_Title_Data{}), 200u);
  // Nothing has asked for picture 0 on this server before, so it would have to be drawn now.
  EXPECT_EQ(HttpExchange(Port(), "GET", "/pictures/0/" + PictureMaker::Name(0) + ".png").status, 503u);
}

class NewAccounts : public ServerTest {
 protected:
  void Configure(GameServerSettings& s) override { s.service.new_accounts_per_address_per_hour = 3; }
};

TEST_F(NewAccounts, OneAddressMakesAFewAnHour) {
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(LoginGuest("phone-" + std::to_string(i)).empty()) << i;
  TReq_Login login;
  login.Device_Id = "phone-3";
  EXPECT_EQ(StatusOf(Port(), "", login), 429u);
  // Only making an account uses up the hourly share, so a known device gets in even when the share
  // is spent.
  EXPECT_FALSE(LoginGuest("phone-0").empty());  // a known device logs in as ever
  TReq_Title_Data title;
  int64_t players = 0;
  const std::string s = LoginGuest("phone-1");
  players = Send<TRet_Title_Data>(Port(), s, title)->Total_LeaderBoard_User_Count;
  EXPECT_EQ(players, 3);  // the refused login made nobody
  // An hour later the device refused above is accepted, so the refusal left nothing behind that
  // blocks it.
  now_ += 3600;
  EXPECT_FALSE(LoginGuest("phone-3").empty());
}

// Behind a balancer the servers trust, each player's address counts for itself.
class NewAccountsBehindABalancer : public NewAccounts {
 protected:
  void Configure(GameServerSettings& s) override {
    NewAccounts::Configure(s);
    s.http.trusted_proxies = {"127.0.0.1"};
  }
  // Builds the post by hand to add the forwarding header, and returns the HTTP status, since a
  // refusal shows as 429.
  unsigned LoginFrom(const std::string& address, const std::string& device) {
    TReq_Login login;
    login.Device_Id = device;
    const auto [type, body] = CommandForm("", quellor::wire::Encode(login), std::nullopt);
    return HttpExchange(Port(), "POST", "/", type, body, {{"X-Forwarded-For", address}}).status;
  }
};

TEST_F(NewAccountsBehindABalancer, EachPlayersAddressHasItsOwnShare) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoginFrom("203.0.113.7", "phone-" + std::to_string(i)), 200u) << i;
  EXPECT_EQ(LoginFrom("203.0.113.7", "phone-3"), 429u);
  EXPECT_EQ(LoginFrom("198.51.100.9", "phone-3"), 200u);
  EXPECT_EQ(LoginFrom("203.0.113.7, 198.51.100.9", "phone-4"), 200u);  // what the player wrote counts for nothing
  EXPECT_EQ(LoginFrom("198.51.100.9", "phone-5"), 200u);
  EXPECT_EQ(LoginFrom("198.51.100.9", "phone-6"), 429u);
}

TEST(AccountRules, FieldChecks) {
  EXPECT_TRUE(IsEmail("first.last@example.co"));
  EXPECT_TRUE(IsEmail("a_b-c@[10.0.0.1]"));
  EXPECT_FALSE(IsEmail("first last@example.com"));
  EXPECT_FALSE(IsEmail("a@example.abcde"));
  EXPECT_FALSE(IsEmail(""));
  // 250 letters and the five characters after them make 255, which is too long even though the
  // form is right.
  EXPECT_FALSE(IsEmail(std::string(250, 'a') + "@b.cd"));
  EXPECT_TRUE(IsLoginKey("000000"));
  EXPECT_FALSE(IsLoginKey(std::string(65, '1')));
  // The result is empty when a name is refused and otherwise holds the trimmed text.
  EXPECT_EQ(CleanNickName("\t Ann \n"), "Ann");
  EXPECT_FALSE(CleanNickName("a\x7f"));
  EXPECT_FALSE(CleanNickName("a\xc2\x85z"));  // NEL, a C1 control
  EXPECT_FALSE(CleanNickName("\xff\xfe"));     // not UTF-8
  // Zero-width and direction controls alone show as nothing; at the ends they go.
  const char* const invisible[] = {
      "\xe2\x80\x8b",                                  // zero width space
      "\xe2\x80\x8f\xe2\x80\x8e",                      // right-to-left and left-to-right marks
      "\xe2\x80\xae \xe2\x81\xa6\xe2\x81\xa9",            // an override, an isolate and its end
      "\xef\xbb\xbf\xe2\x81\xa0\xc2\xad",                // BOM, word joiner, soft hyphen
  };
  // Once these are trimmed nothing is left, so they are refused just as blank names are.
  for (const char* name : invisible) EXPECT_FALSE(CleanNickName(name)) << name;
  // The space sits behind a zero width space, so trimming has to take both kinds in whatever order
  // they come.
  EXPECT_EQ(CleanNickName("\xe2\x80\x8b Ann\xe2\x80\x8f"), "Ann");
  // The literal is split because B is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(CleanNickName("A\xe2\x80\x8d" "B"), "A\xe2\x80\x8d" "B");  // a joiner inside a name stays
}

// The negative case needs division that rounds down: -1 is second 86399 of the day before the
// epoch, while rounding toward zero would put it on 1970-01-01.
TEST(AccountRules, FormatTimeIsUtc) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951'825'599, "2000-02-29T11:59:59Z"},  // a leap day
      {1'798'761'599, "2026-12-31T23:59:59Z"},
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatTime(seconds), text) << seconds;
}

}  // namespace
}  // namespace quellor::server::testing
