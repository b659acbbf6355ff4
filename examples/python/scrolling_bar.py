#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A bar that scrolls across the demonstration's panel, drawn from Python.

Loads the demonstration's pattern file for the panel (16 rows of 9 RGB LEDs)
and its LED map, in which LED column x is cells 16x to 16x + 15, then draws
each frame into one of two patterns and shows it: a bar with a fading tail
that sweeps from left to right, red, then green, then blue.

    python3 scrolling_bar.py                        # for ever
    python3 scrolling_bar.py --frames 27 --delay 0
"""
import argparse
import os
import sys
import time

import dazzon

HERE = os.path.dirname(os.path.abspath(__file__))
# Beside the script where the examples are installed, one up in the tree.
PATTERN_FILE = next((p for p in (os.path.join(HERE, "rgbeval_patt.dat"),
                                 os.path.join(HERE, os.pardir, "rgbeval_patt.dat"))
                     if os.path.exists(p)), os.path.join(HERE, os.pardir, "rgbeval_patt.dat"))
ROWS, COLUMNS = 16, 9          # RGB LEDs
TAIL = [255, 120, 40]          # the bar's column and the two behind it


def frame(number):
    """The cell values of frame `number`: three bytes (red, green, blue) per cell."""
    values = bytearray(3 * ROWS * COLUMNS)
    head = number % COLUMNS
    colour = (number // COLUMNS) % 3
    for behind, brightness in enumerate(TAIL):
        column = head - behind
        if column < 0:
            continue
        for row in range(ROWS):
            values[3 * (ROWS * column + row) + colour] = brightness
    return values


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, help="stop after this many frames")
    parser.add_argument("--delay", type=float, default=0.08, help="seconds per frame")
    parser.add_argument("--pattern-file", default=PATTERN_FILE,
                        help="the panel's pattern file (default: the demonstration's)")
    parser.add_argument("--switch-address", type=int, help="the board's DIP switch address")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_arguments(argv)
    try:
        with dazzon.Board().connect(args.switch_address) as board:
            board.load_pattern_file(args.pattern_file)
            board.enable_display(0)
            number = 0
            while args.frames is None or number < args.frames:
                # Draw into the pattern not on show, then show it.
                pattern = number % 2
                board.write_pattern(pattern, 0, frame(number), start_from_zero=True)
                board.select_pattern(0, pattern)
                number += 1
                time.sleep(args.delay)
    except dazzon.DazzonError as error:
        print("scrolling_bar: %s" % error, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
