"""The real program's file dialog for a bell's sound. Where the session bus offers
xdg-desktop-portal's FileChooser (here a stand-in on a private bus), 📁 Upload asks it: parented
to the settings window, modal (the window takes no input meanwhile, the clock runs on), with
the sound file types, opened in the start folder; the file it answers is taken, and Escape
gives the choice up. A portal that errors, ends without an answer or never answers, and a bus
without one, give Tk's own dialog. On a USB stick mounted under /media/USER (a mount namespace
of the test's own) the dialog opens there, the portal's and Tk's alike, and otherwise where the
last sound was chosen.
Usage: sound_dialog_test.py path/to/tolvane path/to/tolvane-passwd"""
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import time

import common
import installation
import pixels
import portal
import shims
import x11
from common import FAILURES, INFO_BLUE, PASSWORD, SMALL_BUTTON, START_GREEN, check

SOUND_TYPES = [["Sound files", ["*.mp3", "*.MP3", "*.wav", "*.WAV", "*.ogg", "*.OGG", "*.oga",
                                "*.OGA", "*.opus", "*.OPUS", "*.flac", "*.FLAC", "*.aiff",
                                "*.AIFF", "*.aif", "*.AIF"]],
               ["MP3 files", ["*.mp3", "*.MP3"]], ["WAV files", ["*.wav", "*.WAV"]],
               ["OGG files", ["*.ogg", "*.OGG", "*.oga", "*.OGA"]],
               ["Opus files", ["*.opus", "*.OPUS"]], ["FLAC files", ["*.flac", "*.FLAC"]],
               ["AIFF files", ["*.aiff", "*.AIFF", "*.aif", "*.AIF"]],
               ["All files", ["*"]]]
FILTERS = [[label, [[0, glob] for glob in globs]] for label, globs in SOUND_TYPES]
TK_DIALOG = "^Select audio file for Worship Start$"
BOUND_SECONDS = 5  # PortalFileChooser::kAnswerBoundMs


def folder_bytes(path):
    """A folder as the portal's current_folder holds it: its bytes and a NUL."""
    return list(os.fsencode(path)) + [0]


def user():
    return pwd.getpwuid(os.geteuid()).pw_name


def sticks_mounted_here():
    """Whether this machine has a medium mounted for the user already (the start folder is
    then not where the dialog opens)."""
    with open("/proc/self/mountinfo") as f:
        points = [line.split()[4] for line in f if len(line.split()) > 4]
    return any(os.path.dirname(p) in ("/media/" + user(), "/run/media/" + user()) for p in points)


def saved(app):
    with open(app.settings, encoding="utf-8") as f:
        return json.load(f)


def open_requests(bus):
    return [r for r in bus.requests() if r["method"] == "OpenFile"]


def upload_in_settings(app, window):
    """Opens the settings window and presses the first row's 📁 Upload; returns the window."""
    settings = installation.open_settings(app, window)
    x11.click(settings, pixels.wait_for_boxes(settings, SMALL_BUTTON, min_size=15)[0])
    return settings


def upload_from_list(app, window, row=1):
    """A row's speaker button (its sound is missing; row 1 is the second, "Worship Start"),
    then Yes to "File Not Found"."""
    buttons = pixels.wait_for_boxes(window, SMALL_BUTTON, count=row + 2, min_size=20)
    x11.click(window, buttons[row + 1])  # the settings button is the topmost
    x11.focus_and_keys(app.find_window("^File Not Found$"), "Return")


def choose_in_tk_dialog(app, typed, timeout=30):
    """Tk's dialog appeared: types a name (relative to the folder it shows) and opens it;
    the "Success" box that follows is closed."""
    dialog = app.find_window(TK_DIALOG, timeout=timeout)
    x11.focus_and_type(dialog, typed)
    x11.focus_and_keys(dialog, "Return")
    x11.answer_box(app.process.pid, "^Success$", "Return")


def started(bus=None, wrapper=(), env=None, ticks=None):
    """The program installed and started, on the bus when given (else with none at all);
    each second its clock shows is logged to ticks when given."""
    app = installation.Installation(TOLVANE)
    app.set_password(PASSWD, PASSWORD)
    env_extra = {"DBUS_SESSION_BUS_ADDRESS": bus.address if bus else "disabled:"}
    env_extra.update(env or {})
    preload = ()
    if ticks:
        env_extra["TICK_LOG_FILE"] = ticks
        preload = (shims.helper("tick_log_shim.so"),)
    window = app.start(audio="dummy", env_extra=env_extra, wrapper=wrapper, preload=preload)
    return app, window


