# SPDX-License-Identifier: MIT
# Every Board method on the virtual board: what it returns and what reaches
# the board.
import pytest

import dazzon
from conftest import EXAMPLES_DIR, rgb_map, run_python, single_map, three_planes


def test_connect_close_and_context_manager(commands):
    three_planes()
    board = dazzon.Board()
    assert not board.connected and "not connected" in repr(board)
    assert board.connect() is board and board.connected
    # Connecting stops the sequences on planes 0 to 2.
    assert [c for c in commands.since() if c[0] == 79] == [(79, b"\0"), (79, b"\1"), (79, b"\2")]
    board.close()
    assert not board.connected
    with pytest.raises(dazzon.DazzonError) as raised:
        board.test_displays()
    assert raised.value.name == "RC_IO_FAILED"
    with dazzon.Board().connect() as inside:
        assert inside.connected
    assert not inside.connected


def stops(commands, board=0):
    return [data[0] for code, data in commands.since(board) if code == 79]


CONFIGURATIONS = {
    # name: (configure a connected board, planes configured)
    "one plane": (lambda b: b.set_display_config(1, 8, 8, led_map=single_map(8, 8)), 1),
    "two planes": (lambda b: b.set_display_config(2, 8, 8, led_map=single_map(8, 8)), 2),
    "three planes": (lambda b: b.set_display_config(3, 8, 8, led_map=single_map(8, 8)), 3),
    "RGB": (lambda b: b.set_display_config(1, 4, 12, rgb=True, led_map=rgb_map(4, 12)), 1),
    "a pattern file": (lambda b: b.load_pattern_file(EXAMPLES_DIR / "rgbeval_patt.dat"), 1),
    # Refused at its LED map, after it had set the planes.
    "a refused map": (lambda b: pytest.raises(dazzon.DazzonError, b.set_display_config, 2, 2,
                                              2, led_map=[0, 1, 5, 0, 0]), 2),
    "another object": (lambda b: dazzon.Board().connect().set_display_config(
        1, 2, 2, led_map=single_map(2, 2)), 1),
}


@pytest.mark.parametrize("configuration", CONFIGURATIONS)
def test_reconnect_after_a_configuration(board, commands, configuration):
    configure, planes = CONFIGURATIONS[configuration]
    configure(board)
    board.close()
    commands.mark()
    board.connect()
    assert board.connected and stops(commands) == list(range(planes))
    with dazzon.Board().connect(switch_address=5) as second:
        second.test_displays()
    assert stops(commands, board=2) == list(range(planes))


def test_connect_by_switch_address_and_speed():
    with dazzon.Board() as board:
        assert board.board_speed() == dazzon.Speed.UNKNOWN
        board.connect(switch_address=3)
        assert board.dip_switches() == 3
        assert board.board_speed() == dazzon.Speed.FULL
        assert board.firmware_version() == "DZB-FW 0.9"
        board.connect()
        assert board.board_speed() == dazzon.Speed.HIGH and int(dazzon.Speed.HIGH) == 2


@pytest.mark.parametrize("address, name, text", [
    (6, "RC_OK", "no Dazzon Board with switch address 6 was found"),
    (8, "RC_OUT_OF_RANGE", "RC_OUT_OF_RANGE (3)"),
])
def test_connect_failures_raise_and_leave_unconnected(address, name, text):
    board = dazzon.Board().connect()
    with pytest.raises(dazzon.DazzonError) as raised:
        board.connect(switch_address=address)
    assert raised.value.name == name and text in str(raised.value)
    assert not board.connected


def test_board_information(board):
    assert board.product_version() == "2"
    assert board.api_version() == "12"
    assert board.firmware_version() == "DZB-FW 1.0"
    assert board.dip_switches() == 0


def test_board_memory(board, commands):
    board.write_sram(0x5000, b"\x01\x02\x03")
    assert board.read_sram(0x4FFF, 5) == b"\x00\x01\x02\x03\x00"
    assert board.read_sram(0, 0) == b""
    # 600 bytes at high speed: 247-byte write pieces, 250-byte read pieces.
    commands.mark()
    board.write_sram(0x6000, bytes(range(256)) * 2 + bytes(88))
    assert board.read_sram(0x6000, 600) == bytes(range(256)) * 2 + bytes(88)
    assert [code for code, _ in commands.since()] == [90, 90, 90, 91, 91, 91]


