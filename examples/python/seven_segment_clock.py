#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A seven-segment clock on the demonstration's panel (16 rows of 9 RGB LEDs).

Four seven-segment digits, hours above minutes, drawn by the library's digit
writer; the point after the hours blinks with the seconds and a blue bar
along the bottom row fills up over each minute.

    python3 seven_segment_clock.py                  # the time of day, for ever
    python3 seven_segment_clock.py --time 12:34:56 --seconds 5 --interval 0
"""
import argparse
import datetime
import sys
import time

import dazzon

ROWS, LED_COLUMNS, PIXELS = 16, 27, 9   # 9 RGB LEDs of 3 single LEDs per row
DIGITS = 4
# Segments a-g and the point, as (row, pixel) from a digit's top left corner.
SEGMENTS = [(0, 1), (1, 2), (3, 2), (4, 1), (3, 0), (1, 0), (2, 1), (4, 3)]
DIGIT_ORIGINS = [(1, 1), (1, 5), (8, 1), (8, 5)]   # hours tens, ones; minutes
BAR_ROW = 15
BAR_CELL = 8 * DIGITS                 # the bar's cells follow the digits'
HOURS_POINT_CELL = 8 * 1 + 7          # the point of digit 1
PATTERN = 0


def led_map():
    """The LED map: digit segments on red LEDs, the bar on whole RGB LEDs."""
    words = []

    types = {1: dazzon.LEDMAP_ONE_LED, 3: dazzon.LEDMAP_THREE_LEDS}

    def entry(cell, leds):
        locations = [w for led in leds for w in (0, led[0], led[1])]
        words.extend([cell, types[len(leds)]] + locations + [0] * (9 - len(locations)))

    for digit, (top, left) in enumerate(DIGIT_ORIGINS):
        for k, (row, pixel) in enumerate(SEGMENTS):
            # A one-LED cell lights with the cell's first (red) byte.
            entry(8 * digit + k, [(top + row, 3 * (left + pixel))])
    for pixel in range(PIXELS):
        x = 3 * pixel
        entry(BAR_CELL + pixel, [(BAR_ROW, x), (BAR_ROW, x + 1), (BAR_ROW, x + 2)])
    return words


def set_up(board):
    """Configures the panel and shows the clock's pattern on plane 0."""
    board.set_display_config(1, ROWS, LED_COLUMNS, refresh=2000, transpose=0, digit_base=0,
                             num_digits=DIGITS, rgb=True, led_map=led_map())
    board.clear_pattern(PATTERN)
    board.select_pattern(0, PATTERN)
    board.enable_display(0)


def show(board, when, brightness=255):
    """Draws one second of the clock: the digits, the point and the bar."""
    # The update writers send only the bytes they change: a few commands a
    # second instead of whole records.
    board.update_digits(PATTERN, 0, "%02d%02d" % (when.hour, when.minute), brightness)
    board.update_pattern(PATTERN, HOURS_POINT_CELL, [255 if when.second % 2 == 0 else 0, 0, 0])
    lit = (when.second + 1) * PIXELS // 60
    bar = bytearray(3 * PIXELS)
    for pixel in range(lit):
        bar[3 * pixel + 2] = 255
    board.update_pattern(PATTERN, BAR_CELL, bar)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--time", help="start at HH:MM[:SS] instead of the time of day")
    parser.add_argument("--seconds", type=int, help="stop after this many seconds (ticks)")
    parser.add_argument("--interval", type=float, default=1.0,
                        help="seconds between ticks (default 1; 0 runs as fast as it can)")
    parser.add_argument("--switch-address", type=int, help="the board's DIP switch address")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_arguments(argv)
    start = datetime.datetime.now()
    if args.time:
        parts = [int(p) for p in args.time.split(":")]
        start = start.replace(hour=parts[0], minute=parts[1],
                              second=parts[2] if len(parts) > 2 else 0, microsecond=0)
    try:
        with dazzon.Board().connect(args.switch_address) as board:
            set_up(board)
            tick = 0
            while args.seconds is None or tick < args.seconds:
                if args.time:
                    now = start + datetime.timedelta(seconds=tick)
                else:
                    now = datetime.datetime.now()
                show(board, now)
                tick += 1
                if args.seconds is None or tick < args.seconds:
                    time.sleep(args.interval)
    except dazzon.DazzonError as error:
        print("seven_segment_clock: %s" % error, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
