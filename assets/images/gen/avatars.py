"""The "Avatars" sheet: 64 distinct faces in an 8 x 8 grid.

Layout: cells of AVATAR_SIZE x AVATAR_SIZE pixels; avatar n (1..64) is at
column (n - 1) % 8 and row (n - 1) // 8.
"""

import random

from PIL import Image, ImageDraw

from .common import canvas, downsample, mix, rgba, vertical_gradient

AVATAR_SIZE = 64
GRID = 8
S = 4
C = AVATAR_SIZE * S  # cell size while drawing

BACKGROUNDS = ["#5b8def", "#48b07e", "#e0805a", "#9a6bd6", "#e3b341", "#4fb3bf", "#d9607a", "#7d8c9f"]
SKINS = ["#f6d7c3", "#eec1a0", "#d9a07a", "#b97a56", "#8d5a3b", "#5e3a25"]
HAIR_COLOURS = ["#2b1d14", "#5a3825", "#a0663a", "#d8b36a", "#b33a2a", "#8c8c8c", "#1f1f1f", "#e8e1d6"]
SHIRTS = ["#2d3e50", "#c0392b", "#27ae60", "#2980b9", "#8e44ad", "#f39c12", "#16a085", "#7f8c8d", "#d35400", "#34495e"]
HAIR_STYLES = ["short", "long", "bald", "curly", "spiky", "bun", "side", "mohawk", "bob", "ponytail"]
EXTRAS = ["none", "glasses", "shades", "beard", "moustache", "cap", "headband", "earrings", "none", "glasses"]
MOUTHS = ["smile", "grin", "flat", "smirk"]


