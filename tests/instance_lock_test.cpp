// The lock that keeps a second Tolvane from running out of the same folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "console/instance_lock.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_dir.hpp"

namespace {

using console::InstanceLock;
using testing_support::TempDir;

// Whether another process could take the folder's lock now.
bool free_for_another_process(const std::filesystem::path& folder) {
  pid_t pid = fork();
  // The child answers through its exit status, 0 for a lock it got and 1 for a refusal. _exit ends
  // it at once, so it never returns into the test run it was forked from.
  if (pid == 0) _exit(InstanceLock::acquire(folder) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal counts as not free.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstanceLockTest, OneHolderPerFolderUntilItLetsGo) {
  TempDir one, two;
  std::optional<InstanceLock> first = InstanceLock::acquire(one.path());
  ASSERT_TRUE(first);
  // The first holder is in this same process, so the refusal must not depend on the two being
  // different processes.
  EXPECT_FALSE(InstanceLock::acquire(one.path())) << "a second holder of the same folder";
  EXPECT_FALSE(free_for_another_process(one.path()));
  EXPECT_TRUE(InstanceLock::acquire(two.path())) << "another folder is another installation";

  first.reset();
  EXPECT_TRUE(free_for_another_process(one.path())) << "released when the holder goes";
  EXPECT_TRUE(std::filesystem::is_empty(one.path())) << "no file is stored";
}

TEST(InstanceLockTest, DroppedWhenTheHolderDiesWithoutCleaningUp) {
  TempDir dir;
  // The pipe makes the parent wait until the child has tried for the lock; the byte is 'y' or 'n'
  // for the outcome.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    std::optional<InstanceLock> lock = InstanceLock::acquire(dir.path());
    char c = lock ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  // With the parent's own write end closed, a child that dies early gives read an end of file, not
  // an endless wait.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, 'y');
  EXPECT_FALSE(InstanceLock::acquire(dir.path()));
  // SIGKILL cannot be caught, so no destructor runs in the holder. The waitpid ensures it is gone
  // before the next acquire.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(InstanceLock::acquire(dir.path()));
}

TEST(InstanceLockTest, FolderThatCannotBeOpenedDoesNotStopTheProgramButSaysWhy) {
  TempDir dir;
  std::optional<InstanceLock> lock = InstanceLock::acquire(dir / "no-such-folder");
  // An empty optional means refused; here it has a value whose held() is false, and problem()
  // carries the reason.
  ASSERT_TRUE(lock) << "Tolvane still runs";
  EXPECT_FALSE(lock->held());
  const std::string folder = (dir / "no-such-folder").string();
  EXPECT_EQ(lock->problem(), "Cannot open " + folder + " to lock it: No such file or directory");
  EXPECT_EQ(console::unguarded_notice(*lock),
            "Instance lock error: Cannot open " + folder +
                " to lock it: No such file or directory; a second Tolvane started from this "
                "folder would not be stopped");

  std::optional<InstanceLock> held = InstanceLock::acquire(dir.path());
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->held());
  EXPECT_EQ(held->problem(), "");
  InstanceLock moved = std::move(*held);
  EXPECT_TRUE(moved.held()) << "a moved lock still holds";
  // Asking from another process tests the lock itself, beyond what held() reports.
  EXPECT_FALSE(free_for_another_process(dir.path()));
}

TEST(InstanceLockTest, RefusalNamesTheFolder) {
  testing_support::ScriptedDialogs dialogs;
  console::show_already_running(dialogs, "/opt/school bells/bin");
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].kind, "error");
  EXPECT_EQ(dialogs.asked[0].title, "Already Running");
  EXPECT_EQ(dialogs.asked[0].text, "Tolvane is already running from /opt/school bells/bin.");
}

}  // namespace
