#!/usr/bin/env python3
"""Web pages of screens, as a real browser shows them.

For every sample of BBS art (ansiview --html), a screen with every
attribute, and the score bulletin
(zrvdata scores --html on a small game made by setup), headless Chromium
loads the page and takes a screenshot at a known window size. Every one of
the 2000 cells of the screen is then held against `ansiview --dump` of the
same input:

  - text: the <pre>'s rows in the DOM Chromium built are the dump's 25 glyph
    rows;
  - background: the cell shows the background colour of its attribute
    (unless its glyph is the full block);
  - foreground: a cell whose glyph has ink shows pixels of its foreground
    colour, a blank one none, and every pixel lies between the two colours
    (anti-aliasing blends them; any other colour is a fault);
  - blink: in a second screenshot taken in the off half of the blink cycle,
    a blinking cell shows only its background.

So that the blink phase of a screenshot does not depend on the machine's
speed, the test's copy of the page holds every animation paused at a chosen
time of its cycle (a style added before </head>; the page is otherwise as
the program wrote it).

  browser_pages.py SOURCE_DIR BUILD_DIR
Exits 77 (skipped) when no chromium is installed.
"""
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIPPED = 77
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
BLANK_GLYPHS = {" ", "\u00a0"}
# Glyphs whose ink covers (nearly) the whole cell: the full block, and the
# dark shade, whose fine pattern anti-aliases into one blend at this size.
SOLID_GLYPHS = {"\u2588", "\u2593"}
WINDOW = (840, 540)
# The page blinks with a cycle of 457 ms, the glyph shown in the first half.
BLINK_ON_MS = 100
BLINK_OFF_MS = 340
PAUSED_AT = "<style>*{{animation-play-state:paused!important;animation-delay:-{ms}ms!important}}</style>"
# How far (per channel, summed) a pixel may lie from the line between the
# two colours of its cell, and from a colour to count as it.
OFF_LINE = 60
NEAR = 40


def read_png(path):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG format"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


