#!/usr/bin/env python3
"""Draws the panel's artwork: the 302 x 184 panel at rest (main.bmp), the three
lit faces the module copies over their rectangles (bypass_lit.bmp,
options_lit.bmp, tracklink_lit.bmp) and the vertical drag cursor
(plus_minus.cur).

Needs Debian's python3-pil (Pillow) and fonts-dejavu-core. Run from this
folder with /usr/bin/python3; the output is deterministic and committed
beside the script, so the build needs no imaging tool.

At run time the module draws the value texts and track labels itself, in
black, centred over the whole rectangles below, so every such area is light
and its middle is kept plain; captions sit outside all rectangles. Light
comes from the top left: raised things are bright on top/left, sunken fields
are dark on top/left.
"""
import math
import os
import random
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

# ---------------------------------------------------------------- layout --
# Client coordinates (left, top, right, bottom), right column and bottom row
# included: width = right - left + 1. These must match the module.
PANEL_SIZE = (302, 184)
CLOSE_RECT = (249, 39, 276, 52)
BYPASS_RECT = (228, 65, 279, 92)
OPTIONS_RECT = (228, 99, 279, 126)
TRACK_LINK_RECT = (221, 138, 287, 161)
SPEED_RECT = (30, 48, 107, 66)
TEMPO_RECT = (122, 48, 199, 66)
SEMITONES_RECT = (30, 99, 107, 117)
CENTS_RECT = (122, 99, 199, 117)

TITLE_BOTTOM = 27          # last row of the title strip
RIGHT_PLATE = (216, 33, 292, 179)   # recessed plate behind the right column

# --------------------------------------------------------------- palette --
BODY_TOP, BODY_BOTTOM = (0x3A, 0x40, 0x49), (0x26, 0x2A, 0x31)
TITLE_TOP, TITLE_BOTTOM_COLOUR = (0x1F, 0x23, 0x29), (0x16, 0x19, 0x1D)
EDGE_DARK = (0x0D, 0x0F, 0x12)      # outlines, deepest shadows
BEVEL_LIGHT = (0x5A, 0x62, 0x6D)    # highlight edge on the dark body
BEVEL_DARK = (0x17, 0x1A, 0x1E)     # shadow edge on the dark body
CAPTION = (0xC4, 0xCC, 0xD5)
CAPTION_DIM = (0x86, 0x91, 0x9D)
ACCENT = (0x6F, 0xC6, 0xD8)         # cool cyan: title mark, group heading
TITLE_TEXT = (0xEE, 0xF1, 0xF4)

FIELD_TOP, FIELD_BOTTOM = (0xE2, 0xE6, 0xEA), (0xF6, 0xF8, 0xF9)
FIELD_INNER_SHADOW = (0x8E, 0x96, 0x9F)
FIELD_GLYPH = (0x5A, 0x64, 0x70)    # list triangle and spin arrows
FIELD_SEPARATOR = (0xC3, 0xC9, 0xD0)

# Track Link lit: a light coral red, still clearly red, black text reads.
TRACK_LIT_TOP, TRACK_LIT_BOTTOM = (0xFA, 0xAE, 0xA2), (0xEE, 0x78, 0x69)
TRACK_LIT_INNER_SHADOW = (0xB0, 0x44, 0x3A)
TRACK_LIT_GLYPH = (0x62, 0x1E, 0x18)

# Raised buttons: (face top, face bottom, top highlight, bottom shadow, text,
# text emboss) for each state.
BUTTON_REST = ((0x59, 0x61, 0x6C), (0x3B, 0x41, 0x4A), (0x7A, 0x83, 0x8F),
               (0x2C, 0x31, 0x38), (0xDE, 0xE3, 0xE8), (0x1A, 0x1D, 0x21))
BUTTON_GREEN = ((0xA6, 0xEE, 0x86), (0x45, 0xB2, 0x3A), (0xD2, 0xF9, 0xBE),
                (0x2F, 0x85, 0x28), (0x0C, 0x2A, 0x0A), (0xB9, 0xF2, 0x9F))
