"""Drawing helpers shared by the image generators."""

import os
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_FILES = {
    "sans": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "sans-bold": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "serif-bold": "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "lato-bold": "/usr/share/fonts/truetype/lato/Lato-Bold.ttf",
    "lato-black": "/usr/share/fonts/truetype/lato/Lato-Black.ttf",
    "lato-heavy": "/usr/share/fonts/truetype/lato/Lato-Heavy.ttf",
}

_fonts = {}


def font(name, size):
    key = (name, int(size))
    if key not in _fonts:
        path = FONT_FILES[name]
        if not os.path.exists(path):
            raise SystemExit(f"missing font {path} (install fonts-dejavu-core and fonts-lato)")
        _fonts[key] = ImageFont.truetype(path, int(size))
    return _fonts[key]


def rgba(color, alpha=255):
    """'#rrggbb' or an (r, g, b) tuple -> (r, g, b, a)."""
    if isinstance(color, str):
        color = color.lstrip("#")
        return (int(color[0:2], 16), int(color[2:4], 16), int(color[4:6], 16), alpha)
    if len(color) == 4:
        return tuple(color)
    return (color[0], color[1], color[2], alpha)


def mix(a, b, t):
    a, b = rgba(a), rgba(b)
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))


def canvas(w, h, color=(0, 0, 0, 0)):
    return Image.new("RGBA", (int(w), int(h)), color)


def downsample(img, w, h):
    """Supersampled drawing -> final size (the anti-aliasing of everything here)."""
    return img.resize((int(w), int(h)), Image.LANCZOS)


def vertical_gradient(w, h, stops):
    """stops: [(position 0..1, colour)], drawn top to bottom."""
    column = canvas(1, h)
    px = column.load()
    for y in range(int(h)):
        t = y / max(1, h - 1)
        c = rgba(stops[-1][1])
        for i in range(len(stops) - 1):
            p0, c0 = stops[i]
            p1, c1 = stops[i + 1]
            if p0 <= t <= p1:
                c = mix(c0, c1, (t - p0) / max(1e-9, p1 - p0))
                break
        px[0, y] = c
    return column.resize((int(w), int(h)), Image.NEAREST)


def horizontal_gradient(w, h, stops):
    return vertical_gradient(h, w, stops).transpose(Image.TRANSPOSE)


def mask_rounded(w, h, r):
    m = Image.new("L", (int(w), int(h)), 0)
    ImageDraw.Draw(m).rounded_rectangle((0, 0, w - 1, h - 1), radius=r, fill=255)
    return m


def paste_masked(dst, src, mask, xy=(0, 0)):
    """Composites src onto dst through mask (alpha of src multiplied by mask)."""
    layer = canvas(*dst.size)
    tmp = src.copy()
    a = tmp.getchannel("A")
    a = Image.composite(a, Image.new("L", a.size, 0), mask)
    tmp.putalpha(a)
    layer.paste(tmp, xy)
    return Image.alpha_composite(dst, layer)


def shadow(size, box, radius, blur, color=(0, 0, 0, 110)):
    """A soft drop shadow of a rounded box, as its own layer."""
    layer = canvas(*size)
    ImageDraw.Draw(layer).rounded_rectangle(box, radius=radius, fill=color)
    return layer.filter(ImageFilter.GaussianBlur(blur))


def text_center(draw, xy, text, fnt, fill, anchor="mm", **kw):
    draw.text(xy, text, font=fnt, fill=fill, anchor=anchor, **kw)


def save_png(img, path):
    img.save(path, "PNG", optimize=True)
    return path
