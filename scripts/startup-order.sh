#!/usr/bin/env bash
# Writes the list of the window's functions that its start runs, for the linker to lay them out together
# (app/CMakeLists.txt): the kernel maps a file's pages 64 KB at a time around each one touched, so a few
# dozen functions spread over the whole program cost most of its text in memory, and faults at start.
# The window runs under callgrind and Xvfb until it has mapped and rested; the functions of the program's
# own file it ran until then are listed by their symbol names, sorted.
#
#   scripts/startup-order.sh [BUILD_DIR] [OUTPUT]   BUILD_DIR holds app/velmaro (default build);
#                                                   OUTPUT defaults to app/startup-order.txt
# A list that no longer matches the code only costs speed: the linker skips names it does not know.
# Needs valgrind, Xvfb, xev (x11-utils) and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
output=${2:-$root/app/startup-order.txt}
program=$(realpath "$build/app/velmaro")
[[ -x $program ]] || { echo "no $program: build it first" >&2; exit 2; }
for tool in valgrind callgrind_control Xvfb xev stdbuf python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

VELMARO_SCRIPTS=$root/scripts python3 - "$program" "$work/callgrind.out" "$output" <<'EOF'
import glob, os, re, subprocess, sys, time
program, profile, output = sys.argv[1:4]
sys.path.insert(0, os.environ["VELMARO_SCRIPTS"])
from xserver import WatchedServer

with WatchedServer() as x:
    child = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no", "--dump-instr=no",
                              "--compress-strings=no", "--compress-pos=no", f"--callgrind-out-file={profile}",
                              program], env=x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not x.wait_for_map():
        child.kill()
        sys.exit("the window never mapped")
    # The rest after the map: the first paint and the idle event loop, many times slower under callgrind.
    time.sleep(3)
    subprocess.run(["callgrind_control", "--dump", str(child.pid)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    child.kill()
    child.wait()

dumps = sorted(glob.glob(profile + ".*"))
if not dumps:
    sys.exit("callgrind wrote no profile")
names = set()
obj = called_obj = None
for line in open(dumps[0]):
    if line.startswith("ob="):
        obj = line[3:].strip()
    elif line.startswith("cob="):
        called_obj = line[4:].strip()
    elif line.startswith(("fn=", "cfn=")):
        callee = line.startswith("cfn=")
        name = line.split("=", 1)[1].strip()
        where = (called_obj or obj) if callee else obj
        called_obj = None
        if where != program or name.startswith(("0x", "(")):
            continue
        names.add(re.sub(r"'\d+$", "", name))  # callgrind's mark of a recursion level
if not names:
    sys.exit("no function of the program in the profile")
with open(output, "w") as out:
    out.writelines(f"{name}\n" for name in sorted(names))
print(f"{len(names)} functions -> {output}")
EOF
