"""The four card decks, "Cards1" to "Cards4".

Sheet layout (the same for every deck): cells of CARD_W x CARD_H pixels,
13 columns x 5 rows. Column = rank 2, 3, ... 10, J, Q, K, A (left to right);
row = suit clubs, diamonds, hearts, spades (top to bottom), so a card with code
c (1..52) sits at column (c - 1) // 4 and row (c - 1) % 4. The back is the
first cell of the fifth row; the rest of that row is transparent.

Styles: 1 classic two-colour, 2 four-colour, 3 large index (four-colour),
4 dark (four-colour on charcoal).
"""

from PIL import Image, ImageDraw, ImageFilter

from .common import canvas, downsample, font, mix, rgba, vertical_gradient

CARD_W, CARD_H = 90, 126
S = 4  # supersampling factor
W, H = CARD_W * S, CARD_H * S
RADIUS = 7 * S

RANKS = ["2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"]
SUITS = ["c", "d", "h", "s"]
SUIT_GLYPH = {"c": "\u2663", "d": "\u2666", "h": "\u2665", "s": "\u2660"}
COURT_GLYPH = {"J": "\u265e", "Q": "\u265b", "K": "\u265a"}

TWO_COLOUR = {"c": "#151515", "d": "#c8102e", "h": "#c8102e", "s": "#151515"}
FOUR_COLOUR = {"c": "#1a7f37", "d": "#1f5fbf", "h": "#c8102e", "s": "#151515"}
DARK_COLOUR = {"c": "#63d68a", "d": "#59b8ff", "h": "#ff6b6b", "s": "#f2f2f2"}

# Pip centres for 2..10 inside the pip area: (x 0..1, y 0..1).
PIPS = {
    2: [(0.5, 0), (0.5, 1)],
    3: [(0.5, 0), (0.5, 0.5), (0.5, 1)],
    4: [(0, 0), (1, 0), (0, 1), (1, 1)],
    5: [(0, 0), (1, 0), (0.5, 0.5), (0, 1), (1, 1)],
    6: [(0, 0), (1, 0), (0, 0.5), (1, 0.5), (0, 1), (1, 1)],
    7: [(0, 0), (1, 0), (0.5, 0.25), (0, 0.5), (1, 0.5), (0, 1), (1, 1)],
    8: [(0, 0), (1, 0), (0.5, 0.25), (0, 0.5), (1, 0.5), (0.5, 0.75), (0, 1), (1, 1)],
    9: [(0, 0), (1, 0), (0, 1 / 3), (1, 1 / 3), (0.5, 0.5), (0, 2 / 3), (1, 2 / 3), (0, 1), (1, 1)],
    10: [(0, 0), (1, 0), (0.5, 1 / 6), (0, 1 / 3), (1, 1 / 3), (0, 2 / 3), (1, 2 / 3), (0.5, 5 / 6), (0, 1), (1, 1)],
}


def glyph_image(text, fnt, fill):
    """The text rendered and cropped to its ink."""
    probe = ImageDraw.Draw(canvas(1, 1))
    l, t, r, b = probe.textbbox((0, 0), text, font=fnt, anchor="lt")
    img = canvas(r - l + 4, b - t + 4)
    ImageDraw.Draw(img).text((2 - l, 2 - t), text, font=fnt, fill=fill, anchor="lt")
    return img.crop(img.getbbox())


def fit(img, max_w, max_h):
    """Scales down (never up) to fit, keeping the aspect ratio unless too wide."""
    w, h = img.size
    scale = min(1.0, max_h / h)
    nw, nh = w * scale, h * scale
    if nw > max_w:  # squeeze wide ranks such as "10" instead of shrinking them
        nw = max_w
    return img.resize((max(1, int(nw)), max(1, int(nh))), Image.LANCZOS)


def paste_center(dst, img, cx, cy, rotate=False):
    if rotate:
        img = img.transpose(Image.ROTATE_180)
    dst.alpha_composite(img, (int(cx - img.width / 2), int(cy - img.height / 2)))


def pip(suit, size, colour):
    g = glyph_image(SUIT_GLYPH[suit], font("sans", size * 1.35), colour)
    return fit(g, size * 1.2, size)


