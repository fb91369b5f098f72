"""tolvane-passwd, run as a program: through a pseudo-terminal (two hidden prompts)
and through a pipe (one line). Usage: passwd_test.py path/to/tolvane path/to/tolvane-passwd"""
import fcntl
import os
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import time
import shims
from common import FAILURES, check

HASH_NAME = "bell_password.hash"
TOOLS = []


def read_until(master, shown, wanted, process):
    """Reads what the terminal shows until it holds wanted (None: until the program has
    ended and all is read), or a generous deadline passes; returns everything shown so far."""
    deadline = time.monotonic() + 60
    while (wanted is None or wanted not in shown) and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        elif process.poll() is not None:
            break
    return shown


class Tool:
    """A private copy of tolvane-passwd, which writes its hash beside itself."""

    def __init__(self, original):
        self.dir = tempfile.mkdtemp(prefix="tolvane-passwd-")
        self.path = os.path.join(self.dir, "tolvane-passwd")
        shutil.copy2(original, self.path)
        self.hash_path = os.path.join(self.dir, HASH_NAME)
        TOOLS.append(self)

    def hash_bytes(self):
        if not os.path.exists(self.hash_path):
            return None
        with open(self.hash_path, "rb") as f:
            return f.read()

    def other_files(self):
        return sorted(set(os.listdir(self.dir)) - {"tolvane-passwd", HASH_NAME})

    def run_piped(self, stdin_bytes):
        """Standard input is a pipe; returns (exit code, stdout, stderr)."""
        p = subprocess.run([self.path], input=stdin_bytes, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, cwd="/", timeout=120)
        return p.returncode, p.stdout, p.stderr

    def run_terminal(self, answers):
        """Standard input, output and error are a pseudo-terminal. Each answer is typed
        after its prompt appears; returns (exit code, everything the terminal showed,
        whether echo was off every time a prompt had appeared)."""
        master, slave = os.openpty()
        p = subprocess.Popen([self.path], stdin=slave, stdout=slave, stderr=slave,
                             cwd="/", start_new_session=True)
        os.close(slave)
        shown = b""
        echo_off_at_prompts = True
        prompts = [b"New settings password: ", b"Type it again: "]
        try:
            for answer, prompt in zip(answers, prompts):
                shown = read_until(master, shown, prompt, p)
                if not check(prompt in shown, "prompt %r never appeared; terminal showed %r"
                             % (prompt, shown)):
                    break
                # Once the prompt is visible, typing must already be hidden.
                if termios.tcgetattr(master)[3] & termios.ECHO:
                    echo_off_at_prompts = False
                os.write(master, answer + b"\n")
            shown = read_until(master, shown, None, p)
            code = p.wait(timeout=60)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            os.close(master)
        return code, shown, echo_off_at_prompts


def check_hash_file(tool, password, label):
    content = tool.hash_bytes()
    if not check(content is not None, label + ": no hash file written"):
        return None
    check(content.startswith(b"$argon2id$"), label + ": not an Argon2id hash: %r" % content)
    check(password.encode() not in content, label + ": the password is in the file")
    mode = stat.S_IMODE(os.stat(tool.hash_path).st_mode)
    check(mode == 0o600, label + ": mode is %o, not 600" % mode)
    check(tool.other_files() == [], label + ": left other files: %r" % tool.other_files())
    return content


def test_piped_sets_and_changes_the_hash(original):
    tool = Tool(original)
    first = "first Secret \U0001F514"
    code, out, err = tool.run_piped((first + "\n").encode())
    check(code == 0, "piped: exit %d, stderr %r" % (code, err))
    check(first.encode() not in out + err, "piped: the password was printed")
    before = check_hash_file(tool, first, "piped")

    second = "second-Secret"
    os.chmod(tool.hash_path, 0o644)  # a replaced file is private again whatever the old one was
    code, out, err = tool.run_piped((second + "\n").encode())
    check(code == 0, "piped again: exit %d, stderr %r" % (code, err))
    check(second.encode() not in out + err, "piped again: the password was printed")
    after = check_hash_file(tool, second, "piped again")
    check(before is not None and after is not None and before != after,
          "piped: a second password did not change the file")

    # The same password again gives a fresh salt, so a different file.
    code, _, _ = tool.run_piped((second + "\n").encode())
    check(code == 0 and tool.hash_bytes() != after, "piped: the hash is not salted afresh")


