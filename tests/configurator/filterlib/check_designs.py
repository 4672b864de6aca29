"""Checks the filter library's designs against scipy.signal.

Reads the JSON file the design test writes (one entry per case: band edges in Hz, the
weights, the taps for 255 and 256, the integer taps and their response on the 5 Hz
grid) and compares:
  - 255 taps with firls (weights squared): within 1e-7 of the largest tap where firls's
    normal matrix is well conditioned; where it is not (wide transition bands), firls
    loses digits and ours must have no larger weighted integrated squared error;
  - 256 taps (firls designs odd lengths only) with a weighted least-squares solution of
    the dense band grid by lstsq: no larger integrated squared error on that grid but
    for the grid's own quadrature error;
  - 256 taps with remez where remez converges: ours has the smaller weighted
    integrated squared error; remez, when it reaches the minimax design, the smaller
    largest weighted error;
  - the response of the integer taps with |freqz| within 1e-9 of the largest amplitude.
Prints five lines per case (a check remez cannot make says "skip") and exits 1 when a
check fails."""

import json
import sys
import warnings

import numpy as np
from scipy import linalg, signal

FS = 16000.0


def band_grid(edges_hz, weights, points=20001):
    """Frequencies (rad/sample), desired amplitudes, weights and the trapezoid weights
    of a dense grid over each band."""
    desired = [0.0, 1.0, 0.0]
    out = []
    for b in range(3):
        f = np.linspace(edges_hz[2 * b], edges_hz[2 * b + 1], points)
        w = 2 * np.pi * f / FS
        step = np.full(points, w[1] - w[0])
        step[0] = step[-1] = (w[1] - w[0]) / 2
        out.append((w, desired[b], weights[b], step))
    return out


def amplitude(h, w):
    """|H| of taps h at frequencies w (rad/sample)."""
    _, response = signal.freqz(h, worN=w)
    return np.abs(response)


def errors(h, grid):
    """Weighted integrated squared error and largest weighted error over the bands."""
    integrated, largest = 0.0, 0.0
    for w, d, weight, step in grid:
        e = amplitude(h, w) - d
        integrated += weight * weight * np.sum(step * e * e)
        largest = max(largest, weight * np.max(np.abs(e)))
    return integrated, largest


def firls_condition(bands, weights):
    """The condition number of the normal matrix firls solves for 255 taps."""
    m = 127
    edges = np.reshape(np.asarray(bands) / (FS / 2), (-1, 2))
    n = np.arange(255)[:, np.newaxis, np.newaxis]
    q = np.dot(np.diff(np.sinc(edges * n) * edges, axis=2)[:, :, 0], [w * w for w in weights])
    return np.linalg.cond(linalg.toeplitz(q[:m + 1]) + linalg.hankel(q[:m + 1], q[m:]))


def grid_least_squares(numtaps, grid):
    """Symmetric taps of numtaps minimising the weighted squared error summed over the
    grid with its trapezoid weights, solved by lstsq (SVD) on the grid's rows."""
    half = numtaps // 2
    shift = 0.0 if numtaps % 2 else 0.5
    count = half + 1 if numtaps % 2 else half
    rows, rhs = [], []
    for w, d, weight, step in grid:
        scale = weight * np.sqrt(step)
        rows.append(scale[:, np.newaxis] * np.cos(np.outer(w, np.arange(count) + shift)))
        rhs.append(scale * d)
    b = linalg.lstsq(np.vstack(rows), np.concatenate(rhs))[0]
    h = np.zeros(numtaps)
    if numtaps % 2:
        h[half] = b[0]
        h[half + 1:] = b[1:] / 2
        h[:half] = h[half + 1:][::-1]
    else:
        h[half:] = b / 2
        h[:half] = h[half:][::-1]
    return h


def main(path):
    with open(path, encoding="utf-8") as f:
        cases = json.load(f)
    failed = False

    def check(ok, text):
        nonlocal failed
        print(("ok   " if ok else "FAIL ") + text)
        failed = failed or not ok

    for c in cases:
        name, edges, weights = c["name"], c["edges"], c["weights"]
        bands = [0.0] + edges + [FS / 2]

        grid = band_grid(bands, weights)
        h255 = np.array(c["h255"])
        ref = signal.firls(255, bands, [0, 0, 1, 1, 0, 0], weight=[w * w for w in weights], fs=FS)
        condition = firls_condition(bands, weights)
        if condition < 1e10:
            diff = np.max(np.abs(h255 - ref)) / np.max(np.abs(ref))
            check(diff <= 1e-7, f"{name}: firls 255, largest difference {diff:.3g} of the largest tap")
        else:
            ours_sq, _ = errors(h255, grid)
            firls_sq, _ = errors(ref, grid)
            check(ours_sq <= firls_sq * (1 + 1e-6) + 1e-24,
                  f"{name}: firls 255 (condition {condition:.2g}), integrated squared error "
                  f"{ours_sq:.6g} <= firls {firls_sq:.6g}")

        h256 = np.array(c["h256"])
        ours_sq, ours_max = errors(h256, grid)
        lsq = grid_least_squares(256, grid)
        lsq_sq, _ = errors(lsq, grid)
        check(ours_sq <= lsq_sq * (1 + 1e-3) + 1e-24,
              f"{name}: least squares 256, integrated squared error {ours_sq:.6g} against {lsq_sq:.6g}")

        opt = None
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                opt = signal.remez(256, bands, [0, 1, 0], weight=weights, fs=FS, type="bandpass")
            except ValueError:
                pass
        if opt is None:
            print(f"skip {name}: remez does not converge")
            print(f"skip {name}: remez does not converge")
        else:
            remez_sq, remez_max = errors(opt, grid)
            check(ours_sq <= remez_sq, f"{name}: integrated squared error {ours_sq:.6g} <= remez {remez_sq:.6g}")
            # The minimax design has the smallest largest error of all; a remez that ends
            # above ours stopped short of it (wide transition bands) and proves nothing.
            if remez_max <= ours_max:
                print(f"ok   {name}: largest error of remez {remez_max:.6g} <= ours {ours_max:.6g}")
            else:
                print(f"skip {name}: remez stops short of the minimax design ({remez_max:.6g} > ours {ours_max:.6g})")

        taps = np.array(c["taps"], dtype=float)
        response = np.array(c["response"])
        w = 2 * np.pi * 5 * np.arange(len(response)) / FS
        ref = amplitude(taps, w)
        diff = np.max(np.abs(response - ref)) / np.max(ref)
        check(len(response) == 1601 and diff <= 1e-9,
              f"{name}: response of the integer taps, largest difference {diff:.3g} of the largest")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