class Style:
    def __init__(self, name, colours, face, border, rank_font, index_scale=1.0, large=False, court_tint=0.1,
                 court_base="#ffffff"):
        self.court_base = court_base
        self.name = name
        self.colours = colours
        self.face = face
        self.border = border
        self.rank_font = rank_font
        self.index_scale = index_scale
        self.large = large
        self.court_tint = court_tint


def card_base(style):
    img = canvas(W, H)
    d = ImageDraw.Draw(img)
    face = style.face
    if isinstance(face, tuple) and isinstance(face[0], tuple):
        grad = vertical_gradient(W, H, face)
        m = Image.new("L", (W, H), 0)
        ImageDraw.Draw(m).rounded_rectangle((0, 0, W - 1, H - 1), radius=RADIUS, fill=255)
        img.paste(grad, (0, 0), m)
        d = ImageDraw.Draw(img)
        d.rounded_rectangle((0, 0, W - 1, H - 1), radius=RADIUS, outline=style.border, width=S)
    else:
        d.rounded_rectangle((0, 0, W - 1, H - 1), radius=RADIUS, fill=face, outline=style.border, width=S)
    return img


def index_images(style, rank, suit):
    colour = style.colours[suit]
    if style.large:
        r = fit(glyph_image(rank, font(style.rank_font, 64 * S), colour), 40 * S, 44 * S)
        s = pip(suit, 24 * S, colour)
    else:
        r = fit(glyph_image(rank, font(style.rank_font, 24 * S), colour), 15 * S, 17 * S * style.index_scale)
        s = pip(suit, 13 * S * style.index_scale, colour)
    return r, s


def draw_index(img, style, rank, suit):
    r, s = index_images(style, rank, suit)
    if style.large:
        paste_center(img, r, 6 * S + r.width / 2, 5 * S + r.height / 2)
        paste_center(img, s, 6 * S + s.width / 2 + 2 * S, 5 * S + r.height + 5 * S + s.height / 2)
        return
    cx = 10 * S
    top = 6 * S
    for rotate in (False, True):
        layer = canvas(W, H)
        paste_center(layer, r, cx, top + r.height / 2)
        paste_center(layer, s, cx, top + r.height + 3 * S + s.height / 2)
        if rotate:
            layer = layer.transpose(Image.ROTATE_180)
        img.alpha_composite(layer)


def draw_pips(img, style, rank, suit):
    colour = style.colours[suit]
    n = int(rank)
    size = 18 * S if n < 9 else 16 * S
    p = pip(suit, size, colour)
    x0, x1 = 31 * S, W - 31 * S
    y0, y1 = 20 * S, H - 20 * S
    for fx, fy in PIPS[n]:
        cx = x0 + (x1 - x0) * fx
        cy = y0 + (y1 - y0) * fy
        paste_center(img, p, cx, cy, rotate=fy > 0.5)


def draw_ace(img, style, suit):
    colour = style.colours[suit]
    size = 46 * S if suit == "s" else 38 * S
    if suit == "s" and style.name == "classic":
        d = ImageDraw.Draw(img)
        r = 30 * S
        d.ellipse((W / 2 - r, H / 2 - r, W / 2 + r, H / 2 + r), outline=mix(colour, "#ffffff", 0.55), width=int(1.5 * S))
    paste_center(img, pip(suit, size, colour), W / 2, H / 2)


