# SPDX-License-Identifier: MIT
# DazzonError's attributes and messages, the codes and other constants, the
# version.
import pytest

import dazzon
from conftest import EXAMPLES_DIR, run_python, single_map


def test_code_words_and_version():
    assert dazzon.error_name(53) == "RC_BAD_ROWS" and dazzon.error_name(0) == "RC_OK"
    assert dazzon.error_name(-128) == "RC_UNKNOWN"
    assert dazzon.error_text(53) == "the number of rows is not from 1 to 64"
    assert "status byte" in dazzon.error_text(-128)
    assert dazzon.__version__.count(".") == 2
    assert issubclass(dazzon.DazzonError, Exception)
    assert dazzon.DazzonError.__module__ == "dazzon"


def test_codes_and_entry_types_are_constants():
    assert dazzon.RC_FILE_OPEN is dazzon.RetCode.RC_FILE_OPEN and dazzon.RC_FILE_OPEN == 43
    # Every code the library has a name for, and nothing else.
    assert {c.name for c in dazzon.RetCode} == {dazzon.error_name(c) for c in range(256)} - {
        "RC_UNKNOWN"}
    assert [(t.name, int(t)) for t in dazzon.LedMapType] == [
        ("LEDMAP_NO_LED", 0), ("LEDMAP_ONE_LED", 1), ("LEDMAP_TWO_LEDS", 2),
        ("LEDMAP_THREE_LEDS", 3)]
    assert dazzon.LEDMAP_ONE_LED is dazzon.LedMapType.LEDMAP_ONE_LED
    assert dazzon.Speed(2) is dazzon.Speed.HIGH and dazzon.Speed.HIGH == 2
    assert "480 Mbit/s" in dazzon.Speed.__doc__


def test_error_attributes_and_message(board):
    with pytest.raises(dazzon.DazzonError) as raised:
        board.start_sequence(0, 16, 0)
    error = raised.value
    assert error.code is dazzon.RC_OUT_OF_RANGE and error.name == "RC_OUT_OF_RANGE"
    assert str(error) == "RC_OUT_OF_RANGE (3): " + dazzon.error_text(3)
    assert (error.location, error.filename, error.line, error.cell) == (None, None, None, None)


def test_led_map_fault_names_the_cell(board):
    words = single_map(4, 4)
    words[5 * 6 + 3] = 9                      # cell 6 on row 9 of 4
    with pytest.raises(dazzon.DazzonError) as raised:
        board.set_display_config(1, 4, 4, led_map=words)
    assert raised.value.name == "RC_ROW_RANGE" and raised.value.location == 6
    assert raised.value.cell == 6 and raised.value.line is None
    assert str(raised.value).endswith("(logical cell 6)")


def test_no_location_is_left_over_from_an_earlier_call(board, tmp_path):
    path = tmp_path / "panel.dat"
    path.write_text("rows 8\n\n\n\nfrobnicate 3\n")
    with pytest.raises(dazzon.DazzonError) as raised:
        board.load_pattern_file(path)
    assert raised.value.location == 5
    for call in (lambda: board.enable_display(3),
                 lambda: board.set_display_config(1, 65, 8, led_map=single_map(8, 8))):
        with pytest.raises(dazzon.DazzonError) as raised:
            call()
        assert raised.value.location is None and raised.value.cell is None


PATTERN_FILES = [
    # (file text, code name, line or None, cell or None)
    ("rows 8\ncolumns 8\n\n\nfrobnicate 3\n", "RC_UNKNOWN_KEYWORD", 5, None),
    ("rows 8\ncolumns 8\n\n\nfrobnicate\n", "RC_UNKNOWN_KEYWORD", 5, None),
    ("# 1\n# 2\n# 3\n# 4\ns 0 1 100\n2 100\n+\n", "RC_BAD_NUMBER", 5, None),
    ("rows 70\ncolumns 8\np 0 1\n", "RC_FILE_VALUE_RANGE", 1, None),
    ("rows 2\ncolumns 2\nm0 0 0 0\nm1 0 5 0\np 0\n1 2\n", "RC_ROW_RANGE", None, 1),
    ("rows 2\ncolumns 2\n\nb 0 0 0 0 0 1\n", "RC_NOT_RGB_MODE", 4, None),
    # Entries gathered in RGB mode and sent in single colour: the builder,
    # reading 5 words an entry, meets cell 5's two-LED entry and names it.
    ("rgbmode 1\nb5 0 0 0 0 0 1\nb11 0 0 2 0 0 3\n#\nrgbmode 0\np 0\n1\n", "RC_NOT_RGB_MODE",
     None, 5),
]


