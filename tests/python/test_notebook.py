# What a notebook user leans on: readable reprs, pictures, numpy's protocols,
# steps that keep what they are asked to keep, and Ctrl-C.
import os
import signal
import struct
import threading
import zlib

import numpy as np
import pytest

import tivra


def png_pixels(data):
    """The pixels of an 8-bit RGB PNG without interlace: uint8 (h, w, 3)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos : pos + 4])
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + n]
        (crc,) = struct.unpack(">I", data[pos + 8 + n : pos + 12 + n])
        assert crc == zlib.crc32(kind + body)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    width, height, depth, colour = header[:4]
    assert (depth, colour) == (8, 2)
    raw = np.frombuffer(zlib.decompress(idat), np.uint8).reshape(height, 1 + 3 * width)
    assert not raw[:, 0].any()  # filter 0 on every line
    return raw[:, 1:].reshape(height, width, 3)


@pytest.mark.parametrize(
    "make,words",
    [
        (lambda: tivra.CA(width=300),
         ["Standard", "radius=1", "states=2", "width=300", "lambda=0.5"]),
        (lambda: tivra.CA(radius=2, states=4, lambda_=0.3, width=64),
         ["radius=2", "states=4", "lambda=0.3>"]),
        (lambda: tivra.CA.from_rule(110, width=128), ["Standard", "width=128"]),
        (lambda: tivra.CA(type=15, width=64), ["Oscillators", "width=64"]),
        (lambda: tivra.Population(seed=2).cas[0], ["of a Population", "radius="]),
        (lambda: tivra.Population(size=(320, 240), seed=2), ["Population", "320x240", "cas="]),
    ],
)
def test_repr_names_what_the_object_is(make, words):
    text = repr(make())
    assert text.startswith("<tivra.") and " at 0x" not in text
    for w in words:
        assert w in text


def test_the_picture_is_the_newest_rows_in_the_cas_colours():
    ca = tivra.CA(radius=1, states=4, width=300, seed=3)
    rows = ca.step(400)
    pixels = png_pixels(ca._repr_png_())
    assert pixels.shape == (256, 300, 3)
    # One colour per state, the same wherever the state is.
    newest = rows[-256:]
    for state in range(4):
        colours = {tuple(p) for p in pixels[newest == state]}
        assert len(colours) == 1
    assert len({tuple(p) for p in pixels.reshape(-1, 3)}) == len(np.unique(newest))


def test_a_set_row_is_the_pictures_newest_and_a_narrow_ca_is_scaled_up():
    ca = tivra.CA.from_rule(30, width=64)
    ca.step(5)
    ca.single()
    pixels = png_pixels(ca._repr_png_())
    scale = 256 // 64
    assert pixels.shape == (6 * scale, 64 * scale, 3)
    last = pixels[-1, ::scale]
    assert [i for i in range(64) if tuple(last[i]) != tuple(last[0])] == [32]


def test_a_population_pictures_its_window():
    pop = tivra.Population(size=(320, 240), seed=6)
    pop.tick(30)
    assert np.array_equal(png_pixels(pop._repr_png_()), pop.picture())


def test_numpy_reads_a_ca_as_its_current_row():
    ca = tivra.CA(states=4, width=128, seed=2)
    ca.step(3)
    assert np.array_equal(np.asarray(ca), ca.row)
    assert np.asarray(ca).dtype == np.uint8
    assert np.asarray(ca, dtype=np.int64).dtype == np.int64
    assert np.array_equal(np.array(ca, dtype=float), ca.row.astype(float))


@pytest.mark.parametrize(
    "n,every,include_start",
    [(12, 1, False), (12, 1, True), (12, 3, False), (12, 5, True), (4, 7, True), (4, 7, False),
     (0, 1, True)],
)
def test_steps_keep_every_kth_row_as_the_plain_steps_give_it(n, every, include_start):
    plain = tivra.CA(radius=2, states=4, width=200, seed=9)
    start = plain.row
    rows = plain.step(n)
    ca = tivra.CA(radius=2, states=4, width=200, seed=9)
    kept = ca.step(n, every=every, include_start=include_start)
    expected = [start] * include_start + list(rows[every - 1 :: every])
    assert kept.shape == (len(expected), 200)
    assert np.array_equal(kept.reshape(-1, 200), np.array(expected).reshape(-1, 200))
    assert np.array_equal(ca.row, plain.row)


def test_analog_runs_keep_every_kth_field():
    plain = tivra.CA(type=15, width=100, seed=4)
    start = plain.intensity
    rows = plain.run(9)
    ca = tivra.CA(type=15, width=100, seed=4)
    kept = ca.run(9, every=3, include_start=True)
    assert np.array_equal(kept, np.vstack([start, rows[2::3]]))


@pytest.mark.parametrize("kw", [dict(n=-1), dict(n=3, every=0), dict(n=3, every=-2)])
def test_bad_step_counts_are_refused(kw):
    ca = tivra.CA(width=64)
    before = ca.row
    with pytest.raises(ValueError, match="n:|every:"):
        ca.step(**kw)
    assert np.array_equal(ca.row, before)


def interrupt_soon(delay=0.3):
    """SIGINT to the main thread after `delay` seconds."""
    main = threading.get_ident()
    timer = threading.Timer(delay, lambda: signal.pthread_kill(main, signal.SIGINT))
    timer.start()
    return timer


def test_ctrl_c_stops_a_long_step_and_keeps_the_steps_done():
    # 10**6 cells a step, 5000 steps: far longer than the delay.
    ca = tivra.CA.from_rule(30, width=1_000_000, seed=7)
    start = ca.row
    timer = interrupt_soon()
    with pytest.raises(KeyboardInterrupt) as e:
        ca.step(5000, every=2)
    timer.join()
    done = e.value.steps
    assert 0 < done < 5000
    assert e.value.rows.shape == (done // 2, 1_000_000)
    # The CA is where the steps done left it, as a plain run of them.
    again = tivra.CA.from_rule(30, width=1_000_000, seed=7)
    assert np.array_equal(again.row, start)
    rows = again.step(done)
    assert np.array_equal(ca.row, rows[-1])
    assert np.array_equal(e.value.rows, rows[1::2])
    assert ca.step(1).shape == (1, 1_000_000)


def test_ctrl_c_stops_a_long_tick_of_a_population():
    pop = tivra.Population(size=(4000, 480), seed=3)
    timer = interrupt_soon()
    with pytest.raises(KeyboardInterrupt):
        pop.tick(10**7)
    timer.join()
    done = pop.state()["ticks"]
    assert 0 < done < 10**7
    again = tivra.Population(size=(4000, 480), seed=3)
    again.tick(done)
    assert again.state() == pop.state()


@pytest.mark.parametrize("breed", [0, 1])
def test_a_tick_looked_at_for_signals_in_batches_is_the_plain_ticks(breed):
    # About 12,000 cells a tick: a batch between looks for a signal is some
    # 800 ticks, so 1800 ticks are three batches; the reference ticks in
    # pieces that never make one.
    batched, plain = (tivra.Population(size=(4000, 480), seed=3) for _ in range(2))
    for pop in (batched, plain):
        pop.set("breedflag", breed)
    batched.tick(1800)
    for piece in [1, 2, 3, 7, 50, 137, 500] * 2 + [400]:
        plain.tick(piece)
    assert batched.state() == plain.state()


def test_from_rule_wraps_as_a_ca_does_unless_told():
    assert tivra.CA.from_rule(30, width=64).wrapflag == tivra.CA(width=64).wrapflag == 1
    assert tivra.CA.from_rule(30, width=64, wrap=False).wrapflag == 0
    ca = tivra.CA.from_rule(90, width=64)
    ca.single(at=0)
    # Wrapped, the cell at the left edge grows on the right edge too.
    assert ca.step(1)[0].nonzero()[0].tolist() == [1, 63]


@pytest.mark.parametrize(
    "states,kw,live",
    [(2, {}, [32]), (2, dict(at=0), [0]), (2, dict(at=-1), [63]), (4, dict(state=3, at=5), [5])],
)
def test_single_sets_one_live_cell(states, kw, live):
    ca = tivra.CA(states=states, width=64)
    ca.single(**kw)
    assert ca.row.nonzero()[0].tolist() == live
    assert ca.row[live[0]] == kw.get("state", 1)


@pytest.mark.parametrize(
    "action,error",
    [
        (lambda ca: ca.single(state=2), ValueError),
        (lambda ca: ca.single(state=-1), ValueError),
        (lambda ca: ca.single(at=64), IndexError),
        (lambda ca: ca.single(at=-65), IndexError),
        (lambda ca: ca.random(-0.1), ValueError),
        (lambda ca: ca.random(1.5), ValueError),
        (lambda ca: ca.random(float("nan")), ValueError),
    ],
)
def test_bad_start_rows_are_refused_and_the_row_stays(action, error):
    ca = tivra.CA(width=64, seed=3)
    before = ca.row
    with pytest.raises(error):
        action(ca)
    assert np.array_equal(ca.row, before)


def test_start_rows_are_a_digital_cas():
    ca = tivra.CA(type=15, width=64)
    for action in (ca.single, ca.random):
        with pytest.raises(ValueError, match="digital"):
            action()


@pytest.mark.parametrize("states", [2, 4, 16])
def test_random_rows_follow_the_density_and_the_seed(states):
    ca = tivra.CA(radius=1, states=states, width=20000, seed=11)
    ca.random(0.3)
    assert abs(np.count_nonzero(ca.row) / 20000 - 0.3) < 0.02
    assert set(np.unique(ca.row[ca.row > 0]).tolist()) == set(range(1, states))
    again = tivra.CA(radius=1, states=states, width=20000, seed=11)
    again.random(0.3)
    assert np.array_equal(ca.row, again.row)
    ca.random(0.3)
    assert not np.array_equal(ca.row, again.row)
    ca.random(0.0)
    assert not ca.row.any()
    ca.random(1.0)
    assert ca.row.all()
