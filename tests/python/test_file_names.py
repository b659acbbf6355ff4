# SPDX-License-Identifier: MIT
# What load_pattern_file takes as a name and as a file.
import errno
import os
import pathlib
import threading
import time

import pytest

import dazzon
from conftest import run_python

# A name that is not UTF-8, as a file system may hold it.
RAW = b"\xff\xfe.dat"
SHOWN = "\\xff\\xfe.dat"

FORMS = {
    "bytes": lambda directory: os.fsencode(directory) + b"/" + RAW,
    "str with surrogates": lambda directory: os.fsdecode(os.fsencode(directory) + b"/" + RAW),
    "Path": lambda directory: pathlib.Path(os.fsdecode(os.fsencode(directory) + b"/" + RAW)),
}


@pytest.mark.parametrize("form", FORMS)
def test_names_that_are_not_utf8(board, tmp_path, form):
    name = FORMS[form](tmp_path)
    shown = "%s/%s" % (tmp_path, SHOWN)
    with pytest.raises(dazzon.DazzonError) as raised:
        board.load_pattern_file(name)
    error = raised.value
    assert error.code is dazzon.RC_FILE_OPEN and error.filename == os.fspath(name)
    assert str(error) == "%s: RC_FILE_OPEN (43): %s: %s" % (
        shown, dazzon.error_text(43), os.strerror(2))
    assert error.errno == errno.ENOENT

    with open(os.fsencode(name), "w") as f:
        f.write("rows 8\nfrobnicate 3\n")
    with pytest.raises(dazzon.DazzonError) as raised:
        board.load_pattern_file(name)
    assert str(raised.value).startswith("%s:2: RC_UNKNOWN_KEYWORD (44)" % shown)
    assert raised.value.filename == os.fspath(name)


def test_names_of_other_types(board):
    with pytest.raises(TypeError):
        board.load_pattern_file(43)
    with pytest.raises(ValueError, match="null byte"):
        board.load_pattern_file("a\0b")


LOADERS = ["load_pattern_file", "load_display_description"]


@pytest.mark.parametrize("loader", LOADERS)
def test_a_directory_is_refused_unread(board, tmp_path, commands, loader):
    commands.mark()
    with pytest.raises(dazzon.DazzonError) as raised:
        getattr(board, loader)(tmp_path)
    assert raised.value.code is dazzon.RC_FILE_OPEN
    assert str(raised.value).endswith(": a directory, not a regular file or a FIFO")
    assert commands.since() == []


@pytest.mark.parametrize("loader", LOADERS)
def test_a_device_is_refused_unread(tmp_path, loader):
    # In a process of its own, bounded in time: a loader that took the
    # device would read it for ever.
    script = ("import dazzon\n"
              "try:\n    dazzon.Board().connect().%s('/dev/zero')\n"
              "except dazzon.DazzonError as e:\n    print(e)\n" % loader)
    done = run_python(["-c", script], tmp_path / "board", timeout=30)
    assert done.stdout == ("/dev/zero: RC_FILE_OPEN (43): %s: a character device, not a "
                           "regular file or a FIFO\n" % dazzon.error_text(43))


def test_a_fifo_is_read(board, tmp_path):
    fifo = tmp_path / "panel.fifo"
    os.mkfifo(fifo)
    loaded = []
    loader = threading.Thread(target=lambda: loaded.append(board.load_pattern_file(fifo)),
                              daemon=True)
    loader.start()
    # A writer opens without waiting only once the loader has the reading
    # end open; give up after a while rather than wait for ever.
    deadline = time.monotonic() + 30
    while True:
        try:
            writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError:
            assert time.monotonic() < deadline, "the loader never opened the FIFO"
            time.sleep(0.01)
    os.write(writer, b"displays 1\nrows 2\ncolumns 2\np 0\n1 2 3 4\n")
    os.close(writer)
    loader.join(30)
    assert loaded == [None]
    assert board.display_status(0).cells_defined == 4