@pytest.mark.parametrize("call", [
    lambda b: b.write_sram(0x3FFF, b"x"),
    lambda b: b.write_sram(0x1FFFF, b"xy"),
    lambda b: b.read_sram(0x1FFFF, 2),
    lambda b: b.read_sram(0, 0x20001),
    lambda b: b.read_sram(0, 0xFFFFFFFF),
])
def test_board_memory_ranges(board, commands, call):
    commands.mark()
    with pytest.raises(dazzon.DazzonError) as raised:
        call(board)
    assert raised.value.name == "RC_SRAM_ADDRESS"
    assert commands.since() == []


def test_lookup_pattern_address(board):
    board.write_sram(0x8C00 + 3 * 7, b"\x00\x12\x34")     # least significant byte first
    assert board.lookup_pattern_address(7) == 0x341200


def test_display_config_and_planes(single_8x8, commands):
    board = single_8x8
    commands.mark()
    board.test_displays()
    board.enable_display(0)
    board.fade_display(0)
    board.disable_display(0)
    board.clear_display(0)
    board.select_pattern(0, 4)
    board.start_sequence(0, 15, 255)
    board.set_next_sequence(0, 2, 7)
    status = board.display_status(0)
    board.stop_sequence(0)
    assert commands.since() == [(80, b""), (72, b"\0"), (73, b"\0"), (71, b"\0"), (75, b"\0"),
                                (76, b"\0\4"), (77, b"\0\x0f\xff"), (78, b"\0\2\7"), (74, b"\0")]\
        + [(79, b"\0")]
    assert (status.status_byte3, status.status_byte4, status.status_byte5) == (1, 15, 255)
    assert (status.status_byte6, status.status_byte7, status.status_byte8) == (1, 2, 7)
    assert status.status_byte9 == 1
    assert (status.cells_defined, status.patterns_that_fit) == (64, 255)
    # The header's names, which scripts may use, still work.
    assert (status.num_logical_cells_defined, status.max_num_patterns) == (64, 255)
    assert status.status_bytes[3:6] == b"\x01\x0f\xff"
    assert "cells_defined=64" in repr(status)
    assert board.display_status(0) == board.display_status(0) != 64
    # After a one-plane configuration plane 1 is refused without traffic.
    commands.mark()
    with pytest.raises(dazzon.DazzonError) as raised:
        board.enable_display(1)
    assert raised.value.code == 3 and commands.since() == []


def test_display_description(single_8x8, commands):
    commands.mark()
    description = single_8x8.display_description()
    assert commands.since() == []
    assert (description.planes, description.rows, description.columns, description.rgb_mode,
            description.max_logical_cells, description.num_logical_cells_defined,
            description.pattern_size, description.max_num_patterns, description.digit_base,
            description.num_digits, description.refresh_rate_scaled, description.transpose) == (
        1, 8, 8, 0, 64, 64, 64, 255, 40, 2, 2, 0)
    # The description is the process's, whatever object asks.
    assert dazzon.Board().display_description() == description
    assert repr(description).startswith("DisplayDescription(planes=1, rows=8, columns=8, ")
    three_planes()
    assert dazzon.Board().display_description() != description


def test_load_display_description_sends_nothing(board, commands):
    demo = EXAMPLES_DIR / "rgbeval_patt.dat"
    board.load_pattern_file(demo)
    loaded = board.display_description()
    three_planes()
    commands.mark()
    unconnected = dazzon.Board()
    unconnected.load_display_description(demo)
    assert unconnected.display_description() == loaded
    assert (loaded.rgb_mode, loaded.num_logical_cells_defined) == (1, 144)
    assert commands.since() == []


def test_error_record_and_led_map_builder(board, commands):
    with pytest.raises(dazzon.DazzonError):
        board.enable_display(3)
    assert board.last_error() == 3
    board.clear_errors()
    assert board.last_error() == 0 and board.error_location == 0
    commands.mark()
    board_map, cells = board.build_led_map(1, 2, 2, single_map(2, 2))
    assert cells == 4 and len(board_map) == 1536 and board_map[3] == 0x8000 | (1 << 6) | 1
    words = single_map(2, 2)
    words[5 * 2 + 4] = 7                      # cell 2 in column 7 of 2
    with pytest.raises(dazzon.DazzonError) as raised:
        board.build_led_map(1, 2, 2, words)
    assert raised.value.name == "RC_COLUMN_RANGE" and board.error_location == 2
    assert commands.since() == []


