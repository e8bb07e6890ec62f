#!/usr/bin/python3
"""Makes the sky textures of the bundle as uncompressed PVR version 2 files:

  skybox/{front,back,left,right,top,bottom}.pvr  the six faces of the sky box (RGB 888): the
      Milky Way panorama with the bright stars drawn over it, seen from the cube's centre
  moon/moon.pvr        the lunar map (RGB 888) with every mip level down to 1 x 1
  sun/lensflare0.pvr   the sun's flare sprite (RGB 888), drawn here

The sky box stands in the sun frame of the globe, whose y axis is the Earth's axis; the sky is
placed with the vernal equinox on its x axis, right ascension turning like longitude.

    make_sky.py MILKYWAY.png STARS.dat MOON.png OUTDIR [FACE_SIZE]
"""
import math
import os
import struct
import sys

import numpy as np
from PIL import Image

# Corners of each face as in the sky renderer: (position, uv) of corners 0 to 3.
FACES = {
    "front": [((-1, -1, 1), (0, 1)), ((1, -1, 1), (1, 1)), ((-1, 1, 1), (0, 0)), ((1, 1, 1), (1, 0))],
    "back": [((-1, -1, -1), (1, 1)), ((1, -1, -1), (0, 1)), ((-1, 1, -1), (1, 0)), ((1, 1, -1), (0, 0))],
    "left": [((-1, -1, -1), (0, 1)), ((-1, 1, -1), (0, 0)), ((-1, -1, 1), (1, 1)), ((-1, 1, 1), (1, 0))],
    "right": [((1, -1, -1), (1, 1)), ((1, 1, -1), (1, 0)), ((1, -1, 1), (0, 1)), ((1, 1, 1), (0, 0))],
    "top": [((-1, 1, -1), (0, 0)), ((1, 1, -1), (1, 0)), ((-1, 1, 1), (0, 1)), ((1, 1, 1), (1, 1))],
    "bottom": [((-1, -1, -1), (0, 1)), ((1, -1, -1), (1, 1)), ((-1, -1, 1), (0, 0)), ((1, -1, 1), (1, 0))],
}

# Marble's star colour classes, blue-white to red.
STAR_COLOURS = [(0.75, 0.85, 1.0), (0.85, 0.9, 1.0), (1.0, 1.0, 1.0), (1.0, 0.97, 0.9),
                (1.0, 0.92, 0.75), (1.0, 0.82, 0.6), (1.0, 0.7, 0.55)]


def face_frame(corners):
    """Origin and the position steps per unit of u and of v of a face."""
    pos = {uv: np.array(p, dtype=np.float64) for p, uv in corners}
    origin = pos[(0, 0)]
    return origin, pos[(1, 0)] - origin, pos[(0, 1)] - origin


def write_pvr(path, levels, pixel_type=0x15, bpp=24):
    """Levels of RGB bytes (height x width x 3), largest first, rows top first."""
    data = b"".join(np.ascontiguousarray(l, dtype=np.uint8).tobytes() for l in levels)
    h, w = levels[0].shape[:2]
    flags = pixel_type | (0x100 if len(levels) > 1 else 0)
    header = struct.pack("<13I", 52, h, w, len(levels) - 1, flags, len(data), bpp,
                         0xFF, 0xFF00, 0xFF0000, 0, 0x21525650, 1)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + data)


def sample_equirect(img, ra, dec):
    """Bilinear samples of a panorama whose columns run with right ascension decreasing from
    the left (as the sky is seen from inside), 0 h at a quarter of the width."""
    h, w = img.shape[:2]
    u = np.mod(1.25 - ra / (2 * math.pi), 1.0) * w - 0.5
    v = (0.5 - dec / math.pi) * h - 0.5
    x0 = np.floor(u).astype(np.int64)
    y0 = np.clip(np.floor(v).astype(np.int64), 0, h - 1)
    tx = (u - x0)[..., None]
    ty = (v - np.floor(v))[..., None]
    x1 = (x0 + 1) % w
    x0 %= w
    y1 = np.clip(y0 + 1, 0, h - 1)
    return (img[y0, x0] * (1 - tx) * (1 - ty) + img[y0, x1] * tx * (1 - ty) +
            img[y1, x0] * (1 - tx) * ty + img[y1, x1] * tx * ty)


def read_stars(path):
    """Marble's star list: 'star', a version, then records of id, RA and Dec in radians,
    magnitude and colour class (big-endian)."""
    data = open(path, "rb").read()
    if data[:4] != b"star":
        sys.exit(f"{path}: not a star list")
    stars = []
    for off in range(8, len(data) - 31, 32):
        _, ra, dec, mag, colour = struct.unpack(">iddd i", data[off:off + 32])
        stars.append((ra, dec, mag, colour))
    return stars


