#!/usr/bin/env python3
"""Captures what real programs write to a 24x80 terminal into corpus/*.bin,
the byte streams the differential test replays. Run by hand; the files are
checked in so the test does not depend on the programs' versions.

    termlib/tests/differential/capture.py
"""
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS, COLS = 24, 80


def run(name, argv, keys=(), cwd=None, timeout=10.0):
    pid, fd = pty.fork()
    if pid == 0:
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   COLUMNS=str(COLS), LINES=str(ROWS), HOME=cwd or "/tmp", GIT_PAGER="cat", PAGER="cat")
        if cwd:
            os.chdir(cwd)
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    out = bytearray()
    start = time.time()
    pending = list(keys)
    next_key = start + (pending[0][0] if pending else 0)
    while time.time() - start < timeout:
        now = time.time()
        if pending and now >= next_key:
            os.write(fd, pending.pop(0)[1])
            if pending:
                next_key = now + pending[0][0]
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            out += data
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    with open(os.path.join(HERE, "corpus", name + ".bin"), "wb") as f:
        f.write(out)
    print(name, len(out), "bytes")


def graph_repo(path):
    def git(*args):
        subprocess.run(["git", "-c", "user.name=Dev", "-c", "user.email=dev@example.org", *args], cwd=path,
                       check=True, capture_output=True)
    git("init", "-q", "-b", "main")
    git("commit", "-q", "--allow-empty", "-m", "Initial commit")
    for i in range(4):
        for branch in ("feature-%d" % i, "fix-%d" % i):
            git("checkout", "-q", "-b", branch, "main")
            for j in range(2):
                with open(os.path.join(path, "%s-%d.txt" % (branch, j)), "w") as f:
                    f.write("change %d\n" % j)
                git("add", ".")
                git("commit", "-q", "-m", "%s: step %d with a longer subject line to wrap" % (branch, j))
            git("checkout", "-q", "main")
            git("merge", "-q", "--no-ff", "-m", "Merge %s" % branch, branch)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        graph_repo(tmp)
        run("git-log-graph", ["git", "log", "--graph", "--color=always", "--decorate=full", "--all", "--stat"],
            cwd=tmp)
    run("ls-color", ["ls", "--color=always", "-la", "/usr/share/doc", "/etc"])
    text = "/usr/share/common-licenses/GPL-3"
    # vim: scroll pages down and up, search, split, then quit.
    run("vim", ["vim", "-u", "NONE", "-N", "-c", "syntax on", "-c", "set number", text],
        keys=[(0.8, b"\x06"), (0.2, b"\x06"), (0.2, b"\x02"), (0.2, b"/software\r"), (0.2, b"\x1b:split\r"),
              (0.2, b"\x17j"), (0.2, b"50G"), (0.2, b":qa!\r")])
    # top: full-screen redraws, several refreshes.
    run("top", ["top", "-d", "0.3", "-n", "5"], timeout=6.0)


if __name__ == "__main__":
    sys.exit(main())
