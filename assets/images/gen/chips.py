"""The "Chips" sprite: one chip per denomination, seen slightly from above.

Layout: a single row of cells CHIP_W x CHIP_H pixels, in the order of
DENOMINATIONS (smallest first). Within a cell the chip's top face is an ellipse
and its edge is CHIP_EDGE pixels thick, so a stack is drawn by placing each
further chip CHIP_EDGE pixels higher than the one below it.
"""

import math

from PIL import Image, ImageDraw

from .common import canvas, downsample, mix, rgba

CHIP_W, CHIP_H, CHIP_EDGE = 36, 30, 5
S = 8

DENOMINATIONS = [
    # (value, body colour, stripe colour)
    ("0.01", "#d8cfc0", "#7a6a55"),
    ("0.05", "#f29bbd", "#ffffff"),
    ("0.25", "#7cc4f2", "#ffffff"),
    ("1", "#f4f4f4", "#2b66c9"),
    ("5", "#d0312d", "#ffffff"),
    ("25", "#2a9d4b", "#ffffff"),
    ("100", "#262626", "#ffffff"),
    ("500", "#7a3ea1", "#ffffff"),
    ("1000", "#f2c230", "#6b4a00"),
    ("5000", "#8a5a2b", "#f3e2c7"),
    ("25000", "#2457b8", "#ffe27a"),
    ("100000", "#f08a1c", "#ffffff"),
    ("500000", "#17a398", "#ffffff"),
    ("1000000", "#c9a227", "#2b2b2b"),
]


def chip(body, stripe):
    w, h, e = CHIP_W * S, CHIP_H * S, CHIP_EDGE * S
    pad = 2 * S
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    x0, x1 = pad, w - pad
    top_h = h - e - 2 * pad
    y0 = pad
    dark = mix(body, "#000000", 0.35)
    # Edge: the lower half-ellipse swept down by the thickness.
    d.rectangle((x0, y0 + top_h / 2, x1, y0 + top_h / 2 + e), fill=dark)
    d.ellipse((x0, y0 + e, x1, y0 + top_h + e), fill=dark)
    # Edge stripes, seen on the front half only.
    cx, rx = (x0 + x1) / 2, (x1 - x0) / 2
    for k in range(6):
        a0 = math.pi * (k + 0.25) / 6
        a1 = math.pi * (k + 0.75) / 6
        xa, xb = cx - rx * math.cos(a0), cx - rx * math.cos(a1)
        ya = y0 + top_h / 2 + (top_h / 2) * math.sin(a0)
        yb = y0 + top_h / 2 + (top_h / 2) * math.sin(a1)
        d.polygon([(xa, ya), (xb, yb), (xb, yb + e), (xa, ya + e)], fill=mix(stripe, "#000000", 0.2))
    # Top face.
    d.ellipse((x0, y0, x1, y0 + top_h), fill=rgba(body), outline=mix(body, "#000000", 0.45), width=S)
    # Stripes on the rim of the top face.
    ry = top_h / 2
    cy = y0 + ry
    for k in range(6):
        a = 2 * math.pi * k / 6 + math.pi / 12
        pts = []
        for t in (-0.16, 0.16):
            for rr in (1.0, 0.78):
                pts.append((cx + math.cos(a + t * (1 if rr == 1.0 else 1.15)) * rx * rr * 0.97,
                            cy + math.sin(a + t * (1 if rr == 1.0 else 1.15)) * ry * rr * 0.97))
        d.polygon([pts[0], pts[2], pts[3], pts[1]], fill=rgba(stripe))
    # Inner ring and centre inlay.
    d.ellipse((cx - rx * 0.62, cy - ry * 0.62, cx + rx * 0.62, cy + ry * 0.62), outline=rgba(stripe, 200), width=int(0.8 * S))
    d.ellipse((cx - rx * 0.55, cy - ry * 0.55, cx + rx * 0.55, cy + ry * 0.55), fill=mix(body, "#ffffff", 0.18))
    # A soft highlight on the upper-left of the face.
    hl = canvas(w, h)
    ImageDraw.Draw(hl).ellipse((x0 + rx * 0.25, y0 + ry * 0.12, cx + rx * 0.2, cy - ry * 0.2), fill=(255, 255, 255, 40))
    img = Image.alpha_composite(img, hl)
    return downsample(img, CHIP_W, CHIP_H)


def make_chips():
    sheet = canvas(CHIP_W * len(DENOMINATIONS), CHIP_H)
    for i, (_, body, stripe) in enumerate(DENOMINATIONS):
        sheet.alpha_composite(chip(body, stripe), (i * CHIP_W, 0))
    return sheet
