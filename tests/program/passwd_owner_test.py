"""The settings password set by root for an operator's folder, as an installer does it:
tolvane-passwd run as root gives the new hash file to the folder's owner (here the user
nobody) and says so, and Tolvane run as that operator then opens its settings with it. A hash
file the operator cannot read (one root made before) is named as such in the password
dialog's box, never as "no password", and nothing opens the settings until root sets the
password again. Run as a user on a folder of another, tolvane-passwd says who can read it.
Usage: passwd_owner_test.py path/to/tolvane path/to/tolvane-passwd"""
import os
import shutil
import stat
import subprocess
import sys

import common
import installation
import pixels
import x11
from common import FAILURES, PASSWORD, SMALL_BUTTON, check

NOBODY = 65534
AS_NOBODY = ("setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups")


def run_passwd(setter, wrapper=()):
    """tolvane-passwd with the password on a pipe: (exit status, standard error)."""
    done = subprocess.run(list(wrapper) + [setter], input=PASSWORD + "\n", text=True,
                          capture_output=True, timeout=60)
    return done.returncode, done.stderr


def hash_owner(path):
    st = os.lstat(path)
    return st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)


def operators_folder(tolvane, passwd):
    """An installation whose folder belongs to nobody, as a home folder belongs to its user,
    with tolvane-passwd beside the program."""
    app = installation.Installation(tolvane)
    for path in (app.root, app.work_dir):
        os.chmod(path, 0o755)
    setter = os.path.join(app.bin_dir, "tolvane-passwd")
    shutil.copy2(passwd, setter)
    os.chown(app.bin_dir, NOBODY, NOBODY)
    os.chmod(app.bin_dir, 0o755)
    # The operator's own home, so that fontconfig can keep its cache there as it would.
    home = os.path.join(app.root, "home")
    os.makedirs(home)
    os.chown(home, NOBODY, NOBODY)
    return app, setter, {"HOME": home, "XDG_CACHE_HOME": home}


def open_gate(app, window):
    x11.click(window, pixels.wait_for_boxes(window, SMALL_BUTTON, min_size=20)[0])
    return app.find_window("^Authentication$")


def settings_open_with_password(app, window):
    gate = open_gate(app, window)
    x11.focus_and_type(gate, PASSWORD)
    x11.focus_and_keys(gate, "Return")
    return app.find_window("^Settings$", timeout=30)


def unreadable_is_named(app, window, hash_path, setter):
    """The password typed into the dialog: the box says the file cannot be read and why."""
    gate = open_gate(app, window)
    x11.focus_and_type(gate, PASSWORD)
    x11.focus_and_keys(gate, "Return")
    box = app.find_window("^Error$", timeout=15)
    text = ("The settings password file\n%s\ncannot be read: Permission denied, so the settings "
            "cannot be opened.\nIt belongs to root.\nTo set the password again, run\n%s\nas the "
            "user who runs Tolvane, or as root, and try again." % (hash_path, setter))
    check(pixels.box_shows(box, "error", "Error", text),
          "the box does not say that the file cannot be read:\n" + text)
    x11.focus_and_keys(box, "Return")
    common.wait_until(lambda: not app.visible("^Error$"), message="the box stayed open")
    check(not app.visible("^Settings$"), "the settings opened without a readable password")
    x11.focus_and_keys(gate, "Escape")
    common.wait_until(lambda: not app.visible("^Authentication$"), message="the dialog stayed")


def root_sets_it_for_the_operator(tolvane, passwd):
    app, setter, home = operators_folder(tolvane, passwd)
    hash_path = os.path.join(app.bin_dir, "bell_password.hash")
    try:
        # Made by root as earlier versions made it: root's file, which nobody cannot read.
        status, said = run_passwd(setter)
        check(status == 0, "tolvane-passwd failed: %r" % said)
        os.chown(hash_path, 0, 0)
        window = app.start(audio="dummy", env_extra=home, wrapper=AS_NOBODY)
        unreadable_is_named(app, window, hash_path, setter)

        # Set again by root, while the operator's Tolvane runs: the file is the operator's.
        status, said = run_passwd(setter)
        check(status == 0, "tolvane-passwd failed: %r" % said)
        check(hash_owner(hash_path) == (NOBODY, NOBODY, 0o600),
              "the hash file is %r, not nobody's and readable by its owner only"
              % (hash_owner(hash_path),))
        check(said == "Settings password set (%s).\nThe file belongs to nobody, who owns the "
              "folder, so that Tolvane run as nobody can read it.\n" % hash_path,
              "tolvane-passwd said %r" % said)
        left = [n for n in os.listdir(app.bin_dir) if n.startswith(".bell_password.hash.")]
        check(not left, "temporary files left beside the hash: %r" % left)
        settings = settings_open_with_password(app, window)
        check(bool(settings), "the settings did not open")
        status = app.close()
        check(status == 0, "exit status %r: %s" % (status, app.errors()))
        check(not app.unexpected_errors(), "stderr: %r" % app.unexpected_errors())
    finally:
        os.chown(app.bin_dir, 0, 0)
        app.cleanup()


def root_in_its_own_folder_keeps_it(passwd):
    """Root setting the password in a folder of root's own: root's file, as before."""
    app_dir = installation.tempfile.mkdtemp(prefix="tolvane-passwd-root-")
    try:
        setter = os.path.join(app_dir, "tolvane-passwd")
        shutil.copy2(passwd, setter)
        status, said = run_passwd(setter)
        hash_path = os.path.join(app_dir, "bell_password.hash")
        check(status == 0 and said == "Settings password set (%s).\n" % hash_path,
              "root in its own folder: %r %r" % (status, said))
        check(hash_owner(hash_path) == (0, 0, 0o600), "root's own: %r" % (hash_owner(hash_path),))
    finally:
        shutil.rmtree(app_dir, ignore_errors=True)


def user_in_a_folder_of_another(passwd):
    """A user (nobody) setting the password in root's folder, open to all: the file is that
    user's, and tolvane-passwd says that Tolvane run as the folder's owner cannot read it."""
    outer = installation.tempfile.mkdtemp(prefix="tolvane-passwd-other-")
    try:
        os.chmod(outer, 0o755)
        folder = os.path.join(outer, "shared")
        os.makedirs(folder)
        os.chmod(folder, 0o777)
        setter = os.path.join(folder, "tolvane-passwd")
        shutil.copy2(passwd, setter)
        os.chmod(setter, 0o755)
        status, said = run_passwd(setter, wrapper=AS_NOBODY)
        hash_path = os.path.join(folder, "bell_password.hash")
        check(status == 0, "as nobody: %r %r" % (status, said))
        check(hash_owner(hash_path)[0] == NOBODY, "as nobody: %r" % (hash_owner(hash_path),))
        check(said.startswith("Settings password set (%s).\nOnly nobody can read the file, but "
                              "the folder belongs to root: Tolvane run as root will not open its "
                              "settings with it." % hash_path),
              "as nobody, tolvane-passwd said %r" % said)
    finally:
        shutil.rmtree(outer, ignore_errors=True)


def main(tolvane, passwd):
    if os.geteuid() != 0:
        print("skipped: needs root to run tolvane-passwd as root and the program as another user")
        return 0
    root_sets_it_for_the_operator(tolvane, passwd)
    root_in_its_own_folder_keeps_it(passwd)
    user_in_a_folder_of_another(passwd)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
