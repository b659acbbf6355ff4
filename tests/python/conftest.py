# SPDX-License-Identifier: MIT
# The Python module's tests run in one interpreter under the virtual board's
# preload library (DAZZON_VBOARD names the board directory). The boards are
# set up here, before anything reaches the driver: the directory is read on
# the first driver call.
import os
import pathlib
import subprocess
import sys

import pytest

import dazzon

BOARD_DIR = pathlib.Path(os.environ["DAZZON_VBOARD"])
EXAMPLES_DIR = pathlib.Path(os.environ["DAZZON_SOURCE_DIR"]) / "examples"

# Board 0 is found by connect(); board 1 (switch address 3, full speed)
# refuses its first display test; board 2 (address 5) answers its first
# status query with 9 bytes.
BOARDS_CONF = """\
board 0 product="Dazzon Board" speed=480 switches=0x00 firmware="DZB-FW 1.0"
board 1 product="Dazzon Board" speed=12 switches=0x03 firmware="DZB-FW 0.9"
fault 1 code=80 n=1 status=0x80
board 2 product="Dazzon Board" speed=480 switches=0x05
fault 2 code=74 n=1 replydata=9
"""


def pytest_configure(config):
    for stale in list(BOARD_DIR.glob("board*.state")) + [BOARD_DIR / "commands.log"]:
        if stale.exists():
            stale.unlink()
    (BOARD_DIR / "boards.conf").write_text(BOARDS_CONF)


class CommandLog:
    """The commands the virtual boards received since mark()."""

    def __init__(self):
        self.path = BOARD_DIR / "commands.log"
        self.mark()

    def mark(self):
        self.offset = self.path.stat().st_size if self.path.exists() else 0

    def since(self, board=0):
        """(code, data bytes) of each command board `board` received since mark()."""
        if not self.path.exists():
            return []
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            lines = log.read().decode().splitlines()
        commands = []
        for line in lines:
            fields = dict(f.split("=", 1) for f in line.split())
            if int(fields["board"]) == board:
                commands.append((int(fields["code"]), bytes.fromhex(fields["data"])))
        return commands


@pytest.fixture
def commands():
    return CommandLog()


def three_planes():
    """Puts the process-wide display description back to three planes of 16 x 16,
    so that a test starts from a known one whatever ran before it.

    An unconnected object's configuration sets the description and then
    fails at the board."""
    with pytest.raises(dazzon.DazzonError, match="RC_IO_FAILED"):
        dazzon.Board().set_display_config(3, 16, 16, led_map=single_map(16, 16))


@pytest.fixture
def board():
    three_planes()
    with dazzon.Board() as b:
        b.connect()
        yield b


def single_map(rows, columns):
    """An LED map of one LED per cell, row by row."""
    return [w for c in range(rows * columns) for w in (c, 1, 0, c // columns, c % columns)]


def rgb_map(rows, columns):
    """An RGB map: cell c lights LEDs 3c, 3c+1, 3c+2 of its row."""
    words = []
    for c in range(rows * columns // 3):
        row, x = divmod(3 * c, columns)
        words += [c, 3, 0, row, x, 0, row, x + 1, 0, row, x + 2]
    return words


@pytest.fixture
def single_8x8(board):
    """Board 0 configured as one 8 x 8 single-colour plane with 2 digits at cell 40."""
    board.set_display_config(1, 8, 8, digit_base=40, num_digits=2, led_map=single_map(8, 8))
    return board


@pytest.fixture
def rgb_4x12(board):
    """Board 0 configured as one 4 x 12 RGB plane (16 cells), 1 digit at cell 0."""
    board.set_display_config(1, 4, 12, num_digits=1, rgb=True, led_map=rgb_map(4, 12))
    return board


def run_python(args, board_dir, conf=None, timeout=120, **kwargs):
    """Runs the interpreter with the module in a fresh virtual board directory."""
    board_dir.mkdir(parents=True, exist_ok=True)
    if conf is not None:
        (board_dir / "boards.conf").write_text(conf)
    env = dict(os.environ, DAZZON_VBOARD=str(board_dir))
    return subprocess.run([sys.executable] + args, env=env, capture_output=True, text=True,
                          timeout=timeout, **kwargs)
