"""ctest gives each case of a GoogleTest program exactly the ENVIRONMENT entries that
tests/CMakeLists.txt writes for that program, all of them.
Usage: gtest_environment.py CTEST BUILD_DIR EXPECTED_TSV
EXPECTED_TSV has a line per program: its path, then its entries, tab-separated."""
import json
import subprocess
import sys


def main(ctest, build_dir, expected_tsv):
    expected = {}
    with open(expected_tsv, encoding="utf-8") as f:
        for line in f.read().splitlines():
            program, *entries = line.split("\t")
            expected[program] = entries
    listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build_dir, check=True,
                             capture_output=True, text=True).stdout
    wrong, shown = [], {}
    for test in json.loads(listing)["tests"]:
        program = next((word for word in test.get("command", []) if word in expected), None)
        if program is None:
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        got = properties.get("ENVIRONMENT", [])
        shown.setdefault(program, (test["name"], got))
        if got != expected[program]:
            wrong.append("%s: %s, not %s" % (test["name"], got, expected[program]))
    for program in expected:
        if program not in shown:
            wrong.append("%s: ctest lists none of its cases" % program)
    for program, (name, got) in sorted(shown.items()):
        print("%s: ENVIRONMENT %s" % (name, got))
    if wrong:
        print("cases whose environment is not the one written for them:\n  " + "\n  ".join(wrong))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
