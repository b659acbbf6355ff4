# SPDX-License-Identifier: MIT
# DazzonError's attributes and messages, the code words, the version.
import pathlib

import pytest

import dazzon
from conftest import single_map


def test_code_words_and_version():
    assert dazzon.error_name(53) == "RC_BAD_ROWS" and dazzon.error_name(0) == "RC_OK"
    assert dazzon.error_name(-128) == "RC_UNKNOWN"
    assert dazzon.error_text(53) == "the number of rows is not from 1 to 64"
    assert "status byte" in dazzon.error_text(-128)
    assert dazzon.__version__.count(".") == 2
    assert issubclass(dazzon.DazzonError, Exception)
    assert dazzon.DazzonError.__module__ == "dazzon"


def test_error_attributes_and_message(board):
    with pytest.raises(dazzon.DazzonError) as raised:
        board.start_sequence(0, 16, 0)
    error = raised.value
    assert (error.code, error.name) == (3, "RC_OUT_OF_RANGE")
    assert str(error) == "RC_OUT_OF_RANGE (3): " + dazzon.error_text(3)
    assert error.filename is None and error.line is None


def test_led_map_fault_names_the_cell(board):
    words = single_map(4, 4)
    words[5 * 6 + 3] = 9                      # cell 6 on row 9 of 4
    with pytest.raises(dazzon.DazzonError) as raised:
        board.set_display_config(1, 4, 4, led_map=words)
    assert raised.value.name == "RC_ROW_RANGE" and raised.value.location == 6
    assert str(raised.value).endswith("(logical cell 6)")


PATTERN_FILES = [
    # (file text, code name, line or None, cell or None)
    ("rows 8\ncolumns 8\n\n\nfrobnicate 3\n", "RC_UNKNOWN_KEYWORD", 5, None),
    ("# 1\n# 2\n# 3\n# 4\ns 0 1 100\n2 100\n+\n", "RC_BAD_NUMBER", 5, None),
    ("rows 70\ncolumns 8\np 0 1\n", "RC_FILE_VALUE_RANGE", 1, None),
    ("rows 2\ncolumns 2\nm0 0 0 0\nm1 0 5 0\np 0\n1 2\n", "RC_ROW_RANGE", None, 1),
]


@pytest.mark.parametrize("text, name, line, cell", PATTERN_FILES)
def test_pattern_file_failure_gives_file_and_line(board, tmp_path, text, name, line, cell):
    path = tmp_path / "panel.dat"
    path.write_text(text)
    with pytest.raises(dazzon.DazzonError) as raised:
        board.load_pattern_file(path)
    error = raised.value
    assert error.name == name and error.filename == str(path)
    assert error.line == line
    if line is not None:
        assert error.location == line
        assert str(error).startswith("%s:%d: %s (" % (path, line, name))
    else:
        assert error.location == cell and str(error).endswith("(logical cell %d)" % cell)


def test_pattern_file_that_cannot_be_opened(board, tmp_path):
    missing = tmp_path / "missing.dat"
    with pytest.raises(dazzon.DazzonError) as raised:
        board.load_pattern_file(missing)
    assert raised.value.name == "RC_FILE_OPEN" and raised.value.line is None
    assert str(raised.value) == "%s: RC_FILE_OPEN (43): %s" % (missing, dazzon.error_text(43))
    with pytest.raises(TypeError):
        board.load_pattern_file(43)
    with pytest.raises(ValueError):
        board.load_pattern_file("a\0b")
    with pytest.raises(dazzon.DazzonError):
        board.load_pattern_file(bytes(pathlib.Path(missing)))
