// The sound server probe against real servers, each started here in a runtime
// folder of the test's own: PulseAudio with no sink, with a null sink, and with
// Debian's stock configuration (whose fallback is the dummy output); PipeWire
// with pipewire-pulse's stock configuration; a socket that never answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "audio/sound_server.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace {

using audio::SoundServerReport;
using Status = SoundServerReport::Status;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A child process in a process group of its own, ended (the group, to catch what
// it started) when the test is done, also when it fails.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const fs::path& log)
      : pid_(testing_support::spawn_logged(argv, log.string(), true)) {}
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  void stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

bool wait_for(const std::function<bool()>& condition, std::chrono::seconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Generous: a loaded machine's server may be slow, but answers.
constexpr auto kProbeTime = 5000ms;

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "home/state").c_str(), 1);
    setenv("PULSE_STATE_PATH", (dir / "home/pulse-state").c_str(), 1);
    unsetenv("PULSE_SERVER");
    unsetenv("PULSE_RUNTIME_PATH");
    unsetenv("DISPLAY");  // libpulse would look for a server named on the X display
  }

  std::string pactl(const std::string& words) { return run("pactl " + words + " 2>&1"); }
  bool server_up() { return run("pactl info >/dev/null 2>&1 && echo up") == "up\n"; }

  // PulseAudio with no configuration but a socket of the test's own: no sink at all.
  void start_bare_pulseaudio() {
    const std::string socket = (dir / "native").string();
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
           "--use-pid-file=no", "--log-target=stderr", "-L",
           "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"});
  }

  // PulseAudio with Debian's default.pa, less the modules that look for the machine's
  // own devices; its socket where libpulse looks by default, in XDG_RUNTIME_DIR.
  void start_stock_pulseaudio() {
    std::ifstream in("/etc/pulse/default.pa");
    std::ostringstream out;
    const std::regex detect(
        "^load-module module-(udev-detect|detect|bluetooth-discover|jackdbus-detect)");
    for (std::string line; std::getline(in, line);) {
      out << (std::regex_search(line, detect) ? "#" : "") << line << "\n";
    }
    std::ofstream(dir / "default.pa") << out.str();
    start({"pulseaudio", "-n", "-F", (dir / "default.pa").string(), "--daemonize=no",
           "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr"});
  }

  // PipeWire with WirePlumber (its device monitors off) and pipewire-pulse's stock
  // configuration, on a session bus of their own.
  void start_pipewire() {
    fs::create_directories(dir / "home/.config/wireplumber/main.lua.d");
    std::ofstream(dir / "home/.config/wireplumber/main.lua.d/51-no-devices.lua")
        << "alsa_monitor.enabled = false\n";
    const std::string bus = "unix:path=" + (dir / "bus").string();
    children_.push_back(std::make_unique<Child>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus},
        dir / "dbus.log"));
    ASSERT_TRUE(wait_for([&] { return fs::exists(dir / "bus"); })) << "no session bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    children_.push_back(
        std::make_unique<Child>(std::vector<std::string>{"pipewire"}, dir / "pw.log"));
    ASSERT_TRUE(wait_for([&] { return fs::exists(dir / "run/pipewire-0"); })) << "no pipewire";
    children_.push_back(
        std::make_unique<Child>(std::vector<std::string>{"wireplumber"}, dir / "wp.log"));
    // pipewire-pulse makes its socket folder after looking for it, and fails when a
    // client asking for the server made the folder in between: made here first.
    fs::create_directory(dir / "run/pulse");
    fs::permissions(dir / "run/pulse", fs::perms::owner_all);
    start({"pipewire-pulse"});
  }

  void start(const std::vector<std::string>& argv) {
    children_.push_back(std::make_unique<Child>(argv, dir / "server.log"));
    ASSERT_TRUE(wait_for([&] { return server_up(); }))
        << "the sound server did not start: " << testing_support::read_file(dir / "server.log");
  }

  std::string load_null_sink(const std::string& name) {
    std::string index = pactl("load-module module-null-sink sink_name=" + name);
    while (!index.empty() && index.back() == '\n') index.pop_back();
    return index;
  }

  // A speaker plugged in (a null sink "speaker") is the real output; once it is
  // taken out again, the server falls back to its dummy output.
  void speaker_plugged_in_and_out() {
    const std::string speaker = load_null_sink("speaker");
    const SoundServerReport report = probe_until(Status::real_output);
    EXPECT_EQ(report.status, Status::real_output);
    EXPECT_EQ(report.default_sink, "speaker");
    pactl("unload-module " + speaker);
    EXPECT_EQ(probe_until(Status::dummy_output).status, Status::dummy_output);
  }

  // The probe once the server reports what the test expects (the server follows
  // its changes in its own time).
  SoundServerReport probe_until(Status expected) {
    SoundServerReport report;
    wait_for([&] {
      report = audio::probe_sound_server(kProbeTime);
      return report.status == expected;
    });
    return report;
  }

  testing_support::TempDir dir;
  std::vector<std::unique_ptr<Child>> children_;

  void TearDown() override {
    while (!children_.empty()) children_.pop_back();  // last started, first stopped
  }
};

