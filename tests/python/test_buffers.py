# SPDX-License-Identifier: MIT
# Buffers of several kinds for the byte and word arguments.
import array

import pytest

import dazzon
from conftest import single_map

np = pytest.importorskip("numpy")

DATA = bytes([1, 2, 3, 4, 250, 251])

BYTE_SOURCES = {
    "bytes": lambda: DATA,
    "bytearray": lambda: bytearray(DATA),
    "memoryview": lambda: memoryview(DATA),
    "array B": lambda: array.array("B", DATA),
    "array b": lambda: array.array("b", [1, 2, 3, 4, -6, -5]),
    "list": lambda: list(DATA),
    "numpy uint8": lambda: np.frombuffer(DATA, dtype=np.uint8).copy(),
    "numpy 2-D": lambda: np.frombuffer(DATA, dtype=np.uint8).reshape(2, 3).copy(),
    "numpy strided": lambda: np.repeat(np.frombuffer(DATA, dtype=np.uint8), 2)[::2],
    "numpy Fortran": lambda: np.asfortranarray(np.frombuffer(DATA, np.uint8).reshape(2, 3)),
    "memoryview slice": lambda: memoryview(b"\0" + DATA + b"\0")[1:-1],
}


@pytest.mark.parametrize("kind", BYTE_SOURCES)
def test_byte_buffers(board, kind):
    board.write_sram(0x7000, bytes(6))
    board.write_sram(0x7000, BYTE_SOURCES[kind]())
    assert board.read_sram(0x7000, 6) == DATA


WORDS = single_map(2, 2)

WORD_SOURCES = {
    "list": lambda: WORDS,
    "tuple": lambda: tuple(WORDS),
    "range-free array H": lambda: array.array("H", WORDS),
    "array h": lambda: array.array("h", WORDS),
    "memoryview cast": lambda: memoryview(array.array("H", WORDS).tobytes()).cast("H"),
    "numpy uint16": lambda: np.array(WORDS, dtype=np.uint16),
    "numpy int16 2-D": lambda: np.array(WORDS, dtype=np.int16).reshape(4, 5),
    "numpy big-endian": lambda: np.array(WORDS, dtype=">u2"),
    "numpy strided": lambda: np.repeat(np.array(WORDS, dtype=np.uint16), 2)[::2],
    "numpy unaligned": lambda: np.frombuffer(b"\0" + np.array(WORDS, "<u2").tobytes(),
                                             dtype="<u2", offset=1),
}


@pytest.mark.parametrize("kind", WORD_SOURCES)
def test_led_map_word_buffers(board, kind):
    board.set_display_config(1, 2, 2, led_map=WORD_SOURCES[kind]())
    # The board map at 0x8000: cell 3 is plane 0, row 1, column 1, mapped.
    assert board.read_sram(0x8000 + 2 * 3, 2) == (0x8000 | (1 << 6) | 1).to_bytes(2, "little")


@pytest.mark.parametrize("source, words", [
    (array.array("i", [1, 2]), "item size 1"),
    (np.zeros(4, dtype=np.int64), "item size 1"),
    (np.zeros(4, dtype=np.uint16), "item size 1"),
    ("text", "must be a buffer"),
    (42, "must be a buffer"),
    (np.uint8(3), "at least one dimension"),
])
def test_wrong_byte_items_are_type_errors(board, source, words):
    with pytest.raises(TypeError, match=words):
        board.write_sram(0x7000, source)


@pytest.mark.parametrize("source, words", [
    (b"\0\1\0\0", "item size 2"),
    (np.zeros(5, dtype=np.int64), "item size 2"),
    (np.zeros(5, dtype=np.float16), "of integers"),
    ([0, 1, 0, 0, 1.5], r"led_map\[4\] must be an int"),
])
def test_wrong_words_are_type_errors(board, source, words):
    with pytest.raises(TypeError, match=words):
        board.set_display_config(1, 2, 2, led_map=source)


def test_out_of_range_sequence_items_are_value_errors(board):
    with pytest.raises(ValueError, match=r"data\[1\] = 256"):
        board.write_sram(0x7000, [1, 256])
    with pytest.raises(ValueError, match=r"led_map\[0\] = -1"):
        board.set_display_config(1, 2, 2, led_map=[-1, 1, 0, 0, 0])


def test_rgb_values_by_shape(rgb_4x12):
    board = rgb_4x12
    address = board.lookup_pattern_address(0)
    image = np.arange(48, dtype=np.uint8).reshape(16, 3) * 2
    board.write_pattern(0, 0, image, start_from_zero=True)
    assert board.read_sram(address, 48) == bytes(range(48))
    with pytest.raises(TypeError, match=r"shape \(12, 4\).*must be 3"):
        board.write_pattern(0, 0, np.zeros((12, 4), dtype=np.uint8))


def test_a_buffer_refused_is_let_go(board):
    # A bytearray with a live export cannot be resized.
    values = bytearray(b"\1\2")
    with pytest.raises(TypeError):
        board.set_display_config(1, 2, 2, led_map=values)
    values.extend(b"\3")
    assert values == b"\1\2\3"