def portal_answers():
    """📁 Upload asks the portal; while it is open the settings window takes no input and the
    clock runs on; its file is taken; Escape gives up a second choice and frees the window."""
    bus = portal.PrivateSessionBus()
    app = None
    try:
        chosen_dir = os.path.join(bus.root, "picked sounds")
        os.makedirs(chosen_dir)
        scratch = installation.Installation(TOLVANE)
        scratch.make_tone("tone.mp3")
        chosen = os.path.join(chosen_dir, "Glocke \u00e4 \U0001f514.mp3")
        shutil.copy(os.path.join(scratch.work_dir, "tone.mp3"), chosen)
        scratch.cleanup()
        bus.start_portal("answer", chosen=chosen)
        ticks = os.path.join(bus.root, "ticks.log")
        app, window = started(bus, ticks=ticks)
        settings = upload_in_settings(app, window)
        common.wait_until(lambda: open_requests(bus), message="the portal was not asked")
        asked = open_requests(bus)[0]
        check(asked["parent_window"] == "x11:%x" % int(settings),
              "parent %r, not the settings window %x" % (asked["parent_window"], int(settings)))
        check(asked["title"] == "Select audio file", "title %r" % asked["title"])
        options = asked["options"]
        check(options.get("modal") is True and options.get("multiple") is False,
              "not one file, modal: %r" % options)
        check(options.get("filters") == FILTERS, "filters %r" % options.get("filters"))
        check(options.get("current_filter") == FILTERS[0], "current filter %r"
              % options.get("current_filter"))
        if sticks_mounted_here():
            print("a medium is mounted for %s here: the start folder is not checked" % user())
        else:
            check(options.get("current_folder") == folder_bytes(app.work_dir),
                  "current folder %r, not %r" % (options.get("current_folder"), app.work_dir))

        # Modal: Add New Bell takes no press, while the clock goes on.
        shown = len(shims.read_tick_log(ticks))
        common.wait_until(lambda: len(shims.read_tick_log(ticks)) >= shown + 2, timeout=10,
                          message="the clock stopped while the chooser was open")
        add = pixels.wait_for_boxes(settings, START_GREEN, count=2, min_size=20)[-1]
        x11.click(settings, add)
        time.sleep(1.5)
        check(not app.visible("^Notification$"), "the settings window took a press meanwhile")
        check(not app.visible(TK_DIALOG) and not app.visible("^Select audio file$"),
              "Tk's dialog opened as well")

        bus.answer()
        app.find_window("^Notification$", timeout=15)  # "Audio file updated!"
        x11.click(settings, pixels.wait_for_boxes(settings, INFO_BLUE, count=2, min_size=20)[0])
        common.wait_until(lambda: os.path.exists(app.settings), message="Update Name wrote nothing")
        check(saved(app)["bells"][0]["audioFile"] == chosen,
              "the record holds %r" % saved(app)["bells"][0]["audioFile"])
        check(len(saved(app)["bells"]) == 17, "Add New Bell was taken while the chooser was open")

        # A second choice, given up with Escape: the portal is told, nothing changes, and the
        # window takes keys again (Escape closes it).
        x11.click(settings, pixels.wait_for_boxes(settings, SMALL_BUTTON, min_size=15)[0])
        common.wait_until(lambda: len(open_requests(bus)) == 2, message="not asked again")
        x11.focus_and_keys(settings, "Escape")
        common.wait_until(lambda: any(r["method"] == "Close" for r in bus.requests()),
                          message="Escape did not close the portal's request")
        time.sleep(1)
        check(app.visible("^Settings$"), "Escape closed the settings window with the chooser")
        check(not app.visible(TK_DIALOG) and not app.visible("^Select audio file$"),
              "Escape opened Tk's dialog")
        x11.focus_and_keys(settings, "Escape")
        common.wait_until(lambda: not app.visible("^Settings$"),
                          message="the settings window took no keys after the chooser")
        check(app.close() == 0, "exit status: %s" % app.errors())
        check(not app.unexpected_errors(), "stderr: %r" % app.unexpected_errors())
    finally:
        if app:
            app.cleanup()
        bus.close()


