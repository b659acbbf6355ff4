# SPDX-License-Identifier: MIT
# The examples run as scripts on a virtual board of their own; what they
# leave on it is read back through the module.
import pytest

from conftest import EXAMPLES_DIR, run_python

READ_BACK = """
import dazzon
board = dazzon.Board().connect()
status = board.display_status(0)
print(status.status_byte0, status.status_byte2)
print(board.read_sram(board.lookup_pattern_address(%d), %d).hex())
"""

SEGMENTS = {"1": 0x60, "2": 0xDA, "3": 0xF2, "4": 0x66}


def digit_cells(record, digit):
    # RGB mode: cell c is bytes 3c to 3c + 2; digits set the first.
    return [record[3 * (8 * digit + k)] for k in range(8)]


def test_seven_segment_clock(tmp_path):
    board_dir = tmp_path / "clock"
    done = run_python([str(EXAMPLES_DIR / "python" / "seven_segment_clock.py"),
                       "--time", "12:34:56", "--seconds", "3", "--interval", "0"], board_dir)
    assert done.returncode == 0, done.stderr
    shown = run_python(["-c", READ_BACK % (0, 41 * 3)], board_dir)
    assert shown.returncode == 0, shown.stderr
    status, record = shown.stdout.split("\n")[:2]
    assert status == "1 0"                          # enabled, pattern 0 shown
    record = bytes.fromhex(record)
    for digit, char in enumerate("1234"):
        lit = [255 if SEGMENTS[char] & (0x80 >> k) else 0 for k in range(8)]
        if digit == 1:
            lit[7] = 127        # the point, lit at 12:34:58 (even), halved
        assert digit_cells(record, digit) == lit, char
    # Second 58 of the minute: 8 of the 9 bar pixels, blue.
    bar = record[3 * 32:]
    assert [bar[3 * p + 2] for p in range(9)] == [127] * 8 + [0]


def test_scrolling_bar(tmp_path):
    board_dir = tmp_path / "bar"
    done = run_python([str(EXAMPLES_DIR / "python" / "scrolling_bar.py"),
                       "--frames", "5", "--delay", "0"], board_dir)
    assert done.returncode == 0, done.stderr
    shown = run_python(["-c", READ_BACK % (0, 144 * 3)], board_dir)
    status, record = shown.stdout.split("\n")[:2]
    assert status == "1 0"                          # frame 4 is in pattern 0
    record = bytes.fromhex(record)
    red = [record[3 * 16 * column] for column in range(9)]
    assert red == [0, 0, 20, 60, 127, 0, 0, 0, 0]   # head in column 4, halved


@pytest.mark.parametrize("script", ["seven_segment_clock.py", "scrolling_bar.py"])
def test_examples_report_a_missing_board(tmp_path, script):
    done = run_python([str(EXAMPLES_DIR / "python" / script), "--switch-address", "7"],
                      tmp_path / "none")
    assert done.returncode == 1
    assert "no Dazzon Board with switch address 7 was found" in done.stderr
