"""Window controls, form controls, table badges, plates, gradients, logos, the
mobile icon and the loading animation.

Sizes and meanings:
  Block              16x16  chat from a player is blocked
  ChatStats          16x16  chat / statistics toggle
  Checked, Unchecked 16x16  check box; RadioChecked 16x16 selected radio button
  Close, Max, Min    16x16  window buttons on the dark window frame; the *Hover
                            versions for the pointer over them
  Resize             16x16  window resize grip (bottom right corner)
  Chop, Rabbit, RunTwice 24x24  table badges: ICM chop offer, rabbit hunt,
                            run it twice
  TableIcons         8 icons of 16x16 in one row: password, fast blinds,
                            tournament, heads-up, observers, featured, chips,
                            ticket
  Seat, SeatEmpty    120x48 seat plates (drawn with the seat opacity settings)
  TotalPlate         150x24 plate behind the pot total
  GradN              4 x N vertical light-to-shade overlay for bars N px tall
  GradNH             N x 4 horizontal overlay for bars N px wide
  Drive, Folder      16x16  the admin file browser's icons
  Logo               240x80 default site logo; VLLogo 240x64 program logo
  MobileIcon         128x128 home-screen and page icon
  Loader             48x48 animated GIF, shown while the client loads
"""

import math

from PIL import Image, ImageDraw, ImageFilter

from .common import canvas, downsample, font, mix, rgba, vertical_gradient, horizontal_gradient

S = 8
FRAME_TEXT = "#dccab4"
INK = "#3b2f22"


def icon(size, draw_fn, scale=S):
    img = canvas(size[0] * scale, size[1] * scale)
    draw_fn(img, ImageDraw.Draw(img), scale)
    return downsample(img, *size)


# ---- Form controls ----------------------------------------------------------

def box(img, d, s, checked):
    d.rounded_rectangle((1.5 * s, 1.5 * s, 14.5 * s, 14.5 * s), radius=2.5 * s, fill="#fbf8f2", outline="#8a7a60", width=int(1.2 * s))
    if checked:
        d.line([(4.3 * s, 8.3 * s), (7 * s, 11 * s), (12 * s, 4.8 * s)], fill="#2f6b34", width=int(2.2 * s), joint="curve")


def radio(img, d, s):
    d.ellipse((1.5 * s, 1.5 * s, 14.5 * s, 14.5 * s), fill="#fbf8f2", outline="#8a7a60", width=int(1.2 * s))
    d.ellipse((5 * s, 5 * s, 11 * s, 11 * s), fill="#2f6b34")


# ---- Window buttons ---------------------------------------------------------

def window_button(kind, hover):
    def draw(img, d, s):
        fg = FRAME_TEXT
        if hover:
            bg = "#c0392b" if kind == "close" else "#6a5238"
            d.rounded_rectangle((0.5 * s, 0.5 * s, 15.5 * s, 15.5 * s), radius=3 * s, fill=bg)
            fg = "#ffffff"
        w = int(1.6 * s)
        if kind == "close":
            d.line((4.5 * s, 4.5 * s, 11.5 * s, 11.5 * s), fill=fg, width=w)
            d.line((4.5 * s, 11.5 * s, 11.5 * s, 4.5 * s), fill=fg, width=w)
        elif kind == "max":
            d.rectangle((4 * s, 4 * s, 12 * s, 12 * s), outline=fg, width=w)
            d.rectangle((4 * s, 4 * s, 12 * s, 5.8 * s), fill=fg)
        else:
            d.rectangle((4 * s, 10.2 * s, 12 * s, 12 * s), fill=fg)
    return icon((16, 16), draw)


def resize_grip(img, d, s):
    for i in range(3):
        for j in range(i + 1):
            x = (12.5 - (i - j) * 4) * s
            y = (12.5 - j * 4) * s
            d.ellipse((x - 1.3 * s, y - 1.3 * s, x + 1.3 * s, y + 1.3 * s), fill="#8a7a60")


# ---- Small icons ------------------------------------------------------------