def portal_cancelled():
    """The portal's own cancel: nothing changes, and no other dialog opens."""
    bus = portal.PrivateSessionBus()
    app = None
    try:
        bus.start_portal("cancel")
        app, window = started(bus)
        upload_from_list(app, window)
        common.wait_until(lambda: open_requests(bus), message="the portal was not asked")
        check(open_requests(bus)[0]["parent_window"] == "x11:%x" % int(window),
              "not parented to the main window: %r" % open_requests(bus)[0]["parent_window"])
        bus.answer()
        time.sleep(2)
        check(not app.visible(TK_DIALOG), "Tk's dialog opened after the portal's cancel")
        check(not os.path.exists(app.settings), "a cancelled choice saved the settings")
        # SIGTERM while the chooser is open ends the program as it always does.
        upload_from_list(app, window)
        common.wait_until(lambda: len(open_requests(bus)) == 2, message="not asked again")
        app.process.send_signal(signal.SIGTERM)
        try:
            status = app.process.wait(15)
        except subprocess.TimeoutExpired:
            status = "still running"
        check(status == 0, "SIGTERM with the chooser open: %r: %s" % (status, app.errors()))
        check(not app.unexpected_errors(), "stderr: %r" % app.unexpected_errors())
    finally:
        if app:
            app.cleanup()
        bus.close()


def tk_dialog_instead(mode, said):
    """A portal that errors, ends without an answer, never answers (after the bound, and not
    asked again in the run), or is not there: Tk's dialog, and a line on stderr when one
    failed (said: what it holds; None: nothing)."""
    bus = portal.PrivateSessionBus()
    app = None
    try:
        if mode != "none":
            bus.start_portal(mode)
        app, window = started(bus)
        app.make_tone("picked.mp3")
        began = time.monotonic()
        upload_from_list(app, window)
        if mode == "end":
            common.wait_until(lambda: open_requests(bus), message="the portal was not asked")
            bus.answer()
        dialog = app.find_window(TK_DIALOG, timeout=BOUND_SECONDS + 20)
        waited = time.monotonic() - began
        if mode == "silent":
            check(waited >= BOUND_SECONDS - 0.5, "%s: Tk's dialog came before the bound" % mode)
        x11.focus_and_type(dialog, "picked.mp3")
        x11.focus_and_keys(dialog, "Return")
        x11.answer_box(app.process.pid, "^Success$", "Return")
        check(saved(app)["bells"][1]["audioFile"] == os.path.join(app.work_dir, "picked.mp3"),
              "%s: the record holds %r" % (mode, saved(app)["bells"][1]["audioFile"]))
        if mode == "silent":
            # Not asked again: Tk's dialog at once.
            asked = len(open_requests(bus))
            began = time.monotonic()
            upload_from_list(app, window, row=2)
            dialog = app.find_window("^Select audio file for School Theme$")
            check(time.monotonic() - began < BOUND_SECONDS - 1 and len(open_requests(bus)) == asked,
                  "the portal that did not answer was asked again")
            x11.focus_and_keys(dialog, "Escape")
            common.wait_until(lambda: not app.visible("^Select audio file for School Theme$"),
                              message="Tk's dialog stayed")
        check(app.close() == 0, "%s: exit status: %s" % (mode, app.errors()))
        errors = app.unexpected_errors()
        if said is None:
            check(not errors, "%s: stderr %r" % (mode, errors))
        else:
            check(said in errors and "Tk's file dialog is shown instead" in errors,
                  "%s: stderr %r" % (mode, errors))
    finally:
        if app:
            app.cleanup()
        bus.close()


STICK_SCRIPT = ('mount -t tmpfs media /media && mkdir -p "/media/$STICK_USER/SCHOOL BELLS" && '
                'mount -t tmpfs stick "/media/$STICK_USER/SCHOOL BELLS" && '
                'cp "$STICK_TONE" "/media/$STICK_USER/SCHOOL BELLS/tone.mp3" && exec "$1"')


