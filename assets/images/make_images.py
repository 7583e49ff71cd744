#!/usr/bin/python3
"""Re-creates every embedded image in this folder.

Run with Debian's Python and Pillow (python3-pil) and the fonts-dejavu-core and
fonts-lato packages:  /usr/bin/python3 assets/images/make_images.py

The file name is the image's name as the server serves it (the table image is
VLTable.png, served as "Table" + its CRC). The layouts of the sprite sheets are
described at the top of gen/cards.py, gen/chips.py and gen/avatars.py; the other
images in gen/ui.py and gen/table.py.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from gen import avatars, cards, chips, table, ui  # noqa: E402
from gen.common import save_png  # noqa: E402


def main():
    out = {}
    for n in range(1, 5):
        out[f"Cards{n}"] = cards.make_deck(n)
    out["Chips"] = chips.make_chips()
    out["Avatars"] = avatars.make_avatars()
    out["VLTable"] = table.make_table()
    out.update(ui.make_all())
    for name, img in sorted(out.items()):
        save_png(img, os.path.join(HERE, name + ".png"))
    ui.save_loader(os.path.join(HERE, "Loader.gif"))
    total = sum(os.path.getsize(os.path.join(HERE, f)) for f in os.listdir(HERE) if f.endswith((".png", ".gif")))
    print(f"{len(out) + 1} images, {total / 1024:.0f} KiB")


if __name__ == "__main__":
    main()
