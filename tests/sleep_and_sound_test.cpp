// What the running system needs from the machine: kept awake from START to STOP, and a
// sound output that comes back after it was lost.
#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;

class SleepAndSoundTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    work_in_dir();
  }
};

TEST_F(SleepAndSoundTest, AwakeFromStartToStopAndReset) {
  time.set(7, 0, 0);
  start_app();
  time.advance_ms(3000);
  EXPECT_FALSE(sleep.held) << "not taken at startup, only by START";
  press(app->start_btn);
  EXPECT_TRUE(sleep.asking) << "START asks for the lock";
  time.run_due();  // logind's answer
  EXPECT_TRUE(sleep.held);
  time.advance_ms(5000);
  EXPECT_EQ(sleep.holds, 1);
  press(app->stop_btn);
  EXPECT_FALSE(sleep.held);
  EXPECT_EQ(sleep.releases, 1);

  press(app->start_btn);
  time.run_due();
  EXPECT_TRUE(sleep.held);
  dialogs.answer_yes_no(true);
  press(app->reset_btn);
  EXPECT_FALSE(sleep.held) << "factory reset stops the system";
  EXPECT_EQ(sleep.holds, 2);

  press(app->start_btn);
  time.run_due();
  ASSERT_TRUE(sleep.held);
  app.reset();
  EXPECT_FALSE(sleep.held) << "let go at exit";
}

TEST_F(SleepAndSoundTest, LostOutputIsReopenedForTheNextBellOrReportedWhenItCannotBe) {
  dir.write("alert.mp3", "sound");
  dir.write("worship.mp3", "sound");
  time.set(7, 26, 59, 500000);
  start_app();
  const int opens_at_start = audio.opens;
  press(app->start_btn);

  audio.output_lost = true;
  audio.reopen_fails = true;
  time.advance_ms(1000);  // 07:27:00.5, Alert Bell Start
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].kind, "error");
  EXPECT_EQ(dialogs.asked[0].title, "Error");
  EXPECT_EQ(dialogs.asked[0].text,
            "Alert Bell Start (07:27) was not heard: could not play alert.mp3 (Audio output "
            "unavailable: no device)");
  EXPECT_TRUE(audio.played.empty());
  EXPECT_EQ(text(app->status_label), "🔇 Alert Bell Start: not heard\nNo sound output");

  audio.reopen_fails = false;  // the speaker is back
  time.set(7, 29, 59, 500000);
  time.advance_ms(1000);  // 07:30:00.5, Worship Start
  EXPECT_EQ(audio.played, std::vector<std::string>{"worship.mp3"});
  EXPECT_EQ(dialogs.asked.size(), 1u) << "no box once the output is back";
  // One reopen tried per bell while lost, and the output made ready at 07:29:59.
  EXPECT_EQ(audio.opens, opens_at_start + 3);
}

}  // namespace
