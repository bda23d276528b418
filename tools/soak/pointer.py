#!/usr/bin/env python3
# pointer.py RUNDIR DISPLAY LOGNAME: performs the "T: DO n move x y" lines the soak writes to RUNDIR/LOGNAME
# (virtual 1920x1080 coordinates), its "T: DO n down" and "T: DO n up" lines (the left button), "T: DO n wait ms"
# (a person's pause between two of them) and "T: DO n type letters" (keys typed) with xdotool on DISPLAY, as they
# come; the soak does not wait for them.
# Reads the log as it grows; the game window's geometry is looked up again every few seconds.
import os, re, subprocess, sys, time
rundir, display, logname = sys.argv[1], sys.argv[2], sys.argv[3]
env = dict(os.environ, DISPLAY=display)
log = os.path.join(rundir, logname)
trace = open(os.path.join(rundir, "driver.log"), "a")
def xdo(*args):
    r = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=20)
    return r.stdout
geo, geo_at = None, 0.0
def geometry():
    global geo, geo_at
    if geo and time.time() - geo_at < 5: return geo
    out = xdo("search", "--onlyvisible", "--name", ".")
    best = (0, 0, 1280, 720); area = 0
    for w in out.split():
        g = xdo("getwindowgeometry", "--shell", w)
        d = dict(l.split("=", 1) for l in g.split() if "=" in l)
        try:
            a = int(d["WIDTH"]) * int(d["HEIGHT"])
            if a > area: area = a; best = (int(d["X"]), int(d["Y"]), int(d["WIDTH"]), int(d["HEIGHT"]))
        except Exception: pass
    geo, geo_at = best, time.time()
    return geo
def to_root(vx, vy):
    x, y, w, h = geometry()
    if h * 16 > w * 9: bx, by, bw, bh = 0, (h - w * 9 // 16) // 2, w, w * 9 // 16
    elif h * 16 < w * 9: bx, by, bw, bh = (w - h * 16 // 9) // 2, 0, h * 16 // 9, h
    else: bx, by, bw, bh = 0, 0, w, h
    return x + bx + int(float(vx) * bw / 1920.0), y + by + int(float(vy) * bh / 1080.0)
pos, moves, pending = 0, 0, b""
while not os.path.exists(os.path.join(rundir, "STOP")):
    try:
        with open(log, "rb") as f:
            f.seek(pos); chunk = f.read(); pos += len(chunk)
    except FileNotFoundError:
        time.sleep(0.2); continue
    lines = (pending + chunk).split(b"\n"); pending = lines.pop()
    todo = [m for m in (re.match(rb"^T: DO (\d+) (move (-?\d+) (-?\d+)|down|up|wait (\d+)|type ([a-z]+))$", l)
                        for l in lines) if m]
    # Of a run of moves only the latest few: the pointer is where the last one put it. Every press, release,
    # pause and typing, in order, where the move before it put the pointer.
    keep, run = [], []
    for m in todo:
        if m.group(3) is None: keep += run[-4:] + [m]; run = []
        else: run.append(m)
    keep += run[-4:]
    # All in one xdotool run, which the X server takes in order: a press
    # lands where the move before it put the pointer. (No --sync: a move to
    # where the pointer already is would wait for a motion that never comes.)
    chain = []
    try:
        for m in keep:
            if m.group(5) is not None:
                chain += ["sleep", "%.3f" % (int(m.group(5)) / 1000.0)]
            elif m.group(6) is not None:
                chain += ["type", m.group(6).decode()]
            elif m.group(3) is None:
                chain += ["mousedown" if m.group(2) == b"down" else "mouseup", "1"]
            else:
                rx, ry = to_root(int(m.group(3)), int(m.group(4)))
                chain += ["mousemove", str(rx), str(ry)]
        if chain: xdo(*chain); moves += len(keep)
    except Exception as e: trace.write("error %r\n" % (e,))
    if moves and moves % 200 == 0: trace.write("moves %d\n" % moves); trace.flush()
    time.sleep(0.1)
trace.write("moves %d\n" % moves); trace.close()
