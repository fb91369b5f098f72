"""An installed Tolvane, started as the desktop starts it: `cmake --install` into a folder whose
name needs quoting, the desktop entry's Exec and Path read from the file (the folder's own and
the one install-desktop-entry registers for the operator), both valid entries; the program run
from them at 07:26:58 rings the 07:27 bell from the installed sounds after START, and its main
window carries the bell icon."""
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

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MEDIA = os.path.join(SOURCE, "media")
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def check_layout(folder):
    for name in ["tolvane", "tolvane-passwd", "install-desktop-entry"]:
        assert os.access(os.path.join(folder, name), os.X_OK), "%s is not installed" % name
    sounds = [n for n in os.listdir(MEDIA) if n.endswith(".mp3")]
    assert len(sounds) == 18, sounds
    for name in sounds + ["bell.ico"]:
        assert filecmp.cmp(os.path.join(MEDIA, name), os.path.join(folder, name), shallow=False), \
            "%s differs from media/%s" % (name, name)


def rings_with_icon(argv, cwd, window_class, scratch):
    """Starts the program, presses START and waits for the 07:27 bell; checks the window's
    icon and class, then closes the window and checks that the program ended cleanly."""
    app = installation.Launched(argv, cwd, "@2026-03-02 07:26:58", scratch)
    try:
        start = pixels.wait_for_boxes(app.window, START_GREEN, min_size=40)[0]
        x11.click(app.window, start)
        common.wait_until(lambda: sound_capture.first_loud_sample(app.audio_out) is not None,
                          timeout=60, message="the 07:27 bell was not heard")

        # Tk sets the icon on the wrapper, the top-level window that holds ".": the window
        # found by the title, whose one child is Tk's own window for ".".
        tree = subprocess.run(["xwininfo", "-id", app.window, "-children"], capture_output=True,
                              text=True, check=True).stdout
        assert "1 child:" in tree, tree
        icons = x11.window_icon(app.window)
        assert icons, "the main window carries no icon"
        width, height, argb = icons[0]
        assert (width, height) == (48, 48), "icon of %dx%d" % (width, height)
        expected = x11.png_argb(os.path.join(MEDIA, "icons/hicolor/48x48/apps/tolvane.png"))
        assert argb == expected, "the window's icon is not the bell"

        # Desktops match the window to its menu entry by its class.
        classes = subprocess.run(["xprop", "-id", app.window, "WM_CLASS"], capture_output=True,
                                 text=True, check=True).stdout
        assert classes.strip().endswith('"%s"' % window_class), classes

        assert app.process.poll() is None, "the program ended"
        status = app.quit()
        assert status == 0, "exit status %d, standard error: %r" % (status, app.errors())
        assert app.errors() == "", "standard error: %r" % app.errors()
    finally:
        app.kill()


def main(tolvane):
    build = os.path.dirname(os.path.abspath(tolvane))
    root = tempfile.mkdtemp(prefix="tolvane-install-")
    try:
        folder = os.path.join(root, "school's bell PC")
        subprocess.run(["cmake", "--install", build, "--prefix", folder], check=True,
                       stdout=subprocess.DEVNULL)
        check_layout(folder)

        entry = os.path.join(folder, "tolvane.desktop")
        desktop_entries.validate(entry)
        keys = desktop_entries.desktop_entry(entry)
        argv = desktop_entries.exec_argv(keys["Exec"])
        assert argv == [os.path.join(folder, "tolvane")], argv
        assert keys["Path"] == folder, keys["Path"]

        # Registered for the operator, in the menu's folders under XDG_DATA_HOME.
        data_home = os.path.join(root, "data")
        env = dict(os.environ, XDG_DATA_HOME=data_home, HOME=os.path.join(root, "home"))
        subprocess.run([os.path.join(folder, "install-desktop-entry")], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        registered = os.path.join(data_home, "applications", "tolvane.desktop")
        desktop_entries.validate(registered)
        menu = desktop_entries.desktop_entry(registered)
        assert desktop_entries.exec_argv(menu["Exec"]) == argv, menu["Exec"]
        assert menu["Path"] == folder, menu["Path"]
        assert menu["Icon"] == "tolvane", menu["Icon"]
        for size in ICON_SIZES:
            icon = "icons/hicolor/%dx%d/apps/tolvane.png" % (size, size)
            assert filecmp.cmp(os.path.join(MEDIA, icon), os.path.join(data_home, icon),
                               shallow=False), icon

        scratch = os.path.join(root, "run")
        os.makedirs(scratch)
        rings_with_icon(argv, keys["Path"], menu["StartupWMClass"], scratch)

        # Taken out of the menu again.
        subprocess.run([os.path.join(folder, "install-desktop-entry"), "--remove"], env=env,
                       check=True, stdout=subprocess.DEVNULL)
        assert not os.path.exists(registered)
        assert not os.path.exists(os.path.join(data_home, "icons/hicolor/48x48/apps/tolvane.png"))
        print("installed, registered, rang and closed")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