BUTTON_AMBER = ((0xE3, 0x9A, 0x30), (0xFF, 0xD6, 0x84), (0xB8, 0x72, 0x1C),
                (0xFF, 0xE9, 0xB8), (0x3A, 0x22, 0x04), (0xFF, 0xE6, 0xB0))

# ----------------------------------------------------------------- fonts --
FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
FONT_TITLE = ImageFont.truetype(FONT_DIR + "DejaVuSans-Bold.ttf", 14)
FONT_TAGLINE = ImageFont.truetype(FONT_DIR + "DejaVuSansCondensed.ttf", 9)
FONT_CAPTION = ImageFont.truetype(FONT_DIR + "DejaVuSansCondensed-Bold.ttf", 9)
FONT_BUTTON = ImageFont.truetype(FONT_DIR + "DejaVuSansCondensed-Bold.ttf", 11)
FONT_UNIT = ImageFont.truetype(FONT_DIR + "DejaVuSans.ttf", 11)

SS = 4  # supersampling factor for rounded shapes


# --------------------------------------------------------------- helpers --
def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def size_of(rect):
    left, top, right, bottom = rect
    return right - left + 1, bottom - top + 1


def vertical_gradient(width, height, top, bottom):
    img = Image.new("RGB", (width, height))
    draw = ImageDraw.Draw(img)
    for y in range(height):
        draw.line([(0, y), (width - 1, y)], fill=lerp(top, bottom, y / max(1, height - 1)))
    return img


def text_width(text, font, tracking=0):
    if not tracking:
        return font.getlength(text)
    return sum(font.getlength(c) for c in text) + tracking * (len(text) - 1)


def draw_text(draw, x, y, text, font, fill, tracking=0):
    """Draws text with its top-left ink-box origin at (x, y); tracking spaces
    capitals out by whole pixels so small headings stay crisp."""
    if not tracking:
        draw.text((x, y), text, font=font, fill=fill)
        return
    for c in text:
        draw.text((x, y), c, font=font, fill=fill)
        x += font.getlength(c) + tracking


def centred_text(draw, cx, cy, text, font, fill, tracking=0, shadow=None):
    """Centres the ink of text on (cx, cy), snapped to whole pixels."""
    left, top, right, bottom = font.getbbox(text)
    w = text_width(text, font, tracking)
    x = round(cx - w / 2)
    y = round(cy - (top + bottom) / 2)
    if shadow:
        draw_text(draw, x, y + 1, text, font, shadow, tracking)
    draw_text(draw, x, y, text, font, fill, tracking)


def rect_centre(rect):
    left, top, right, bottom = rect
    return (left + right + 1) / 2, (top + bottom + 1) / 2


def sunken_frame(draw, rect, inner_shadow):
    """Two-pixel sunken edge: outer ring against the body, inner ring the
    shadow the rim casts on the face."""
    l, t, r, b = rect
    draw.line([(l, t), (r - 1, t)], fill=BEVEL_DARK)
    draw.line([(l, t), (l, b - 1)], fill=BEVEL_DARK)
    draw.line([(l, b), (r, b)], fill=BEVEL_LIGHT)
    draw.line([(r, t), (r, b)], fill=BEVEL_LIGHT)
    draw.line([(l + 1, t + 1), (r - 1, t + 1)], fill=EDGE_DARK)
    draw.line([(l + 1, t + 1), (l + 1, b - 1)], fill=EDGE_DARK)
    draw.line([(l + 2, t + 2), (r - 1, t + 2)], fill=inner_shadow)
    draw.line([(l + 2, t + 2), (l + 2, b - 1)], fill=inner_shadow)