def face_params():
    """64 distinct combinations, the same on every run."""
    rng = random.Random(7031)
    seen = set()
    out = []
    while len(out) < GRID * GRID:
        n = len(out)
        p = (
            BACKGROUNDS[n % len(BACKGROUNDS)],
            rng.choice(SKINS),
            HAIR_STYLES[(n * 3 + n // 8) % len(HAIR_STYLES)],
            rng.choice(HAIR_COLOURS),
            rng.choice(SHIRTS),
            EXTRAS[(n * 7 + n // 5) % len(EXTRAS)],
            rng.choice(MOUTHS),
        )
        if p[2] == "bald" and p[5] in ("cap", "headband"):
            continue
        key = p[1:]
        if key in seen:
            continue
        seen.add(key)
        out.append(p)
    return out


def draw_face(bg, skin, style, hair, shirt, extra, mouth):
    img = canvas(C, C)
    tile = vertical_gradient(C, C, [(0, mix(bg, "#ffffff", 0.25)), (1, mix(bg, "#000000", 0.12))])
    m = Image.new("L", (C, C), 0)
    ImageDraw.Draw(m).rounded_rectangle((2 * S, 2 * S, C - 2 * S, C - 2 * S), radius=10 * S, fill=255)
    img.paste(tile, (0, 0), m)
    d = ImageDraw.Draw(img)
    cx = C / 2
    hx, hy, hw, hh = cx, C * 0.44, C * 0.21, C * 0.25  # head centre and radii
    skin_dark = mix(skin, "#000000", 0.18)

    # Long hair falls behind the head and shoulders.
    if style in ("long", "bob", "ponytail"):
        bottom = C * (0.78 if style == "long" else 0.58)
        d.rounded_rectangle((hx - hw * 1.22, hy - hh * 1.05, hx + hw * 1.22, bottom), radius=hw, fill=hair)
    if style == "ponytail":
        d.ellipse((hx + hw * 0.9, hy - hh * 0.2, hx + hw * 1.6, hy + hh * 0.9), fill=hair)

    # Shoulders and neck.
    d.ellipse((C * 0.14, C * 0.74, C * 0.86, C * 1.25), fill=shirt)
    d.rectangle((cx - hw * 0.42, hy + hh * 0.6, cx + hw * 0.42, C * 0.8), fill=skin_dark)
    d.polygon([(cx - hw * 0.5, C * 0.77), (cx + hw * 0.5, C * 0.77), (cx, C * 0.86)], fill=skin_dark)

    # Ears and head.
    for side in (-1, 1):
        ex = hx + side * hw * 0.98
        d.ellipse((ex - hw * 0.2, hy - hh * 0.05, ex + hw * 0.2, hy + hh * 0.32), fill=skin_dark)
    d.ellipse((hx - hw, hy - hh, hx + hw, hy + hh), fill=skin)

    top = (hx - hw * 1.05, hy - hh * 1.12, hx + hw * 1.05, hy + hh * 0.3)
    if style in ("short", "long", "bob", "ponytail"):
        d.chord(top, 180, 360, fill=hair)
        d.pieslice((hx - hw * 1.05, hy - hh * 1.12, hx + hw * 0.2, hy + hh * 0.1), 180, 270, fill=hair)
    elif style == "side":
        d.chord(top, 180, 360, fill=hair)
        d.polygon([(hx - hw * 1.0, hy - hh * 0.35), (hx + hw * 0.7, hy - hh * 0.95), (hx + hw * 1.0, hy - hh * 0.3),
                   (hx - hw * 0.1, hy - hh * 0.55)], fill=hair)
    elif style == "curly":
        for k in range(9):
            ax = hx - hw * 1.0 + k * hw * 0.25
            ay = hy - hh * (0.75 + 0.25 * (1 - abs(k - 4) / 4))
            r = hw * 0.33
            d.ellipse((ax - r, ay - r, ax + r, ay + r), fill=hair)
        d.chord((hx - hw * 1.02, hy - hh * 1.0, hx + hw * 1.02, hy + hh * 0.1), 180, 360, fill=hair)
    elif style == "spiky":
        d.chord((hx - hw * 1.02, hy - hh * 1.0, hx + hw * 1.02, hy + hh * 0.0), 180, 360, fill=hair)
        for k in range(6):
            bx = hx - hw * 0.95 + k * hw * 0.38
            d.polygon([(bx, hy - hh * 0.7), (bx + hw * 0.36, hy - hh * 0.72), (bx + hw * 0.1, hy - hh * 1.32)], fill=hair)
    elif style == "bun":
        d.chord(top, 180, 360, fill=hair)
        d.ellipse((hx - hw * 0.42, hy - hh * 1.55, hx + hw * 0.42, hy - hh * 0.8), fill=hair)
    elif style == "mohawk":
        d.rounded_rectangle((hx - hw * 0.2, hy - hh * 1.3, hx + hw * 0.2, hy - hh * 0.3), radius=hw * 0.2, fill=hair)
    elif style == "bald":
        for side in (-1, 1):
            sx = hx + side * hw * 0.9
            d.ellipse((sx - hw * 0.16, hy - hh * 0.42, sx + hw * 0.16, hy + hh * 0.12), fill=hair)
        shine = canvas(C, C)
        ImageDraw.Draw(shine).ellipse((hx - hw * 0.5, hy - hh * 0.85, hx - hw * 0.1, hy - hh * 0.6), fill=(255, 255, 255, 70))
        img.alpha_composite(shine)

    # Eyes and brows.
    eye_y = hy + hh * 0.02
    for side in (-1, 1):
        ex = hx + side * hw * 0.4
        d.ellipse((ex - hw * 0.1, eye_y - hh * 0.09, ex + hw * 0.1, eye_y + hh * 0.09), fill="#2a1d17")
        d.ellipse((ex + hw * 0.0, eye_y - hh * 0.06, ex + hw * 0.05, eye_y - hh * 0.02), fill="#ffffff")
        d.line((ex - hw * 0.18, eye_y - hh * 0.24 - side * hh * 0.0, ex + hw * 0.18, eye_y - hh * 0.26),
               fill=mix(hair, "#000000", 0.2) if hair != "#e8e1d6" else "#8c8c8c", width=int(2.2 * S))
    # Nose and cheeks.
    d.arc((hx - hw * 0.1, hy + hh * 0.08, hx + hw * 0.1, hy + hh * 0.3), 0, 180, fill=skin_dark, width=int(2 * S))
    blush = canvas(C, C)
    for side in (-1, 1):
        bx = hx + side * hw * 0.6
        ImageDraw.Draw(blush).ellipse((bx - hw * 0.14, hy + hh * 0.22, bx + hw * 0.14, hy + hh * 0.36), fill=(235, 110, 110, 60))
    img.alpha_composite(blush)
    d = ImageDraw.Draw(img)

    # Mouth.
    my = hy + hh * 0.5
    lip = "#8a3b32"
    if mouth == "smile":
        d.arc((hx - hw * 0.35, my - hh * 0.25, hx + hw * 0.35, my + hh * 0.12), 20, 160, fill=lip, width=int(2.5 * S))
    elif mouth == "grin":
        d.chord((hx - hw * 0.36, my - hh * 0.18, hx + hw * 0.36, my + hh * 0.2), 0, 180, fill="#5c1f1a")
        d.rectangle((hx - hw * 0.26, my + hh * 0.01, hx + hw * 0.26, my + hh * 0.06), fill="#ffffff")
    elif mouth == "flat":
        d.line((hx - hw * 0.22, my, hx + hw * 0.22, my), fill=lip, width=int(2.5 * S))
    else:
        d.arc((hx - hw * 0.3, my - hh * 0.2, hx + hw * 0.35, my + hh * 0.1), 10, 120, fill=lip, width=int(2.5 * S))

    # Accessories.
    if extra in ("glasses", "shades"):
        frame = "#1b1b1b"
        for side in (-1, 1):
            ex = hx + side * hw * 0.4
            box = (ex - hw * 0.27, eye_y - hh * 0.17, ex + hw * 0.27, eye_y + hh * 0.17)
            if extra == "shades":
                d.rounded_rectangle(box, radius=hw * 0.1, fill="#16161c", outline=frame, width=int(1.5 * S))
            else:
                d.ellipse(box, outline=frame, width=int(1.8 * S))
        d.line((hx - hw * 0.13, eye_y - hh * 0.03, hx + hw * 0.13, eye_y - hh * 0.03), fill=frame, width=int(1.5 * S))
    elif extra == "beard":
        d.chord((hx - hw * 1.0, hy - hh * 0.4, hx + hw * 1.0, hy + hh * 1.08), 10, 170, fill=hair)
        d.chord((hx - hw * 0.32, my - hh * 0.16, hx + hw * 0.32, my + hh * 0.2), 0, 180, fill="#5c1f1a")
    elif extra == "moustache":
        d.chord((hx - hw * 0.42, my - hh * 0.26, hx + hw * 0.42, my + hh * 0.06), 180, 360, fill=hair)
    elif extra == "cap":
        d.chord((hx - hw * 1.08, hy - hh * 1.18, hx + hw * 1.08, hy + hh * 0.05), 180, 360, fill=shirt)
        d.rounded_rectangle((hx - hw * 1.1, hy - hh * 0.5, hx + hw * 1.55, hy - hh * 0.36), radius=hh * 0.07,
                            fill=mix(shirt, "#000000", 0.25))
        d.ellipse((hx - hw * 0.1, hy - hh * 1.22, hx + hw * 0.1, hy - hh * 1.06), fill=mix(shirt, "#ffffff", 0.3))
    elif extra == "headband":
        d.rectangle((hx - hw * 0.98, hy - hh * 0.62, hx + hw * 0.98, hy - hh * 0.46), fill="#e74c3c")
    elif extra == "earrings":
        for side in (-1, 1):
            ex = hx + side * hw * 1.0
            d.ellipse((ex - hw * 0.07, hy + hh * 0.36, ex + hw * 0.07, hy + hh * 0.5), fill="#f1c40f")
    return img


def make_avatars():
    sheet = canvas(AVATAR_SIZE * GRID, AVATAR_SIZE * GRID)
    for n, p in enumerate(face_params()):
        face = downsample(draw_face(*p), AVATAR_SIZE, AVATAR_SIZE)
        sheet.alpha_composite(face, ((n % GRID) * AVATAR_SIZE, (n // GRID) * AVATAR_SIZE))
    return sheet
