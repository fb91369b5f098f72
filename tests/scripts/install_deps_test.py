"""scripts/install-deps on machines it meets: run by root it calls apt-get itself; run by
another user it goes through sudo; where sudo is not installed it installs nothing and says
to run it as root, with status 1; with nothing missing it does nothing. id, dpkg-query, sudo
and apt-get are stand-ins on a PATH of their own that log how they were called."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "scripts", "install-deps")

STANDINS = {
    "id": 'echo "$FAKE_UID"',
    "dpkg-query": '[ -n "${FAKE_ALL_INSTALLED:-}" ] && printf "install ok installed"; exit 0',
    "apt-get": 'echo "apt-get $*" >>"$CALLS"',
    "sudo": 'echo sudo >>"$CALLS"; "$@"',
}

# (what, uid, sudo installed, all installed, status, calls, words on stderr)
CASES = [
    ("root", "0", False, False, 0, ["apt-get update", "apt-get install"], []),
    ("user with sudo", "1000", True, False, 0,
     ["sudo", "apt-get update", "sudo", "apt-get install"], []),
    ("user without sudo", "1000", False, False, 1, [],
     ["sudo is not installed", "as root", "su -c", "tk8.6-dev"]),
    ("nothing missing, no sudo", "1000", False, True, 0, [], []),
]


def run(scratch, uid, with_sudo, all_installed):
    bin_dir = os.path.join(scratch, "bin")
    os.makedirs(bin_dir)
    for name, body in STANDINS.items():
        if name == "sudo" and not with_sudo:
            continue
        path = os.path.join(bin_dir, name)
        with open(path, "w") as f:
            f.write("#!/bin/bash\n" + body + "\n")
        os.chmod(path, 0o755)
    # The script's own tools, and nothing else of the machine's: no real sudo or apt-get.
    os.symlink("/bin/grep", os.path.join(bin_dir, "grep"))
    calls = os.path.join(scratch, "calls")
    open(calls, "w").close()
    env = {"PATH": bin_dir, "FAKE_UID": uid, "CALLS": calls}
    if all_installed:
        env["FAKE_ALL_INSTALLED"] = "1"
    result = subprocess.run(["/bin/bash", SCRIPT], env=env, capture_output=True, text=True,
                            timeout=60)
    with open(calls) as f:
        return result, f.read().splitlines()


def main():
    failures = []
    for what, uid, with_sudo, all_installed, status, calls, words in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            result, logged = run(scratch, uid, with_sudo, all_installed)
        problems = []
        if result.returncode != status:
            problems.append("status %d, not %d" % (result.returncode, status))
        if len(logged) != len(calls) or any(not line.startswith(call)
                                            for line, call in zip(logged, calls)):
            problems.append("called %r, expected %r" % (logged, calls))
        for word in words:
            if word not in result.stderr:
                problems.append("stderr lacks %r" % word)
        if "command not found" in result.stderr:
            problems.append("a command was not found")
        if problems:
            failures.append("%s: %s\nstdout: %s\nstderr: %s" % (
                what, "; ".join(problems), result.stdout, result.stderr))
    if failures:
        sys.exit("\n\n".join(failures))


if __name__ == "__main__":
    main()