def make_faces(milkyway, stars, size, outdir):
    mw = np.asarray(Image.open(milkyway).convert("RGB"), dtype=np.float64)
    # The panorama is a faint glow: lift it a little so that it reads on a phone.
    mw = np.clip(mw * 1.6, 0, 255)
    centres = (np.arange(size) + 0.5) / size
    uu, vv = np.meshgrid(centres, centres)
    for name, corners in FACES.items():
        origin, du, dv = face_frame(corners)
        p = origin + uu[..., None] * du + vv[..., None] * dv
        d = p / np.linalg.norm(p, axis=-1, keepdims=True)
        ra = np.arctan2(d[..., 2], d[..., 0])
        dec = np.arcsin(np.clip(d[..., 1], -1, 1))
        face = sample_equirect(mw, ra, dec)
        # Stars as small gaussian dots, brightness by magnitude.
        normal = np.cross(du, dv)
        normal = normal / np.linalg.norm(normal)
        plane = float(np.dot(origin, normal))  # distance of the face plane, +-1
        for sra, sdec, mag, colour in stars:
            s = np.array([math.cos(sra) * math.cos(sdec), math.sin(sdec), math.sin(sra) * math.cos(sdec)])
            t = float(np.dot(s, normal))
            if t * plane <= 0:
                continue
            q = s * (plane / t) - origin  # point on the face plane, from corner (0, 0)
            u = float(np.dot(q, du)) / float(np.dot(du, du)) * size
            v = float(np.dot(q, dv)) / float(np.dot(dv, dv)) * size
            if u < -3 or v < -3 or u > size + 3 or v > size + 3:
                continue
            flux = 10.0 ** (-0.4 * (mag - 1.0))
            peak = 255.0 * min(1.0, 0.08 + 0.92 * math.sqrt(flux))
            sigma = 0.55 + 0.5 * min(1.0, math.sqrt(flux))
            x0, x1 = max(0, int(u - 3)), min(size, int(u + 4))
            y0, y1 = max(0, int(v - 3)), min(size, int(v + 4))
            if x0 >= x1 or y0 >= y1:
                continue
            xs = np.arange(x0, x1) + 0.5
            ys = np.arange(y0, y1) + 0.5
            g = np.exp(-((xs[None, :] - u) ** 2 + (ys[:, None] - v) ** 2) / (2 * sigma * sigma))
            c = np.array(STAR_COLOURS[min(max(colour, 0), len(STAR_COLOURS) - 1)])
            face[y0:y1, x0:x1] += g[..., None] * c * peak
        face = np.clip(np.rint(face), 0, 255).astype(np.uint8)
        write_pvr(f"{outdir}/skybox/{name}.pvr", [face])
        Image.fromarray(face).save(f"{outdir}/skybox-{name}.png") if os.environ.get("SKY_PREVIEW") else None


def make_moon(path, outdir, width=512):
    img = Image.open(path).convert("RGB").resize((width, width // 2), Image.LANCZOS)
    level = np.asarray(img, dtype=np.uint32)
    levels = [level.astype(np.uint8)]
    # Every level down to 1 x 1: trilinear sampling needs the whole chain in GL ES 2.0.
    while level.shape[0] > 1 or level.shape[1] > 1:
        h, w = level.shape[:2]
        ys = np.minimum(np.arange(max(1, h // 2))[:, None] * 2 + np.array([0, 1]), h - 1)
        xs = np.minimum(np.arange(max(1, w // 2))[:, None] * 2 + np.array([0, 1]), w - 1)
        block = level[ys[:, None, :, None], xs[None, :, None, :]]
        level = (block.sum(axis=(2, 3)) + 2) // 4
        levels.append(level.astype(np.uint8))
    write_pvr(f"{outdir}/moon/moon.pvr", levels)


def make_flare(outdir, size=128):
    """A soft white-yellow glow with a bright core, faint rays and a faint ring, black at the
    sprite's edge: it is added to the frame over a quarter of the screen."""
    c = (np.arange(size) + 0.5) / size * 2 - 1
    x, y = np.meshgrid(c, c)
    r = np.hypot(x, y)
    a = np.arctan2(y, x)
    core = np.exp(-(r / 0.06) ** 2)
    glow = np.exp(-r / 0.12) * 0.55 + np.exp(-r / 0.35) * 0.2
    rays = (np.abs(np.cos(3 * a)) ** 40 + 0.6 * np.abs(np.cos(3 * a + math.pi / 6)) ** 60) * np.exp(-r / 0.3) * 0.35
    ring = np.exp(-((r - 0.62) / 0.03) ** 2) * 0.06
    fade = np.clip((1.0 - r) / 0.15, 0, 1)  # nothing at the edge: no square shows
    v = (core + glow + rays + ring) * fade
    rgb = np.stack([v * 1.0, v * 0.95, v * 0.8], axis=-1)
    img = np.clip(np.rint(rgb * 255), 0, 255).astype(np.uint8)
    write_pvr(f"{outdir}/sun/lensflare0.pvr", [img])


def main():
    milkyway, stars, moon, outdir = sys.argv[1:5]
    size = int(sys.argv[5]) if len(sys.argv) > 5 else 512
    make_faces(milkyway, read_stars(stars), size, outdir)
    make_moon(moon, outdir)
    make_flare(outdir)


if __name__ == "__main__":
    main()
