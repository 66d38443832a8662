#!/usr/bin/env python3
"""Draws and synthesizes every built-in asset under assets/.

Standard library only. Images are rasterised from signed distance functions with
one-pixel anti-aliasing and written as RGBA PNGs; sounds are synthesized as WAV and
turned into OGG Vorbis with sndfile-convert (Debian package sndfile-programs).

    python3 tools/make_assets.py            # everything
    python3 tools/make_assets.py skin line  # only some groups
"""

import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
SKIN = os.path.join(ASSETS, "images", "skins", "nvo")

# ---------------------------------------------------------------------------
# raster


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smooth(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def hexc(s, a=1.0):
    s = s.lstrip("#")
    return (int(s[0:2], 16) / 255, int(s[2:4], 16) / 255, int(s[4:6], 16) / 255, a)


class Canvas:
    """Straight-alpha float RGBA canvas."""

    def __init__(self, w, h, fill=(0.0, 0.0, 0.0, 0.0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def blend(self, x, y, c, cov):
        a = c[3] * cov
        if a <= 0.0:
            return
        p = self.px[y * self.w + x]
        da = p[3]
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i in range(3):
            p[i] = (c[i] * a + p[i] * da * (1 - a)) / oa
        p[3] = oa

    def add(self, x, y, c, cov):
        """Additive light, for glows on opaque backgrounds."""
        p = self.px[y * self.w + x]
        a = c[3] * cov
        for i in range(3):
            p[i] = min(1.0, p[i] + c[i] * a)

    def shape(self, sdf, bbox, color, mode="blend", aa=1.0):
        """Fills where sdf(x, y) < 0; color is a tuple or a function of (x, y, d)."""
        x0, y0, x1, y1 = bbox
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        fn = color if callable(color) else None
        op = self.blend if mode == "blend" else self.add
        for y in range(y0, y1):
            cy = y + 0.5
            for x in range(x0, x1):
                cx = x + 0.5
                d = sdf(cx, cy)
                cov = clamp(0.5 - d / aa)
                if cov <= 0.0:
                    continue
                op(x, y, fn(cx, cy, d) if fn else color, cov)

    def field(self, bbox, fn, mode="blend"):
        """fn(x, y) -> (colour, coverage) or None, for soft glows and gradients."""
        x0, y0, x1, y1 = bbox
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        op = self.blend if mode == "blend" else self.add
        for y in range(y0, y1):
            for x in range(x0, x1):
                r = fn(x + 0.5, y + 0.5)
                if r is not None:
                    op(x, y, r[0], r[1])

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                p = other.px[y * other.w + x]
                if p[3] > 0:
                    self.blend(ox + x, oy + y, p, 1.0)

    def crop_rows(self, y0, y1):
        c = Canvas(self.w, y1 - y0)
        c.px = [list(p) for p in self.px[y0 * self.w : y1 * self.w]]
        return c

    def stack(parts):
        w = max(p.w for p in parts)
        c = Canvas(w, sum(p.h for p in parts))
        y = 0
        for p in parts:
            c.paste(p, (w - p.w) // 2, y)
            y += p.h
        return c

    def save(self, path, rgb=False):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        rows = bytearray()
        n = 3 if rgb else 4
        for y in range(self.h):
            rows.append(0)
            for p in self.px[y * self.w : (y + 1) * self.w]:
                rows.append(int(clamp(p[0]) * 255 + 0.5))
                rows.append(int(clamp(p[1]) * 255 + 0.5))
                rows.append(int(clamp(p[2]) * 255 + 0.5))
                if n == 4:
                    rows.append(int(clamp(p[3]) * 255 + 0.5))
        write_png(path, self.w, self.h, bytes(rows), n)


def write_png(path, w, h, raw, channels):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ctype = 6 if channels == 4 else 2
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, ctype, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)


# signed distance functions (negative inside)


def sd_round_rect(cx, cy, hw, hh, r):
    def f(x, y):
        qx = abs(x - cx) - hw + r
        qy = abs(y - cy) - hh + r
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r

    return f


def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_ring(cx, cy, r, half):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - half


def sd_segment(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def f(x, y):
        t = clamp(((x - ax) * dx + (y - ay) * dy) / ll)
        return math.hypot(x - ax - dx * t, y - ay - dy * t) - r

    return f


def sd_polyline(pts, r):
    segs = [sd_segment(*pts[i], *pts[i + 1], r) for i in range(len(pts) - 1)]
    return lambda x, y: min(s(x, y) for s in segs)


def sd_polygon(pts):
    n = len(pts)

    def f(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey or 1e-9))
            d = min(d, math.hypot(wx - ex * t, wy - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (ey or 1e-9):
                inside = not inside
        return -d if inside else d

    return f


def sd_union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def sd_sub(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def glow(sdf, radius, color, strength=0.85):
    """Soft light outside a shape, fading to nothing at `radius` pixels."""

    def f(x, y):
        d = sdf(x, y)
        if d <= 0 or d >= radius:
            return None
        t = 1 - d / radius
        return color, strength * t * t

    return f


# ---------------------------------------------------------------------------
# skin pack

KIND_COLOURS = {
    # main, dark edge, light highlight
    "tap": (hexc("#35b6ff"), hexc("#1a62c8"), hexc("#d8f3ff")),
    "hold": (hexc("#2fe0b4"), hexc("#14876e"), hexc("#d4fff2")),
    "flick": (hexc("#ff4d6d"), hexc("#b3173a"), hexc("#ffe0e6")),
    "drag": (hexc("#ffd23f"), hexc("#c7891a"), hexc("#fff6cf")),
}
MULTI_GLOW = hexc("#fff3b0")
MULTI_EDGE = hexc("#fffbe6")
NOTE_W = 400  # pixels of a note of size 1: base size 200 / 400 = 0.5
GLOW = 14  # extra pixels around a multi-hit image


def bar_colour(kind, cy, hh):
    main, dark, light = KIND_COLOURS[kind]

    def f(x, y, d):
        # vertical shading: light top edge, darker bottom, light rim
        t = (y - (cy - hh)) / (2 * hh)
        c = mix(light, main, smooth(0.0, 0.35, t))
        c = mix(c, dark, smooth(0.55, 1.0, t) * 0.7)
        rim = smooth(-3.0, -1.0, d)
        return mix(c, light, rim * 0.6)

    return f


def multi_outline(c, sdf, bbox):
    c.field(bbox, glow(sdf, GLOW, MULTI_GLOW))
    ring = lambda x, y: abs(sdf(x, y) - 1.5) - 1.5
    c.shape(ring, bbox, MULTI_EDGE)


def draw_tap(c, cx, cy, multi):
    hw, hh = NOTE_W / 2 - 1, 18
    sdf = sd_round_rect(cx, cy, hw, hh, 9)
    box = (cx - hw - GLOW, cy - hh - GLOW, cx + hw + GLOW, cy + hh + GLOW)
    if multi:
        multi_outline(c, sdf, box)
    c.shape(sdf, box, bar_colour("tap", cy, hh))
    # a bright inner stripe reads well at small sizes
    c.shape(sd_round_rect(cx, cy - 2, hw - 26, 3, 3), box, KIND_COLOURS["tap"][2])


def draw_drag(c, cx, cy, multi):
    hw, hh = NOTE_W / 2 - 1, 11
    sdf = sd_round_rect(cx, cy, hw, hh, hh)
    box = (cx - hw - GLOW, cy - hh - GLOW, cx + hw + GLOW, cy + hh + GLOW)
    if multi:
        multi_outline(c, sdf, box)
    c.shape(sdf, box, bar_colour("drag", cy, hh))
    c.shape(sd_round_rect(cx, cy - 1, hw - 30, 2, 2), box, KIND_COLOURS["drag"][2])


def draw_flick(c, cx, cy, multi):
    hw, hh = NOTE_W / 2 - 1, 20
    sdf = sd_round_rect(cx, cy, hw, hh, 10)
    box = (cx - hw - GLOW, cy - hh - GLOW, cx + hw + GLOW, cy + hh + GLOW)
    if multi:
        multi_outline(c, sdf, box)
    c.shape(sdf, box, bar_colour("flick", cy, hh))
    # three upward chevrons: the flick's mark
    white = hexc("#ffffff", 0.95)
    for dx in (-60, 0, 60):
        pts = [(cx + dx - 16, cy + 7), (cx + dx, cy - 8), (cx + dx + 16, cy + 7)]
        c.shape(sd_polyline(pts, 3.2), box, white)


def hold_parts(multi):
    """Tail, body and head bands of a hold image, each drawn on its own so the body
    rows are identical and stretch without seams."""
    g = GLOW if multi else 0
    main, dark, light = KIND_COLOURS["hold"]
    w = NOTE_W + 2 * g
    cx = w / 2
    col_hw = 150  # half width of the hold's column
    tail_h, body_h, head_h = 40 + g, 40, 48 + 2 * g

    def col_colour(x, y, d):
        t = abs(x - cx) / col_hw
        c = mix(main, light, 0.3 * (1 - smooth(0.0, 0.7, t)))
        c = mix(c, dark, smooth(0.6, 1.0, t) * 0.6)
        return c[:3] + (0.85,)

    def rims(canvas, sdf, box):
        canvas.shape(lambda x, y: abs(sdf(x, y) + 2.0) - 1.2, box, light)

    # tail: the column with a rounded far end
    tail = Canvas(w, tail_h)
    tsdf = sd_round_rect(cx, g + (tail_h - g) / 2 + 20, col_hw, (tail_h - g) / 2 + 20, 20)
    box = (0, 0, w, tail_h)
    if multi:
        multi_outline(tail, tsdf, box)
    tail.shape(tsdf, box, col_colour)
    rims(tail, tsdf, box)

    # body: a single row, repeated
    row = Canvas(w, 1)
    bsdf = lambda x, y: abs(x - cx) - col_hw
    if multi:
        multi_outline(row, bsdf, (0, 0, w, 1))
    row.shape(bsdf, (0, 0, w, 1), col_colour)
    rims(row, bsdf, (0, 0, w, 1))
    body = Canvas(w, body_h)
    body.px = [list(p) for _ in range(body_h) for p in row.px]

    # head: column running in from the top, then a full bar like a tap
    head = Canvas(w, head_h)
    hcy = head_h / 2
    bar = sd_round_rect(cx, hcy, NOTE_W / 2 - 1, 20, 10)
    colm = sd_round_rect(cx, hcy / 2 - 40, col_hw, hcy / 2 + 40, 0.01)
    both = sd_union(bar, colm)
    box = (0, 0, w, head_h)
    if multi:
        multi_outline(head, both, box)
    head.shape(colm, box, col_colour)
    rims(head, colm, box)
    head.shape(bar, box, bar_colour("hold", hcy, 20))
    head.shape(sd_round_rect(cx, hcy - 2, NOTE_W / 2 - 27, 3, 3), box, light)
    return [tail, body, head], [tail_h, head_h]


def note_image(draw, hh, multi):
    g = GLOW if multi else 0
    w, h = NOTE_W + 2 * g, 2 * (hh + 3) + 2 * g
    c = Canvas(w, h)
    draw(c, w / 2, h / 2, multi)
    return c


def make_effect(cols, rows, cell):
    """Hit effect frames: a gold flash, an expanding turning square and a ring."""
    sheet = Canvas(cols * cell, rows * cell)
    n = cols * rows
    gold = hexc("#faeab6")
    white = hexc("#ffffff")
    for i in range(n):
        t = i / max(1, n - 1)  # the last cell is never shown; it stays empty
        if i == n - 1:
            break
        ox, oy = (i % cols) * cell, (i // cols) * cell
        cx, cy = ox + cell / 2, oy + cell / 2
        box = (ox, oy, ox + cell, oy + cell)
        fade = (1 - t) ** 1.5
        # core flash, strongest in the first frames
        core_r = 18 + 30 * smooth(0, 0.3, t)
        core_a = clamp(1 - t * 2.2)
        if core_a > 0:
            sheet.field(box, lambda x, y, cx=cx, cy=cy, r=core_r, a=core_a: (
                (mix(white, gold, clamp(math.hypot(x - cx, y - cy) / r)), a * (1 - clamp(math.hypot(x - cx, y - cy) / r)) ** 1.5)
                if math.hypot(x - cx, y - cy) < r else None))
        # turning square outline
        s = 26 + 74 * (1 - (1 - t) ** 3)
        ang = math.radians(45 + 50 * t)
        ca, sa = math.cos(ang), math.sin(ang)
        sq = sd_round_rect(0, 0, s, s, 4)
        half = 1.2 + 4.5 * (1 - t)

        def square(x, y, cx=cx, cy=cy, ca=ca, sa=sa, sq=sq, half=half):
            dx, dy = x - cx, y - cy
            return abs(sq(dx * ca + dy * sa, -dx * sa + dy * ca)) - half

        sheet.shape(square, box, gold[:3] + (fade,))
        # thin outer ring
        rr = 30 + 90 * (1 - (1 - t) ** 2)
        sheet.shape(sd_ring(cx, cy, rr, 0.8 + 2.2 * (1 - t)), box, white[:3] + (0.8 * fade,))
        # four short sparks on the diagonals
        for k in range(4):
            a = math.radians(k * 90 + 20 * t)
            r0, r1 = 40 + 70 * t, 58 + 66 * t
            seg = sd_segment(cx + math.cos(a) * r0, cy + math.sin(a) * r0,
                             cx + math.cos(a) * r1, cy + math.sin(a) * r1, 2.2 * (1 - t) + 0.6)
            sheet.shape(seg, box, white[:3] + (fade,))
    return sheet


def make_particle():
    c = Canvas(32, 32)
    sdf = sd_round_rect(16, 16, 9, 9, 2.5)
    c.field((0, 0, 32, 32), glow(sdf, 7, hexc("#ffffff"), 0.5))
    c.shape(sdf, (0, 0, 32, 32), hexc("#ffffff"))
    return c


# ---------------------------------------------------------------------------
# sound

RATE = 44100


def write_wav(path, samples, rate=RATE):
    peak = max(1e-9, max(abs(s) for s in samples))
    gain = min(1.0, 0.89 / peak)
    data = bytearray()
    for s in samples:
        data += struct.pack("<h", int(clamp(s * gain, -1, 1) * 32767))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(data))


def to_ogg(wav_path, ogg_path):
    tool = shutil.which("sndfile-convert")
    if not tool:
        sys.exit("sndfile-convert not found: install the Debian package sndfile-programs")
    tmp = ogg_path + ".tmp.ogg"
    subprocess.run([tool, "-vorbis", wav_path, tmp], check=True)
    os.replace(tmp, ogg_path)


def env(t, attack, decay):
    return (t / attack if t < attack else 1.0) * math.exp(-t / decay)


def synth(dur, fn, seed=1):
    rnd = random.Random(seed)
    out = []
    lp = 0.0
    for i in range(int(dur * RATE)):
        t = i / RATE
        out.append(fn(t, rnd))
    # fade the last 5 ms so the end never clicks
    k = int(0.005 * RATE)
    for i in range(k):
        out[-1 - i] *= i / k
    return out


def sound_tap():
    # short woody click: pitched thump plus a bright transient
    def f(t, r):
        body = math.sin(2 * math.pi * (220 + 180 * math.exp(-t / 0.01)) * t) * env(t, 0.0005, 0.035)
        click = math.sin(2 * math.pi * 1750 * t) * env(t, 0.0003, 0.012)
        noise = (r.random() * 2 - 1) * env(t, 0.0002, 0.004)
        return 0.8 * body + 0.5 * click + 0.35 * noise

    return synth(0.16, f, 1)


def sound_drag():
    # light high tick, quieter than a tap
    def f(t, r):
        tone = math.sin(2 * math.pi * 2600 * t) * env(t, 0.0003, 0.018)
        tone += 0.5 * math.sin(2 * math.pi * 3900 * t) * env(t, 0.0003, 0.01)
        noise = (r.random() * 2 - 1) * env(t, 0.0002, 0.003)
        return 0.45 * tone + 0.2 * noise

    return synth(0.1, f, 2)


def sound_flick():
    # bright upward swish: a rising sweep over filtered noise
    state = {"lp": 0.0, "ph": 0.0}

    def f(t, r):
        freq = 900 + 3200 * (t / 0.14)
        state["ph"] += 2 * math.pi * freq / RATE
        n = r.random() * 2 - 1
        state["lp"] += 0.35 * (n - state["lp"])
        hp = n - state["lp"]
        e = env(t, 0.002, 0.05)
        return 0.5 * math.sin(state["ph"]) * e + 0.45 * hp * env(t, 0.004, 0.06)

    return synth(0.2, f, 3)


def sound_hold():
    # a rounder bell-like hit so holds are told apart from taps
    def f(t, r):
        e = env(t, 0.0008, 0.09)
        tone = math.sin(2 * math.pi * 880 * t) + 0.6 * math.sin(2 * math.pi * 1320 * t) * math.exp(-t / 0.05)
        thump = math.sin(2 * math.pi * 160 * t) * env(t, 0.0005, 0.03)
        noise = (r.random() * 2 - 1) * env(t, 0.0002, 0.003)
        return 0.45 * tone * e + 0.6 * thump + 0.25 * noise

    return synth(0.3, f, 4)


def make_skin():
    os.makedirs(SKIN, exist_ok=True)
    for kind, draw, hh in (("tap", draw_tap, 18), ("drag", draw_drag, 11), ("flick", draw_flick, 20)):
        note_image(draw, hh, False).save(os.path.join(SKIN, kind + ".png"))
        note_image(draw, hh, True).save(os.path.join(SKIN, kind + "m.png"))
    parts, cuts = hold_parts(False)
    Canvas.stack(parts).save(os.path.join(SKIN, "hold.png"))
    parts_m, cuts_m = hold_parts(True)
    Canvas.stack(parts_m).save(os.path.join(SKIN, "holdm.png"))

    grid, cell = [5, 4], 256
    make_effect(grid[0], grid[1], cell).save(os.path.join(SKIN, "effect.png"))
    make_particle().save(os.path.join(SKIN, "particle.png"))

    with tempfile.TemporaryDirectory() as tmp:
        for kind, fn in (("tap", sound_tap), ("drag", sound_drag), ("flick", sound_flick), ("hold", sound_hold)):
            wav = os.path.join(tmp, kind + ".wav")
            write_wav(wav, fn())
            to_ogg(wav, os.path.join(SKIN, kind + ".ogg"))

    data = {
        "name": "Orvalith 默认",
        "author": "Orvalith",
        "hold_atlas": cuts,
        "hold_atlas_mh": cuts_m,
        "effect_grid": grid,
        "effect_duration": 0.5,
        "effect_scale": 1.0,
    }
    write_json(os.path.join(SKIN, "data.json"), data, indent=2)


def write_json(path, obj, indent=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = json.dumps(obj, ensure_ascii=False, indent=indent, sort_keys=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text + "\n")
    os.replace(tmp, path)


# ---------------------------------------------------------------------------
# line and interface images


def make_line():
    # 4000 px covers the view even when the line turns; white so colour tints apply as is
    w, h = 4000, 12
    c = Canvas(w, h)
    sdf = sd_round_rect(w / 2, h / 2, w / 2 - 1, 3.0, 3.0)
    c.field((0, 0, w, h), glow(sdf, 3.0, hexc("#ffffff"), 0.35))
    c.shape(sdf, (0, 0, w, h), hexc("#ffffff"))
    c.save(os.path.join(ASSETS, "images", "line.png"))


def make_pause_icon():
    s = 96
    c = Canvas(s, s)
    white = hexc("#ffffff", 0.92)
    for x in (34, 62):
        c.shape(sd_round_rect(x, s / 2, 8, 28, 3), (0, 0, s, s), white)
    c.save(os.path.join(ASSETS, "images", "ui", "pause.png"))


def make_skip_icon():
    s = 96
    c = Canvas(s, s)
    white = hexc("#ffffff", 0.92)
    for dx in (0, 26):
        tri = sd_polygon([(20 + dx, 24), (48 + dx, 48), (20 + dx, 72)])
        c.shape(lambda x, y, tri=tri: tri(x, y) - 2.5, (0, 0, s, s), white)
    c.shape(sd_round_rect(80, 48, 4, 24, 2), (0, 0, s, s), white)
    c.save(os.path.join(ASSETS, "images", "ui", "skip.png"))


GROUPS = {
    "skin": make_skin,
    "line": make_line,
    "ui": lambda: (make_pause_icon(), make_skip_icon()),
}


def main(argv):
    names = argv or list(GROUPS)
    for n in names:
        if n not in GROUPS:
            sys.exit("unknown group %s (known: %s)" % (n, ", ".join(GROUPS)))
    for n in names:
        print("making", n, flush=True)
        GROUPS[n]()


if __name__ == "__main__":
    main(sys.argv[1:])
