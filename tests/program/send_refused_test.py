"""Another program on the display cannot run Tcl inside Tolvane. Tk's send lets any X client
that reaches the display evaluate a script in a Tk application it finds registered on the
root window: run a command as the operator, or open the settings without the password.
The real program, running with its bells, is not among the applications another Tk client
(Debian's wish) sees, a send to it is refused and does nothing, and the program goes on, its
window class as a desktop matches it. A plain Tk application on the same display is still
reached, so the check itself can see a send that works.
Usage: send_refused_test.py path/to/tolvane"""
import os
import subprocess
import sys
import tempfile

from common import START_GREEN
import installation
import pixels
import x11


# Lists the applications registered on the display, then sends to each name given; prints a
# line per send: the name, then "ok" and the result, or "refused" and the error.
SENDER = r"""
wm withdraw .
puts "interps [list [winfo interps]]"
foreach name [lrange $argv 1 end] {
    if {[catch {send $name [list exec touch [lindex $argv 0]]} result]} {
        puts "$name refused $result"
    } else {
        puts "$name ok $result"
    }
}
exit
"""

# A Tk application that keeps itself registered, as every Tk program is unless it says not.
BYSTANDER = r"""
wm withdraw .
tk appname bystander
update
puts ready
flush stdout
fileevent stdin readable exit
"""


def run_tcl(script, *args):
    with tempfile.NamedTemporaryFile("w", suffix=".tcl", delete=False) as f:
        f.write(script)
    try:
        return subprocess.run(["wish8.6", f.name] + list(args), capture_output=True, text=True,
                              timeout=60).stdout
    finally:
        os.unlink(f.name)


def main(tolvane):
    app = installation.Installation(tolvane)
    scratch = tempfile.mkdtemp(prefix="tolvane-send-")
    bystander = None
    try:
        window = app.start(faketime="@2026-03-02 08:00:00", audio="dummy")
        x11.click(window, pixels.wait_for_boxes(window, START_GREEN, min_size=40)[0])

        script = os.path.join(scratch, "bystander.tcl")
        with open(script, "w") as f:
            f.write(BYSTANDER)
        bystander = subprocess.Popen(["wish8.6", script], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        assert bystander.stdout.readline().strip() == "ready", "the bystander did not start"

        ran = os.path.join(scratch, "ran")
        lines = run_tcl(SENDER, ran, "tolvane", "bystander").splitlines()
        interps = [l for l in lines if l.startswith("interps ")]
        assert interps, "the sender printed nothing: %r" % lines
        assert "bystander" in interps[0], "the check sees no application: %r" % interps[0]
        assert "tolvane" not in interps[0], "Tolvane is registered for send: %r" % interps[0]
        assert any(l.startswith("tolvane refused ") for l in lines), (
            "a send to Tolvane was not refused: %r" % lines)
        assert any(l.startswith("bystander ok") for l in lines), (
            "a send to a plain Tk application failed, so the check proves nothing: %r" % lines)
        os.unlink(ran)  # the bystander's send made it

        # Under any other name Tk might have given it.
        names = ["tolvane #%d" % n for n in range(2, 6)] + ["tk", "Tolvane"]
        lines = run_tcl(SENDER, ran, *names).splitlines()
        assert not any(" ok" in l for l in lines), "a send reached Tolvane: %r" % lines
        assert not os.path.exists(ran), "a command sent from another client ran"

        assert app.process.poll() is None, "the program ended"
        classes = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True,
                                 text=True, check=True).stdout
        assert '"tolvane", "Tolvane"' in classes, "window class %r" % classes
        status = app.quit()
        assert status == 0, "exit status %r" % status
        assert app.unexpected_errors() == "", "stderr %r" % app.unexpected_errors()
        print("another client's send was refused; the program went on")
        return 0
    finally:
        if bystander is not None:
            bystander.stdin.close()
            bystander.wait(10)
        app.cleanup()
        subprocess.run(["rm", "-rf", scratch])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