def test_seven_segment_converters(board):
    assert board.convert_char_to_7seg("3", 9) == bytes([9, 9, 9, 9, 0, 0, 9, 0])
    assert [board.convert_hex_char_to_index(c) for c in "0aF. "] == [0, 10, 15, 16, 17]
    for call in (board.convert_char_to_7seg, board.convert_hex_char_to_index):
        with pytest.raises(dazzon.DazzonError) as raised:
            call("G")
        assert raised.value.name == "RC_BAD_DIGIT_CHAR"


def test_display_config_refusals(board):
    for kwargs, name in [
        (dict(planes=4, rows=8, columns=8), "RC_BAD_PLANES"),
        (dict(planes=1, rows=65, columns=8), "RC_BAD_ROWS"),
        (dict(planes=1, rows=8, columns=8, refresh=999), "RC_BAD_REFRESH"),
        (dict(planes=1, rows=8, columns=8), "RC_MAP_TRUNCATED"),   # led_map None: length 0
    ]:
        with pytest.raises(dazzon.DazzonError) as raised:
            board.set_display_config(**kwargs)
        assert raised.value.name == name, kwargs


@pytest.mark.parametrize("call, words", [
    (lambda b: b.enable_display(256), r"^plane = 256 is not in range\(0, 256\)$"),
    (lambda b: b.enable_display(-1), r"^plane = -1 is not in range\(0, 256\)$"),
    (lambda b: b.select_pattern(0, 2**70), r"^pattern = 1180591620717411303424 is not in"),
    (lambda b: b.start_sequence(0, 1, 300), r"^option = 300 "),
    (lambda b: b.read_sram(-1, 1), r"^address = -1 is not in range\(0, 4294967296\)$"),
    (lambda b: b.write_pattern(0, 2**32, b"\1"), r"^first_cell = 4294967296 "),
    (lambda b: b.set_display_config(1, 8, 8, refresh=2**31), r"^refresh = 2147483648 is not "
                                                            r"in range\(-2147483648, 2147483648\)"),
    (lambda b: b.set_display_config(1, 8, 8, num_digits=256), r"^num_digits = 256 "),
    (lambda b: b.write_digits(0, 0, "1", brightness=-5), r"^brightness = -5 "),
    (lambda b: b.connect(switch_address=-1), r"^switch_address = -1 "),
    (lambda b: b.write_pattern(0, 0, b""), r"^values is empty"),
    (lambda b: b.update_pattern(0, 0, []), r"^values is empty"),
])
def test_out_of_range_arguments_are_value_errors(board, commands, call, words):
    commands.mark()
    with pytest.raises(ValueError, match=words):
        call(board)
    assert commands.since() == []


def test_arguments_that_are_no_integers_are_type_errors(board):
    for call in [lambda: board.select_pattern(0, "1"), lambda: board.read_sram(0.5, 1),
                 lambda: board.enable_display(None)]:
        with pytest.raises(TypeError):
            call()


def test_patterns(single_8x8):
    board = single_8x8
    address = board.lookup_pattern_address(3)
    board.write_pattern(3, 0, bytes([200] * 64), start_from_zero=True)
    board.write_pattern(3, 10, [2, 4, 6])
    record = board.read_sram(address, 64)
    assert record[9:14] == bytes([100, 1, 2, 3, 100])     # halved
    board.clear_pattern(3)
    assert board.read_sram(address, 64) == bytes(64)
    with pytest.raises(dazzon.DazzonError) as raised:
        board.write_pattern(3, 63, b"\1\2")                # runs past cell 63
    assert raised.value.name == "RC_OUT_OF_RANGE"


def test_rgb_pattern_cells_follow_from_the_values(rgb_4x12):
    board = rgb_4x12
    address = board.lookup_pattern_address(0)
    board.write_pattern(0, 2, bytes([10, 20, 30, 40, 50, 60]), start_from_zero=True)
    assert board.read_sram(address, 48)[6:12] == bytes([5, 10, 15, 20, 25, 30])
    assert board.read_sram(address, 48)[12:] == bytes(36)
    with pytest.raises(ValueError, match="whole number of RGB cells"):
        board.write_pattern(0, 0, bytes(4))