def block(img, d, s):
    d.ellipse((1 * s, 1 * s, 15 * s, 15 * s), fill="#d63a2f", outline="#8e1f17", width=int(0.8 * s))
    d.rectangle((3.6 * s, 6.8 * s, 12.4 * s, 9.2 * s), fill="#ffffff")


def chat_stats(img, d, s):
    d.rounded_rectangle((1 * s, 1.5 * s, 15 * s, 11.5 * s), radius=2.5 * s, fill="#f4efe6", outline="#6a5238", width=int(s))
    d.polygon([(4 * s, 11 * s), (4 * s, 14.8 * s), (8 * s, 11 * s)], fill="#6a5238")
    for i, hgt in enumerate((3.5, 6, 4.5)):
        x = (4.2 + i * 3) * s
        d.rectangle((x, (9.5 - hgt) * s, x + 1.9 * s, 9.5 * s), fill=("#2f6b34", "#2457b8", "#c0392b")[i])


def drive(img, d, s):
    d.rounded_rectangle((1 * s, 4 * s, 15 * s, 12.5 * s), radius=2 * s, fill="#b9c2cc", outline="#59636e", width=int(s))
    d.rectangle((2 * s, 8.5 * s, 14 * s, 11.5 * s), fill="#8b96a3")
    d.ellipse((11 * s, 9.3 * s, 12.6 * s, 10.9 * s), fill="#3fd06b")
    d.line((3.5 * s, 6.2 * s, 9 * s, 6.2 * s), fill="#59636e", width=int(0.8 * s))


def folder(img, d, s):
    d.rounded_rectangle((1 * s, 2.5 * s, 7.5 * s, 6 * s), radius=1.2 * s, fill="#d9a441")
    d.rounded_rectangle((1 * s, 4 * s, 15 * s, 13.5 * s), radius=1.5 * s, fill="#f0c05a", outline="#b07f22", width=int(0.8 * s))
    d.line((1.6 * s, 6 * s, 14.4 * s, 6 * s), fill="#f7d88e", width=int(0.8 * s))


# ---- Table badges -----------------------------------------------------------

def badge_base(d, s, colour):
    d.ellipse((1 * s, 1 * s, 23 * s, 23 * s), fill=colour, outline=mix(colour, "#000000", 0.4), width=int(s))
    d.ellipse((2.5 * s, 2.5 * s, 21.5 * s, 12 * s), fill=mix(colour, "#ffffff", 0.12))


def chop(img, d, s):
    badge_base(d, s, "#2a7a4b")
    c, r = 12 * s, 7.2 * s
    d.pieslice((c - r, c - r, c + r, c + r), 0, 290, fill="#f5efe2")
    off = 1.6 * s
    d.pieslice((c - r + off, c - r - off, c + r + off, c + r - off), 290, 360, fill="#f2c230")


def rabbit(img, d, s):
    badge_base(d, s, "#7a5a3a")
    white = "#f5efe2"
    d.ellipse((8.2 * s, 3 * s, 11 * s, 11.5 * s), fill=white)
    d.ellipse((12.2 * s, 2.6 * s, 15 * s, 11.2 * s), fill=white)
    d.ellipse((7 * s, 9 * s, 17 * s, 18.5 * s), fill=white)
    d.ellipse((9.5 * s, 12 * s, 10.9 * s, 13.4 * s), fill="#3b2f22")
    d.ellipse((13.1 * s, 12 * s, 14.5 * s, 13.4 * s), fill="#3b2f22")
    d.ellipse((11.3 * s, 14.6 * s, 12.7 * s, 15.6 * s), fill="#d97a8a")


def run_twice(img, d, s):
    badge_base(d, s, "#2457b8")
    d.text((12 * s, 12.4 * s), "2\u00d7", font=font("lato-black", 12 * s), fill="#ffffff", anchor="mm")


