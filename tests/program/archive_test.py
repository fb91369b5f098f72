"""The release archive: CPack's tolvane-<version>-Linux-x86_64.tar.gz, its version the project's,
unpacked into a folder of its own; install-desktop-entry there registers an entry that points
at the unpacked folder, and the tolvane in it, started there, finds its sounds and rings."""
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

import common
import desktop_entries
import installation
import pixels
import sound_capture
import x11
from common import START_GREEN

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        found = re.search(r"project\(\s*Tolvane\s+VERSION\s+([0-9.]+)", f.read())
    assert found, "no VERSION in the project() of CMakeLists.txt"
    return found.group(1)


def main(tolvane):
    build = os.path.dirname(os.path.abspath(tolvane))
    root = tempfile.mkdtemp(prefix="tolvane-archive-")
    try:
        packages = os.path.join(root, "packages")
        subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"),
                        "-B", packages], check=True, stdout=subprocess.DEVNULL)
        name = "tolvane-%s-Linux-x86_64" % project_version()
        archive = os.path.join(packages, name + ".tar.gz")
        assert os.path.isfile(archive), "no %s among %s" % (archive, os.listdir(packages))

        unpacked = os.path.join(root, "bell PC")
        with tarfile.open(archive) as tar:
            tops = {m.name.split("/")[0] for m in tar.getmembers()}
            assert tops == {name}, "the archive holds %s, not one folder %s" % (tops, name)
            tar.extractall(unpacked)
        folder = os.path.join(unpacked, name)
        for file in ["tolvane", "tolvane-passwd", "install-desktop-entry", "bell.ico",
                     "end.mp3", "bell.mp3"]:
            assert os.path.isfile(os.path.join(folder, file)), "%s is not in the archive" % file

        # No entry naming the folder CPack packed from: it is written once the folder is here.
        assert not os.path.exists(os.path.join(folder, "tolvane.desktop"))

        data_home = os.path.join(root, "data")
        env = dict(os.environ, XDG_DATA_HOME=data_home, HOME=os.path.join(root, "home"))
        subprocess.run([os.path.join(folder, "install-desktop-entry")], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        for entry_path in [os.path.join(data_home, "applications", "tolvane.desktop"),
                           os.path.join(folder, "tolvane.desktop")]:
            result = subprocess.run(["desktop-file-validate", entry_path], capture_output=True,
                                    text=True)
            assert result.returncode == 0 and not result.stdout.strip(), result.stdout
            entry = desktop_entries.desktop_entry(entry_path)
            assert desktop_entries.exec_argv(entry["Exec"]) == [os.path.join(folder, "tolvane")], entry
            assert entry["Path"] == folder, entry

        scratch = os.path.join(root, "run")
        os.makedirs(scratch)
        app = installation.Launched([os.path.join(folder, "tolvane")], folder,
                                    "@2026-03-02 07:26:58", scratch)
        try:
            x11.click(app.window, pixels.wait_for_boxes(app.window, START_GREEN,
                                                        min_size=40)[0])
            common.wait_until(lambda: sound_capture.first_loud_sample(app.audio_out) is not None,
                              timeout=60, message="the unpacked tolvane rang no sound")
            status = app.quit()
            assert status == 0, "exit status %d" % status
            assert app.errors() == "", "standard error: %r" % app.errors()
        finally:
            app.kill()
        print("%s unpacked, registered and rang" % name)
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
