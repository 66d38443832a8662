# Writes a small demo skin archive (plain drawn PNGs) for the skin page screenshots.
# Usage: python3 make_skin.py OUT.zip
import json, struct, sys, zipfile, zlib


def png(width, height, pixel):
    rows = b"".join(
        b"\0" + b"".join(bytes(pixel(x, y, width, height)) for x in range(width))
        for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def bar(color, glow):
    def pixel(x, y, w, h):
        edge = min(x, y, w - 1 - x, h - 1 - y)
        if glow and edge < 4:
            return (255, 255, 200, 120 + edge * 30)
        shade = 0.75 + 0.25 * (1 - abs(2 * y / (h - 1) - 1))
        return (int(color[0] * shade), int(color[1] * shade), int(color[2] * shade), 255)
    return pixel


def hold(color, glow):
    def pixel(x, y, w, h):
        edge = min(x, w - 1 - x)
        if glow and edge < 4:
            return (255, 255, 200, 150)
        if y < 24 or y >= h - 24:  # tail and head bands
            return (255, 255, 255, 255)
        return (*color, 200)
    return pixel


colors = {"tap": (90, 200, 255), "flick": (255, 110, 140), "drag": (255, 220, 120)}
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for kind, c in colors.items():
        z.writestr(kind + ".png", png(120, 24, bar(c, False)))
        z.writestr(kind + "m.png", png(128, 32, bar(c, True)))
    z.writestr("hold.png", png(120, 160, hold((80, 230, 170), False)))
    z.writestr("holdm.png", png(128, 168, hold((80, 230, 170), True)))
    z.writestr("data.json", json.dumps({
        "name": "霓虹示例", "author": "Orvalith", "effect_grid": [5, 4],
        "hold_atlas": [24, 24], "hold_atlas_mh": [24, 24]}, ensure_ascii=False, indent="\t"))