def table_icons():
    size = 16

    def lock(d, s):
        d.arc((4.5 * s, 1.5 * s, 11.5 * s, 9.5 * s), 180, 360, fill=INK, width=int(1.8 * s))
        d.line((4.5 * s + 0.9 * s, 5.5 * s, 4.5 * s + 0.9 * s, 8 * s), fill=INK, width=int(1.8 * s))
        d.line((11.5 * s - 0.9 * s, 5.5 * s, 11.5 * s - 0.9 * s, 8 * s), fill=INK, width=int(1.8 * s))
        d.rounded_rectangle((2.5 * s, 7 * s, 13.5 * s, 15 * s), radius=1.5 * s, fill="#d4a53a", outline=INK, width=int(0.9 * s))
        d.ellipse((7 * s, 9.5 * s, 9 * s, 11.5 * s), fill=INK)

    def clock(d, s):
        d.ellipse((1 * s, 1 * s, 15 * s, 15 * s), fill="#f4efe6", outline=INK, width=int(1.3 * s))
        d.line((8 * s, 8 * s, 8 * s, 3.8 * s), fill=INK, width=int(1.3 * s))
        d.line((8 * s, 8 * s, 11.2 * s, 9.8 * s), fill="#c0392b", width=int(1.3 * s))

    def trophy(d, s):
        gold = "#e0b02f"
        d.arc((1.2 * s, 2.5 * s, 6.5 * s, 8.5 * s), 90, 270, fill=INK, width=int(1.1 * s))
        d.arc((9.5 * s, 2.5 * s, 14.8 * s, 8.5 * s), 270, 90, fill=INK, width=int(1.1 * s))
        d.chord((3.5 * s, -3 * s, 12.5 * s, 10 * s), 0, 180, fill=gold, outline=INK, width=int(0.9 * s))
        d.rectangle((7 * s, 9.5 * s, 9 * s, 12 * s), fill=gold)
        d.rounded_rectangle((4.5 * s, 12 * s, 11.5 * s, 15 * s), radius=s, fill="#7a5a3a")

    def person(d, s):
        d.ellipse((5 * s, 1.2 * s, 11 * s, 7.2 * s), fill="#4a6fa5")
        d.chord((2 * s, 8 * s, 14 * s, 22 * s), 180, 360, fill="#4a6fa5")

    def eye(d, s):
        d.chord((0.8 * s, 2 * s, 15.2 * s, 14 * s), 200, 340, fill=INK)
        d.ellipse((1 * s, 4 * s, 15 * s, 12 * s), fill="#f4efe6", outline=INK, width=int(1.2 * s))
        d.ellipse((5.2 * s, 5.2 * s, 10.8 * s, 10.8 * s), fill="#2f6b8a")
        d.ellipse((6.9 * s, 6.9 * s, 9.1 * s, 9.1 * s), fill="#111111")

    def star(d, s):
        pts = []
        for k in range(10):
            r = 7 * s if k % 2 == 0 else 3 * s
            a = -math.pi / 2 + k * math.pi / 5
            pts.append((8 * s + r * math.cos(a), 8.6 * s + r * math.sin(a)))
        d.polygon(pts, fill="#f2c230", outline="#9a6d00")

    def chip(d, s):
        d.ellipse((1 * s, 1 * s, 15 * s, 15 * s), fill="#d0312d", outline="#7a1a17", width=int(0.8 * s))
        for k in range(6):
            a = k * math.pi / 3
            x, y = 8 * s + 5.6 * s * math.cos(a), 8 * s + 5.6 * s * math.sin(a)
            d.ellipse((x - 1.3 * s, y - 1.3 * s, x + 1.3 * s, y + 1.3 * s), fill="#ffffff")
        d.ellipse((4.5 * s, 4.5 * s, 11.5 * s, 11.5 * s), fill="#e65a55", outline="#ffffff", width=int(0.7 * s))

    def ticket(d, s):
        d.rounded_rectangle((1 * s, 4 * s, 15 * s, 12 * s), radius=1.5 * s, fill="#f2c230", outline="#9a6d00", width=int(0.9 * s))
        d.ellipse((-1 * s, 6.5 * s, 2 * s, 9.5 * s), fill=(0, 0, 0, 0))
        d.ellipse((14 * s, 6.5 * s, 17 * s, 9.5 * s), fill=(0, 0, 0, 0))
        d.line((10.5 * s, 4.8 * s, 10.5 * s, 11.2 * s), fill="#9a6d00", width=int(0.6 * s))
        d.text((6 * s, 8.2 * s), "$", font=font("sans-bold", 7 * s), fill="#7a4f00", anchor="mm")

    fns = [lock, clock, trophy, person, eye, star, chip, ticket]
    sheet = canvas(size * len(fns), size)
    for i, fn in enumerate(fns):
        sheet.alpha_composite(icon((size, size), lambda img, d, s, fn=fn: fn(d, s)), (i * size, 0))
    return sheet


