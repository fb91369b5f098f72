"""A window manager on the test's display: Debian's openbox, with a private configuration."""
import contextlib
import os
import shutil
import subprocess
import tempfile

from common import end_process, wait_until
from x11 import root_property, work_area

OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <margins><top>{top}</top><bottom>{bottom}</bottom><left>{left}</left><right>{right}</right></margins>
  <desktops><number>1</number></desktops>
  <theme><name>Clearlooks</name></theme>
  <keyboard/>
  <mouse>
    <context name="Client">{focus_on_press}</context>
    <context name="Titlebar">{focus_on_press}</context>
  </mouse>
  <menu><file>{menu}</file></menu>
</openbox_config>
"""

# A press anywhere on a window focuses and raises it, as in Debian's stock configuration.
OPENBOX_FOCUS_ON_PRESS = ('<mousebind button="Left" action="Press">'
                          '<action name="Focus"/><action name="Raise"/></mousebind>')

OPENBOX_MENU = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_menu xmlns="http://openbox.org/3.4/menu">
  <menu id="root-menu" label="Openbox"/>
</openbox_menu>
"""


@contextlib.contextmanager
def window_manager(margins=(0, 0, 0, 0)):
    """Debian's openbox managing the current display for the code inside the block, with a
    private configuration (no user files, no key bindings, one desktop, click to focus). margins (top,
    bottom, left, right) are kept free of windows, as panels would, and so shrink the work
    area (_NET_WORKAREA). Returns once openbox manages windows; ended on leaving."""
    scratch = tempfile.mkdtemp(prefix="tolvane-openbox-")
    config = os.path.join(scratch, "rc.xml")
    top, bottom, left, right = margins
    menu = os.path.join(scratch, "menu.xml")
    with open(menu, "w") as f:
        f.write(OPENBOX_MENU)
    with open(config, "w") as f:
        f.write(OPENBOX_CONFIG.format(top=top, bottom=bottom, left=left, right=right,
                                      menu=menu, focus_on_press=OPENBOX_FOCUS_ON_PRESS))
    env = dict(os.environ)
    # Its own configuration folders: nothing of the user's is read, nothing written there.
    for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
        env[name] = os.path.join(scratch, name.lower())
        os.makedirs(env[name])
    env.pop("SESSION_MANAGER", None)
    log = open(os.path.join(scratch, "openbox.log"), "w")
    manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config], env=env,
                               stdout=log, stderr=subprocess.STDOUT)
    try:
        def managing():
            if manager.poll() is not None:
                with open(os.path.join(scratch, "openbox.log")) as f:
                    raise AssertionError("openbox ended at start: " + f.read())
            check = root_property("_NET_SUPPORTING_WM_CHECK")
            return bool(check and "window id" in check and root_property("_NET_WORKAREA"))
        wait_until(managing, timeout=30, message="openbox did not start managing windows")
        if any(margins):
            expected = (left, top)
            wait_until(lambda: work_area()[:2] == expected, timeout=30,
                       message="openbox did not take its margins from its configuration")
        manager.log_path = os.path.join(scratch, "openbox.log")
        yield manager
    finally:
        end_process(manager)
        log.close()
        # openbox leaves its root properties behind; later code on this display must not
        # take them for a running manager's.
        for name in ("_NET_WORKAREA", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW"):
            subprocess.run(["xprop", "-root", "-remove", name], capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)
