#include "support/app_fixture.hpp"

namespace {
using testing_support::AppTest;

TEST_F(AppTest, StartsStoppedWithTheDefaults) {
  start_app();
  EXPECT_EQ(app->bells.size(), 17u);
  EXPECT_EQ(text(app->status_label), "System Stopped");
}
}  // namespace