# ---- Plates -----------------------------------------------------------------

def plate(w, h, radius, stops, outline, s=4, glow=None):
    img = canvas(w * s, h * s)
    g = vertical_gradient(w * s, h * s, stops)
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).rounded_rectangle((0, 0, w * s - 1, h * s - 1), radius=radius * s, fill=255)
    img.paste(g, (0, 0), m)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, w * s - 1, h * s - 1), radius=radius * s, outline=outline, width=int(1.2 * s))
    if glow:
        sheen = canvas(w * s, h * s)
        ImageDraw.Draw(sheen).rounded_rectangle((1.5 * s, 1.5 * s, w * s - 1.5 * s, h * s * 0.5),
                                                radius=(radius - 1.5) * s, fill=glow)
        img.alpha_composite(sheen)
    return downsample(img, w, h)


def seat():
    return plate(120, 48, 10, [(0, "#3a3a3a"), (0.5, "#1d1d1d"), (1, "#0b0b0b")], "#8c7a55", glow=(255, 255, 255, 18))


def seat_empty():
    img = canvas(120 * 4, 48 * 4)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((2, 2, 120 * 4 - 3, 48 * 4 - 3), radius=40, fill=(0, 0, 0, 150), outline=(220, 205, 170, 230), width=5)
    return downsample(img, 120, 48)


def total_plate():
    return plate(150, 24, 12, [(0, "#262626"), (1, "#0d0d0d")], "#6f6149")


# ---- Gradients --------------------------------------------------------------

GRAD_STOPS = [(0, (255, 255, 255, 110)), (0.48, (255, 255, 255, 20)), (0.52, (0, 0, 0, 0)), (1, (0, 0, 0, 60))]


def gradient(n, horizontal=False):
    if horizontal:
        return horizontal_gradient(n, 4, GRAD_STOPS)
    return vertical_gradient(4, n, GRAD_STOPS)


# ---- Logos and the icon -----------------------------------------------------

def suit_row(d, cx, cy, size, gap, colours):
    for i, ch in enumerate("\u2660\u2665\u2666\u2663"):
        d.text((cx + (i - 1.5) * gap, cy), ch, font=font("sans", size), fill=colours[i], anchor="mm")


def logo():
    s = 4
    w, h = 240, 80
    img = canvas(w * s, h * s)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((2 * s, 2 * s, (w - 2) * s, (h - 2) * s), radius=14 * s, fill="#1e5a35", outline="#c9a45c", width=2 * s)
    d.rounded_rectangle((6 * s, 6 * s, (w - 6) * s, (h - 6) * s), radius=11 * s, outline=(201, 164, 92, 120), width=s)
    d.text((w / 2 * s, 34 * s), "POKER", font=font("lato-black", 34 * s), fill="#f5efe2", anchor="mm")
    suit_row(d, w / 2 * s, 60 * s, 14 * s, 20 * s, ["#f5efe2", "#ff7a6b", "#ff7a6b", "#f5efe2"])
    return downsample(img, w, h)


def vl_logo():
    s = 4
    w, h = 240, 64
    img = canvas(w * s, h * s)
    d = ImageDraw.Draw(img)
    # The "7" badge.
    d.rounded_rectangle((4 * s, 6 * s, 56 * s, 58 * s), radius=12 * s, fill="#302416", outline="#c9a45c", width=2 * s)
    d.text((30 * s, 33 * s), "7", font=font("lato-black", 40 * s), fill="#e8c878", anchor="mm")
    d.text((66 * s, 30 * s), "Velloran", font=font("lato-black", 30 * s), fill="#302416", anchor="lm")
    d.text((67 * s, 50 * s), "POKER SERVER", font=font("lato-bold", 11 * s), fill="#8a6a3a", anchor="lm")
    return downsample(img, w, h)


