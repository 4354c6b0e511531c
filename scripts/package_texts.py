#!/usr/bin/python3
"""The plain texts that ship in clwm/ beside the DLL, CRLF line ends:

    package_texts.py readme README.md VERSION OUT
        README.txt: the first paragraph of README.md and its user sections,
        Markdown taken off, developer commands left out, and "clwm-VERSION-"
        in the package's file names made the version's.
    package_texts.py licence LICENSE OUT
    package_texts.py notices VERSION SOUNDTOUCH_DIR MINGW_COPYRIGHT GCC_COPYRIGHT
                     DEJAVU_COPYRIGHT LGPL_2_1 GPL_3 OUT
        THIRD-PARTY-NOTICES.txt from the copyright files of the Debian
        packages the DLL was built from, and the SoundTouch tree itself.
"""
import pathlib
import re
import sys
import textwrap

README_SECTIONS = ["Using the panel", "Installing in a host", "Requirements", "Source and licences"]
WIDTH = 76

# Typography a Windows text viewer of any code page shows right as ASCII.
ASCII_FOR = {"\u2014": "-", "\u2013": "-", "\u2212": "-", "\u00d7": "x", "\u2026": "...", "\u2018": "'",
             "\u2019": "'", "\u201c": '"', "\u201d": '"', "\u00a0": " ", "\u2192": "->"}


def write_text(path, text):
    """Writes text with CRLF line ends: ASCII where it can be, else UTF-8 with a byte order mark."""
    for char, plain in ASCII_FOR.items():
        text = text.replace(char, plain)
    text = re.sub(r"[ \t]+\n", "\n", text).rstrip("\n") + "\n"
    data = text.replace("\n", "\r\n")
    encoded = data.encode("ascii") if data.isascii() else b"\xef\xbb\xbf" + data.encode("utf-8")
    pathlib.Path(path).parent.mkdir(parents=True, exist_ok=True)
    pathlib.Path(path).write_bytes(encoded)


# --- README.txt -------------------------------------------------------------

def markdown_sections(markdown):
    """The title, the lines before the first section, and each '## ' section's lines by name."""
    title, intro, sections, current = "", [], {}, None
    fenced = False
    for line in markdown.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        if not fenced and line.startswith("# ") and not title:
            title = line[2:].strip()
        elif not fenced and line.startswith("## "):
            current = line[3:].strip()
            sections[current] = []
        elif current is None:
            intro.append(line)
        else:
            sections[current].append(line)
    return title, intro, sections


def blocks(lines):
    """Paragraphs, list items, tables and code, each as (kind, lines)."""
    out, fenced = [], None
    for line in lines:
        if fenced is not None:
            if line.startswith("```"):
                out.append(("code", fenced))
                fenced = None
            else:
                fenced.append(line)
        elif line.startswith("```"):
            fenced = []
        elif not line.strip():
            out.append(("break", []))
        elif line.lstrip().startswith("|"):
            out.append(("table", [line]))
        elif re.match(r"\s*([-*+]|\d+\.)\s", line):
            out.append(("item", [line.strip()]))
        elif line.startswith("#"):
            out.append(("heading", [line.lstrip("#").strip()]))
        elif out and out[-1][0] in ("para", "item"):
            out[-1][1].append(line.strip())
        else:
            out.append(("para", [line.strip()]))
    return [b for b in out if b[0] != "break"]


def plain_inline(text):
    text = re.sub(r"<!--.*?-->", "", text)
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", text)            # images
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)          # links keep their text
    text = re.sub(r"\[([^\]]*)\]\[[^\]]*\]", r"\1", text)
    text = re.sub(r"(\*\*|__)(.+?)\1", r"\2", text)
    text = re.sub(r"(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])", r"\1", text)
    text = text.replace("`", "")
    return re.sub(r"\s+", " ", text).strip()


def without_developer_commands(text):
    """The text without the sentences and asides that name the project's own commands."""
    text = re.sub(r"\s*\([^()]*\./run[^()]*\)", "", text)
    sentences = re.split(r"(?<=[.!?:])\s+(?=[A-Z(])", text)
    return " ".join(s for s in sentences if "./run" not in s).strip()


