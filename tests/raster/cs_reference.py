"""The CS relief map of a grid, evaluated with NumPy from the published
recipe (csmap-py's calc and color modules), with this program's rules for
cells without a value and for the outer edge in place of csmap-py's zero
padding and trimming:

- the Gaussian leaves cells without a value out and divides by the weights
  of the cells it used;
- a neighbour beyond the outer edge is extrapolated (2 a - b from the two
  cells inside; on the first and last rows the column beyond a west or east
  edge is the edge column itself), as gdaldem -compute_edges does; a
  neighbour without a value takes the cell's own height.

usage: cs_reference.py HEIGHTS COLUMNS ROWS X Y METRIC H0 H1 S0 S1 C0 C1 OUT
HEIGHTS holds ROWS x COLUMNS little-endian float32, -9999 for no value; X
and Y are the cell size in metres, METRIC 0 (cell units) or 1; OUT gets
ROWS x COLUMNS x 4 bytes of RGBA.
"""
import sys

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view

NODATA = -9999.0
RADIUS, SIGMA = 6, 3


def extrapolate(a, b, valid_a, valid_b):
    return np.where(valid_a & valid_b, 2 * a - b, np.nan)


def neighbours(a, valid):
    """North, south, west and east neighbours of every cell by the rules above."""
    rows, cols = a.shape
    a_nan = np.where(valid, a, np.nan)
    north = np.full(a.shape, np.nan)
    south = np.full(a.shape, np.nan)
    west = np.full(a.shape, np.nan)
    east = np.full(a.shape, np.nan)
    north[1:, :] = a_nan[:-1, :]
    south[:-1, :] = a_nan[1:, :]
    west[:, 1:] = a_nan[:, :-1]
    east[:, :-1] = a_nan[:, 1:]
    # Beyond the north and south edges: extrapolated, in the element type.
    north[0, :] = extrapolate(a[0, :], a[1, :], valid[0, :], valid[1, :])
    south[-1, :] = extrapolate(a[-1, :], a[-2, :], valid[-1, :], valid[-2, :])
    # Beyond the west and east edges: extrapolated in the rows between, the
    # edge cell itself on the first and last rows.
    west[1:-1, 0] = extrapolate(a[1:-1, 0], a[1:-1, 1], valid[1:-1, 0], valid[1:-1, 1])
    east[1:-1, -1] = extrapolate(a[1:-1, -1], a[1:-1, -2], valid[1:-1, -1], valid[1:-1, -2])
    for r in (0, rows - 1):
        west[r, 0] = a_nan[r, 0]
        east[r, -1] = a_nan[r, -1]
    centre = a.astype(np.float64)
    return [np.where(np.isnan(n), centre, n.astype(np.float64)) for n in (north, south, west, east)]


def unit(v, low, high):
    return np.clip((v - low) / (high - low), 0, 1)


def main():
    (path, cols, rows, x, y, metric, h0, h1, s0, s1, c0, c1, out) = sys.argv[1:]
    cols, rows, metric = int(cols), int(rows), int(metric)
    x, y = float(x), float(y)
    z32 = np.fromfile(path, dtype="<f4").reshape(rows, cols)
    valid = (z32 != NODATA) & ~np.isnan(z32)
    z = z32.astype(np.float64)

    # Smoothing: the Gaussian of the heights over the Gaussian of which
    # cells have one.
    i, j = np.mgrid[-RADIUS : RADIUS + 1, -RADIUS : RADIUS + 1]
    kernel = np.exp(-(i**2 + j**2) / (2 * SIGMA**2))
    size = 2 * RADIUS + 1
    sums = np.einsum("ijkl,kl->ij", sliding_window_view(np.pad(np.where(valid, z, 0), RADIUS), (size, size)), kernel)
    counts = np.einsum("ijkl,kl->ij", sliding_window_view(np.pad(valid.astype(np.float64), RADIUS), (size, size)), kernel)
    smooth = np.where(valid, sums / np.where(valid, counts, 1), 0)

    px, py = (2 * x, 2 * y) if metric else (2, 2)
    cx, cy = (x * x, y * y) if metric else (1, 1)
    n, s, w, e = neighbours(np.where(valid, z32, np.float32(0)), valid)
    p = (s - n) / py
    q = (e - w) / px
    slope = np.arctan((p * p + q * q) ** 0.5)
    n, s, w, e = neighbours(smooth, valid)
    r = ((n + s) / 2 - smooth) / cy
    t = ((w + e) / 2 - smooth) / cx
    curvature = -2 * (r + t)

    h = unit(z, float(h0), float(h1))
    sl = unit(slope, float(s0), float(s1))
    c = unit(curvature, float(c0), float(c1))
    tr = np.trunc
    height_grey = [tr((1 - h) * 255)] * 3
    slope_red = [tr(255 - sl * 155), tr(245 - sl * 195), tr(235 - sl * 215)]
    slope_grey = [tr((1 - sl) * 255)] * 3
    curvature_blue = [tr(35 + c * 190), tr(80 + c * 155), tr(100 + c * 145)]
    low = [tr(75 + c * 170 * 2), tr(100 + c * 145 * 2), tr(165 + c * 80 * 2)]
    high = [tr(245 - (c * 2 - 1) * 100), tr(245 - (c * 2 - 1) * 190), tr(245 - (c * 2 - 1) * 195)]
    curvature_three = [np.where(c < 0.5, lo, hi) for lo, hi in zip(low, high)]

    rgba = np.zeros((rows, cols, 4), dtype=np.uint8)
    for k in range(3):
        blend = (
            height_grey[k] * 0.030625
            + slope_red[k] * 0.125
            + slope_grey[k] * 0.5
            + curvature_blue[k] * 0.06125
            + curvature_three[k] * 0.25
        )
        rgba[:, :, k] = np.where(valid, blend, 0).astype(np.uint8)
    rgba[:, :, 3] = np.where(valid, 255, 0)
    rgba.tofile(out)


if __name__ == "__main__":
    main()