def draw_court(img, style, rank, suit):
    colour = style.colours[suit]
    fx0, fy0, fx1, fy1 = 22 * S, 17 * S, W - 22 * S, H - 17 * S
    fw, fh = fx1 - fx0, fy1 - fy0
    frame = canvas(fw, fh)
    fd = ImageDraw.Draw(frame)
    tint = mix(style.court_base, colour, style.court_tint)
    fd.rectangle((0, 0, fw - 1, fh - 1), fill=tint, outline=colour, width=int(1.5 * S))
    # One half of a mirrored court figure: the piece and the suit beside it.
    half = canvas(fw, fh // 2)
    figure = fit(glyph_image(COURT_GLYPH[rank], font("sans", 70 * S), colour), fw * 0.62, fh * 0.40)
    paste_center(half, figure, fw * 0.44, fh * 0.26)
    small = pip(suit, 11 * S, colour)
    paste_center(half, small, fw * 0.82, fh * 0.10)
    frame.alpha_composite(half, (0, 0))
    frame.alpha_composite(half.transpose(Image.ROTATE_180), (0, fh - half.height))
    fd = ImageDraw.Draw(frame)
    fd.line((int(1.5 * S), fh / 2, fw - int(1.5 * S), fh / 2), fill=mix(tint, colour, 0.5), width=int(S))
    img.alpha_composite(frame, (fx0, fy0))


def draw_large(img, style, rank, suit):
    """Large index: big rank and suit at the top left, a big suit at the bottom right."""
    colour = style.colours[suit]
    big = pip(suit, 44 * S, colour)
    paste_center(img, big, W - 8 * S - big.width / 2, H - 8 * S - big.height / 2)
    if rank in COURT_GLYPH:
        fig = fit(glyph_image(COURT_GLYPH[rank], font("sans", 40 * S), mix(colour, "#ffffff", 0.55)), 30 * S, 30 * S)
        paste_center(img, fig, W - 24 * S, 24 * S)


def make_face(style, rank, suit):
    img = card_base(style)
    if style.large:
        draw_large(img, style, rank, suit)
        draw_index(img, style, rank, suit)
        return img
    draw_index(img, style, rank, suit)
    if rank == "A":
        draw_ace(img, style, suit)
    elif rank in COURT_GLYPH:
        draw_court(img, style, rank, suit)
    else:
        draw_pips(img, style, rank, suit)
    return img


# ---- Backs -----------------------------------------------------------------

def back_frame(base, border="#ffffff", inset=5):
    img = canvas(W, H)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, W - 1, H - 1), radius=RADIUS, fill=border, outline="#9a9a9a", width=S)
    box = (inset * S, inset * S, W - inset * S, H - inset * S)
    return img, box


def pattern_in(img, box, pattern, radius=3 * S):
    x0, y0, x1, y1 = [int(v) for v in box]
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).rounded_rectangle(box, radius=radius, fill=255)
    layer = canvas(*img.size)
    layer.paste(pattern.resize((x1 - x0, y1 - y0)), (x0, y0))
    img.paste(layer, (0, 0), m)
    return img


def lattice(w, h, bg, line, step, width):
    p = canvas(w, h, rgba(bg))
    d = ImageDraw.Draw(p)
    for k in range(-h, w + h, step):
        d.line((k, 0, k + h, h), fill=line, width=width)
        d.line((k, h, k + h, 0), fill=line, width=width)
    return p


def back_classic():
    img, box = back_frame("#b3202a")
    w, h = box[2] - box[0], box[3] - box[1]
    p = lattice(w, h, "#a61b25", "#d0505a", 9 * S, int(0.9 * S))
    d = ImageDraw.Draw(p)
    d.rectangle((2 * S, 2 * S, w - 2 * S, h - 2 * S), outline="#f3d7d9", width=S)
    cx, cy = w / 2, h / 2
    d.ellipse((cx - 20 * S, cy - 26 * S, cx + 20 * S, cy + 26 * S), fill="#a61b25", outline="#f3d7d9", width=int(1.5 * S))
    paste_center(p, pip("h", 22 * S, "#f3d7d9"), cx, cy)
    return pattern_in(img, box, p)