def mobile_icon():
    s = 4
    n = 128
    img = canvas(n * s, n * s)
    g = vertical_gradient(n * s, n * s, [(0, "#2f8f52"), (1, "#14502b")])
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).rounded_rectangle((0, 0, n * s - 1, n * s - 1), radius=26 * s, fill=255)
    img.paste(g, (0, 0), m)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((5 * s, 5 * s, (n - 5) * s, (n - 5) * s), radius=22 * s, outline="#c9a45c", width=3 * s)
    d.text((n / 2 * s, 58 * s), "\u2660", font=font("sans", 78 * s), fill="#f5efe2", anchor="mm")
    d.text((n / 2 * s, 64 * s), "7", font=font("lato-black", 34 * s), fill="#1e5a35", anchor="mm")
    # A palette of 256 colours looks the same at this size and is a third of
    # the bytes (the icon is fetched with every first page).
    return downsample(img, n, n).quantize(colors=256, method=Image.FASTOCTREE)


# ---- Loader -----------------------------------------------------------------

def loader_frames(size=48, frames=12):
    """A ring of dots whose brightness chases around; GIF keeps 1-bit alpha,
    so each frame is drawn sharp on transparent."""
    out = []
    for f in range(frames):
        img = canvas(size, size)
        d = ImageDraw.Draw(img)
        for k in range(frames):
            a = 2 * math.pi * k / frames - math.pi / 2
            age = (f - k) % frames
            t = 1 - age / frames
            r = 2.2 + 2.2 * t
            cx, cy = size / 2 + 17 * math.cos(a), size / 2 + 17 * math.sin(a)
            colour = mix("#9e8f71", "#302416", t)
            d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=colour)
        out.append(img)
    return out


def save_loader(path):
    frames = []
    for img in loader_frames():
        alpha = img.getchannel("A").point(lambda v: 255 if v >= 128 else 0)
        rgb = img.convert("RGB")
        p = rgb.quantize(colors=63, method=Image.MEDIANCUT)
        p.paste(63, mask=Image.eval(alpha, lambda v: 255 - v))
        frames.append(p)
    # optimize keeps only the palette entries each frame uses: a third of
    # the size, and it is on every first visit's page.
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=80, loop=0, transparency=63, disposal=2,
                   optimize=True)


def make_all():
    """name -> image, for every fixed-size image of this module."""
    images = {
        "Block": icon((16, 16), block),
        "ChatStats": icon((16, 16), chat_stats),
        "Checked": icon((16, 16), lambda img, d, s: box(img, d, s, True)),
        "Unchecked": icon((16, 16), lambda img, d, s: box(img, d, s, False)),
        "RadioChecked": icon((16, 16), radio),
        "Close": window_button("close", False),
        "CloseHover": window_button("close", True),
        "Max": window_button("max", False),
        "MaxHover": window_button("max", True),
        "Min": window_button("min", False),
        "MinHover": window_button("min", True),
        "Resize": icon((16, 16), resize_grip),
        "Chop": icon((24, 24), chop),
        "Rabbit": icon((24, 24), rabbit),
        "RunTwice": icon((24, 24), run_twice),
        "TableIcons": table_icons(),
        "Seat": seat(),
        "SeatEmpty": seat_empty(),
        "TotalPlate": total_plate(),
        "Drive": icon((16, 16), drive),
        "Folder": icon((16, 16), folder),
        "Logo": logo(),
        "VLLogo": vl_logo(),
        "MobileIcon": mobile_icon(),
    }
    for n in (16, 20, 25, 30, 35, 40):
        images[f"Grad{n}"] = gradient(n)
    for n in (16, 32):
        images[f"Grad{n}H"] = gradient(n, horizontal=True)
    return images