def render_block(kind, lines):
    if kind == "code":
        if any("./run" in line for line in lines):
            return ""
        return "\n".join("    " + line for line in lines)
    if kind == "table":
        cells = [plain_inline(c) for c in lines[0].strip().strip("|").split("|")]
        if all(re.fullmatch(r":?-+:?", c) for c in cells) or any("./run" in c for c in cells):
            return ""
        return textwrap.fill(" - ".join(cells), WIDTH, initial_indent="  ", subsequent_indent="    ",
                             break_on_hyphens=False)
    if kind == "heading":
        return plain_inline(lines[0]) + ":"
    text = plain_inline(" ".join(lines))
    if kind == "item":
        marker, rest = text.split(" ", 1)
        rest = without_developer_commands(rest)
        return textwrap.fill(rest, WIDTH, initial_indent=marker + " ", subsequent_indent=" " * (len(marker) + 1),
                             break_on_hyphens=False) if rest else ""
    text = without_developer_commands(text)
    return textwrap.fill(text, WIDTH, break_on_hyphens=False) if text else ""


def without_lead_in(text):
    """A paragraph that led in to a picture or a command left out ends as a sentence."""
    return text[:-1] + "." if text.endswith(":") else text


def render_section(lines):
    parts, previous = [], None
    for kind, block in blocks(lines):
        text = render_block(kind, block)
        if not text:
            if parts:
                parts[-1] = without_lead_in(parts[-1])
            continue
        # List items and table rows stay together; everything else has a blank line between.
        if parts and not (kind == previous and kind in ("item", "table")):
            parts.append("")
        parts.append(text)
        previous = kind
    return "\n".join(parts)


def readme(markdown_path, version_path, out):
    version = pathlib.Path(version_path).read_text().strip()
    title, intro, sections = markdown_sections(pathlib.Path(markdown_path).read_text(encoding="utf-8"))
    missing = [name for name in README_SECTIONS if name not in sections]
    if missing:
        sys.exit(f"package_texts.py: README.md has no section {', '.join(repr(m) for m in missing)}")
    paragraphs = [b for b in blocks(intro) if b[0] == "para"]
    heading = f"{plain_inline(title)}, version {version}"
    parts = [heading, "=" * len(heading), "", without_lead_in(render_block(*paragraphs[0]))]
    for name in README_SECTIONS:
        parts += ["", "", name, "-" * len(name), "", render_section(sections[name])]
    # The package's file names in the README carry the word VERSION for the version.
    write_text(out, "\n".join(parts).replace("clwm-VERSION-", f"clwm-{version}-"))


# --- LICENSE.txt ------------------------------------------------------------

def licence(licence_path, out):
    write_text(out, pathlib.Path(licence_path).read_text(encoding="utf-8"))


# --- THIRD-PARTY-NOTICES.txt ------------------------------------------------

def dep5_paragraphs(path):
    """A Debian machine-readable copyright file as (fields, text) per paragraph."""
    paragraphs = []
    for text in re.split(r"\n\s*\n", pathlib.Path(path).read_text(encoding="utf-8")):
        if not text.strip():
            continue
        fields, key = {}, None
        for line in text.splitlines():
            if line[:1] in (" ", "\t") and key:
                fields[key] += "\n" + line.strip()
            elif ":" in line:
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        paragraphs.append((fields, text.strip("\n")))
    return paragraphs


# The MinGW-w64 parts linked into the binaries: the C runtime's startup code
# and libmingwex (mingw-w64-crt), and winpthreads; not its tools, tests,
# profiling code or headers beyond the runtime's own.
MINGW_LINKED = ["mingw-w64-crt/", "mingw-w64-libraries/winpthreads/"]
MINGW_NOT_LINKED = ["mingw-w64-crt/profile/", "mingw-w64-crt/testcases/",
                    "mingw-w64-libraries/winpthreads/tests_pthread/"]


def linked_mingw_paragraph(fields):
    """Whether a paragraph covers the whole project ('*') or files of the runtime that is linked in."""
    def linked(pattern):
        return pattern == "*" or (any(pattern.startswith(p) for p in MINGW_LINKED) and
                                  not any(pattern.startswith(p) for p in MINGW_NOT_LINKED))
    return any(linked(p) for p in fields.get("Files", "").split())


def with_licences(paragraphs, chosen):
    """The chosen paragraphs, then the licence paragraphs of their own that they name."""
    named = set()
    for fields, _ in chosen:
        if "\n" not in fields.get("License", ""):   # the text is in a paragraph of its own
            named.update(re.split(r"\s+(?:and|or)\s+", fields.get("License", "")))
    licences = [t for f, t in paragraphs if "Files" not in f and f.get("License", "").split("\n")[0] in named]
    return "\n\n".join([t for _, t in chosen] + licences)


def mingw_notice(path):
    paragraphs = dep5_paragraphs(path)
    return with_licences(paragraphs, [(f, t) for f, t in paragraphs if "Files" in f and linked_mingw_paragraph(f)])


