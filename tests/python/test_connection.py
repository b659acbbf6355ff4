# SPDX-License-Identifier: MIT
# Probing, connecting without stopping the show, and what a user is told when
# no board can be taken.
import errno
import json
import os

import pytest

import dazzon
from conftest import run_python, single_map, three_planes


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_probe_board_says_what_is_there_without_connecting(commands):
    board = dazzon.Board()
    commands.mark()
    before = open_descriptors()
    high, full, absent = (board.probe_board(n) for n in (0, 1, 3))
    assert open_descriptors() == before and commands.since() == []
    assert not board.connected
    assert (high.board, high.node, high.product, high.speed, high.speed_text) == (
        0, "/dev/Kelvo_0", "Dazzon Board", dazzon.Speed.HIGH, "480")
    assert high.present and high.is_dazzon and high.node_opens and high.usable
    assert high.open_errno == 0
    assert full.speed is dazzon.Speed.FULL and full.usable
    assert not absent.present and not absent.usable and absent.product == ""
    assert repr(high).startswith("BoardProbe(board=0, node='/dev/Kelvo_0', present=True, ")
    assert "speed=Speed.HIGH" in repr(high)
    # A connected object stays connected to its own board.
    with dazzon.Board().connect(switch_address=3) as connected:
        connected.probe_board(0)
        assert connected.connected and connected.dip_switches() == 3
    with pytest.raises(dazzon.DazzonError) as raised:
        board.probe_board(8)
    assert raised.value.code is dazzon.RC_OUT_OF_RANGE
    with pytest.raises(ValueError, match="^board = -1 "):
        board.probe_board(-1)


PROBE = """
import json, dazzon
probes = [dazzon.Board().probe_board(n) for n in range(3)]
print(json.dumps([[p.product, p.speed_text, int(p.speed), p.node_opens, p.open_errno, p.usable,
                   repr(p)] for p in probes]))
"""


def test_probe_board_of_unusable_boards(tmp_path):
    conf = (b'board 0 opens=0\n'
            b'board 1 product="Caf\xe9 Sign" speed=480\n'
            b'board 2 speed=1.5\n')
    (tmp_path / "board").mkdir()
    (tmp_path / "board" / "boards.conf").write_bytes(conf)
    done = run_python(["-c", PROBE], tmp_path / "board")
    assert done.returncode == 0, done.stderr
    denied, other, slow = json.loads(done.stdout)
    assert denied[:6] == ["Dazzon Board", "480", 2, False, errno.EACCES, False]
    assert denied[6].endswith("open_errno=errno.EACCES)")
    # Another product's node is not tried; a byte that is not UTF-8 is kept.
    assert other[:6] == ["Caf\u00e9 Sign", "480", 2, False, 0, False]
    assert slow[:6] == ["Dazzon Board", "1.5", 0, False, 0, False]


def sequence_running(board):
    status = board.display_status(0)
    return (status.status_byte3, status.status_byte4) == (1, 15)


@pytest.mark.parametrize("open_call, codes", [
    (lambda b: b.open_board(), []),
    (lambda b: b.open_board(0), []),
    (lambda b: b.open_usb_board(0), [12]),
])
def test_opening_stops_nothing(board, commands, open_call, codes):
    board.set_display_config(1, 8, 8, led_map=single_map(8, 8))
    board.start_sequence(0, 15, 255)
    commands.mark()
    second = dazzon.Board()
    assert open_call(second) is second and second.connected
    assert [code for code, _ in commands.since()] == codes
    assert sequence_running(second)
    second.close()


def test_open_board_by_number_and_switch_address():
    with dazzon.Board().open_board(1) as board:
        assert board.board_speed() is dazzon.Speed.FULL and board.dip_switches() == 3
        board.open_usb_board(5)
        assert board.dip_switches() == 5


