"""The table image, embedded as VLTABLE and served as "Table" + its CRC: a
stadium-shaped felt table with a padded rail, TABLE_W x TABLE_H pixels, on a
transparent background.
"""

import random

from PIL import Image, ImageDraw, ImageFilter

from .common import canvas, font, mix, rgba

TABLE_W, TABLE_H = 800, 450
S = 2


def stadium_mask(size, box):
    m = Image.new("L", size, 0)
    x0, y0, x1, y1 = box
    ImageDraw.Draw(m).rounded_rectangle(box, radius=(y1 - y0) / 2, fill=255)
    return m


def radial_fill(size, box, inner, outer):
    """A radial gradient from the box's centre (inner) to its edge (outer)."""
    x0, y0 = int(box[0]), int(box[1])
    x1, y1 = int(box[2]) + 2, int(box[3]) + 2  # cover the mask's last row and column
    g = Image.radial_gradient("L").resize((x1 - x0, y1 - y0), Image.BICUBIC)
    g = g.point(lambda v: min(255, int(v * 1.15)))
    a = Image.new("RGBA", (x1 - x0, y1 - y0), rgba(inner))
    b = Image.new("RGBA", (x1 - x0, y1 - y0), rgba(outer))
    layer = canvas(*size)
    layer.paste(Image.composite(b, a, g), (x0, y0))
    return layer


def make_table():
    w, h = TABLE_W * S, TABLE_H * S
    img = canvas(w, h)

    outer = (14 * S, 12 * S, w - 14 * S, h - 22 * S)
    shadow = canvas(w, h)
    ImageDraw.Draw(shadow).rounded_rectangle((outer[0] + 4 * S, outer[1] + 12 * S, outer[2] - 4 * S, outer[3] + 10 * S),
                                             radius=(outer[3] - outer[1]) / 2, fill=(0, 0, 0, 150))
    img.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(9 * S)))

    # Padded rail: dark leather, lit from above.
    rail = radial_fill((w, h), (outer[0] - 40 * S, outer[1] - 120 * S, outer[2] + 40 * S, outer[3] + 60 * S), "#4a3526", "#1a110b")
    img.paste(rail, (0, 0), stadium_mask((w, h), outer))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(outer, radius=(outer[3] - outer[1]) / 2, outline="#0d0805", width=2 * S)
    hl = canvas(w, h)
    hb = (outer[0] + 6 * S, outer[1] + 3 * S, outer[2] - 6 * S, outer[3] - 3 * S)
    ImageDraw.Draw(hl).rounded_rectangle(hb, radius=(hb[3] - hb[1]) / 2, outline=(255, 235, 210, 40), width=2 * S)
    img.alpha_composite(hl.filter(ImageFilter.GaussianBlur(1.5 * S)))

    # Wooden trim between rail and felt.
    rail_w = 34 * S
    trim = (outer[0] + rail_w, outer[1] + rail_w, outer[2] - rail_w, outer[3] - rail_w)
    wood = radial_fill((w, h), trim, "#a8733f", "#5e3a1b")
    img.paste(wood, (0, 0), stadium_mask((w, h), trim))

    # Felt with a faint cloth grain.
    felt = (trim[0] + 7 * S, trim[1] + 7 * S, trim[2] - 7 * S, trim[3] - 7 * S)
    cloth = radial_fill((w, h), (felt[0] - 60 * S, felt[1] - 80 * S, felt[2] + 60 * S, felt[3] + 80 * S), "#2f8f52", "#14502b")
    # Seeded, so the image is the same on every run.
    rng = random.Random(7031)
    grain = Image.frombytes("L", (w, h), rng.randbytes(w * h)).point(lambda v: 128 + (v - 128) // 5).convert("RGBA")
    grain.putalpha(14)
    cloth = Image.alpha_composite(cloth, grain)
    img.paste(cloth, (0, 0), stadium_mask((w, h), felt))
    d = ImageDraw.Draw(img)
    # Inner shadow where the felt meets the trim.
    inner = canvas(w, h)
    ImageDraw.Draw(inner).rounded_rectangle(felt, radius=(felt[3] - felt[1]) / 2, outline=(0, 0, 0, 120), width=6 * S)
    inner = inner.filter(ImageFilter.GaussianBlur(4 * S))
    inner.putalpha(Image.composite(inner.getchannel("A"), Image.new("L", (w, h), 0), stadium_mask((w, h), felt)))
    img.alpha_composite(inner)

    # Betting line.
    line = (felt[0] + 58 * S, felt[1] + 44 * S, felt[2] - 58 * S, felt[3] - 44 * S)
    lines = canvas(w, h)
    ImageDraw.Draw(lines).rounded_rectangle(line, radius=(line[3] - line[1]) / 2, outline=(190, 235, 200, 60), width=int(1.5 * S))
    img.alpha_composite(lines)

    # The house mark, low on the felt, clear of the board and the pot.
    mark = canvas(w, h)
    ImageDraw.Draw(mark).text((w / 2, line[3] - 34 * S), "VELLORAN", font=font("lato-black", 22 * S),
                              fill=(0, 0, 0, 42), anchor="mm")
    img.alpha_composite(mark)
    return img.resize((TABLE_W, TABLE_H), Image.LANCZOS)
