// The desktop's scale in the toolkit: sizes in 96-dpi pixels scaled and rounded half up,
// borders never thinner than a pixel; a dpi read from an X resource as Xft reads it; a
// scale adopted before any window (tk scaling, the fonts made so far, the themed widgets);
// the window icon's image for a scale; and a label's text elided to the room it has.
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/fit_text.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/scale.hpp"
#include "toolkit/widget.hpp"
#include "toolkit/window_icon.hpp"

namespace {

TEST(Scale, SizesAreScaledAndRoundedHalfUpWithBordersOfAtLeastOnePixel) {
  struct Case {
    int dpi, pixels, scaled, border;
  } cases[] = {
      // 100 %: every size as written.
      {96, 0, 0, 0},     {96, 1, 1, 1},     {96, 5, 5, 5},       {96, 1400, 1400, 1400},
      // 125 %: 1.25 and 6.25 round down, 2.5 and 12.5 up.
      {120, 1, 1, 1},    {120, 2, 3, 3},    {120, 5, 6, 6},      {120, 10, 13, 13},
      {120, 1400, 1750, 1750},
      // 150 %: every half rounds up.
      {144, 1, 2, 2},    {144, 3, 5, 5},    {144, 37, 56, 56},   {144, 800, 1200, 1200},
      // 200 %.
      {192, 1, 2, 2},    {192, 15, 30, 30}, {192, 1400, 2800, 2800},
      // 75 %: a pixel's border stays a pixel; 1.5 rounds up, 2.25 down.
      {72, 1, 1, 1},     {72, 2, 2, 2},     {72, 3, 2, 2},       {72, 0, 0, 0},
      // A dpi that is no whole multiple of 96: 97 dpi, 0.5 rounds up only at its half.
      {97, 48, 49, 49},  {97, 47, 47, 47},  {97, 1400, 1415, 1415},
  };
  for (const Case& c : cases) {
    const tk::Scale scale(c.dpi);
    EXPECT_EQ(scale.px(c.pixels), c.scaled) << c.dpi << " dpi, " << c.pixels << " px";
    EXPECT_EQ(scale.border(c.pixels), c.border) << c.dpi << " dpi, " << c.pixels << " px border";
  }
  EXPECT_TRUE(tk::Scale().unscaled());
  EXPECT_EQ(tk::Scale().dpi(), 96);
  EXPECT_FALSE(tk::Scale(120).unscaled());
}

TEST(Scale, ADpiOutsideWhatADesktopAsksForIsTakenAsTheNearerBound) {
  for (const auto& [asked, taken] : std::vector<std::pair<int, int>>{
           {1, 72}, {71, 72}, {72, 72}, {480, 480}, {481, 480}, {1000000, 480}}) {
    EXPECT_EQ(tk::Scale(asked).dpi(), taken) << asked;
  }
  // Whatever the setting, no window grows towards X11's 32,767 pixels.
  EXPECT_LT(tk::Scale(1000000).px(1400), 32767 / 4);
}

TEST(Scale, ADpiIsReadAsXftReadsItsResource) {
  struct Case {
    const char* text;
    std::optional<int> dpi;
  } cases[] = {
      {"192", 192},          {" 120", 120},        {"\t144", 144},      {"+120", 120},
      {"96.4", 96},          {"96.5", 97},         {"143.9999", 144},   {"192abc", 192},
      {"1e2", 100},          {"1e300", 1000000},   {"", std::nullopt},  {"abc", std::nullopt},
      {"0", std::nullopt},   {"0.4", std::nullopt}, {"-96", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt}, {" ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tk::parse_dpi(c.text), c.dpi) << "'" << c.text << "'";
}

class AdoptScaleTest : public ::testing::Test {
 protected:
  int linespace(const char* font) {
    return std::stoi(interp.call({"font", "metrics", font, "-linespace"}));
  }
  int style(const char* name, const char* option) {
    return std::stoi(interp.call({"ttk::style", "lookup", name, option}));
  }
  tk::Interp interp;
};

TEST_F(AdoptScaleTest, TkScalingTheFontsMadeAlreadyAndTheThemedWidgetsFollowTheScale) {
  // The test display is a 96-dpi screen with no Xft.dpi: this is its desktop's scale.
  EXPECT_EQ(tk::desktop_dpi(interp), 96);
  const int default_font = linespace("TkDefaultFont");  // made by the interpreter already
  const int helvetica = linespace("Helvetica 12");
  const int scrollbar = style("TScrollbar", "-width");
  const int arrow = style("TCombobox", "-arrowsize");

  tk::adopt_scale(interp, tk::Scale(192));
  EXPECT_NEAR(std::stod(interp.call({"tk", "scaling"})), 192 / 72.0, 0.01);
  // Twice as tall, give or take a glyph's rounding: not four times, and not left as it was.
  for (const auto& [what, before, after] :
       {std::tuple{"TkDefaultFont", default_font, linespace("TkDefaultFont")},
        std::tuple{"Helvetica 12", helvetica, linespace("Helvetica 12")}}) {
    EXPECT_GE(after, 2 * before - 3) << what;
    EXPECT_LE(after, 2 * before + 3) << what;
  }
  EXPECT_EQ(style("TScrollbar", "-width"), 2 * scrollbar);
  EXPECT_EQ(style("TCombobox", "-arrowsize"), 2 * arrow);

  // Back at 100 %, the fonts are as they were.
  tk::adopt_scale(interp, tk::Scale(96));
  EXPECT_EQ(linespace("TkDefaultFont"), default_font);
  EXPECT_EQ(linespace("Helvetica 12"), helvetica);
}

TEST_F(AdoptScaleTest, AtOneHundredPercentNothingChanges) {
  const std::string scaling = interp.call({"tk", "scaling"});
  const int scrollbar = style("TScrollbar", "-width");
  const int default_font = linespace("TkDefaultFont");
  EXPECT_EQ(tk::adopt_desktop_scale(interp), tk::Scale(96));
  EXPECT_NEAR(std::stod(interp.call({"tk", "scaling"})), std::stod(scaling), 0.005);
  EXPECT_EQ(style("TScrollbar", "-width"), scrollbar);
  EXPECT_EQ(linespace("TkDefaultFont"), default_font);
}

std::string read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const std::string kBellIco = std::string(TOLVANE_SOURCE_DIR) + "/media/bell.ico";

std::vector<int> sides(const std::vector<tk::IcoImage>& images, const std::vector<size_t>& order) {
  std::vector<int> out;
  for (size_t i : order) out.push_back(images[i].width);
  return out;
}

TEST(WindowIcon, TheImageForAScaleIsTheSmallestAtLeastAsLargeElseTheLargest) {
  const std::string bytes = read_bytes(kBellIco);
  const std::vector<tk::IcoImage> images = tk::ico_images(bytes);
  ASSERT_EQ(images.size(), 8u);
  std::vector<int> all;
  for (const tk::IcoImage& image : images) {
    EXPECT_EQ(image.width, image.height);
    all.push_back(image.width);
  }
  EXPECT_EQ(all, (std::vector<int>{48, 32, 16, 64, 72, 96, 128, 256}));
  EXPECT_TRUE(images[7].png);
  // The 256-pixel image is PNG, which Tk's reader cannot read: never chosen.
  EXPECT_EQ(sides(images, tk::icon_preference(images, 48)),
            (std::vector<int>{48, 64, 72, 96, 128, 32, 16}));
  EXPECT_EQ(sides(images, tk::icon_preference(images, 60)).front(), 64);
  EXPECT_EQ(sides(images, tk::icon_preference(images, 96)).front(), 96);
  EXPECT_EQ(sides(images, tk::icon_preference(images, 300)),
            (std::vector<int>{128, 96, 72, 64, 48, 32, 16}));
}

TEST(WindowIcon, WhatIsNoIcoFileHoldsNoImage) {
  const std::string bytes = read_bytes(kBellIco);
  EXPECT_TRUE(tk::ico_images("").empty());
  EXPECT_TRUE(tk::ico_images("not an icon").empty());
  EXPECT_TRUE(tk::ico_images(std::string("\0\0\2\0\1\0", 6)).empty()) << "a cursor file";
  // Cut short inside its images: those whose data is not all there are left out.
  const std::vector<tk::IcoImage> whole = tk::ico_images(bytes);
  const std::vector<tk::IcoImage> cut = tk::ico_images(bytes.substr(0, whole[2].offset + 10));
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].width, 48);
  EXPECT_EQ(cut[1].width, 32);
  // Cut inside its directory: the entries that are there.
  EXPECT_EQ(tk::ico_images(bytes.substr(0, 6 + 16 * 3)).size(), 0u) << "their data is gone";
}

TEST(WindowIcon, EveryImageOfTheFileIsReadAsItsOwnFile) {
  // Tk's ICO reader (Img 1.4.14) reads some later images of a file from the wrong place.
  tk::Interp interp;
  interp.call({"package", "require", "img::ico"});
  const std::string bytes = read_bytes(kBellIco);
  for (const tk::IcoImage& image : tk::ico_images(bytes)) {
    if (image.png) continue;
    const std::string photo = interp.call({"image", "create", "photo", "-data",
                                           tk::Word::bytes(tk::single_image_ico(bytes, image)),
                                           "-format", "ico"});
    EXPECT_EQ(interp.call({"image", "width", photo}), std::to_string(image.width));
    EXPECT_EQ(interp.call({"image", "height", photo}), std::to_string(image.height));
  }
  EXPECT_THROW(tk::set_default_icon(interp, kBellIco + ".missing", 48), tk::TclError);
}

class FitTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    label = tk::Widget::create(interp, "label", ".", {"-font", tk::font("Helvetica", 20, "bold")});
  }
  int req(const char* what) { return std::stoi(interp.call({"winfo", what, label.path()})); }
  tk::Interp interp;
  tk::Widget label;
};