@pytest.mark.parametrize("call, code, text", [
    (lambda b: b.open_board(3), 0, "no Dazzon Board number 3 was found"),
    (lambda b: b.open_board(8), 3, "connecting to Dazzon Board number 8: RC_OUT_OF_RANGE (3)"),
    (lambda b: b.open_usb_board(6), 0, "no Dazzon Board with switch address 6 was found"),
    (lambda b: b.open_usb_board(8), 3, "connecting to Dazzon Board with switch address 8: "),
])
def test_open_failures_leave_the_board_unconnected(call, code, text):
    board = dazzon.Board().open_board()
    with pytest.raises(dazzon.DazzonError) as raised:
        call(board)
    assert raised.value.code == code and str(raised.value).startswith(text)
    assert raised.value.errno is None and not board.connected


HINT = ("(install the udev rule shipped in package libdazzon1 and replug the board, or join "
        "the group plugdev and log in again)")
DENIED_0 = "permission denied on /dev/Kelvo_0 " + HINT

CONNECT = """
import sys, dazzon
board = dazzon.Board()
try:
    getattr(board, sys.argv[1])(*map(int, sys.argv[2:]))
except dazzon.DazzonError as e:
    print(int(e.code), e.errno, board.connected)
    print(e)
"""

WHY = [
    # (boards.conf, method and arguments, code, errno, message)
    ("", ["connect"], 0, None, "no Dazzon Board was found"),
    ("board 0 opens=0\n", ["connect"], 0, errno.EACCES,
     "no usable Dazzon Board was found: " + DENIED_0),
    ("board 0 opens=0\n", ["open_board", "0"], 0, errno.EACCES,
     "no usable Dazzon Board number 0 was found: " + DENIED_0),
    ('board 0 product="Keyboard"\n', ["open_board"], 0, None,
     "no usable Dazzon Board was found: board 0 (/dev/Kelvo_0) is 'Keyboard', not a Dazzon "
     "Board"),
    ("board 4 speed=1.5\n", ["connect"], 0, None,
     "no usable Dazzon Board was found: board 4 (/dev/Kelvo_4) has the USB speed '1.5', "
     "neither full speed (12) nor high speed (480)"),
    # Every board that is there and cannot be taken is named, in order.
    ('board 0 opens=0\nboard 2 product="Keyboard"\nboard 3 speed=""\n', ["connect"], 0,
     errno.EACCES, "no usable Dazzon Board was found: " + DENIED_0 + "; board 2 (/dev/Kelvo_2) "
     "is 'Keyboard', not a Dazzon Board; board 3 (/dev/Kelvo_3) has the USB speed '', neither "
     "full speed (12) nor high speed (480)"),
    # A board number asked for names only that board.
    ('board 0 opens=0\nboard 2 product="Keyboard"\n', ["open_board", "2"], 0, None,
     "no usable Dazzon Board number 2 was found: board 2 (/dev/Kelvo_2) is 'Keyboard', not a "
     "Dazzon Board"),
    # The board with the address asked for may be the one the user may not open.
    ("board 0 switches=0\nboard 1 opens=0\n", ["open_usb_board", "4"], 0, errno.EACCES,
     "no usable Dazzon Board with switch address 4 was found: permission denied on /dev/Kelvo_1 "
     + HINT),
    # A failed switch query keeps its code; the others are named after it.
    ("board 0\nfault 0 code=12 ioctl\nboard 1 opens=0\n", ["connect", "4"], 22, errno.EACCES,
     "connecting to Dazzon Board with switch address 4: RC_IO_FAILED (22): "
     + dazzon.error_text(22) + "; permission denied on /dev/Kelvo_1 " + HINT),
]


@pytest.mark.parametrize("conf, call, code, number, message", WHY)
def test_a_failed_connection_says_why(tmp_path, conf, call, code, number, message):
    done = run_python(["-c", CONNECT] + call, tmp_path / "board", conf=conf)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["%d %s False" % (code, number), message]