class PreText(html.parser.HTMLParser):
    """The text of the first <pre>, entities resolved."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.inside, self.done, self.text = False, False, ""

    def handle_starttag(self, tag, attrs):
        if tag == "pre" and not self.done:
            self.inside = True

    def handle_endtag(self, tag):
        if tag == "pre" and self.inside:
            self.inside, self.done = False, True

    def handle_data(self, data):
        if self.inside:
            self.text += data


def parse_dump(dump):
    lines = dump.split("\n")
    glyphs = lines[0:25]
    attrs = [[int(row[i:i + 2], 16) for i in range(0, 160, 2)] for row in lines[25:50]]
    assert all(len(row) == 80 for row in glyphs), "dump rows are not 80 glyphs"
    return glyphs, attrs


def distance(a, b):
    return sum(abs(x - y) for x, y in zip(a, b))


def along(pixel, bg, fg):
    """(t, off): where the pixel lies from bg (0) to fg (1), and how far off that line."""
    span = [f - b for f, b in zip(fg, bg)]
    length2 = sum(s * s for s in span)
    t = sum((p - b) * s for p, b, s in zip(pixel, bg, span)) / length2
    t = min(1.0, max(0.0, t))
    nearest = tuple(b + t * s for b, s in zip(bg, span))
    return t, distance(pixel, nearest)


def screen_box(rows):
    """The bounding box of the pixels of exactly a palette colour: the cells'
    backgrounds (a glyph's anti-aliased edge may reach past its cell, onto
    the page, in a blend)."""
    palette = set(PALETTE)
    top = left = 10 ** 9
    bottom = right = -1
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if pixel in palette:
                top, bottom, left, right = min(top, y), max(bottom, y), min(left, x), max(right, x)
    return left, top, right + 1, bottom + 1


def cell_faults(rows, box, glyphs, attrs, blink_off):
    left, top, right, bottom = box
    cell_w, cell_h = (right - left) / 80, (bottom - top) / 25
    faults = []
    for r in range(25):
        for c in range(80):
            attr, glyph = attrs[r][c], glyphs[r][c]
            bg, fg = PALETTE[(attr >> 4) & 7], PALETTE[attr & 15]
            blinking = attr & 0x80
            if blink_off and blinking:
                fg = bg
            # The cell's inside: margins keep out the blends of a neighbour's
            # glyph whose anti-aliased edge reaches a pixel past its cell.
            x0, x1 = int(left + c * cell_w) + 2, int(left + (c + 1) * cell_w) - 1
            y0, y1 = int(top + r * cell_h) + 1, int(top + (r + 1) * cell_h) - 1
            pixels = [rows[y][x] for y in range(y0, y1) for x in range(x0, x1)]
            where = f"row {r + 1} column {c + 1} ({glyph!r}, attribute {attr:02X})"
            ink = glyph not in BLANK_GLYPHS and fg != bg
            if not ink:
                worst = max(pixels, key=lambda p: distance(p, bg))
                if distance(worst, bg) > NEAR:
                    faults.append(f"{where}: expected only background {bg}, found {worst}")
                continue
            placed = [along(p, bg, fg) for p in pixels]
            off = max(placed, key=lambda tp: tp[1])
            if off[1] > OFF_LINE:
                faults.append(f"{where}: a pixel of neither {bg} nor {fg} nor a blend of them")
            if not any(t >= 0.5 for t, _ in placed):
                faults.append(f"{where}: no ink of foreground {fg}")
            if glyph not in SOLID_GLYPHS and not any(t <= 0.15 for t, _ in placed):
                faults.append(f"{where}: no background {bg}")
    return faults


def run_chromium(chromium, page, png, at_ms, profile):
    """The DOM Chromium built from the page (held at at_ms of its animations),
    and its screenshot in png."""
    paused = page + ".paused.html"
    with open(page, encoding="utf-8") as f:
        text = f.read()
    assert "</head>" in text, "the page has no </head>"
    with open(paused, "w", encoding="utf-8") as f:
        f.write(text.replace("</head>", PAUSED_AT.format(ms=at_ms) + "</head>", 1))
    command = [chromium, "--headless", "--disable-gpu", "--hide-scrollbars", "--force-device-scale-factor=1",
               f"--window-size={WINDOW[0]},{WINDOW[1]}", f"--user-data-dir={profile}", f"--screenshot={png}",
               "--dump-dom", "file://" + paused]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")  # Chromium refuses root without it
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    if done.returncode != 0 or not os.path.exists(png):
        raise RuntimeError(f"chromium failed ({done.returncode}): {done.stderr[-2000:]}")
    return done.stdout


def check_page(name, page_path, dump, chromium, work):
    glyphs, attrs = parse_dump(dump)
    faults = []
    blink_ink = any(attrs[r][c] & 0x80 and glyphs[r][c] not in BLANK_GLYPHS
                    and (attrs[r][c] & 15) != (attrs[r][c] >> 4) & 7 for r in range(25) for c in range(80))
    for blink_off in ([False, True] if blink_ink else [False]):
        png = os.path.join(work, f"shot-{blink_off}.png")
        dom = run_chromium(chromium, page_path, png, BLINK_OFF_MS if blink_off else BLINK_ON_MS,
                           os.path.join(work, "profile"))
        if not blink_off:
            parser = PreText()
            parser.feed(dom)
            shown = parser.text.split("\n")
            if shown[:25] != glyphs or any(shown[25:]):
                faults.append("the <pre>'s text in the browser is not the dump's glyph rows")
        width, height, rows = read_png(png)
        box = screen_box(rows)
        if (box[2] - box[0]) > width - 2 or (box[3] - box[1]) > height - 2:
            faults.append(f"the screen does not fit the {width}x{height} window: {box}")
            break
        faults += cell_faults(rows, box, glyphs, attrs, blink_off)
    for fault in faults[:20]:
        print(f"FAIL {name}: {fault}")
    if len(faults) > 20:
        print(f"FAIL {name}: ... {len(faults) - 20} more")
    if not faults:
        print(f"ok   {name}: 2000 cells as the dump" + (", blink in both phases" if blink_ink else ""))
    return not faults


def run(command, stdin=None, cwd=None, env=None):
    return subprocess.run(command, input=stdin, capture_output=True, check=True, cwd=cwd, env=env).stdout


def scores_game(build, work):
    """A new game with a few players, one with control bytes and CP437 glyphs in its name."""
    game, home = os.path.join(work, "game"), os.path.join(work, "home")
    os.makedirs(game)
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if k != "ZORVANE_DRIVES"}
    env["HOME"] = home
    run([os.path.join(build, "setup/setup")], stdin=b"y\n", cwd=game, env=env)
    users = os.path.join(game, "Data", "USERS.DAT")
    record_size, name_at, level_at, experience_at = 601, 115, 169, 330
    players = [(1, b"Ann", 4, 1200), (2, b"A\x01\x1b\x84\xc9\xdb<&>Z", 7, 5000), (3, b"Bo", 2, 5000),
               (5, b"Cy", 9, 80)]
    with open(users, "r+b") as f:
        for slot, name, level, experience in players:
            f.seek(slot * record_size + name_at)
            f.write(bytes([len(name)]) + name.ljust(40, b"\0"))
            f.seek(slot * record_size + level_at)
            f.write(struct.pack("<h", level))
            f.seek(slot * record_size + experience_at)
            f.write(struct.pack("<i", experience))
    return game, env


def main():
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    chromium = shutil.which("chromium")
    if chromium is None:
        print("SKIP: chromium is not installed (scripts/install-deps installs it for the tests)")
        return SKIPPED
    ansiview = os.path.join(build, "ansiview/ansiview")
    zrvdata = os.path.join(build, "zrvdata/zrvdata")
    art_dir = os.path.join(source, "tests/ansiview/art")
    ok = True
    with tempfile.TemporaryDirectory() as work:
        pages = []
        for art in sorted(f for f in os.listdir(art_dir) if f.endswith(".ans")):
            path = os.path.join(art_dir, art)
            pages.append((art, run([ansiview, "--html", path]), run([ansiview, "--dump", path])))
        # Every attribute once (set by the AVATAR attribute and blink
        # commands), with text that must be escaped: every colour pair, and
        # blink.
        every = b"".join(b"\x16\x01" + bytes([attr & 0x7F]) + (b"\x16\x02" if attr & 0x80 else b"") +
                         b"<&>Aw#"[attr % 6:attr % 6 + 1] for attr in range(256))
        pages.append(("every attribute", run([ansiview, "--html", "-"], stdin=every),
                      run([ansiview, "--dump", "-"], stdin=every)))
        game, env = scores_game(build, work)
        bulletin = run([zrvdata, "scores", "--ansi"], cwd=game, env=env)
        pages.append(("scores --html", run([zrvdata, "scores", "--html"], cwd=game, env=env),
                      run([ansiview, "--dump", "-"], stdin=bulletin)))
        for name, page, dump in pages:
            page_path = os.path.join(work, "page.html")
            with open(page_path, "wb") as f:
                f.write(page)
            ok = check_page(name, page_path, dump.decode("utf-8"), chromium, work) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