TEST_F(FitTextTest, TextIsShownWholeWhereItFitsAndElidedToTheRoomElsewhere) {
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    const char* what;
    std::string text;
    int width, height;
    bool whole;
  } cases[] = {
      {"short", "Tolvane", 1000, 100, true},
      {"wide", std::string(120, 'W'), 600, 100, false},
      {"tall (lines)", "North\nSouth\nEast\nWest", 1000, 60, false},
      {"emoji", std::string(60, 'x') + "\xF0\x9F\x94\x94\xF0\x9F\x94\x94", 500, 100, false},
  };
  for (const Case& c : cases) {
    tk::show_elided_to_fit(label, "\xF0\x9F\x94\x94 ", c.text, c.width, c.height);
    const std::string shown = label.cget("-text");
    EXPECT_LE(req("reqwidth"), c.width) << c.what;
    EXPECT_LE(req("reqheight"), c.height) << c.what;
    if (c.whole) {
      EXPECT_EQ(shown, "\xF0\x9F\x94\x94 " + c.text) << c.what;
      continue;
    }
    ASSERT_GT(shown.size(), 5 + ellipsis.size()) << c.what;
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << c.what;
    const std::string kept = shown.substr(5, shown.size() - 5 - ellipsis.size());
    EXPECT_EQ(c.text.substr(0, kept.size()), kept) << c.what;
    // The longest that fits: one character more does not.
    size_t next = kept.size() + 1;
    while (next < c.text.size() && (static_cast<unsigned char>(c.text[next]) & 0xC0) == 0x80) ++next;
    label.configure({"-text", shown.substr(0, shown.size() - ellipsis.size()) +
                                  c.text.substr(kept.size(), next - kept.size()) + ellipsis});
    EXPECT_TRUE(req("reqwidth") > c.width || req("reqheight") > c.height) << c.what;
  }
}

TEST_F(FitTextTest, NoRoomAtAllLeavesTheFirstCharacterAndTheEllipsis) {
  tk::show_elided_to_fit(label, "", "Riverside High", 1, 1);
  EXPECT_EQ(label.cget("-text"), "R\xE2\x80\xA6");
  tk::show_elided_to_fit(label, "", "", 1, 1);
  EXPECT_EQ(label.cget("-text"), "");
}

}  // namespace