@pytest.mark.parametrize("loader", ["load_pattern_file", "load_display_description"])
@pytest.mark.parametrize("text, name, line, cell", PATTERN_FILES)
def test_pattern_file_failure_gives_file_and_place(board, tmp_path, loader, text, name, line,
                                                   cell):
    path = tmp_path / "panel.dat"
    path.write_text(text)
    with pytest.raises(dazzon.DazzonError) as raised:
        getattr(board, loader)(path)
    error = raised.value
    assert error.name == name and error.filename == str(path)
    assert (error.line, error.cell) == (line, cell)
    if line is not None:
        assert error.location == line
        assert str(error).startswith("%s:%d: %s (" % (path, line, name))
    else:
        assert error.location == cell and str(error).endswith("(logical cell %d)" % cell)
        assert str(error).startswith("%s: %s (" % (path, name))


LOAD = """
import sys, dazzon
try:
    dazzon.Board().connect().load_pattern_file(sys.argv[1])
except dazzon.DazzonError as e:
    print(e.code, e.line, e.cell)
    print(e)
"""

PANEL = "displays 1\nrows 8\ncolumns 8\np 0\n1 2 3\n"


@pytest.mark.parametrize("refused, line, cell", [
    ("code=90", None, 63),      # the LED map upload: errorLocation holds the map's last cell
    ("code=70", None, 63),      # the configuration command
    ("code=91", 4, None),       # the pattern's address lookup, on line 4
])
def test_board_refusal_while_loading_names_its_place(tmp_path, refused, line, cell):
    path = tmp_path / "panel.dat"
    path.write_text(PANEL)
    done = run_python(["-c", LOAD, str(path)], tmp_path / "board",
                      conf="board 0\nfault 0 %s n=1 status=0x84\n" % refused)
    assert done.returncode == 0, done.stderr
    attributes, message = done.stdout.splitlines()
    assert attributes == "-124 %s %s" % (line, cell)
    if cell is not None:
        assert message.startswith("%s: RC_UNKNOWN (-124): " % path)
        assert message.endswith(" while the configuration was sent (logical cell 63)")
    else:
        assert message.startswith("%s:4: RC_UNKNOWN (-124): " % path)


@pytest.mark.parametrize("fast", [False, True])
def test_record_refused_on_the_line_of_the_maps_last_cell_is_a_line(tmp_path, fast):
    # The default map of 8 x 8 ends at cell 63 and the pattern stands on
    # line 63: only the library's account tells the line from the cell.
    path = tmp_path / "panel.dat"
    path.write_text("displays 1\nrows 8\ncolumns 8\n" + "#\n" * 59 + "p 0\n1 2 3\n")
    script = LOAD.replace("load_pattern_file(sys.argv[1])",
                          "load_pattern_file(sys.argv[1], fast=%s)" % fast)
    # The LED map takes 13 writes at high speed; the 14th is the pattern's.
    done = run_python(["-c", script, str(path)], tmp_path / "board",
                      conf="board 0\nfault 0 code=90 n=14 status=0x84\n")
    assert done.returncode == 0, done.stderr
    attributes, message = done.stdout.splitlines()
    assert attributes == "-124 63 None"
    assert message.startswith("%s:63: RC_UNKNOWN (-124): " % path)


def test_pattern_file_failure_reads_the_librarys_account(board, tmp_path):
    path = tmp_path / "panel.dat"
    path.write_text("rows 2\ncolumns 2\nm0 0 0 0\nm1 0 5 0\np 0\n1 2\n")
    with pytest.raises(dazzon.DazzonError):
        board.load_pattern_file(path)
    failure = board.pattern_file_failure()
    assert (failure.code, failure.line, failure.cell) == (dazzon.RC_ROW_RANGE, 5, 1)
    board.load_pattern_file(EXAMPLES_DIR / "rgbeval_patt.dat")
    failure = dazzon.Board().pattern_file_failure()
    assert (failure.code, failure.line, failure.cell) == (dazzon.RC_OK, 0, -1)
