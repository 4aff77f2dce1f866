# Process bookkeeping for the benches' shell scripts (sourced).
#
# bench_become_reaper "$@"   first thing in a script: runs the script again as a
#                            child subreaper, so whatever its children start in
#                            the background (session daemons, dtach masters)
#                            stays its descendant instead of going to init.
# bench_end_descendants [pid...]
#                            ends every descendant of the script but the given
#                            pids, by pid: SIGTERM, then SIGKILL for what is left
#                            after a grace that grows with the load. Fails and
#                            names the survivors if any is left.
# bench_check_left           after the run: fails if any descendant is left.
# bench_load_factor          the one-minute load average per core, at least 1.
# bench_scaled N             N times the load factor, rounded up (a count of polls).
# bench_wait_for SECONDS CMD...
#                            runs CMD every 0.1 s until it succeeds or SECONDS
#                            (times the load factor) have passed.
# bench_scratch              makes the run's scratch folder, $work; on exit ends
#                            every descendant and removes it (QLK_BENCH_KEEP=1
#                            keeps it).

bench_become_reaper() {
  [ -n "${QLK_BENCH_REAPER:-}" ] && [ "${QLK_BENCH_REAPER}" = "$$" ] && return 0
  exec python3 -c '
import ctypes, os, sys
PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("cannot become a child subreaper")
os.environ["QLK_BENCH_REAPER"] = str(os.getpid())
os.execvp("bash", ["bash"] + sys.argv[1:])
' "$0" "$@"
}

bench_load_factor() {
  python3 -c 'import os; print("%.2f" % max(1.0, os.getloadavg()[0] / os.cpu_count()))'
}

bench_scaled() {
  python3 -c "import math, os; print(math.ceil($1 * max(1.0, os.getloadavg()[0] / os.cpu_count())))"
}

bench_wait_for() {
  local seconds="$1" deadline
  shift
  deadline=$(python3 -c "import os,time; print(time.monotonic() + $seconds * max(1.0, os.getloadavg()[0] / os.cpu_count()))")
  until "$@"; do
    python3 -c "import sys,time; sys.exit(time.monotonic() > $deadline)" || return 1
    sleep 0.1
  done
}

_bench_processes() {
  python3 - "$$" "$@" << 'PY'
import os, signal, sys, time

root, action = int(sys.argv[1]), sys.argv[2]
keep = {int(p) for p in sys.argv[3:]}
me = os.getpid()

def table():
    procs = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                text = f.read()
        except OSError:
            continue
        fields = text[text.rfind(")") + 2:].split()
        procs[int(name)] = (int(fields[1]), fields[0], text[text.find("(") + 1:text.rfind(")")])
    return procs

def descendants():
    procs = table()
    mine = set()
    p = me
    while p in procs and p not in mine:
        mine.add(p)
        p = procs[p][0]
    children = {}
    for pid, (ppid, state, comm) in procs.items():
        children.setdefault(ppid, []).append(pid)
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            if child in mine or child in keep:
                continue
            todo.append(child)
            if procs[child][1] != "Z":
                found.append((child, procs[child][2]))
    return found

def signal_all(sig):
    for pid, _ in descendants():
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass

if action == "end":
    grace = 3.0 * max(1.0, os.getloadavg()[0] / os.cpu_count())
    signal_all(signal.SIGTERM)
    deadline = time.monotonic() + grace
    while descendants() and time.monotonic() < deadline:
        time.sleep(0.05)
    signal_all(signal.SIGKILL)
    deadline = time.monotonic() + grace
    while descendants() and time.monotonic() < deadline:
        time.sleep(0.05)
left = descendants()
if left:
    print("left running: " + ", ".join("%d (%s)" % p for p in left), file=sys.stderr)
    sys.exit(1)
PY
}

bench_end_descendants() { _bench_processes end "$@"; }
bench_check_left() { _bench_processes check; }

bench_scratch() {
  work="$(mktemp -d)"
  trap _bench_scratch_end EXIT
}

_bench_scratch_end() {
  bench_end_descendants || true
  if [ -n "${QLK_BENCH_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