def back_blue():
    img, box = back_frame("#1f4e9c")
    w, h = box[2] - box[0], box[3] - box[1]
    p = canvas(w, h, rgba("#1f4e9c"))
    d = ImageDraw.Draw(p)
    step = 12 * S
    for y in range(-step, h + step, step):
        for x in range(-step, w + step, step):
            ox = step / 2 if (y // step) % 2 else 0
            r = 4.5 * S
            d.ellipse((x + ox - r, y - r, x + ox + r, y + r), outline="#5d86cf", width=int(0.9 * S))
    d.rectangle((2 * S, 2 * S, w - 2 * S, h - 2 * S), outline="#dce6f7", width=S)
    cx, cy = w / 2, h / 2
    d.rounded_rectangle((cx - 18 * S, cy - 18 * S, cx + 18 * S, cy + 18 * S), radius=4 * S, fill="#1f4e9c", outline="#dce6f7", width=int(1.5 * S))
    paste_center(p, pip("d", 22 * S, "#dce6f7"), cx, cy)
    return pattern_in(img, box, p)


def back_green():
    img, box = back_frame("#1d7a46")
    w, h = box[2] - box[0], box[3] - box[1]
    p = canvas(w, h, rgba("#1d7a46"))
    d = ImageDraw.Draw(p)
    step = 7 * S
    for k in range(-h, w + h, step):
        d.line((k, h, k + h, 0), fill="#2b9159", width=int(2.2 * S))
    d.rectangle((2 * S, 2 * S, w - 2 * S, h - 2 * S), outline="#e2f2e8", width=S)
    cx, cy = w / 2, h / 2
    d.ellipse((cx - 19 * S, cy - 19 * S, cx + 19 * S, cy + 19 * S), fill="#1d7a46", outline="#e2f2e8", width=int(1.5 * S))
    paste_center(p, pip("c", 22 * S, "#e2f2e8"), cx, cy)
    return pattern_in(img, box, p)


def back_dark():
    img, box = back_frame("#1b2029", border="#1b2029", inset=4)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, W - 1, H - 1), radius=RADIUS, outline="#3a4252", width=S)
    w, h = box[2] - box[0], box[3] - box[1]
    gold = "#c9a45c"
    p = canvas(w, h, rgba("#222834"))
    pd = ImageDraw.Draw(p)
    for i, inset in enumerate((3, 6)):
        pd.rectangle((inset * S, inset * S, w - inset * S, h - inset * S), outline=gold, width=int((1.4 if i == 0 else 0.8) * S))
    # Art-deco rays from the centre.
    cx, cy = w / 2, h / 2
    for k in range(0, 360, 15):
        import math
        a = math.radians(k)
        pd.line((cx + math.cos(a) * 16 * S, cy + math.sin(a) * 16 * S, cx + math.cos(a) * 60 * S, cy + math.sin(a) * 60 * S), fill=mix(gold, "#222834", 0.6), width=int(0.8 * S))
    pd.rectangle((6 * S + S, 6 * S + S, w - 7 * S, h - 7 * S), outline=None)
    inner = Image.new("L", (w, h), 0)
    ImageDraw.Draw(inner).rectangle((7 * S, 7 * S, w - 7 * S, h - 7 * S), fill=255)
    bg = canvas(w, h, rgba("#222834"))
    framed = Image.composite(p, bg, inner)
    fd = ImageDraw.Draw(framed)
    for i, inset in enumerate((3, 6)):
        fd.rectangle((inset * S, inset * S, w - inset * S, h - inset * S), outline=gold, width=int((1.4 if i == 0 else 0.8) * S))
    fd.ellipse((cx - 15 * S, cy - 15 * S, cx + 15 * S, cy + 15 * S), fill="#222834", outline=gold, width=int(1.4 * S))
    paste_center(framed, pip("s", 17 * S, gold), cx, cy)
    return pattern_in(img, box, framed, radius=2 * S)


STYLES = [
    (Style("classic", TWO_COLOUR, "#ffffff", "#8c8c8c", "serif-bold"), back_classic),
    (Style("four", FOUR_COLOUR, "#ffffff", "#8c8c8c", "sans-bold"), back_blue),
    (Style("large", FOUR_COLOUR, "#ffffff", "#8c8c8c", "lato-black", large=True), back_green),
    (Style("dark", DARK_COLOUR, ((0, "#2a3140"), (1, "#1c212b")), "#4a5366", "lato-heavy", court_tint=0.14,
           court_base="#232937"), back_dark),
]


def make_deck(number):
    style, back = STYLES[number - 1]
    sheet = canvas(CARD_W * 13, CARD_H * 5)
    for col, rank in enumerate(RANKS):
        for row, suit in enumerate(SUITS):
            face = downsample(make_face(style, rank, suit), CARD_W, CARD_H)
            sheet.alpha_composite(face, (col * CARD_W, row * CARD_H))
    sheet.alpha_composite(downsample(back(), CARD_W, CARD_H), (0, 4 * CARD_H))
    return sheet