def on_a_stick():
    """With a stick mounted under /media/USER (a mount namespace of the program's own): Tk's
    dialog and the portal both open on it."""
    if os.geteuid() != 0 or subprocess.run(["unshare", "--mount", "true"],
                                           capture_output=True).returncode != 0:
        print("on a stick: skipped, needs root and mount namespaces to mount a stand-in stick")
        return
    stick = "/media/%s/SCHOOL BELLS" % user()
    tone_home = installation.Installation(TOLVANE)
    try:
        tone_home.make_tone("tone.mp3")
        env = {"STICK_USER": user(), "STICK_TONE": os.path.join(tone_home.work_dir, "tone.mp3")}
        wrapper = ("unshare", "--mount", "--propagation", "private", "sh", "-c", STICK_SCRIPT, "sh")
        app, window = started(wrapper=wrapper, env=env)
        try:
            upload_from_list(app, window)
            choose_in_tk_dialog(app, "tone.mp3")
            check(saved(app)["bells"][1]["audioFile"] == stick + "/tone.mp3",
                  "Tk's dialog: the record holds %r" % saved(app)["bells"][1]["audioFile"])
            check(app.close() == 0, "exit status: %s" % app.errors())
        finally:
            app.cleanup()

        bus = portal.PrivateSessionBus()
        try:
            bus.start_portal("cancel")
            app, window = started(bus, wrapper=wrapper, env=env)
            try:
                upload_from_list(app, window)
                common.wait_until(lambda: open_requests(bus), message="the portal was not asked")
                folder = open_requests(bus)[0]["options"].get("current_folder")
                check(folder == folder_bytes(stick), "the portal opened in %r" % folder)
                bus.answer()
                time.sleep(1)  # the main window's close does nothing while a dialog is open
                check(app.close() == 0, "exit status: %s" % app.errors())
            finally:
                app.cleanup()
        finally:
            bus.close()
    finally:
        tone_home.cleanup()


def where_the_last_was_chosen():
    """Without a stick, the next dialog opens where the last sound was chosen."""
    if sticks_mounted_here():
        print("where the last was chosen: skipped, a medium is mounted for %s here" % user())
        return
    bus = portal.PrivateSessionBus()
    app = None
    try:
        elsewhere = os.path.join(bus.root, "elsewhere")
        os.makedirs(elsewhere)
        bus.start_portal("answer", chosen=os.path.join(elsewhere, "first.mp3"))
        app, window = started(bus)
        app.make_tone("first.mp3")
        os.rename(os.path.join(app.work_dir, "first.mp3"), os.path.join(elsewhere, "first.mp3"))
        upload_from_list(app, window)
        common.wait_until(lambda: open_requests(bus), message="the portal was not asked")
        bus.answer()
        x11.answer_box(app.process.pid, "^Success$", "Return")
        upload_from_list(app, window, row=2)
        common.wait_until(lambda: len(open_requests(bus)) == 2, message="not asked again")
        folders = [r["options"].get("current_folder") for r in open_requests(bus)]
        check(folders == [folder_bytes(app.work_dir), folder_bytes(elsewhere)],
              "the dialogs opened in %r" % folders)
        bus.answer()
        x11.answer_box(app.process.pid, "^Success$", "Return")
        check(app.close() == 0, "exit status: %s" % app.errors())
    finally:
        if app:
            app.cleanup()
        bus.close()


def portal_on_the_user_bus():
    """With no address set, the user's bus at $XDG_RUNTIME_DIR/bus is the session bus, and
    its portal is asked (the sound library is kept from launching a bus only where there is
    none)."""
    bus = portal.PrivateSessionBus()
    app = None
    try:
        bus.start_portal("cancel")
        app, window = started(env={"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": bus.root})
        upload_from_list(app, window)
        common.wait_until(lambda: open_requests(bus), message="the user bus's portal was not asked")
        bus.answer()
        time.sleep(1)  # the main window's close does nothing while a dialog is open
        check(app.close() == 0, "exit status: %s" % app.errors())
        check(not app.unexpected_errors(), "stderr: %r" % app.unexpected_errors())
    finally:
        if app:
            app.cleanup()
        bus.close()


def main(tolvane, passwd):
    global TOLVANE, PASSWD
    TOLVANE, PASSWD = tolvane, passwd
    portal_answers()
    portal_cancelled()
    portal_on_the_user_bus()
    tk_dialog_instead("none", None)
    tk_dialog_instead("error", "org.freedesktop.portal.Error.Failed")
    tk_dialog_instead("end", "ended without an answer")
    tk_dialog_instead("silent", "did not answer within 5 seconds")
    on_a_stick()
    where_the_last_was_chosen()
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
