#!/usr/bin/python3
"""Resamples an ETOPO relief grid (netCDF, metres, bathymetry negative) to a whole-world
equirectangular raster for the elevation streamer: column 0 at 180 W, row 0 at the north pole,
pixel centres on a regular grid, heights in metres with the sea floor raised to 0, written as a
16-bit PGM (big-endian samples, as PGM has them).

    make_relief.py IN.cdf WIDTH HEIGHT OUT.pgm
"""
import sys

import netCDF4
import numpy as np


def main():
    src, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    ds = netCDF4.Dataset(src)
    relief = ds.variables["ROSE"]
    lon_name, lat_name = relief.dimensions[1], relief.dimensions[0]
    lons = np.asarray(ds.variables[lon_name][:], dtype=np.float64)
    lats = np.asarray(ds.variables[lat_name][:], dtype=np.float64)
    z = np.ma.filled(relief[:].astype(np.float64), 0.0)
    # Some grids repeat their first column at the end: drop it so that the wrap is exact.
    if abs((lons[-1] - lons[0]) - 360.0) < 1e-3:
        lons, z = lons[:-1], z[:, :-1]
    n = len(lons)
    step_lon = 360.0 / n
    # Output pixel centres.
    out_lon = -180.0 + (np.arange(width) + 0.5) * 360.0 / width
    out_lat = 90.0 - (np.arange(height) + 0.5) * 180.0 / height
    # Fractional source columns, wrapped around the globe.
    fx = ((out_lon - lons[0]) % 360.0) / step_lon
    x0 = np.floor(fx).astype(np.int64)
    tx = fx - x0
    x0 %= n
    x1 = (x0 + 1) % n
    # Fractional source rows, clamped at the poles.
    fy = np.interp(out_lat, lats, np.arange(len(lats), dtype=np.float64))
    y0 = np.clip(np.floor(fy).astype(np.int64), 0, len(lats) - 1)
    y1 = np.clip(y0 + 1, 0, len(lats) - 1)
    ty = (fy - y0)[:, None]
    top = z[y0][:, x0] * (1 - tx) + z[y0][:, x1] * tx
    bottom = z[y1][:, x0] * (1 - tx) + z[y1][:, x1] * tx
    h = top * (1 - ty) + bottom * ty
    h = np.clip(np.rint(h), 0, 65535).astype(">u2")
    with open(out, "wb") as f:
        f.write(b"P5\n%d %d\n65535\n" % (width, height))
        f.write(h.tobytes())
    print(f"{out}: {width}x{height}, heights 0 to {int(h.max())} m, "
          f"{100.0 * np.count_nonzero(h) / h.size:.1f} % land", file=sys.stderr)


if __name__ == "__main__":
    main()
