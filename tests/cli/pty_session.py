#!/usr/bin/python3
"""Runs a command on a pseudo-terminal of its own, as a user at a terminal would, and plays a
short dialogue with it: wait for a text, then type something. Prints everything the command
wrote to the terminal (standard output and standard error together), then exits with the
command's exit code (128 + N when signal N ended it).

Usage: pty_session.py [STEP]... -- COMMAND [ARG]...
Steps, in order:
  --expect TEXT   wait (up to 20 s) until the output since the last match holds TEXT
  --send TEXT     type TEXT ("\\n" for Enter, "^C" for Ctrl-C)
  --sleep SECONDS wait without reading
"""
import os
import pty
import select
import sys
import time

TIMEOUT = 20.0


def main(argv):
    split = argv.index("--")
    steps, command = argv[:split], argv[split + 1:]
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    output = bytearray()
    matched = 0

    def pump(deadline):
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return
            ready, _, _ = select.select([master], [], [], remaining)
            if not ready:
                return
            try:
                chunk = os.read(master, 4096)
            except OSError:
                return
            if not chunk:
                return
            output.extend(chunk)
            return

    i = 0
    while i < len(steps):
        step, value = steps[i], steps[i + 1]
        i += 2
        if step == "--expect":
            wanted = value.encode()
            deadline = time.monotonic() + TIMEOUT
            while output.find(wanted, matched) < 0 and time.monotonic() < deadline:
                pump(deadline)
            at = output.find(wanted, matched)
            if at < 0:
                sys.stdout.write(output.decode(errors="replace"))
                sys.stdout.write("\npty_session: timed out waiting for %r\n" % value)
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                return 124
            matched = at + len(wanted)
        elif step == "--send":
            text = "\x03" if value == "^C" else value.replace("\\n", "\n")
            os.write(master, text.encode())
        elif step == "--sleep":
            time.sleep(float(value))
        else:
            raise SystemExit("pty_session: unknown step " + step)

    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        pump(min(deadline, time.monotonic() + 0.1))
    else:
        os.kill(pid, 9)
        _, status = os.waitpid(pid, 0)
    # What the command wrote just before it ended.
    while True:
        ready, _, _ = select.select([master], [], [], 0.2)
        if not ready:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        output.extend(chunk)
    sys.stdout.write(output.decode(errors="replace"))
    if os.WIFSIGNALED(status):
        return 128 + os.WTERMSIG(status)
    return os.WEXITSTATUS(status)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
