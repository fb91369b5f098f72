// Prints how long the check of a chosen sound file takes (read whole and decoded whole on
// a reader thread, as a bell's play reads it), and how long a bell's play then takes to
// start, for each file named on the command line: the median and the fastest of several
// runs, and the decoded sound's size. Run through bench/sound-check.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_player.hpp"
#include "support/fake_time.hpp"
#include "support/manual_loop.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
  double median, fastest;
};
Times summary(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front()};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  testing_support::ManualLoop loop;
  testing_support::FakeTime time;  // its bounds never pass: every answer is awaited
  audio::AudioPlayer player(loop, time);
  player.open_output();
  constexpr int kRuns = 5;
  std::printf("%-28s %10s %10s   %10s %10s   %s\n", "file", "check ms", "fastest", "play ms",
              "fastest", "answer");
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    std::vector<double> checks, plays;
    std::string answer;
    for (int run = 0; run < kRuns; ++run) {
      std::optional<std::string> problem;
      auto t0 = Clock::now();
      player.check_file(path, [&](const std::string& p) { problem = p; });
      loop.run_until([&] { return problem.has_value(); }, std::chrono::seconds(120));
      checks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      answer = problem.value_or("no answer");
      std::optional<audio::PlayResult> result;
      t0 = Clock::now();
      player.play_file(path, [&](const audio::PlayResult& r) { result = r; });
      loop.run_until([&] { return result.has_value(); }, std::chrono::seconds(120));
      plays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      player.stop();
    }
    const Times check = summary(checks), play = summary(plays);
    const size_t slash = path.rfind('/');
    std::printf("%-28s %10.0f %10.0f   %10.0f %10.0f   %s\n",
                path.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), check.median,
                check.fastest, play.median, play.fastest,
                answer.empty() ? "taken" : answer.c_str());
  }
  return 0;
}
