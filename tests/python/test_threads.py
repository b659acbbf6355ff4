# SPDX-License-Identifier: MIT
# The one lock under several Python threads, the GIL let go meanwhile, and a
# fork while a call is under way.
import os
import signal
import sys
import threading
import time

import pytest

import dazzon


def run_threads(targets):
    failures = []

    def guarded(target):
        try:
            target()
        except BaseException as error:       # reported to the main thread
            failures.append(error)

    threads = [threading.Thread(target=guarded, args=(t,)) for t in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    assert not failures, failures


def test_each_thread_sees_its_own_failure_code(board):
    # One board object shared by threads that each provoke their own code:
    # without one lock around call and code, a thread reads another's.
    cases = [(lambda: board.enable_display(3), 3),
             (lambda: board.read_sram(0x1FFFF, 9), 37),
             (lambda: board.write_sequence(1, [1]), 41),
             (lambda: board.write_digits(1, 0, "G"), 3)]

    def provoke(call, code):
        def loop():
            for _ in range(300):
                with pytest.raises(dazzon.DazzonError) as raised:
                    call()
                assert raised.value.code == code
                board.read_sram(0x4000, 300)          # a success in between
        return loop

    run_threads([provoke(call, code) for call, code in cases])


def test_threads_with_their_own_boards_keep_their_data():
    def writer(n):
        def loop():
            with dazzon.Board().connect() as board:
                data = bytes([n]) * 700
                for _ in range(40):
                    board.write_sram(0x10000 + 1000 * n, data)
                    assert board.read_sram(0x10000 + 1000 * n, 700) == data
        return loop

    run_threads([writer(n) for n in range(1, 7)])


def test_the_gil_is_released_while_the_board_works(board):
    # With a switch interval far longer than the test, a thread waiting for
    # the GIL runs only when the main thread lets it go of its own accord.
    counted = [0]
    stop = threading.Event()
    started = threading.Event()

    def count():
        started.set()
        while not stop.is_set():
            counted[0] += 1
            time.sleep(0)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        counter = threading.Thread(target=count)
        counter.start()
        started.wait()
        counted[0] = 0
        deadline = time.monotonic() + 30
        while counted[0] == 0 and time.monotonic() < deadline:
            board.read_sram(0, 0x20000)
        seen = counted[0]
    finally:
        stop.set()
        sys.setswitchinterval(interval)
        counter.join()
    assert seen > 0


def test_a_child_forked_during_another_threads_call_can_call(board, tmp_path):
    # A load of a FIFO holds the library lock until its writer is done, so
    # the fork below happens while another thread is inside a call.
    fifo = tmp_path / "held.fifo"
    os.mkfifo(fifo)
    loader = threading.Thread(target=lambda: board.load_pattern_file(fifo), daemon=True)
    loader.start()
    deadline = time.monotonic() + 30
    while True:
        try:
            writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)   # the loader is reading
            break
        except OSError:
            assert time.monotonic() < deadline, "the loader never opened the FIFO"
            time.sleep(0.01)
    try:
        child = os.fork()
        if child == 0:
            signal.alarm(20)         # ends a child that hangs on the lock
            os._exit(0 if dazzon.Board().api_version() == "12" else 1)
        status = wait_for(child, deadline=time.monotonic() + 30)
    finally:
        os.close(writer)
        loader.join(30)
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status


def wait_for(pid, deadline):
    """The child's wait status; ends the child if it has not exited by the deadline."""
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    return os.waitpid(pid, 0)[1]