def test_piped_refusals(original):
    cases = [
        ("empty line", b"\n"),
        ("nothing at all", b""),
    ]
    for label, stdin_bytes in cases:
        tool = Tool(original)
        code, out, err = tool.run_piped(stdin_bytes)
        check(code != 0, "piped %s: accepted (exit 0)" % label)
        check(err.strip() != b"", "piped %s: refused without a message" % label)
        check(tool.hash_bytes() is None, "piped %s: a hash file was written" % label)
        check(tool.other_files() == [], "piped %s: left files %r" % (label, tool.other_files()))


def test_terminal_sets_the_hash_without_echo(original):
    tool = Tool(original)
    password = "terminal Pass 42"
    code, shown, echo_off = tool.run_terminal([password.encode(), password.encode()])
    check(code == 0, "terminal: exit %d, showed %r" % (code, shown))
    check(password.encode() not in shown, "terminal: the password was echoed: %r" % shown)
    check(echo_off, "terminal: a prompt appeared while typing was still echoed")
    check_hash_file(tool, password, "terminal")


def test_terminal_refusals(original):
    cases = [
        ("mismatch", [b"abc-Secret", b"abd-Secret"], b"differ"),
        ("empty", [b"", b""], b"empty"),
    ]
    for label, answers, word in cases:
        tool = Tool(original)
        code, shown, _ = tool.run_terminal(answers)
        check(code != 0, "terminal %s: accepted (exit 0)" % label)
        check(word in shown.lower(), "terminal %s: no clear message: %r" % (label, shown))
        for answer in answers:
            if answer:
                check(answer not in shown, "terminal %s: echoed %r" % (label, answer))
        check(tool.hash_bytes() is None, "terminal %s: a hash file was written" % label)
        check(tool.other_files() == [], "terminal %s: left files %r" % (label, tool.other_files()))


def test_terminal_mismatch_keeps_the_old_password(original):
    tool = Tool(original)
    code, _, _ = tool.run_piped(b"kept-Secret\n")
    check(code == 0, "setup: could not set a first password")
    before = tool.hash_bytes()
    code, shown, _ = tool.run_terminal([b"new-one", b"new-two"])
    check(code != 0, "mismatch over an old password: accepted")
    check(tool.hash_bytes() == before, "mismatch over an old password: the file changed")


