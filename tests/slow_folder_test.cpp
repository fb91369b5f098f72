// No write of the settings file holds the clock: the real application with the real
// writer thread, whose writes of the settings file the test holds as a share that stopped
// answering holds them. START and a save go on; the clock ticks and a bell rings while
// they wait; after 5 s each says the folder is not answering, and how the write ended is
// told when it ends.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "store/file_writer.hpp"
#include "support/app_fixture.hpp"
#include "support/manual_loop.hpp"

namespace {

using testing_support::AppTest;
using testing_support::AskedBox;
using testing_support::read_file;

// Holds the writer's thread while closed.
class Gate {
 public:
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++held_;
    changed_.wait(lock, [&] { return !closed_; });
    --held_;
  }
  int held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  int held_ = 0;
};

class SlowFolderTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    work_in_dir();
    dir.write("alert.mp3", "sound");
    // The settings file's writes are held at the gate; the log's and the record's are not.
    writer_limits = store::WriterLimits();
    writer_perform = [gate = gate](const store::WriteJob& job) {
      if (job.path.filename() == schedule::kSettingsFileName) gate->pass();
      return store::perform_write(job);
    };
    settings_through_writer = true;
    // The loop runs while a save waits: what the writer posts, and the clock's timers,
    // a tenth of a second of the hand-driven clock at a time.
    wait_for_write = [this](const std::function<bool()>& done) {
      for (int step = 0; !done(); ++step) {
        if (loop.run_until(done, std::chrono::milliseconds(step == 0 ? 500 : 5))) break;
        if (step > 600) return false;  // a minute: the test is wrong
        time.advance_ms(100);
        ++steps_waited;
      }
      return true;
    };
  }
  void TearDown() override {
    gate->open();
    AppTest::TearDown();
  }
  // Runs the loop until the writer has answered everything.
  void settle_writes() {
    ASSERT_TRUE(loop.run_until([this] { return writer->jobs() == 0 && writer->waiting() == 0; }));
    time.run_due();
  }
  std::vector<AskedBox> titled(const std::string& title) const {
    std::vector<AskedBox> boxes;
    for (const AskedBox& b : dialogs.asked) {
      if (b.title == title) boxes.push_back(b);
    }
    return boxes;
  }
  std::string not_answering() const {
    return "its folder " + dir.path().string() + " did not answer within 5 seconds (you are told when it does)";
  }

  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  int steps_waited = 0;
};

TEST_F(SlowFolderTest, StartOnAFolderThatDoesNotAnswerGoesOnAndSaysSoThenHowItEnded) {
  time.set(7, 26, 50, 500000);
  start_app();
  gate->close();
  press(app->start_btn);
  EXPECT_TRUE(app->running) << "START did not wait for the disk";
  EXPECT_EQ(text(app->status_label), "System Running");
  // The clock and the bells go on while the write hangs.
  time.advance_ms(4000);
  EXPECT_EQ(text(app->clock_label), "07:26:54");
  EXPECT_TRUE(dialogs.asked.empty()) << "nothing said before the bound";
  time.advance_ms(1500);
  loop.run_pending();
  time.run_due();
  // The bell log, written on the same thread to the same folder, waits behind it and
  // says so in its own box.
  EXPECT_EQ(titled("Ringing Will Not Resume"),
            (std::vector<AskedBox>{{"warning", "Ringing Will Not Resume",
                                    "Ringing will not resume after a restart: " + not_answering() +
                                        ".\nThe bells are running now; after a restart, press START."}}));
  time.advance_ms(5000);  // 07:27:00.5
  EXPECT_EQ(audio.played, std::vector<std::string>{"alert.mp3"}) << "the bell rang on time";
  EXPECT_EQ(text(app->clock_label), "07:27:00");

  gate->open();
  settle_writes();
  EXPECT_EQ(titled("Written After All"),
            (std::vector<AskedBox>{{"info", "Written After All",
                                    "The folder answered, and this is now written: the record that "
                                    "the bells ring."}}));
  EXPECT_TRUE(titled("Missed Bells").empty());
  EXPECT_NE(read_file(settings_path()).find("\"ringing\": true"), std::string::npos);
}

TEST_F(SlowFolderTest, SaveOnAFolderThatDoesNotAnswerLetsTheClockAndBellsRun) {
  time.set(7, 26, 58, 500000);
  start_app();
  press(app->start_btn);
  settle_writes();
  gate->close();
  app->school_name = "Hill School";
  EXPECT_FALSE(save_with_update_name()) << "not saved within the bound";
  EXPECT_GE(steps_waited, 50) << "the save waited with the loop running";
  EXPECT_EQ(audio.played, std::vector<std::string>{"alert.mp3"}) << "the bell rang while it waited";
  const std::vector<AskedBox> errors = titled("Save Error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].text.find(not_answering()), std::string::npos) << errors[0].text;

  gate->open();
  settle_writes();
  EXPECT_EQ(titled("Written After All"),
            (std::vector<AskedBox>{{"info", "Written After All",
                                    "The folder answered, and this is now written: the settings."}}));
  EXPECT_NE(read_file(settings_path()).find("Hill School"), std::string::npos);
  EXPECT_FALSE(app->has_unsaved_changes()) << "what was written is saved";
}

TEST_F(SlowFolderTest, SaveOnAFolderThatAnswersIsToldAsBefore) {
  time.set(9, 0, 0, 500000);
  start_app();
  app->school_name = "Hill School";
  EXPECT_TRUE(save_with_update_name());
  settle_writes();
  EXPECT_EQ(schedule::parse_settings(read_file(settings_path())).school_name, "Hill School");
  EXPECT_TRUE(titled("Written After All").empty());
  EXPECT_TRUE(titled("Save Error").empty());
  // STOP and START records, one after the other, end as the last one says.
  press(app->start_btn);
  press(app->stop_btn);
  press(app->start_btn);
  settle_writes();
  EXPECT_NE(read_file(settings_path()).find("\"ringing\": true"), std::string::npos);
  press(app->stop_btn);
  settle_writes();
  EXPECT_NE(read_file(settings_path()).find("\"ringing\": false"), std::string::npos);
  EXPECT_TRUE(dialogs.asked.empty());
}

}  // namespace