def between(text, first, last):
    """The lines of text from the one that starts with first to the one that ends with last."""
    start = text.index(first)
    return text[start:text.index(last, start) + len(last)]


def gcc_notice(path):
    text = pathlib.Path(path).read_text(encoding="utf-8")
    statement = between(text, "GCC is Copyright", "- libvtv")
    exception = between(text, "GCC RUNTIME LIBRARY EXCEPTION", "requirements of the license of GCC.")
    return statement + "\n\n\n" + exception


def files_notice(path, files):
    """The paragraph of a copyright file for the files given, with the licence it names."""
    paragraphs = dep5_paragraphs(path)
    chosen = [(f, t) for f, t in paragraphs if f.get("Files") == files]
    if not chosen:
        raise SystemExit(f"package_texts.py: {path} has no 'Files: {files}' paragraph")
    return with_licences(paragraphs, chosen)


def soundtouch_version(soundtouch_dir):
    header = (pathlib.Path(soundtouch_dir) / "include" / "SoundTouch.h").read_text(encoding="latin-1")
    return re.search(r'#define\s+SOUNDTOUCH_VERSION\s+"([^"]+)"', header).group(1)


NOTICES = """\
Third-party notices for clwm {version}
{rule}

clwm.dll links the following software in. Their notices and licences follow,
taken from the copyright files of the Debian packages the DLL was built from.
clwm's own code is under the MIT licence (LICENSE.txt).

  1. SoundTouch {st_version}: time stretching, tempo, rate and pitch. GNU Lesser
     General Public License, version 2.1 or later.
  2. The MinGW-w64 runtime: the startup code, libmingwex and winpthreads.
  3. libgcc and libstdc++ of the GNU Compiler Collection: GNU General Public
     License, version 3, with the GCC Runtime Library Exception, version 3.1.
  4. The DejaVu fonts: their glyphs are drawn into the panel's bitmaps.


Corresponding source, and clwm.dll with a modified SoundTouch
-------------------------------------------------------------

Where to get it: clwm-{version}-src.zip is offered for download from the same
place as clwm-{version}-win32.zip and clwm-{version}-setup.exe, for as long as
they are offered there, at no charge; each of the three is published with the
other two, so that whoever got one can get the source from where they got it.

clwm-{version}-src.zip is the corresponding source of clwm.dll: clwm's source
at the commit the DLL was built from, the exact SoundTouch {st_version} source tree
it was built with (the folder soundtouch-{st_version}), and BUILDING.txt, which
tells how to build the DLL. To build clwm.dll with a modified SoundTouch,
change that tree (or a copy of it) and configure the build with
SOUNDTOUCH_SOURCE_DIR set to it, as BUILDING.txt shows; the tree must keep the
interface of version {st_version}.


1. SoundTouch {st_version}
{st_rule}

{st_copyright}

The complete text of the licence:

{lgpl}


2. The MinGW-w64 runtime
------------------------

From Debian's mingw-w64-common copyright file, the parts that cover the
runtime linked into clwm.dll:

{mingw}


3. libgcc and libstdc++ (GCC)
-----------------------------

From Debian's gcc-mingw-w64-base copyright file:

{gcc}

The complete text of the GNU General Public License, version 3:

{gpl}


4. The DejaVu fonts
-------------------

From Debian's fonts-dejavu-core copyright file:

{dejavu}
"""


def notices(version_path, soundtouch_dir, mingw, gcc, dejavu, lgpl, gpl, out):
    version = pathlib.Path(version_path).read_text().strip()
    st_version = soundtouch_version(soundtouch_dir)
    title = f"Third-party notices for clwm {version}"
    st_title = f"1. SoundTouch {st_version}"
    text = NOTICES.format(
        version=version, rule="=" * len(title), st_version=st_version, st_rule="-" * len(st_title),
        st_copyright=files_notice(pathlib.Path(soundtouch_dir) / "debian" / "copyright", "*"),
        lgpl=pathlib.Path(lgpl).read_text(encoding="utf-8").strip("\n"),
        mingw=mingw_notice(mingw), gcc=gcc_notice(gcc),
        gpl=pathlib.Path(gpl).read_text(encoding="utf-8").strip("\n"),
        dejavu=files_notice(dejavu, "*"))
    write_text(out, text)


COMMANDS = {"readme": (readme, 3), "licence": (licence, 2), "notices": (notices, 8)}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS or len(sys.argv) - 2 != COMMANDS[sys.argv[1]][1]:
        sys.exit(__doc__)
    COMMANDS[sys.argv[1]][0](*sys.argv[2:])
