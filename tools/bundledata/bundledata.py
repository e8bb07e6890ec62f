"""Converts the real fields fetched by make_bundle_data.sh into the bundle's wind and climate
files. Usage: bundledata.py WORK OUT (WORK holds the extracted packages and the wind text)."""
import math
import os
import struct
import sys

import netCDF4
import numpy as np
from PIL import Image

work, out = sys.argv[1], sys.argv[2]
pkg = os.path.join(work, "pkg")

# ---- wind detail: GRIB edition 1 over one area, rows from the south ----

WEST, EAST, SOUTH, NORTH, STEP = -40.0, 60.0, 20.0, 75.0, 2.5
NI = int(round((EAST - WEST) / STEP)) + 1
NJ = int(round((NORTH - SOUTH) / STEP)) + 1


def read_field(path):
    """lat, lon, value rows of grib_get_data -> dict (lat, lon in -180..180) -> value."""
    field = {}
    with open(path) as f:
        next(f)
        for line in f:
            lat, lon, value = (float(x) for x in line.split()[:3])
            if lon >= 180:
                lon -= 360
            field[(round(lat, 3), round(lon, 3))] = value
    return field


def area(field):
    grid = np.zeros((NJ, NI))
    for j in range(NJ):
        for i in range(NI):
            grid[j, i] = field[(round(SOUTH + j * STEP, 3), round(WEST + i * STEP, 3))]
    return grid


def sign_magnitude(value, nbytes):
    bits = nbytes * 8
    return (abs(value) | (1 << (bits - 1))) if value < 0 else value


def put(value, nbytes):
    return value.to_bytes(nbytes, "big")


def ibm_float(value):
    """The IBM System/360 single-precision float GRIB 1 stores its reference value in."""
    if value == 0:
        return b"\0\0\0\0"
    sign = 0x80 if value < 0 else 0
    value = abs(value)
    exponent = 64
    while value >= 1:
        value /= 16
        exponent += 1
    while value < 1 / 16:
        value *= 16
        exponent -= 1
    mantissa = int(value * (1 << 24))
    if mantissa >= 1 << 24:
        mantissa >>= 4
        exponent += 1
    return bytes([sign | exponent]) + mantissa.to_bytes(3, "big")