def blocked_writing_to_stderr(pid):
    """Whether the process sits in write(2, ...) (Linux /proc/PID/syscall: number 1, fd 2)."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            words = f.read().split()
    except OSError:
        return False
    return len(words) >= 2 and words[0] == "1" and int(words[1], 16) == 2


def test_terminal_prompt_appears_only_once_echo_is_off(original):
    """Standard input is the terminal; standard error is a pipe kept full, so the first
    prompt's write blocks, and the terminal's state at that moment is what a typist meets
    when the prompt appears."""
    tool = Tool(original)
    master, slave = os.openpty()
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, fcntl.F_SETFL, os.O_NONBLOCK)
    try:
        while True:
            os.write(write_end, b"x" * 512)
    except BlockingIOError:
        pass
    try:
        while True:
            os.write(write_end, b"x")
    except BlockingIOError:
        pass
    fcntl.fcntl(write_end, fcntl.F_SETFL, 0)
    p = subprocess.Popen([tool.path], stdin=slave, stdout=slave, stderr=write_end, cwd="/",
                         start_new_session=True)
    os.close(slave)
    os.close(write_end)
    try:
        deadline = time.monotonic() + 60
        while not blocked_writing_to_stderr(p.pid) and p.poll() is None:
            if time.monotonic() > deadline:
                break
            time.sleep(0.01)
        if check(blocked_writing_to_stderr(p.pid), "prompt-order: the prompt was never written"):
            echo = termios.tcgetattr(master)[3] & termios.ECHO
            check(not echo, "prompt-order: the prompt is shown while typing is still echoed")
    finally:
        p.kill()
        p.wait()
        os.close(master)
        os.close(read_end)
    check(tool.hash_bytes() is None, "prompt-order: a hash file was written")


def test_terminal_interrupt_gives_echo_back(original):
    """Ctrl-C at either hidden prompt ends the program and leaves the terminal echoing."""
    cases = [
        ("first prompt", [], b"New settings password: "),
        ("second prompt", [b"half-typed"], b"Type it again: "),
    ]
    for label, answers, last_prompt in cases:
        tool = Tool(original)
        master, slave = os.openpty()

        def take_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        p = subprocess.Popen([tool.path], stdin=slave, stdout=slave, stderr=slave, cwd="/",
                             preexec_fn=take_terminal)
        os.close(slave)
        try:
            shown = read_until(master, b"", b"New settings password: ", p)
            for answer in answers:
                os.write(master, answer + b"\n")
            shown = read_until(master, shown, last_prompt, p)
            if check(last_prompt in shown, "interrupt at %s: prompt never appeared: %r"
                     % (label, shown)):
                os.write(master, b"\x03")  # Ctrl-C: the terminal sends SIGINT
                code = p.wait(timeout=60)
                check(code == -signal.SIGINT, "interrupt at %s: exit %r, not death by SIGINT"
                      % (label, code))
                echo = termios.tcgetattr(master)[3] & termios.ECHO
                check(echo, "interrupt at %s: the terminal is left without echo" % label)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            os.close(master)
        check(tool.hash_bytes() is None, "interrupt at %s: a hash file was written" % label)


def test_terminal_whose_echo_stays_on_is_refused(original):
    """A terminal on which echo cannot be turned off (tcsetattr fails, or succeeds and
    leaves ECHO set): the tool says so and reads nothing, rather than show the password."""
    shim = shims.helper("echo_stays_shim.so")
    for how in ("fail", "ignored"):
        tool = Tool(original)
        master, slave = os.openpty()
        env = dict(os.environ, LD_PRELOAD=shim, ECHO_STAYS=how)
        p = subprocess.Popen([tool.path], stdin=slave, stdout=slave, stderr=slave, cwd="/",
                             env=env, start_new_session=True)
        os.close(slave)
        try:
            shown = read_until(master, b"", b"password: ", p)
            if b"password: " in shown:
                check(False, "echo %s: prompted for the password while typing is echoed: %r"
                      % (how, shown))
                os.write(master, b"seen-Secret\n")
                shown = read_until(master, shown, b"again: ", p)
                os.write(master, b"seen-Secret\n")
            shown = read_until(master, shown, None, p)
            code = p.wait(timeout=60)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            os.close(master)
        check(code == 1, "echo %s: exit %r" % (how, code))
        check(b"Cannot turn off echo on this terminal" in shown and b"nothing changed" in shown,
              "echo %s: no clear message: %r" % (how, shown))
        check(tool.hash_bytes() is None, "echo %s: a hash file was written" % how)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    original = os.path.abspath(sys.argv[2])
    try:
        for test in (test_piped_sets_and_changes_the_hash, test_piped_refusals,
                     test_terminal_sets_the_hash_without_echo, test_terminal_refusals,
                     test_terminal_mismatch_keeps_the_old_password,
                     test_terminal_prompt_appears_only_once_echo_is_off,
                     test_terminal_interrupt_gives_echo_back,
                     test_terminal_whose_echo_stays_on_is_refused):
            print("running " + test.__name__)
            test(original)
    finally:
        for tool in TOOLS:
            shutil.rmtree(tool.dir, ignore_errors=True)
    if FAILURES:
        print("%d failure(s)" % len(FAILURES), file=sys.stderr)
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