@pytest.mark.parametrize("configure", ["single_8x8", "rgb_4x12"])
def test_updates_match_the_whole_record_writers(configure, request, commands):
    board = request.getfixturevalue(configure)
    rgb = configure == "rgb_4x12"
    values = bytes(range(10, 10 + (6 if rgb else 5)))
    address = board.lookup_pattern_address(2)
    records = []
    for writer in ("write", "update"):
        board.write_pattern(2, 0, bytes(range(48 if rgb else 64)), start_from_zero=True)
        commands.mark()
        if writer == "write":
            board.write_pattern(2, 1, values)
            board.write_digits(2, 0, "7")
        else:
            board.update_pattern(2, 1, values)
            board.update_digits(2, 0, "7")
        sent = len(commands.since())
        records.append((board.read_sram(address, 48 if rgb else 64), sent))
    (whole, whole_sent), (update, update_sent) = records
    assert update == whole and update_sent < whole_sent
    with pytest.raises(dazzon.DazzonError) as raised:
        board.update_digits(2, 0, "G")
    assert raised.value.name == "RC_BAD_DIGIT_CHAR"
    with pytest.raises(dazzon.DazzonError) as raised:
        board.update_pattern(2, 100, b"\1\1\1")
    assert raised.value.name == "RC_OUT_OF_RANGE"


def test_sequences(single_8x8):
    board = single_8x8
    board.write_sequence(2, [1, 10, 2, 20])
    assert board.read_sram(0x4000 + 256 * 2, 6) == bytes([4, 1, 10, 2, 20, 0])
    for data, name in [([1], "RC_SEQUENCE_LENGTH"), (bytes(256), "RC_SEQUENCE_LENGTH"),
                       (bytes(258), "RC_SEQUENCE_LENGTH")]:
        with pytest.raises(dazzon.DazzonError) as raised:
            board.write_sequence(2, data)
        assert raised.value.name == name
    with pytest.raises(dazzon.DazzonError) as raised:
        board.write_sequence(16, [1, 1])
    assert raised.value.name == "RC_OUT_OF_RANGE"


def test_digits(single_8x8):
    board = single_8x8
    address = board.lookup_pattern_address(1)
    board.clear_pattern(1)
    board.write_digits(1, 0, "8.", 200)
    digits = board.read_sram(address, 64)[40:56]
    assert digits == bytes([200] * 7 + [0]) + bytes([0] * 7 + [200])
    board.write_digit(1, 1, "1")
    assert board.read_sram(address, 64)[48:56] == bytes([0, 255, 255, 0, 0, 0, 0, 0])
    board.write_digits(1, 0, b"a")
    for call, name in [(lambda: board.write_digits(1, 0, "1G"), "RC_BAD_DIGIT_CHAR"),
                       (lambda: board.write_digit(1, 2, "1"), "RC_OUT_OF_RANGE"),
                       (lambda: board.write_digit(255, 0, "1"), "RC_OUT_OF_RANGE")]:
        with pytest.raises(dazzon.DazzonError) as raised:
            call()
        assert raised.value.name == name
    with pytest.raises(ValueError):
        board.write_digit(1, 0, "12")
    with pytest.raises(ValueError):
        board.write_digits(1, 0, "\u20ac")


def test_load_pattern_file_and_run_its_sequence(board, tmp_path):
    import pathlib
    demo = pathlib.Path(__file__).resolve().parents[2] / "examples" / "rgbeval_patt.dat"
    board.load_pattern_file(demo)            # os.PathLike
    board.load_pattern_file(str(demo))
    board.enable_display(0)
    board.start_sequence(0, 0, 255)
    status = board.display_status(0)
    assert status.status_byte0 == 1 and status.status_byte3 == 1
    assert status.num_logical_cells_defined == 144


def test_fast_load_leaves_what_the_exact_load_leaves(board, commands):
    demo = EXAMPLES_DIR / "rgbeval_patt.dat"
    blank = bytes(0x20000 - 0x4000)
    after = {}
    sent = {}
    for fast in (False, True):
        board.write_sram(0x4000, blank)
        commands.mark()
        board.load_pattern_file(demo, fast=fast)
        sent[fast] = len(commands.since())
        after[fast] = board.read_sram(0, 0x20000)
    assert after[True] == after[False]
    assert sent[True] <= 80 < sent[False]


def test_board_status_and_short_replies():
    with dazzon.Board().connect(switch_address=3) as board:
        with pytest.raises(dazzon.DazzonError) as raised:
            board.test_displays()
        assert (raised.value.code, raised.value.name) == (-128, "RC_UNKNOWN")
        assert type(raised.value.code) is int            # no RetCode: the board's own byte
        assert "board's own status byte" in str(raised.value)
        board.test_displays()                # only the first one is refused
    with dazzon.Board().connect(switch_address=5) as board:
        with pytest.raises(dazzon.DazzonError) as raised:
            board.display_status(0)
        assert raised.value.name == "RC_BAD_LENGTH"
