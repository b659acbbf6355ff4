# SPDX-License-Identifier: MIT
"""Writes libdazzon(3) from its template and the public header's own text.

The header is the user's manual; the page takes from it what it says once:
its opening paragraph, the conventions that hold for every operation, the
error codes with their comments, and every operation under its group's
heading with the first sentence of its comment. The rest of the page (how to
connect, the error model in words) is the template's.

usage: library_page.py HEADER TEMPLATE OUTPUT VERSION
"""

import re
import sys


def roff(text):
    """Text safe on a roff line: backslashes, and no request at its start."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def comment_text(block):
    """The words of a /* ... */ comment, its stars and spaces folded."""
    body = re.sub(r"^/\*|\*/$", "", block.strip())
    lines = [re.sub(r"^\s*\*?\s?", "", line) for line in body.splitlines()]
    return " ".join(line.strip() for line in lines if line.strip())


def first_sentence(text):
    found = re.match(r"(.*?(?<!e\.g)(?<!i\.e)\.)(?= |$)", text)
    return found.group(1) if found else text


def opening(header):
    """The opening comment's first paragraph, and its conventions as items."""
    block = re.search(r"/\*\n(.*?)\*/", header, re.S).group(1)
    paragraphs = re.split(r"\n \*\n", block)
    intro = comment_text(paragraphs[1])
    items = re.split(r"\n \*  - ", paragraphs[2])[1:]
    return intro, [comment_text(item) for item in items]


def error_codes(header):
    body = re.search(r"enum _RetCode[^{]*\{(.*?)\};", header, re.S).group(1)
    codes = []
    for name, value, note in re.findall(
        r"(RC_[A-Z_]+) = (\d+),?\s*(/\*.*?\*/)?", body, re.S
    ):
        codes.append((name, value, comment_text(note) if note else ""))
    return codes


def operations(header):
    """(group, entries) in the header's order; an entry is (declaration,
    summary), or (None, text) for a comment that several declarations share
    (theirs then name their command on their own line)."""
    body = re.search(r"class Dazzon \{\npublic:(.*?)\nprotected:", header, re.S).group(1)
    groups, comment = [], ""
    token = re.compile(
        r"/\* ---- (.*?) -+ \*/|(/\*.*?\*/)|DAZZON_API ([^;]*);([ \t]*/\*[^\n]*?\*/)?", re.S
    )
    for heading, block, declaration, trailing in token.findall(body):
        if heading:
            groups.append((heading, []))
            comment = ""
        elif block:
            comment = comment_text(block)
        else:
            entries = groups[-1][1]
            number = re.search(r"\d+", trailing)
            if number:
                if comment:
                    entries.append((None, first_sentence(comment)))
                summary = "Sends command %s." % number.group(0)
            else:
                summary = first_sentence(comment)
            entries.append((" ".join(declaration.split()), summary))
            comment = ""
    return groups


def page(header, template, version):
    intro, conventions = opening(header)
    lines = []
    for item in conventions:
        lines += [".IP \\(bu 2", roff(item)]
    out = template.replace("@DAZZON_INTRO@", roff(intro))
    out = out.replace("@DAZZON_CONVENTIONS@", "\n".join(lines))
    lines = []
    for name, value, note in error_codes(header):
        lines += [".TP", '.BR %s " (%s)"' % (name, value)]
        lines.append(roff(note) if note else "\\&")
    out = out.replace("@DAZZON_ERROR_CODES@", "\n".join(lines))
    lines = []
    for group, entries in operations(header):
        lines.append(".SS %s" % roff(group))
        for declaration, summary in entries:
            if declaration is None:
                lines += [".PP", roff(summary)]
            else:
                lines += [".TP", ".B", roff(declaration), roff(summary) if summary else "\\&"]
    out = out.replace("@DAZZON_OPERATIONS@", "\n".join(lines))
    return out.replace("@PROJECT_VERSION@", version)


def main():
    header_path, template_path, output_path, version = sys.argv[1:5]
    with open(header_path) as f:
        header = f.read()
    with open(template_path) as f:
        template = f.read()
    with open(output_path, "w") as f:
        f.write(page(header, template, version))


if __name__ == "__main__":
    main()
