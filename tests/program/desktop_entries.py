"""Desktop entries as a desktop reads them: valid by desktop-file-validate, their keys, and the
command line an Exec stands for."""
import subprocess


def validate(entry):
    """The entry is valid: desktop-file-validate finds nothing to say of it."""
    result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    assert result.returncode == 0 and not result.stdout.strip(), \
        "desktop-file-validate %s:\n%s%s" % (entry, result.stdout, result.stderr)


def desktop_entry(path):
    """The [Desktop Entry] group's keys, with the key file's string escapes undone."""
    entry = {}
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key.strip()] = _unescape_string(value)
    return entry


def _unescape_string(value):
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(
                value[i + 1], "\\" + value[i + 1]))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def exec_argv(exec_value):
    """The command line an Exec value (string escapes already undone) stands for: words split
    at spaces, double-quoted words unquoted, %% a percent sign. Field codes are refused."""
    words, word, quoted, in_word, i = [], [], False, False, 0
    while i < len(exec_value):
        c = exec_value[i]
        if quoted:
            if c == "\\" and i + 1 < len(exec_value) and exec_value[i + 1] in '"`$\\':
                word.append(exec_value[i + 1])
                i += 1
            elif c == '"':
                quoted = False
            else:
                word.append(c)
        elif c == '"':
            quoted, in_word = True, True
        elif c == " ":
            if in_word:
                words.append("".join(word))
            word, in_word = [], False
        else:
            word.append(c)
            in_word = True
        i += 1
    assert not quoted, "unclosed quote in Exec"
    if in_word:
        words.append("".join(word))
    argv = []
    for w in words:
        assert "%" not in w.replace("%%", ""), "field code in Exec: %r" % w
        argv.append(w.replace("%%", "%"))
    return argv