TEST_F(SoundServerTest, NoServerAtTheNamedSocket) {
  setenv("PULSE_SERVER", ("unix:" + (dir / "nothing-here").string()).c_str(), 1);
  SoundServerReport report = audio::probe_sound_server(kProbeTime);
  EXPECT_EQ(report.status, Status::no_server);
  EXPECT_TRUE(report.usable());
  EXPECT_EQ(report.reason(), "");
}

TEST_F(SoundServerTest, NoServerInTheRuntimeFolder) {
  SoundServerReport report = audio::probe_sound_server(kProbeTime);
  EXPECT_EQ(report.status, Status::no_server) << report.detail;
  // A server was not started by asking: libpulse would autospawn one.
  EXPECT_FALSE(fs::exists(dir / "run/pulse/native"));
}

TEST_F(SoundServerTest, ServerThatNeverAnswersIsGivenUpOnInTime) {
  const fs::path socket_path = dir / "hung";
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);  // connections complete in the backlog; nothing is read
  setenv("PULSE_SERVER", ("unix:" + socket_path.string()).c_str(), 1);
  const auto begun = std::chrono::steady_clock::now();
  SoundServerReport report = audio::probe_sound_server(300ms);
  const auto took = std::chrono::steady_clock::now() - begun;
  close(listener);
  EXPECT_EQ(report.status, Status::no_answer);
  EXPECT_FALSE(report.usable());
  EXPECT_EQ(report.reason(), "the sound server did not answer");
  // It stopped at its own deadline rather than at libpulse's (several seconds or never).
  EXPECT_LT(took, 3s);
}

TEST_F(SoundServerTest, PulseAudioWithoutSinkAndWithOne) {
  start_bare_pulseaudio();
  SoundServerReport report = audio::probe_sound_server(kProbeTime);
  EXPECT_EQ(report.status, Status::no_sink);
  EXPECT_EQ(report.reason(), "no sound output");

  const std::string speaker = load_null_sink("speaker");
  report = probe_until(Status::real_output);
  EXPECT_EQ(report.status, Status::real_output);
  EXPECT_EQ(report.default_sink, "speaker");
  EXPECT_TRUE(report.usable());
  EXPECT_FALSE(report.pipewire);

  pactl("unload-module " + speaker);
  EXPECT_EQ(probe_until(Status::no_sink).status, Status::no_sink);
}

TEST_F(SoundServerTest, NullSinkNamedLikeTheDummyWithoutTheFallbackModuleIsReal) {
  start_bare_pulseaudio();
  load_null_sink("auto_null");
  SoundServerReport report = probe_until(Status::real_output);
  EXPECT_EQ(report.status, Status::real_output);
  EXPECT_EQ(report.default_sink, "auto_null");
}

TEST_F(SoundServerTest, StockPulseAudioFallsBackToTheDummy) {
  start_stock_pulseaudio();
  SoundServerReport report = audio::probe_sound_server(kProbeTime);
  EXPECT_EQ(report.status, Status::dummy_output);
  EXPECT_EQ(report.default_sink, "auto_null");
  EXPECT_EQ(report.reason(), "no speaker: only the dummy output is present");

  speaker_plugged_in_and_out();
}

TEST_F(SoundServerTest, StockPipeWireFallsBackToTheDummyAndWithoutItHasNoSink) {
  start_pipewire();
  SoundServerReport report = probe_until(Status::dummy_output);
  EXPECT_EQ(report.status, Status::dummy_output);
  EXPECT_EQ(report.default_sink, "auto_null");
  EXPECT_TRUE(report.pipewire);

  speaker_plugged_in_and_out();

  // Without its fallback module, PipeWire names a default sink that does not exist.
  pactl("unload-module module-always-sink");
  EXPECT_EQ(probe_until(Status::no_sink).status, Status::no_sink);
}

TEST(AlwaysSinkName, FromTheModuleArgument) {
  EXPECT_EQ(audio::always_sink_name(""), "auto_null");
  EXPECT_EQ(audio::always_sink_name("sink_name=fallback"), "fallback");
  EXPECT_EQ(audio::always_sink_name("other=1 sink_name='quiet one'"), "quiet one");
  EXPECT_EQ(audio::always_sink_name("not_sink_name=x"), "auto_null");
  EXPECT_EQ(audio::always_sink_name("sink_properties=\"a=b sink_name=c\" sink_name=d"), "d");
}

}  // namespace
