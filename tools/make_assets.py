#!/usr/bin/env python3
"""Draws and synthesizes every built-in asset under assets/.

Standard library only. Images are rasterised from signed distance functions with
one-pixel anti-aliasing and written as RGBA PNGs; sounds are synthesized as WAV and
turned into OGG Vorbis with sndfile-convert (Debian package sndfile-programs).

    python3 tools/make_assets.py            # everything
    python3 tools/make_assets.py skin line  # only some groups
    python3 tools/make_assets.py check      # check the committed files, e.g. after a hand edit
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
from fractions import Fraction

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

    @staticmethod
    def stack(parts):
        w = max(p.w for p in parts)
        c = Canvas(w, sum(p.h for p in parts))
        y = 0
        for p in parts:
            c.paste(p, (w - p.w) // 2, y)
            y += p.h
        return c

    def save(self, path, rgb=False):
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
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


def write_wav(path, samples, rate=RATE, level=0.89):
    peak = max(1e-9, max(abs(s) for s in samples))
    gain = min(1.0, level / peak)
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
    # the Ogg stream serial is random, so an unchanged sound would still be a new file: keep the
    # committed one when both decode to the same samples
    if os.path.exists(ogg_path) and decoded(tool, tmp) == decoded(tool, ogg_path):
        os.remove(tmp)
        return
    os.replace(tmp, ogg_path)


def decoded(tool, path):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "x.wav")
        if subprocess.run([tool, "-pcm16", path, out], capture_output=True).returncode != 0:
            return None
        with wave.open(out, "rb") as w:
            return w.readframes(w.getnframes())


def env(t, attack, decay):
    return (t / attack if t < attack else 1.0) * math.exp(-t / decay)


def synth(dur, fn, seed=1):
    rnd = random.Random(seed)
    out = []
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
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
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


# letters as strokes in a unit box (y down); the logo is lettering we draw, not a font
LETTERS = {
    "O": (0.95, None),
    "R": (0.8, [[(0, 1), (0, 0), (0.52, 0), (0.72, 0.08), (0.8, 0.25), (0.72, 0.42), (0.52, 0.5), (0, 0.5)],
                [(0.42, 0.5), (0.8, 1)]]),
    "V": (0.9, [[(0, 0), (0.45, 1), (0.9, 0)]]),
    "A": (0.9, [[(0, 1), (0.45, 0), (0.9, 1)], [(0.2, 0.64), (0.7, 0.64)]]),
    "L": (0.7, [[(0, 0), (0, 1), (0.7, 1)]]),
    "I": (0.0, [[(0, 0), (0, 1)]]),
    "T": (0.8, [[(0, 0), (0.8, 0)], [(0.4, 0), (0.4, 1)]]),
    "H": (0.8, [[(0, 0), (0, 1)], [(0.8, 0), (0.8, 1)], [(0, 0.5), (0.8, 0.5)]]),
}


def draw_word(c, word, x0, y0, height, stroke, gap, colour):
    x = x0
    for ch in word:
        wid, strokes = LETTERS[ch]
        wpx = wid * height
        if strokes is None:  # O: a rounded ring
            ring = sd_round_rect(x + wpx / 2, y0 + height / 2, wpx / 2, height / 2, height * 0.42)
            sdf = lambda px, py, ring=ring: abs(ring(px, py)) - stroke / 2
        else:
            segs = [sd_polyline([(x + u * height, y0 + v * height) for u, v in s], stroke / 2) for s in strokes]
            sdf = lambda px, py, segs=segs: min(f(px, py) for f in segs)
        box = (x - stroke, y0 - stroke, x + wpx + stroke, y0 + height + stroke)
        c.field(box, glow(sdf, 10, colour(y0), 0.35))
        c.shape(sdf, box, lambda px, py, d: colour((py - y0) / height))
        x += wpx + gap + stroke
    return x


def make_logo():
    w, h = 1300, 360
    c = Canvas(w, h)
    gold, blue, white = hexc("#faeab6"), hexc("#35b6ff"), hexc("#ffffff")
    # emblem: a ring, a judge line through it and a note about to meet the line
    ex, ey, er = 170, 180, 120
    c.field((ex - er - 30, ey - er - 30, ex + er + 30, ey + er + 30), glow(sd_ring(ex, ey, er, 5), 24, gold, 0.4))
    c.shape(sd_ring(ex, ey, er, 5), (ex - er - 8, ey - er - 8, ex + er + 8, ey + er + 8), gold)
    a = math.radians(-18)
    dx, dy = math.cos(a), math.sin(a)
    line = sd_segment(ex - dx * 150, ey + 20 - dy * 150, ex + dx * 150, ey + 20 + dy * 150, 4)
    c.field((0, 0, 360, h), glow(line, 18, gold, 0.5))
    c.shape(line, (0, 0, 360, h), white)
    nx, ny = ex - 10, ey - 40
    ca, sa = math.cos(-a), math.sin(-a)
    bar = sd_round_rect(0, 0, 58, 11, 6)
    note_sdf = lambda px, py: bar((px - nx) * ca - (py - ny) * sa, (px - nx) * sa + (py - ny) * ca)
    c.field((nx - 90, ny - 50, nx + 90, ny + 50), glow(note_sdf, 14, blue, 0.6))
    c.shape(note_sdf, (nx - 90, ny - 50, nx + 90, ny + 50), blue)
    # lettering, white fading to gold downwards, with an underline like a judge line
    shade = lambda t: mix(white, gold, clamp(t))
    x0 = 370
    end = draw_word(c, "ORVALITH", x0, 125, 110, 15, 22, shade) - 37
    under = sd_round_rect((x0 + end) / 2, 272, (end - x0) / 2, 3, 3)
    c.field((x0 - 10, 255, end + 10, 290), glow(under, 10, gold, 0.5))
    c.shape(under, (x0 - 10, 255, end + 10, 290), gold)
    c.save(os.path.join(ASSETS, "images", "ui", "logo.png"))


def make_logo_background(w=1280, h=720):
    """The start-up backdrop: deep blue to violet with a soft light behind the logo."""
    top, bottom = hexc("#0d0b24"), hexc("#24103a")
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            t = y / h
            d2 = ((x - w / 2) ** 2 + ((y - h / 2) * 1.6) ** 2) / (0.45 * w) ** 2
            k = 0.22 * math.exp(-d2 * 2.5)
            n = DITHER[(y & 3) * 4 + (x & 3)]
            for i, gl in enumerate((0.98, 0.92, 0.71)):
                raw.append(int(clamp(top[i] + (bottom[i] - top[i]) * t + gl * k) * 255 + n))
    write_png(os.path.join(ASSETS, "images", "ui", "logo_bg.png"), w, h, bytes(raw), 3)


# ---------------------------------------------------------------------------
# demo chart: one table of sections drives both the song and the notes, so every
# note lands on a drum or synth hit

CHART_DIR = os.path.join(ASSETS, "charts", "testchart")
BPM = 128.0
BEAT = 60.0 / BPM
BARS = 24  # 96 beats, 45 s
SONG_RATE = 44100
CHORDS = [  # one chord a bar, roots in Hz (A minor: Am F C G)
    (110.00, (220.00, 261.63, 329.63)),
    (87.31, (174.61, 220.00, 261.63)),
    (130.81, (261.63, 329.63, 392.00)),
    (98.00, (196.00, 246.94, 293.66)),
]


def section(bar):
    if bar < 2:
        return "intro"
    if bar < 10:
        return "verse"
    if bar < 18:
        return "chorus"
    if bar < 22:
        return "break"
    return "outro"


def drum_pattern(bar):
    """Beats (within the bar) of kick, clap and closed hat hits."""
    sec = section(bar)
    if sec == "intro":
        return [0], [], [i / 2 for i in range(8)]
    if sec in ("verse", "chorus"):
        return [0, 1, 2, 3], [1, 3], [i / 2 for i in range(8)]
    if sec == "break":
        return [0], [2], [0, 1, 2, 3]
    if bar == 22:
        return [0, 1, 2, 3], [i / 2 for i in range(4)] + [2 + i / 4 for i in range(8)], []
    return [0], [], []


# --- song


def wavetable(harmonics, size=2048):
    t = [0.0] * size
    for k, amp in harmonics:
        for i in range(size):
            t[i] += amp * math.sin(2 * math.pi * k * i / size)
    peak = max(abs(v) for v in t)
    return [v / peak for v in t]


SAW = None
SQUARE = None


def osc(buf, table, start, dur, freq, amp, attack, release, decay=None, rate=SONG_RATE):
    n = len(table)
    i0 = int(start * rate)
    count = int(dur * rate)
    ph = 0.0
    step = freq * n / rate
    a_n = max(1, int(attack * rate))
    r_n = max(1, int(release * rate))
    kdec = math.exp(-1.0 / (decay * rate)) if decay else 1.0
    g = amp
    end = min(len(buf), i0 + count)
    for i in range(i0, end):
        j = i - i0
        e = g
        if j < a_n:
            e *= j / a_n
        left = count - j
        if left < r_n:
            e *= left / r_n
        buf[i] += table[int(ph) % n] * e
        ph += step
        g *= kdec


def kick(buf, t, amp=1.0, rate=SONG_RATE):
    i0 = int(t * rate)
    ph = 0.0
    for j in range(int(0.32 * rate)):
        if i0 + j >= len(buf):
            break
        tt = j / rate
        f = 48 + 110 * math.exp(-tt / 0.03)
        ph += 2 * math.pi * f / rate
        e = math.exp(-tt / 0.14) * (min(1.0, j / 40.0))
        click = math.exp(-tt / 0.002) * 0.4
        buf[i0 + j] += amp * (math.sin(ph) * e + click * math.sin(2 * math.pi * 1500 * tt))


def noise_hit(buf, t, dur, decay, amp, hp=0.6, tone=0.0, seed=0, rate=SONG_RATE):
    rnd = random.Random(seed)
    i0 = int(t * rate)
    lp = 0.0
    for j in range(int(dur * rate)):
        if i0 + j >= len(buf):
            break
        tt = j / rate
        n = rnd.random() * 2 - 1
        lp += hp * (n - lp)
        v = (n - lp) * math.exp(-tt / decay)
        if tone:
            v += 0.6 * math.sin(2 * math.pi * tone * tt) * math.exp(-tt / 0.04)
        buf[i0 + j] += amp * v * min(1.0, j / 20.0)


def make_song(path):
    global SAW, SQUARE
    SAW = wavetable([(k, 1.0 / k) for k in range(1, 9)])
    SQUARE = wavetable([(k, 1.0 / k) for k in range(1, 12, 2)])
    total = BARS * 4 * BEAT + 1.5
    buf = [0.0] * int(total * SONG_RATE)
    seed = 10
    for bar in range(BARS):
        sec = section(bar)
        b0 = bar * 4 * BEAT
        root, chord = CHORDS[bar % 4]
        kicks, claps, hats = drum_pattern(bar)
        for k in kicks:
            kick(buf, b0 + k * BEAT, 0.95)
        for c in claps:
            seed += 1
            noise_hit(buf, b0 + c * BEAT, 0.25, 0.07, 0.55, 0.5, tone=190, seed=seed)
        for h in hats:
            seed += 1
            # off-beat hats carry drags, so they must cut through the kick's tail
            accent = 0.42 if (h * 2) % 2 or sec == "intro" else 0.16
            noise_hit(buf, b0 + h * BEAT, 0.08, 0.024, accent, 0.9, seed=seed)
        if bar in (2, 10, 18, 23):
            seed += 1
            noise_hit(buf, b0, 2.2, 0.6, 0.3, 0.85, seed=seed)
        # pad: the chord, soft and wide
        pad_amp = {"intro": 0.05, "verse": 0.045, "chorus": 0.05, "break": 0.07, "outro": 0.05}[sec]
        if bar < BARS - 1:
            for f in chord:
                for det in (0.997, 1.003):
                    osc(buf, SAW, b0, 4 * BEAT, f * det, pad_amp, 0.08, 0.25)
        # bass on eighths, from the verse on
        if sec in ("verse", "chorus", "outro") and bar < BARS - 1:
            for i in range(8):
                f = root if i % 4 != 3 else root * 1.5
                osc(buf, SAW, b0 + i * BEAT / 2, BEAT / 2 * 0.9, f / 2, 0.16, 0.004, 0.03, decay=0.12)
        elif sec == "break":
            osc(buf, SAW, b0, 4 * BEAT * 0.95, root / 2, 0.12, 0.05, 0.4)
        # chorus lead: sixteenth arpeggio over the chord
        if sec == "chorus" or bar == 22:
            notes = [chord[0] * 2, chord[1] * 2, chord[2] * 2, chord[1] * 2]
            for i in range(16):
                osc(buf, SQUARE, b0 + i * BEAT / 4, BEAT / 4 * 0.95, notes[i % 4], 0.08, 0.001, 0.02, decay=0.06)
    # a short echo for space
    d = int(BEAT * 0.75 * SONG_RATE)
    for i in range(d, len(buf)):
        buf[i] += 0.15 * buf[i - d]
    # soft limiter, then fade out the tail
    out = [math.tanh(v * 1.2) for v in buf]
    fade = int(1.5 * SONG_RATE)
    for i in range(fade):
        out[-1 - i] *= i / fade
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "song.wav")
        write_wav(wav, out, SONG_RATE, level=0.78)  # headroom for the hit sounds
        to_ogg(wav, path)


# --- illustration

DITHER = [(v + 0.5) / 16 for v in (0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5)]


def make_illustration(path, w=1280, h=720):
    rnd = random.Random(7)
    top, bottom = hexc("#15123a"), hexc("#3a1450")
    blobs = [  # x, y, radius, colour, strength
        (0.22 * w, 0.30 * h, 0.36 * h, hexc("#2fd6ff"), 0.45),
        (0.78 * w, 0.62 * h, 0.46 * h, hexc("#ff4d8d"), 0.40),
        (0.55 * w, 0.18 * h, 0.22 * h, hexc("#faeab6"), 0.35),
        (0.10 * w, 0.88 * h, 0.30 * h, hexc("#7a5cff"), 0.40),
    ]
    beams = []  # lines across the picture like judge lines
    for ang, off, width, col in ((-14, 0.55, 2.2, "#faeab6"), (-14, 0.62, 1.2, "#faeab6"),
                                 (62, 0.35, 1.6, "#9cf0ff"), (-31, 0.2, 1.0, "#ffb3d1")):
        a = math.radians(ang)
        nx, ny = -math.sin(a), math.cos(a)
        cx, cy = w / 2, off * h
        beams.append((nx, ny, nx * cx + ny * cy, width, hexc(col)))
    squares = []  # outlined diamonds like hit effects
    for _ in range(14):
        squares.append((rnd.uniform(0, w), rnd.uniform(0, h), rnd.uniform(12, 70), rnd.uniform(0, 90),
                        rnd.choice([hexc("#faeab6"), hexc("#9cf0ff"), hexc("#ffb3d1")]), rnd.uniform(0.25, 0.7)))
    sq_fns = []
    for x, y, s, ang, col, a in squares:
        ca, sa = math.cos(math.radians(ang)), math.sin(math.radians(ang))
        box = sd_round_rect(0, 0, s, s, 3)
        sq_fns.append((x, y, s * 1.5 + 3, ca, sa, box, col, a))
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            t = (y / h) * 0.7 + (x / w) * 0.3
            r = top[0] + (bottom[0] - top[0]) * t
            g = top[1] + (bottom[1] - top[1]) * t
            b = top[2] + (bottom[2] - top[2]) * t
            for bx, by, br, c, st in blobs:
                d2 = ((x - bx) ** 2 + (y - by) ** 2) / (br * br)
                if d2 < 4:
                    k = st * math.exp(-d2 * 1.6)
                    r += c[0] * k
                    g += c[1] * k
                    b += c[2] * k
            for nx, ny, dist, wd, c in beams:
                d = abs(nx * x + ny * y - dist)
                if d < 40:
                    k = clamp(wd + 0.5 - d) + 0.25 * math.exp(-d / 10)
                    r += c[0] * k
                    g += c[1] * k
                    b += c[2] * k
            for sx, sy, reach, ca, sa, box, c, a in sq_fns:
                dx, dy = x + 0.5 - sx, y + 0.5 - sy
                if abs(dx) < reach and abs(dy) < reach:
                    d = abs(box(dx * ca + dy * sa, -dx * sa + dy * ca)) - 1.2
                    k = a * (clamp(0.5 - d) + 0.3 * math.exp(-max(d, 0) / 4))
                    r += c[0] * k
                    g += c[1] * k
                    b += c[2] * k
            # vignette; ordered dither instead of grain keeps the gradients smooth and the file small
            vx, vy = x / w - 0.5, y / h - 0.5
            v = 1 - 0.9 * (vx * vx + vy * vy)
            n = DITHER[(y & 3) * 4 + (x & 3)]
            raw.append(int(clamp(math.tanh(r * v * 1.1)) * 255 + n))
            raw.append(int(clamp(math.tanh(g * v * 1.1)) * 255 + n))
            raw.append(int(clamp(math.tanh(b * v * 1.1)) * 255 + n))
    write_png(path, w, h, bytes(raw), 3)


# --- chart


def bt(beat):
    """Beat number (int or Fraction) as [whole, numerator, denominator]."""
    f = Fraction(beat).limit_denominator(64)
    whole = math.floor(f)
    rest = f - whole
    return [int(whole), rest.numerator, rest.denominator] if rest else [int(whole), 0, 1]


EASE = {"linear": 1, "out_sine": 3, "in_out_sine": 4, "out_quad": 6, "in_out_quad": 7, "out_cubic": 9,
        "in_out_cubic": 10, "out_circ": 21, "out_back": 24, "out_elastic": 27}


class Track:
    """Events of one channel, chained: each starts from the previous value."""

    def __init__(self, value):
        self.value = value
        self.events = []

    def to(self, start, end, value, ease="linear", frm=None):
        sv = self.value if frm is None else frm
        self.events.append({"start_time": bt(start), "end_time": bt(end), "start_value": sv, "end_value": value,
                            "easing_mode": 0, "easing_value": EASE[ease], "link_group": 0})
        self.value = value
        return self


def line_record(name, layers, extended=None, notes=None, parent=-1, order=0, ui_link=""):
    rec = {"name": name, "group": "Default", "texture": "line.png", "parent": parent, "order": order,
           "cover": True, "ui_link": ui_link}
    maps = []
    for layer in layers:
        m = {k: t.events for k, t in layer.items() if t.events}
        if m:
            maps.append(m)
    if maps:
        rec["events"] = maps
    if extended:
        ext = {k: t.events for k, t in extended.items() if t.events}
        if ext:
            rec["extended_events"] = ext
    if notes:
        rec["notes"] = sorted(notes, key=lambda n: (n["start_time"][0] + n["start_time"][1] / n["start_time"][2]))
    return rec


TAP, HOLD, FLICK, DRAG = 1, 2, 3, 4


def note(beat, kind, x, above=True, end=None, size=1.0, speed=1.0, visible=999999.0):
    return {"start_time": bt(beat), "end_time": bt(end if end is not None else beat), "type": kind,
            "above": above, "alpha": 1.0, "fake": False, "position_x": float(x), "size": size, "speed": speed,
            "visible_time": visible, "offset_y": 0.0}


def layer(**kw):
    return {k: kw.get(k, Track(0)) for k in ("speed", "position_x", "position_y", "rotate", "alpha")}


def build_chart():
    F = Fraction

    gold, cyan, pink, white = [250, 234, 182], [120, 230, 255], [255, 150, 200], [255, 255, 255]

    # line 0: the main line, carrying most notes
    main = layer()
    main["alpha"].to(0, 2, 1.0, "out_quad", frm=0.0).to(92, 96, 0.0, "in_out_sine")
    main["position_y"].to(0, 8, -250.0, "out_cubic", frm=-420.0).to(14, 16, -80.0, "in_out_sine")
    main["position_y"].to(22, 24, -250.0, "in_out_sine").to(40, 41, -200.0, "out_back")
    main["position_y"].to(72, 76, -120.0, "in_out_sine").to(88, 92, -260.0, "in_out_cubic")
    px = main["position_x"].to(0, 1, 0.0, frm=0.0)
    for i, x in enumerate((-200.0, 200.0, 0.0, -200.0, 200.0, 0.0)):
        px.to(44 + 4 * i, 48 + 4 * i, x, "in_out_sine")
    px.to(76, 80, 150.0, "in_out_sine").to(80, 84, -150.0, "in_out_sine").to(84, 88, 0.0, "in_out_sine")
    rot = main["rotate"].to(0, 1, 0.0, frm=0.0)
    for i, a in enumerate((-8.0, 8.0, -8.0, 0.0)):
        rot.to(24 + 4 * i, 28 + 4 * i, a, "in_out_sine")
    rot.to(56, 58, 180.0, "in_out_cubic").to(58, 60, 360.0, "in_out_cubic")
    rot.to(72, 78, 372.0, "in_out_sine").to(78, 84, 348.0, "in_out_sine").to(84, 88, 360.0, "in_out_sine")
    sp = main["speed"].to(0, 1, 6.5, frm=6.5)
    sp.to(40, 42, 9.0).to(72, 76, 4.5).to(88, 90, 7.0)
    wobble = layer()
    for i in range(16):
        wobble["rotate"].to(40 + 2 * i, 42 + 2 * i, 3.0 if i % 2 == 0 else -3.0, "in_out_sine", frm=0.0 if i == 0 else None)
    wobble["rotate"].to(72, 73, 0.0, "out_sine")
    main_ext = {"color": Track(gold), "scale_x": Track(0.0), "scale_y": Track(1.0)}
    main_ext["color"].to(0, 1, gold).to(40, 41, cyan, "out_quad").to(72, 74, pink, "in_out_sine")
    main_ext["color"].to(88, 90, gold, "in_out_sine")
    main_ext["scale_x"].to(0, 4, 1.0, "out_cubic").to(92, 96, 0.0, "in_out_cubic")
    for bar in range(10, 18):
        main_ext["scale_y"].to(bar * 4, bar * 4 + 1, 1.0, "out_cubic", frm=2.6)

    # line 1: child of the main line; it rides above it and turns with it
    child = layer()
    child["alpha"].to(24, 26, 0.85, "out_quad", frm=0.0).to(88, 92, 0.0, "in_out_sine")
    # its speed runs from the start so its notes travel in from afar instead of waiting frozen
    child["position_y"].to(0, 1, 700.0, frm=700.0).to(24, 26, 380.0, "out_cubic").to(72, 76, 300.0, "in_out_sine")
    cx = child["position_x"].to(24, 25, 0.0, frm=0.0)
    for i, x in enumerate((-250.0, 250.0, -250.0, 0.0)):
        cx.to(40 + 8 * i, 48 + 8 * i, x, "in_out_sine")
    child["rotate"].to(24, 25, 0.0, frm=0.0).to(56, 60, 360.0, "in_out_cubic").to(72, 80, 350.0, "in_out_sine")
    child["rotate"].to(80, 88, 360.0, "in_out_sine")
    child["speed"].to(0, 1, 6.0, frm=6.0).to(40, 42, 8.5).to(72, 76, 4.0)

    # line 2: a side line through the chorus, turning, with notes on both sides
    side = layer()
    side["alpha"].to(40, 42, 1.0, "out_quad", frm=0.0).to(70, 72, 0.0, "in_out_sine")
    side["rotate"].to(0, 1, 60.0, frm=60.0).to(40, 42, 90.0, "out_back").to(48, 56, 270.0, "in_out_sine")
    side["rotate"].to(60, 68, 450.0, "in_out_sine")
    side["position_x"].to(0, 1, -1100.0, frm=-1100.0).to(40, 42, -620.0, "out_cubic")
    side["position_x"].to(56, 60, 620.0, "in_out_quad")
    side["position_x"].to(64, 68, -620.0, "in_out_quad")
    side["speed"].to(0, 1, 7.5, frm=7.5)
    side_ext = {"color": Track(white)}
    side_ext["color"].to(40, 41, [180, 255, 210], frm=[180, 255, 210]).to(56, 58, [255, 214, 120], "in_out_sine")

    # line 3: carries the score, which drops in and is tinted with the song
    score = layer()
    score["alpha"].to(0, 2, 1.0, "out_quad", frm=0.0)
    score["position_y"].to(0, 2, 0.0, "out_back", frm=80.0).to(72, 74, -20.0, "in_out_sine").to(88, 90, 0.0)
    score_ext = {"color": Track(white), "scale_x": Track(1.0), "scale_y": Track(1.0)}
    score_ext["color"].to(0, 1, white, frm=white).to(40, 41, [160, 240, 255], "out_quad")
    score_ext["color"].to(72, 74, [255, 190, 220], "in_out_sine").to(88, 90, white, "in_out_sine")
    for ch in ("scale_x", "scale_y"):
        score_ext[ch].to(40, 41, 1.0, "out_back", frm=1.4).to(92, 93, 1.0, "out_back", frm=1.4)

    # line 4: text
    text = layer()
    ta = text["alpha"].to(0, 1, 1.0, frm=0.0).to(8, 9, 0.0).to(38, 39, 1.0).to(43, 44, 0.0)
    ta.to(86, 87, 1.0).to(95, 96, 0.0)
    text["position_y"].to(0, 1, 330.0, frm=330.0)
    text_ext = {"text": Track(""), "color": Track(white), "scale_x": Track(1.0), "scale_y": Track(1.0)}
    welcome, ready, chorus_t, thanks = "欢迎来到 Orvalith", "准备好了吗", "进入副歌", "谢谢游玩"
    tx = text_ext["text"].to(0, 4, welcome).to(6, 7, ready).to(37, 38, "").to(38, 40, chorus_t)
    tx.to(84, 85, "").to(86, 88, thanks)
    text_ext["color"].to(0, 1, white, frm=white).to(38, 40, cyan, "out_quad").to(84, 86, gold, "in_out_sine")
    for ch in ("scale_x", "scale_y"):
        text_ext[ch].to(38, 40, 1.0, "out_back", frm=0.6).to(86, 88, 1.0, "out_back", frm=0.8)

    mn, cn, sn = [], [], []
    # intro: drags on the last hats
    for i in range(4):
        mn.append(note(F(12 + i, 2), DRAG, -300 + 200 * i))
    mn.append(note(4, TAP, 0))
    # verse A: a tap on every kick; drags on the off-beat hats below the raised line
    xs = (-320, 320, -160, 160)
    for b in range(8, 24):
        mn.append(note(b, TAP, xs[b % 4]))
        if b >= 16:
            mn.append(note(F(2 * b + 1, 2), DRAG, -xs[b % 4] // 2, above=False))
    # verse B: taps on kicks, flicks on claps; holds on the child line over each bar's first half
    for bar in range(6, 10):
        b0 = 4 * bar
        mn += [note(b0, TAP, -240), note(b0 + 2, TAP, 240), note(b0 + 1, FLICK, 0), note(b0 + 3, FLICK, 0)]
        if bar == 6:
            continue  # the child line is still flying in
        cn.append(note(b0, HOLD, 250 if bar % 2 else -250, above=False, end=b0 + 2))
        cn.append(note(b0 + 2, TAP, -250 if bar % 2 else 250, above=False))
    # chorus
    for bar in range(10, 18):
        b0 = 4 * bar
        mn += [note(b0, TAP, -400), note(b0, TAP, 400), note(b0 + 1, FLICK, 0), note(b0 + 3, FLICK, 0)]
        if bar % 2:
            for i in range(4):
                mn.append(note(b0 + 2 + F(i, 4), DRAG, -300 + 200 * i, speed=1.3))
        else:
            mn.append(note(b0 + 2, TAP, 200 if bar % 4 == 0 else -200, visible=1.2))
        # shown only shortly before their time: the side line turns, so they would cross the view early
        sn.append(note(b0, HOLD, 200 if bar % 2 else -200, above=bool(bar % 2), end=b0 + F(3, 2), visible=1.5))
        sn.append(note(b0 + 3, FLICK, -150, above=not bar % 2, visible=1.5))
        cn.append(note(b0 + F(3, 2), DRAG, -200, above=False))
        cn.append(note(b0 + F(7, 2), DRAG, 200, above=False))
    # breakdown: long holds on the chords, taps on the claps
    for bar in range(18, 22):
        b0 = 4 * bar
        mn.append(note(b0, HOLD, 300 if bar % 2 else -300, end=b0 + 3, size=1.2))
        cn.append(note(b0 + 2, TAP, -300 if bar % 2 else 300, above=False))
    # outro: a roll, then one chord of all four kinds
    for i in range(4):
        mn.append(note(88 + F(i, 2), DRAG, -240 + 160 * i, above=i % 2 == 0))
    for i in range(8):
        mn.append(note(90 + F(i, 4), DRAG, 350 - 100 * i))
    mn += [note(92, TAP, -450), note(92, FLICK, 450), note(92, HOLD, 0, end=94)]
    cn.append(note(92, DRAG, 0, above=False))

    lines = [
        line_record("主线", [main, wobble], main_ext, mn, order=1),
        line_record("子线", [child], None, cn, parent=0, order=2),
        line_record("侧线", [side], side_ext, sn, order=1),
        line_record("分数", [score], score_ext, ui_link="score"),
        line_record("文字", [text], text_ext, order=5),
    ]
    return {"version": "0.9", "bpm_list": [[[0, 0, 1], BPM]], "lines_list": lines}


# --- checks, so a broken chart is never written


def beats(t):
    return t[0] + t[1] / t[2]


def check_chart(chart):
    errs = []

    def need(obj, keys, where):
        for k in keys:
            if k not in obj:
                errs.append("%s: missing %r" % (where, k))

    def time_ok(t, where):
        if not (isinstance(t, list) and len(t) == 3 and all(isinstance(v, int) and not isinstance(v, bool) for v in t)
                and t[2] >= 1):
            errs.append("%s: bad time %r" % (where, t))
            return False
        return True

    need(chart, ("version", "bpm_list", "lines_list"), "chart")
    for i, pair in enumerate(chart["bpm_list"]):
        time_ok(pair[0], "bpm_list[%d]" % i)
    n_lines = len(chart["lines_list"])
    for li, line in enumerate(chart["lines_list"]):
        where = "line %d" % li
        need(line, ("name", "group", "texture", "parent", "order", "cover", "ui_link"), where)
        if not -1 <= line.get("parent", -1) < n_lines or line.get("parent") == li:
            errs.append("%s: bad parent" % where)
        if line.get("ui_link") not in ("", "pause", "combonumber", "combo", "bar", "score", "level", "name"):
            errs.append("%s: bad ui_link" % where)
        channels = [("layer %d %s" % (i, k), v) for i, m in enumerate(line.get("events", [])) for k, v in m.items()]
        channels += [("extended %s" % k, v) for k, v in line.get("extended_events", {}).items()]
        for name, evs in channels:
            last_end = None
            for ei, e in enumerate(evs):
                w = "%s %s #%d" % (where, name, ei)
                need(e, ("start_time", "end_time", "start_value", "end_value", "easing_mode", "easing_value",
                         "link_group"), w)
                if not (time_ok(e["start_time"], w) and time_ok(e["end_time"], w)):
                    continue
                s, en = beats(e["start_time"]), beats(e["end_time"])
                if en <= s:
                    errs.append("%s: ends before it starts" % w)
                if last_end is not None and s < last_end:
                    errs.append("%s: overlaps the event before" % w)
                last_end = en
        prev = None
        for ni, n in enumerate(line.get("notes", [])):
            w = "%s note #%d" % (where, ni)
            need(n, ("start_time", "end_time", "type", "above", "alpha", "fake", "position_x", "size", "speed",
                     "visible_time", "offset_y"), w)
            if not (time_ok(n["start_time"], w) and time_ok(n["end_time"], w)):
                continue
            s, en = beats(n["start_time"]), beats(n["end_time"])
            if n["type"] == HOLD and en <= s:
                errs.append("%s: hold without length" % w)
            if n["type"] != HOLD and en != s:
                errs.append("%s: end differs from start" % w)
            if (s * 4) != int(s * 4):
                errs.append("%s: off the sixteenth grid" % w)
            if prev is not None and s < prev:
                errs.append("%s: notes out of order" % w)
            prev = s
    return errs


def dump_tabs(obj):
    return json.dumps(obj, ensure_ascii=False, indent="\t", sort_keys=True) + "\n"


def write_text(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def make_chart(with_media=True):
    chart = build_chart()
    errs = check_chart(chart)
    if errs:
        sys.exit("demo chart is broken:\n  " + "\n  ".join(errs))
    info = {"name": "Orvalith 演示曲", "artist": "Orvalith 合成器", "charter": "Orvalith", "illustrator": "Orvalith",
            "level": "IN Lv.6", "id": "testchart", "song": "testchart.ogg", "illustration": "testchart.png",
            "chart": "testchart.json", "offset": 0}
    editor = {"editing": 0.0, "last_edit": "2026_12_30_12_00_00", "group": "Default"}
    write_text(os.path.join(CHART_DIR, info["chart"]), dump_tabs(chart))
    write_text(os.path.join(CHART_DIR, "data.json"), dump_tabs(info))
    write_text(os.path.join(CHART_DIR, ".editor"), dump_tabs(editor))
    n = sum(len(l.get("notes", [])) for l in chart["lines_list"])
    print("  chart: %d lines, %d notes, %.1f s at %g BPM" % (len(chart["lines_list"]), n, BARS * 4 * BEAT, BPM))
    if with_media:
        make_song(os.path.join(CHART_DIR, info["song"]))
        make_illustration(os.path.join(CHART_DIR, info["illustration"]))


def icon_canvas(s=128):
    return Canvas(s, s), (0, 0, s, s)


def make_file_icon():
    c, box = icon_canvas()
    white = hexc("#ffffff", 0.95)
    body = sd_round_rect(64, 70, 46, 32, 8)
    tab = sd_round_rect(42, 38, 22, 10, 5)
    outline = sd_union(body, tab)
    c.shape(lambda x, y: abs(outline(x, y)) - 3.5, box, white)
    c.shape(sd_segment(22, 50, 106, 50, 3), box, white)
    c.save(os.path.join(ASSETS, "images", "ui", "file.png"))


def make_editor_icons():
    out = os.path.join(ASSETS, "images", "ui", "editor")
    white = hexc("#ffffff", 0.95)
    # 1: paused, so the button offers play; 2: playing, so it offers pause
    c, box = icon_canvas()
    tri = sd_polygon([(44, 30), (98, 64), (44, 98)])
    c.shape(lambda x, y: tri(x, y) - 4, box, white)
    c.save(os.path.join(out, "editor_pause1.png"))
    c, box = icon_canvas()
    for x in (46, 82):
        c.shape(sd_round_rect(x, 64, 10, 32, 4), box, white)
    c.save(os.path.join(out, "editor_pause2.png"))
    # note kinds, drawn like their skin images
    for name, kind, hh, marks in (("click", "tap", 12, None), ("drag", "drag", 8, None), ("flick", "flick", 13, True)):
        c, box = icon_canvas()
        sdf = sd_round_rect(64, 64, 54, hh, min(hh, 8))
        c.shape(sdf, box, bar_colour(kind, 64, hh))
        if marks:
            for dx in (-22, 22):
                c.shape(sd_polyline([(64 + dx - 9, 69), (64 + dx, 60), (64 + dx + 9, 69)], 2.4), box, white)
        c.save(os.path.join(out, name + ".png"))
    c, box = icon_canvas()
    main, dark, light = KIND_COLOURS["hold"]
    c.shape(sd_round_rect(64, 52, 30, 44, 10), box, main[:3] + (0.85,))
    c.shape(sd_round_rect(64, 98, 54, 12, 8), box, bar_colour("hold", 98, 12))
    c.save(os.path.join(out, "hold.png"))
    # timelines: notes, events
    c, box = icon_canvas()
    for y, kind in ((40, "tap"), (64, "flick"), (88, "drag")):
        c.shape(sd_round_rect(64, y, 44, 7, 5), box, KIND_COLOURS[kind][0])
    c.save(os.path.join(out, "editor_note.png"))
    c, box = icon_canvas()
    pts = [(20 + i * 2, 104 - 80 * (1 - math.cos(math.pi * i / 44)) / 2) for i in range(45)]
    c.shape(sd_polyline(pts, 3.5), box, white)
    for x, y in ((20, 104), (108, 24)):
        c.shape(sd_circle(x, y, 8), box, hexc("#faeab6"))
    c.save(os.path.join(out, "editor_event.png"))
    # selection: one arrow, or an arrow over a dashed box
    arrow = [(40, 26), (40, 96), (58, 80), (70, 104), (82, 98), (70, 74), (94, 72)]
    c, box = icon_canvas()
    a = sd_polygon(arrow)
    c.shape(lambda x, y: abs(a(x, y)) - 2.5, box, white)
    c.save(os.path.join(out, "editor_select_single.png"))
    c, box = icon_canvas()
    frame = sd_round_rect(58, 58, 44, 44, 4)

    def dashed(x, y):
        d = abs(frame(x, y)) - 2.5
        along = (x + y) % 20
        return d if along < 12 else max(d, 2.0)

    c.shape(dashed, box, hexc("#ffffff", 0.8))
    small = sd_polygon([(x * 0.7 + 44, y * 0.7 + 34) for x, y in arrow])
    c.shape(lambda x, y: abs(small(x, y)) - 2.2, box, white)
    c.save(os.path.join(out, "editor_select_multiple.png"))


def make_event_bar():
    # an event's bar on the timeline, stretched to the event's length: rows are all alike
    w, h = 80, 16
    c = Canvas(w, h)
    row = lambda x, y, d: hexc("#ffffff", 0.55 + 0.45 * smooth(-4.0, -1.0, d))
    c.shape(lambda x, y: abs(x - w / 2) - (w / 2 - 1), (0, 0, w, h), row)
    c.save(os.path.join(ASSETS, "images", "event.png"))


def check_committed():
    """Checks the files on disk, e.g. after a hand edit of the demo chart."""
    errs = []
    with open(os.path.join(CHART_DIR, "data.json"), encoding="utf-8") as f:
        info = json.load(f)
    path = os.path.join(CHART_DIR, info["chart"])
    with open(path, encoding="utf-8") as f:
        text = f.read()
    chart = json.loads(text)
    errs += check_chart(chart)
    if text != dump_tabs(chart):
        errs.append("%s: not written with sorted keys and one tab per level" % path)
    for name in (info["song"], info["illustration"], ".editor"):
        if not os.path.exists(os.path.join(CHART_DIR, name)):
            errs.append("demo chart: %s is missing" % name)
    with open(os.path.join(SKIN, "data.json"), encoding="utf-8") as f:
        skin = json.load(f)
    for key in ("name", "author", "hold_atlas", "hold_atlas_mh", "effect_grid", "effect_duration", "effect_scale"):
        if key not in skin:
            errs.append("skin data.json: missing %r" % key)
    for kind in ("tap", "hold", "flick", "drag"):
        for name in (kind + ".png", kind + "m.png", kind + ".ogg"):
            if not os.path.exists(os.path.join(SKIN, name)):
                errs.append("skin: %s is missing" % name)
    if errs:
        sys.exit("\n".join(errs))
    print("  all assets in order")


GROUPS = {
    "skin": make_skin,
    "line": make_line,
    "ui": lambda: (make_pause_icon(), make_skip_icon()),
    "icons": lambda: (make_file_icon(), make_editor_icons(), make_event_bar()),
    "logo": lambda: (make_logo(), make_logo_background()),
    "chart": make_chart,
    "chartfile": lambda: make_chart(False),  # only the JSON files, for quick edits
    "check": check_committed,
}


def main(argv):
    names = argv or [g for g in GROUPS if g not in ("chartfile", "check")] + ["check"]
    for n in names:
        if n not in GROUPS:
            sys.exit("unknown group %s (known: %s)" % (n, ", ".join(GROUPS)))
    for n in names:
        print("making", n, flush=True)
        GROUPS[n]()


if __name__ == "__main__":
    main(sys.argv[1:])