def down_triangle(draw, x, y, width, fill):
    """Pixel-exact triangle pointing down, apex row included (width odd)."""
    for k in range((width + 1) // 2):
        draw.line([(x + k, y + k), (x + width - 1 - k, y + k)], fill=fill)


def up_triangle(draw, x, y, width, fill):
    rows = (width + 1) // 2
    for k in range(rows):
        draw.line([(x + k, y + rows - 1 - k), (x + width - 1 - k, y + rows - 1 - k)], fill=fill)


# ------------------------------------------------------------------ body --
def draw_body(img):
    """Slate body with a faint horizontal brush, a dark title strip and a
    raised outer bevel."""
    w, h = img.size
    img.paste(vertical_gradient(w, h, BODY_TOP, BODY_BOTTOM))
    px = img.load()
    rnd = random.Random(1977)  # fixed seed: the art must regenerate identically
    for y in range(h):
        row = rnd.uniform(-2.2, 2.2)
        for x in range(w):
            d = row + rnd.uniform(-1.0, 1.0)
            px[x, y] = tuple(max(0, min(255, round(c + d))) for c in px[x, y])

    draw = ImageDraw.Draw(img)
    img.paste(vertical_gradient(w, TITLE_BOTTOM + 1, TITLE_TOP, TITLE_BOTTOM_COLOUR), (0, 0))
    # The strip sits a step below the body: dark line under it, light above the body.
    draw.line([(0, TITLE_BOTTOM), (w - 1, TITLE_BOTTOM)], fill=EDGE_DARK)
    draw.line([(0, TITLE_BOTTOM + 1), (w - 1, TITLE_BOTTOM + 1)], fill=BEVEL_LIGHT)
    # A thin cyan rule under the title fading out to the right.
    for x in range(1, w - 1):
        t = max(0.0, 1 - x / 220) ** 1.5
        draw.point((x, TITLE_BOTTOM - 1), fill=lerp(TITLE_BOTTOM_COLOUR, ACCENT, 0.8 * t))

    # Raised outer edge of the whole panel.
    draw.rectangle([0, 0, w - 1, h - 1], outline=EDGE_DARK)
    draw.line([(1, 1), (w - 2, 1)], fill=(0x3A, 0x40, 0x48))
    draw.line([(1, 1), (1, TITLE_BOTTOM - 1)], fill=(0x33, 0x38, 0x40))
    draw.line([(1, TITLE_BOTTOM + 1), (1, h - 2)], fill=BEVEL_LIGHT)
    draw.line([(1, h - 2), (w - 2, h - 2)], fill=BEVEL_DARK)
    draw.line([(w - 2, TITLE_BOTTOM + 1), (w - 2, h - 2)], fill=BEVEL_DARK)


def draw_right_plate(img):
    """A shallow recess grouping the buttons and the Track Link field."""
    l, t, r, b = RIGHT_PLATE
    plate = vertical_gradient(r - l - 1, b - t - 1, (0x2C, 0x31, 0x38), (0x22, 0x26, 0x2C))
    # Keep the brush texture: blend rather than replace.
    region = img.crop((l + 1, t + 1, r, b))
    img.paste(Image.blend(region, plate, 0.55), (l + 1, t + 1))
    draw = ImageDraw.Draw(img)
    draw.line([(l, t), (r - 1, t)], fill=BEVEL_DARK)
    draw.line([(l, t), (l, b - 1)], fill=BEVEL_DARK)
    draw.line([(l, b), (r, b)], fill=BEVEL_LIGHT)
    draw.line([(r, t), (r, b)], fill=BEVEL_LIGHT)


def draw_title_mark(img, cx=15, cy=13, rad=8):
    """A cyan ring holding one sine period, drawn at 4x for smooth curves."""
    box = (cx - rad - 1, cy - rad - 1, cx + rad + 2, cy + rad + 2)
    small = img.crop(box)
    big = small.resize((small.width * SS, small.height * SS), Image.NEAREST)
    draw = ImageDraw.Draw(big)
    c = (rad + 1) * SS + SS // 2
    draw.ellipse([c - rad * SS, c - rad * SS, c + rad * SS, c + rad * SS], outline=ACCENT,
                 width=round(1.4 * SS))
    wave = [(c + (i / 40 - 0.5) * 10 * SS, c - math.sin(i / 40 * 2 * math.pi) * 3.2 * SS)
            for i in range(41)]
    draw.line(wave, fill=TITLE_TEXT, width=round(1.3 * SS), joint="curve")
    img.paste(big.resize(small.size, Image.BOX), box[:2])


def draw_title(img):
    """Product name, left in the title strip beside the mark, with a dark
    drop shadow one row down."""
    draw_title_mark(img)
    draw = ImageDraw.Draw(img)
    name = "Calvore Lumenwick"
    _, top, _, bottom = FONT_TITLE.getbbox(name)
    y = round(TITLE_BOTTOM / 2 - (top + bottom) / 2)
    draw.text((30, y + 1), name, font=FONT_TITLE, fill=EDGE_DARK)
    draw.text((30, y), name, font=FONT_TITLE, fill=TITLE_TEXT)


# ---------------------------------------------------------- value fields --
def draw_value_field(img, rect):
    """Light sunken spin field: list triangle top left, up/down arrows at the
    right end, the middle left plain for the module's centred value text."""
    l, t, r, b = rect
    w, h = size_of(rect)
    img.paste(vertical_gradient(w - 3, h - 3, FIELD_TOP, FIELD_BOTTOM), (l + 2, t + 2))
    draw = ImageDraw.Draw(img)
    sunken_frame(draw, rect, FIELD_INNER_SHADOW)
    down_triangle(draw, l + 4, t + 4, 7, FIELD_GLYPH)
    # Spin column: a faint divider, then the two arrows stacked.
    draw.line([(r - 11, t + 4), (r - 11, b - 3)], fill=FIELD_SEPARATOR)
    draw.line([(r - 10, t + 4), (r - 10, b - 3)], fill=(0xFF, 0xFF, 0xFF))
    up_triangle(draw, r - 7, t + 4, 5, FIELD_GLYPH)
    down_triangle(draw, r - 7, b - 6, 5, FIELD_GLYPH)


def draw_field_captions(img):
    draw = ImageDraw.Draw(img)
    for rect, text in ((SPEED_RECT, "SPEED"), (TEMPO_RECT, "TEMPO")):
        cx, _ = rect_centre(rect)
        centred_text(draw, cx, 41, text, FONT_CAPTION, CAPTION, tracking=1, shadow=BEVEL_DARK)
    for rect, text in ((SEMITONES_RECT, "SEMITONES"), (CENTS_RECT, "CENTS")):
        cx, _ = rect_centre(rect)
        centred_text(draw, cx, 126, text, FONT_CAPTION, CAPTION, tracking=1, shadow=BEVEL_DARK)
    # Percent signs just right of the two upper fields.
    # Speed's must fit in the 14-pixel gap before Tempo (x 108..121).
    for rect in (SPEED_RECT, TEMPO_RECT):
        _, cy = rect_centre(rect)
        centred_text(draw, rect[2] + 8, cy, "%", FONT_UNIT, CAPTION_DIM, shadow=BEVEL_DARK)


def draw_footer(img):
    """Fills the quiet lower left with an engraved tagline under a groove,
    dim enough not to read as another control's caption."""
    draw = ImageDraw.Draw(img)
    left, right = SPEED_RECT[0], TEMPO_RECT[2]
    y = 148
    draw.line([(left, y), (right, y)], fill=BEVEL_DARK)
    draw.line([(left, y + 1), (right, y + 1)], fill=BEVEL_LIGHT)
    centred_text(draw, (left + right + 1) / 2, 163, "PITCH \u00b7 TEMPO \u00b7 SPEED", FONT_TAGLINE,
                 CAPTION_DIM, tracking=2, shadow=BEVEL_DARK)


def draw_pitch_heading(img):
    """Group heading over the lower row: cyan caps between two engraved rules
    that run out to the outer edges of the two fields."""
    draw = ImageDraw.Draw(img)
    left, right = SEMITONES_RECT[0], CENTS_RECT[2]
    cx, cy = (left + right + 1) / 2, 84
    text = "PITCH SHIFT"
    centred_text(draw, cx, cy, text, FONT_CAPTION, ACCENT, tracking=1, shadow=BEVEL_DARK)
    half = text_width(text, FONT_CAPTION, 1) / 2
    for x0, x1 in ((left, round(cx - half) - 6), (round(cx + half) + 5, right)):
        draw.line([(x0, cy), (x1, cy)], fill=BEVEL_DARK)
        draw.line([(x0, cy + 1), (x1, cy + 1)], fill=BEVEL_LIGHT)
    # Little end ticks so the rules read as a bracket over both fields.
    for x in (left, right):
        draw.line([(x, cy), (x, cy + 5)], fill=BEVEL_DARK)
        draw.line([(x + 1, cy + 1), (x + 1, cy + 5)], fill=BEVEL_LIGHT)


# ------------------------------------------------------------ Track Link --
def draw_track_link(img, lit):
    """Sunken light field with a menu triangle in its left quarter; lit, the
    same field turns coral red (track link off)."""
    l, t, r, b = TRACK_LINK_RECT
    w, h = size_of(TRACK_LINK_RECT)
    if lit:
        top, bottom, shadow, glyph = TRACK_LIT_TOP, TRACK_LIT_BOTTOM, TRACK_LIT_INNER_SHADOW, TRACK_LIT_GLYPH
    else:
        top, bottom, shadow, glyph = FIELD_TOP, FIELD_BOTTOM, FIELD_INNER_SHADOW, FIELD_GLYPH
    img.paste(vertical_gradient(w - 3, h - 3, top, bottom), (l + 2, t + 2))
    draw = ImageDraw.Draw(img)
    sunken_frame(draw, TRACK_LINK_RECT, shadow)
    down_triangle(draw, l + 6, t + 10, 7, glyph)


def draw_track_caption(img):
    draw = ImageDraw.Draw(img)
    cx, _ = rect_centre(TRACK_LINK_RECT)
    centred_text(draw, cx, 170, "TRACK LINK", FONT_CAPTION, CAPTION, tracking=1, shadow=BEVEL_DARK)


# --------------------------------------------------------------- buttons --
def raised_button(img, rect, style, radius, pressed=False):
    """Rounded raised button drawn in place at 4x so its corners blend into
    whatever is already under it."""
    l, t, r, b = rect
    w, h = size_of(rect)
    face_top, face_bottom, hi, lo, _, _ = style
    # The 1x face with its bevel, later scaled up and cut by a rounded mask.
    face = vertical_gradient(w - 2, h - 2, face_top, face_bottom)
    fd = ImageDraw.Draw(face)
    fd.line([(0, 0), (w - 3, 0)], fill=hi)
    fd.line([(0, 0), (0, h - 3)], fill=lerp(hi, face_top, 0.5))
    fd.line([(0, h - 3), (w - 3, h - 3)], fill=lo)
    fd.line([(w - 3, 0), (w - 3, h - 3)], fill=lerp(lo, face_bottom, 0.4))
    if pressed:
        # Pushed in: a second shadow row under the top edge.
        fd.line([(1, 1), (w - 4, 1)], fill=lerp(hi, face_top, 0.5))

    big = img.crop((l, t, r + 1, b + 1)).resize((w * SS, h * SS), Image.NEAREST)
    outline = Image.new("L", big.size, 0)
    ImageDraw.Draw(outline).rounded_rectangle([0, 0, w * SS - 1, h * SS - 1], radius * SS, fill=255)
    big.paste(EDGE_DARK, mask=outline)
    inner = Image.new("L", big.size, 0)
    ImageDraw.Draw(inner).rounded_rectangle([SS, SS, (w - 1) * SS - 1, (h - 1) * SS - 1],
                                            (radius - 1) * SS, fill=255)
    big.paste(face.resize(((w - 2) * SS, (h - 2) * SS), Image.NEAREST), (SS, SS),
              inner.crop((SS, SS, (w - 1) * SS, (h - 1) * SS)))
    img.paste(big.resize((w, h), Image.BOX), (l, t))


def draw_labelled_button(img, rect, label, style, pressed=False):
    raised_button(img, rect, style, radius=4, pressed=pressed)
    cx, cy = rect_centre(rect)
    centred_text(ImageDraw.Draw(img), cx, cy + (1 if pressed else 0), label, FONT_BUTTON,
                 style[4], shadow=style[5])


def draw_close_button(img):
    raised_button(img, CLOSE_RECT, BUTTON_REST, radius=3)
    cx, cy = rect_centre(CLOSE_RECT)
    draw = ImageDraw.Draw(img)
    x0, y0 = round(cx - 4), round(cy - 1)
    draw.rectangle([x0, y0 + 1, x0 + 7, y0 + 2], fill=BUTTON_REST[5])
    draw.rectangle([x0, y0, x0 + 7, y0 + 1], fill=BUTTON_REST[4])


# ----------------------------------------------------------------- panel --
def draw_panel():
    img = Image.new("RGB", PANEL_SIZE)
    draw_body(img)
    draw_right_plate(img)
    draw_title(img)
    for rect in (SPEED_RECT, TEMPO_RECT, SEMITONES_RECT, CENTS_RECT):
        draw_value_field(img, rect)
    draw_field_captions(img)
    draw_pitch_heading(img)
    draw_footer(img)
    background = img.copy()  # what lies under the buttons, for the lit faces
    draw_close_button(img)
    draw_labelled_button(img, BYPASS_RECT, "Bypass", BUTTON_REST)
    draw_labelled_button(img, OPTIONS_RECT, "Options", BUTTON_REST)
    draw_track_link(img, lit=False)
    draw_track_caption(img)
    return img, background


def lit_face(background, rect, paint):
    """Paints the lit state over the same background and cuts out exactly the
    rectangle, so the face differs from main.bmp only where it lights up."""
    canvas = background.copy()
    paint(canvas)
    l, t, r, b = rect
    return canvas.crop((l, t, r + 1, b + 1))


# ---------------------------------------------------------------- output --
def write_bmp(path, img):
    """24-bit BI_RGB, bottom-up, rows padded to 4 bytes."""
    img = img.convert("RGB")
    width, height = img.size
    stride = (width * 3 + 3) & ~3
    raw = img.tobytes("raw", "BGR")
    pad = b"\0" * (stride - width * 3)
    pixels = b"".join(raw[y * width * 3:(y + 1) * width * 3] + pad for y in range(height - 1, -1, -1))
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


CURSOR_CENTRE = 15  # shaft column; also the hot spot's column and row


def cursor_masks():
    """Black and white pixel sets of a vertical double-headed arrow: a 1-pixel
    black shaft with 9-wide heads, ringed by a 1-pixel white outline so it
    shows on any background. Rows 2..28 are black, so row 15 is mid-shaft."""
    c = CURSOR_CENTRE
    black = set()
    for k in range(5):                    # heads: apex rows 2 and 28
        for x in range(c - k, c + k + 1):
            black.add((x, 2 + k))
            black.add((x, 28 - k))
    for y in range(7, 24):                # shaft between the heads
        black.add((c, y))
    white = set()
    for x, y in black:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                p = (x + dx, y + dy)
                if p not in black:
                    white.add(p)
    return black, white


def write_cursor(path, hot_x=CURSOR_CENTRE, hot_y=CURSOR_CENTRE):
    """32 x 32 monochrome .cur: XOR rows then AND rows, bottom-up. AND 0 makes
    a pixel opaque (XOR 0 black, 1 white); AND 1 / XOR 0 is transparent."""
    black, white = cursor_masks()
    xor_rows, and_rows = [], []
    for y in range(31, -1, -1):
        xor_bits, and_bits = 0, 0xFFFFFFFF
        for x in range(32):
            bit = 1 << (31 - x)
            if (x, y) in black or (x, y) in white:
                and_bits &= ~bit
            if (x, y) in white:
                xor_bits |= bit
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    image = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 256, 0, 0, 2, 0)
    image += struct.pack("<II", 0x000000, 0xFFFFFF) + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, hot_x, hot_y, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


def main(folder="."):
    out = lambda name: os.path.join(folder, name)
    panel, background = draw_panel()
    write_bmp(out("main.bmp"), panel)
    write_bmp(out("bypass_lit.bmp"), lit_face(
        background, BYPASS_RECT, lambda im: draw_labelled_button(im, BYPASS_RECT, "Bypass", BUTTON_GREEN)))
    write_bmp(out("options_lit.bmp"), lit_face(
        background, OPTIONS_RECT,
        lambda im: draw_labelled_button(im, OPTIONS_RECT, "Options", BUTTON_AMBER, pressed=True)))
    write_bmp(out("tracklink_lit.bmp"), lit_face(
        background, TRACK_LINK_RECT, lambda im: draw_track_link(im, lit=True)))
    write_cursor(out("plus_minus.cur"))


if __name__ == "__main__":
    # An optional folder to write into instead of this one (the tests compare).
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