def grib1(values, parameter, step_hours, bits=12, decimal=1):
    """One GRIB 1 message: NCEP GFS ids, 10 m above ground, simple packing, j scanning north."""
    scaled = np.round(values * 10 ** decimal)
    reference = float(scaled.min())
    packed = (scaled - reference).astype(np.int64)
    span = int(packed.max())
    binary_scale = 0
    while span >= (1 << bits):
        span >>= 1
        binary_scale += 1
    packed >>= binary_scale
    pds = put(28, 3) + bytes([2, 7, 96, 255, 0x80, parameter, 105]) + put(10, 2)
    pds += bytes([13, 8, 8, 12, 0, 1, step_hours, 0, 0]) + put(0, 2) + bytes([0, 21, 0])
    pds += put(sign_magnitude(decimal, 2), 2)
    gds = put(32, 3) + bytes([0, 255, 0]) + put(NI, 2) + put(NJ, 2)
    gds += put(sign_magnitude(int(SOUTH * 1000), 3), 3) + put(sign_magnitude(int(WEST * 1000), 3), 3)
    gds += bytes([0x80])
    gds += put(sign_magnitude(int(NORTH * 1000), 3), 3) + put(sign_magnitude(int(EAST * 1000), 3), 3)
    gds += put(int(STEP * 1000), 2) + put(int(STEP * 1000), 2) + bytes([0x40]) + bytes(4)
    bitstream = 0
    for v in packed.flatten():
        bitstream = (bitstream << bits) | int(v)
    nbits = bits * packed.size
    pad = (8 - nbits % 8) % 8
    data = (bitstream << pad).to_bytes((nbits + pad) // 8, "big")
    if (11 + len(data)) % 2:
        data += b"\0"
    bds = put(11 + len(data), 3) + bytes([(pad & 0x0F)]) + put(sign_magnitude(binary_scale, 2), 2)
    bds += ibm_float(reference) + bytes([bits]) + data
    body = pds + gds + bds
    total = 8 + len(body) + 4
    return b"GRIB" + put(total, 3) + b"\x01" + body + b"7777"


fields = {name: area(read_field(os.path.join(work, name + ".txt")))
          for name in ("a_10u", "a_10v", "b_10u", "b_10v")}
wind = os.path.join(out, "wrf", "wind")
for component, parameter in (("10u", 33), ("10v", 34)):
    first, last = fields["a_" + component], fields["b_" + component]
    for step in range(13):
        # Steps 0 and 12 are the two real fields; the steps between are blends of them.
        w = step / 12.0
        values = (1 - w) * first + w * last
        with open(os.path.join(wind, "20130808_1200_%d_%s.grb" % (step, component)), "wb") as f:
            f.write(grib1(values, parameter, 3 * step))

# ---- climate maps: 256 x 128 cells, 8 bits, row 0 at the southern edge ----

W, H = 256, 128
lons = -180 + (np.arange(W) + 0.5) * 360.0 / W
lats = -90 + (np.arange(H) + 0.5) * 180.0 / H


def regrid(values, src_lats, src_lons):
    """Nearest source cell for every target cell; NaN stays NaN."""
    src_lons = ((np.asarray(src_lons) + 180) % 360) - 180
    order = np.argsort(src_lons)
    src_lons, values = src_lons[order], values[:, order]
    li = np.abs(np.asarray(src_lats)[None, :] - lats[:, None]).argmin(axis=1)
    d = np.abs(src_lons[None, :] - lons[:, None])
    d = np.minimum(d, 360 - d)
    lo = d.argmin(axis=1)
    return values[np.ix_(li, lo)]


def temperature_byte(celsius):
    v = np.round((celsius + 64) * 255.0 / 128)
    return np.where(np.isnan(v), 0, np.clip(v, 1, 255)).astype(np.uint8)


climate = os.path.join(work, "climate")
os.makedirs(climate, exist_ok=True)


def save(parameter, month, grid):
    img = Image.fromarray(grid.astype(np.uint8), "L")
    img.save(os.path.join(climate, "%s_%02d.pgm" % (parameter, month)))


ferret = os.path.join(pkg, "usr/share/ferret-vis/data")
coads = netCDF4.Dataset(os.path.join(ferret, "coads_climatology.cdf"))
sst = np.ma.filled(coads.variables["SST"][:].astype(float), np.nan)
for m in range(12):
    save("sst", m + 1, temperature_byte(regrid(sst[m], coads.variables["COADSY"][:],
                                                coads.variables["COADSX"][:])))

tas_file = netCDF4.Dataset(os.path.join(pkg, "usr/share/ncarg/data/nug/tas_rectilinear_grid_2D.nc"))
tas = np.ma.filled(tas_file.variables["tas"][:].astype(float), np.nan) - 273.15
for m in range(12):
    mean = regrid(tas[m], tas_file.variables["lat"][:], tas_file.variables["lon"][:])
    save("tmin", m + 1, temperature_byte(mean - 5))
    save("tmax", m + 1, temperature_byte(mean + 5))

# Monthly precipitation of July and December: grey maps whose level is read through the
# legend of their theme (grey / 255 -> mm per month).
stops = [0, 0.04, 0.16, 0.25, 0.35, 0.50, 0.75, 0.87, 0.93, 1.0]
mm = [0, 10, 40, 63, 89, 127, 256, 512, 1024, 1024]
marble = os.path.join(pkg, "usr/share/marble/data/maps/earth")


def precipitation(name):
    grey = np.asarray(Image.open(os.path.join(marble, name, name + ".jpg")).convert("L"),
                      dtype=float) / 255.0
    h, w = grey.shape
    src_lats = 90 - (np.arange(h) + 0.5) * 180.0 / h
    src_lons = -180 + (np.arange(w) + 0.5) * 360.0 / w
    return np.interp(regrid(grey, src_lats, src_lons), stops, mm)


july, december = precipitation("precip-july"), precipitation("precip-dec")
for m in range(1, 13):
    # Real in July and December; the other months are blends of the two.
    w = (1 + math.cos(2 * math.pi * (m - 7) / 12)) / 2
    amount = w * july + (1 - w) * december
    save("prec_amount", m, np.clip(np.round(amount / 6), 0, 255))
    days = 31 * (1 - np.exp(-amount / 60.0))
    save("prec_days", m, np.clip(np.round(days * 255 / 31), 0, 255))

# Sunshine: the astronomical day length of the 15th of each month, times a fixed 0.55.
for m in range(1, 13):
    day = (m - 1) * 30.44 + 15
    declination = math.radians(23.44) * math.sin(2 * math.pi * (day - 80) / 365.25)
    x = -np.tan(np.radians(lats)) * math.tan(declination)
    hours = 24 / math.pi * np.arccos(np.clip(x, -1, 1))
    sunshine = np.repeat((0.55 * hours)[:, None], W, axis=1)
    save("mds", m, np.clip(np.round(sunshine * 255 / 24), 0, 255))
