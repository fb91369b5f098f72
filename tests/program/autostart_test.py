"""Starting at log-in: `install-desktop-entry --autostart` puts the menu's own desktop entry into
$XDG_CONFIG_HOME/autostart (~/.config/autostart when that is unset), a valid entry;
`--no-autostart` and `--remove` take it away again, and a plain run keeps it following the
folder. A power cut while ringing, then the session's start at log-in from the autostart
entry: the next bell rings without START, and the operator opening Tolvane again from the
menu is told "Already Running"."""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

import common
import desktop_entries
import installation
import pixels
import sound_capture
import x11
from common import START_GREEN


def run_script(folder, env, *args):
    subprocess.run([os.path.join(folder, "install-desktop-entry")] + list(args), env=env,
                   check=True, stdout=subprocess.DEVNULL)


def entries_on_and_off(folder, root):
    """Where the autostart entry goes, with and without XDG_CONFIG_HOME, and that each way of
    turning it off takes it away."""
    home = os.path.join(root, "home")
    cases = [
        ("XDG_CONFIG_HOME set", {"XDG_CONFIG_HOME": os.path.join(root, "config")},
         os.path.join(root, "config", "autostart", "tolvane.desktop")),
        ("XDG_CONFIG_HOME unset", {}, os.path.join(home, ".config", "autostart", "tolvane.desktop")),
    ]
    for label, extra, autostart in cases:
        env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(root, "data"), **extra)
        menu = os.path.join(root, "data", "applications", "tolvane.desktop")

        run_script(folder, env)
        assert os.path.exists(menu), "%s: no menu entry" % label
        assert not os.path.exists(autostart), "%s: a plain run turned autostart on" % label

        run_script(folder, env, "--autostart")
        desktop_entries.validate(autostart)
        assert filecmp.cmp(menu, autostart, shallow=False), \
            "%s: the autostart entry is not the menu's" % label
        keys = desktop_entries.desktop_entry(autostart)
        assert desktop_entries.exec_argv(keys["Exec"]) == [os.path.join(folder, "tolvane")], keys["Exec"]
        assert keys["Path"] == folder, keys["Path"]

        # Run again (after the folder moved, say): the autostart entry is kept, and follows.
        os.remove(autostart)
        run_script(folder, env, "--autostart")
        with open(autostart, "a") as f:
            f.write("# stale\n")
        run_script(folder, env)
        assert filecmp.cmp(menu, autostart, shallow=False), \
            "%s: a plain run did not rewrite the autostart entry" % label

        run_script(folder, env, "--no-autostart")
        assert not os.path.exists(autostart), "%s: --no-autostart left the entry" % label
        assert os.path.exists(menu), "%s: --no-autostart took the menu entry" % label

        run_script(folder, env, "--autostart")
        run_script(folder, env, "--remove")
        assert not os.path.exists(autostart), "%s: --remove left the autostart entry" % label
        assert not os.path.exists(menu), "%s: --remove left the menu entry" % label
        print("%s: the entry went to %s and away again" % (label, autostart))


def power_cut_then_log_in(folder, root):
    env = dict(os.environ, HOME=os.path.join(root, "home"),
               XDG_DATA_HOME=os.path.join(root, "data"),
               XDG_CONFIG_HOME=os.path.join(root, "config"))
    run_script(folder, env, "--autostart")
    menu = desktop_entries.desktop_entry(os.path.join(root, "data", "applications", "tolvane.desktop"))
    autostart = desktop_entries.desktop_entry(os.path.join(root, "config", "autostart", "tolvane.desktop"))

    scratch = [os.path.join(root, "run%d" % n) for n in range(2)]
    for s in scratch:
        os.makedirs(s)
    # Started from the menu, START pressed, then the power goes.
    app = installation.Launched(desktop_entries.exec_argv(menu["Exec"]), menu["Path"],
                                "@2026-03-02 07:20:00", scratch[0])
    try:
        x11.click(app.window, pixels.wait_for_boxes(app.window, START_GREEN, min_size=40)[0])
        settings = os.path.join(folder, "bell_settings.json")
        common.wait_until(lambda: os.path.exists(settings), timeout=10,
                          message="START recorded nothing")
    finally:
        app.kill()

    # The session starts it at log-in, from the autostart entry.
    app = installation.Launched(desktop_entries.exec_argv(autostart["Exec"]), autostart["Path"],
                                "@2026-03-02 07:26:56", scratch[1])
    try:
        common.wait_until(lambda: sound_capture.first_loud_sample(app.audio_out) is not None,
                          timeout=60, message="the 07:27 bell did not ring after the log-in")
        second = subprocess.Popen(desktop_entries.exec_argv(menu["Exec"]), cwd=menu["Path"],
                                  env=dict(os.environ, SDL_AUDIODRIVER="dummy"),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            box = x11.find_window("^Already Running$", pid=second.pid)
            x11.focus_and_keys(box, "Return")
            second.communicate(timeout=30)
        finally:
            if second.poll() is None:
                second.kill()
                second.wait()
        assert second.returncode == 1, "the second start exited with %r" % second.returncode
        assert app.process.poll() is None, "the first copy ended"
        status = app.quit()
        assert status == 0, "exit status %r, standard error %r" % (status, app.errors())
        assert app.errors() == "", "standard error: %r" % app.errors()
        print("after the power cut the log-in rang the next bell; the menu said Already Running")
    finally:
        app.kill()


def main(tolvane):
    build = os.path.dirname(os.path.abspath(tolvane))
    root = tempfile.mkdtemp(prefix="tolvane-autostart-")
    try:
        folder = os.path.join(root, "bell PC's Tolvane")
        subprocess.run(["cmake", "--install", build, "--prefix", folder], check=True,
                       stdout=subprocess.DEVNULL)
        entries_on_and_off(folder, root)
        power_cut_then_log_in(folder, root)
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
