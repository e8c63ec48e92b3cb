#!/usr/bin/python3
"""Opens every workbook of a folder with quarrix-cli and reports how each one fared.

    corpus_report.py QUARRIX_CLI FOLDER [REPORT.tsv]

For each file: `quarrix-cli sheets`, then `quarrix-cli dump --sheet N` for every worksheet,
each under a time limit and an address-space limit. Every file ends as one line: opened
(sheets, worksheets, cells dumped), refused (the reason quarrix-cli gave), sheet refused
(it opened, but a worksheet could not be read: the reason), or a fault (a crash, a hang,
memory run away). Exits 1 when
any file ended in a fault. For robustness runs over public test batteries; not part of the
tests (the batteries are not in the repository).
"""
import os
import resource
import subprocess
import sys
import time

TIME_LIMIT = 60
MEMORY_LIMIT = 4 << 30


def limit():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def run(cli, args):
    started = time.monotonic()
    try:
        done = subprocess.run([cli] + args, capture_output=True, timeout=TIME_LIMIT,
                              preexec_fn=limit)
    except subprocess.TimeoutExpired:
        return None, b"", b"", TIME_LIMIT
    return done.returncode, done.stdout, done.stderr, time.monotonic() - started


def reason(stderr):
    text = stderr.decode("utf-8", "replace").strip().splitlines()
    return text[-1].removeprefix("quarrix-cli: ") if text else ""


def examine(cli, path):
    code, out, err, seconds = run(cli, ["sheets", path])
    if code is None:
        return "fault", f"sheets hung past {TIME_LIMIT} s"
    if code < 0 or code not in (0, 3):
        return "fault", f"sheets exit {code}: {reason(err)}"
    if code == 3:
        return "refused", reason(err)
    sheets = [line.split("\t") for line in out.decode("utf-8", "replace").splitlines()]
    worksheets = [s for s in sheets if len(s) >= 2 and s[1] == "worksheet"]
    cells = 0
    refused = []
    for entry in worksheets:
        code, out, err, seconds = run(cli, ["dump", path, "--sheet", entry[0]])
        if code is None:
            return "fault", f"dump of sheet {entry[0]} hung past {TIME_LIMIT} s"
        if code == 1 and reason(err):
            refused.append(f"sheet {entry[0]}: {reason(err)}")
        elif code != 0:
            return "fault", f"dump of sheet {entry[0]} exit {code}: {reason(err)}"
        cells += out.count(b"\n")
    detail = f"{len(sheets)} sheets, {len(worksheets)} worksheets, {cells} cells"
    if refused:
        return "sheet refused", detail + "; " + "; ".join(refused)
    return "opened", detail


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    cli, folder = sys.argv[1], sys.argv[2]
    report = open(sys.argv[3], "w") if len(sys.argv) == 4 else None
    counts = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            continue
        outcome, detail = examine(cli, path)
        counts[outcome] = counts.get(outcome, 0) + 1
        line = f"{name}\t{outcome}\t{detail}"
        if report:
            print(line, file=report)
        if outcome != "opened":
            print(line)
    print(", ".join(f"{k}: {v}" for k, v in sorted(counts.items())))
    sys.exit(1 if counts.get("fault") else 0)


if __name__ == "__main__":
    main()
