#include "support/app_fixture.hpp"

#include <functional>

namespace testing_support {

void AppTest::SetUp() {
  interp = std::make_unique<tk::Interp>();
  time.set(6, 0, 0);
}

void AppTest::TearDown() {
  app.reset();
  if (interp) {
    EXPECT_TRUE(interp->background_errors().empty())
        << "first background error: " << interp->background_errors().front();
  }
  interp.reset();
}

void AppTest::start_app() {
  app = std::make_unique<console::Tolvane>(
      console::Services{*interp, time, time, dialogs, audio, sleep, settings_path(), password_path()});
}

bool AppTest::exists(const std::string& path) const {
  return interp->call({"winfo", "exists", path}) == "1";
}

std::vector<std::string> AppTest::descendants(const std::string& path) const {
  std::vector<std::string> out;
  std::function<void(const std::string&)> walk = [&](const std::string& p) {
    out.push_back(p);
    for (const std::string& c : interp->call_list({"winfo", "children", p})) walk(c);
  };
  walk(path);
  return out;
}

tk::Widget AppTest::button(const tk::Widget& window, const std::string& label) const {
  for (const std::string& p : descendants(window.path())) {
    if (interp->call({"winfo", "class", p}) == "Button" && interp->call({p, "cget", "-text"}) == label) {
      return tk::Widget(*interp, p);
    }
  }
  ADD_FAILURE() << "no button " << label;
  return tk::Widget();
}

std::vector<tk::Widget> AppTest::toplevels_titled(const std::string& title) const {
  std::vector<tk::Widget> out;
  for (const std::string& c : interp->call_list({"winfo", "children", "."})) {
    if (interp->call({"winfo", "class", c}) == "Toplevel" &&
        interp->call({"wm", "title", c}) == title) {
      out.emplace_back(*interp, c);
    }
  }
  return out;
}

}  // namespace testing_support
