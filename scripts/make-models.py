#!/usr/bin/env python3
"""Writes the game's low-poly models as glTF 2.0 files (embedded buffers) into data/models/.

Every model is built from a few convex pieces (chamfered boxes, prisms, cones, faceted spheres),
flat-shaded so the facets read at phone size. Each vertex carries COLOR_0: a tint that the renderer
multiplies with the instance colour (1 = the colour as given, below 1 darker trim, above 1 lighter
highlights, at most 2). A model fits the unit space of the built-in mesh it replaces, so the scale
a prefab gives it keeps its meaning.

Standard library only; the output depends on nothing but this file, so a re-run writes the same bytes.
Usage: scripts/make-models.py [OUT_DIR]   (default: data/models beside this script's folder)
"""

import base64
import json
import math
import os
import struct
import sys

# Tint palette shared by all models: one style across the track.
DARK = 0.35
TRIM = 0.6
SHADE = 0.8
BASE = 1.0
LIGHT = 1.18
SHINE = 1.5


def grey(v):
    return (v, v, v)


def tint(c):
    return c if isinstance(c, tuple) else grey(c)


# ---- 3x4 affine matrices as nested lists -------------------------------------------------------

def identity():
    return [[1.0, 0.0, 0.0, 0.0], [0.0, 1.0, 0.0, 0.0], [0.0, 0.0, 1.0, 0.0]]


def mul(a, b):
    out = []
    for r in range(3):
        row = []
        for c in range(4):
            v = sum(a[r][k] * b[k][c] for k in range(3))
            if c == 3:
                v += a[r][3]
            row.append(v)
        out.append(row)
    return out


def compose(*ms):
    out = identity()
    for m in ms:
        out = mul(out, m)
    return out


def move(x, y, z):
    m = identity()
    m[0][3], m[1][3], m[2][3] = x, y, z
    return m


def scale(x, y=None, z=None):
    y = x if y is None else y
    z = x if z is None else z
    return [[x, 0.0, 0.0, 0.0], [0.0, y, 0.0, 0.0], [0.0, 0.0, z, 0.0]]


def rot(axis, deg):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    if axis == "x":
        return [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0]]
    if axis == "y":
        return [[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0]]
    return [[c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0]]


def apply(m, p):
    return tuple(m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] for r in range(3))


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def norm(a):
    length = math.sqrt(dot(a, a))
    return (a[0] / length, a[1] / length, a[2] / length) if length > 1e-12 else (0.0, 1.0, 0.0)


# ---- the mesh being built ----------------------------------------------------------------------

class Mesh:
    def __init__(self):
        self.positions = []
        self.normals = []
        self.colours = []
        self.indices = []

    def face(self, pts, colours, inside):
        """A flat polygon (convex, points in order round its edge), wound to face away from `inside`."""
        if not isinstance(colours, list):
            colours = [tint(colours)] * len(pts)
        n = [0.0, 0.0, 0.0]
        for i, a in enumerate(pts):  # Newell's method: robust for any planar polygon
            b = pts[(i + 1) % len(pts)]
            n[0] += (a[1] - b[1]) * (a[2] + b[2])
            n[1] += (a[2] - b[2]) * (a[0] + b[0])
            n[2] += (a[0] - b[0]) * (a[1] + b[1])
        if dot(n, n) < 1e-14:
            return  # degenerate (a cone's apex edge, a zero-size piece)
        centre = tuple(sum(p[k] for p in pts) / len(pts) for k in range(3))
        if dot(n, sub(centre, inside)) < 0:
            pts, colours = pts[::-1], colours[::-1]
            n = [-n[0], -n[1], -n[2]]
        n = norm(n)
        base = len(self.positions)
        for p, c in zip(pts, colours):
            self.positions.append(p)
            self.normals.append(n)
            self.colours.append(tint(c))
        for i in range(1, len(pts) - 1):
            self.indices += [base, base + i, base + i + 1]

    def solid(self, faces, xf, centre=(0.0, 0.0, 0.0)):
        """A convex piece: faces as (points, colour) in local space, moved by xf."""
        inside = apply(xf, centre)
        for pts, c in faces:
            self.face([apply(xf, p) for p in pts], c, inside)


def chamfer_box(mesh, size, bevel, colour, xf=None, top=None, bottom=None):
    """Box of `size` centred at the origin with its edges cut at 45 degrees by `bevel`."""
    xf = xf or identity()
    h = [s / 2.0 for s in size]
    b = min(bevel, *[x * 0.49 for x in h])
    faces = []

    def corner(s, axis):  # the corner pulled in on the two other axes
        return tuple(s[k] * (h[k] if k == axis else h[k] - b) for k in range(3))

    def face_colour(axis, sign):
        if axis == 1 and sign > 0 and top is not None:
            return top
        if axis == 1 and sign < 0 and bottom is not None:
            return bottom
        return colour

    signs = [(sx, sy, sz) for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]
    for axis in range(3):
        u, v = (axis + 1) % 3, (axis + 2) % 3
        for sign in (-1, 1):
            quad = []
            for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                s = [0, 0, 0]
                s[axis], s[u], s[v] = sign, su, sv
                quad.append(corner(s, axis))
            faces.append((quad, face_colour(axis, sign)))
    if b > 0:
        for a1 in range(3):  # edge strips between two faces
            for a2 in range(a1 + 1, 3):
                free = 3 - a1 - a2
                for s1 in (-1, 1):
                    for s2 in (-1, 1):
                        pts = []
                        for sf, first in ((-1, True), (1, True), (1, False), (-1, False)):
                            s = [0, 0, 0]
                            s[a1], s[a2], s[free] = s1, s2, sf
                            pts.append(corner(s, a1 if first else a2))
                        c = top if (top is not None and ((a1 == 1 and s1 > 0) or (a2 == 1 and s2 > 0))) else colour
                        faces.append((pts, c))
        for s in signs:  # corner triangles
            c = top if (top is not None and s[1] > 0) else colour
            faces.append(([corner(s, 0), corner(s, 1), corner(s, 2)], c))
    mesh.solid(faces, xf)


def box(mesh, size, colour, xf=None, top=None):
    chamfer_box(mesh, size, 0.0, colour, xf, top)


def prism(mesh, sides, r0, r1, y0, y1, colour, xf=None, cap=None, tip=None, turn=0.5):
    """A frustum along y from radius r0 at y0 to r1 at y1 (r1 = 0: a cone); `tip` tints the top ring."""
    xf = xf or identity()
    ring = lambda r, y: [(r * math.sin((i + turn) * 2 * math.pi / sides), y, r * math.cos((i + turn) * 2 * math.pi / sides))
                         for i in range(sides)]
    lo, hi = ring(r0, y0), ring(r1, y1)
    faces = []
    top_c = tint(tip if tip is not None else colour)
    for i in range(sides):
        j = (i + 1) % sides
        if r1 > 0:
            faces.append(([lo[i], lo[j], hi[j], hi[i]], [tint(colour), tint(colour), top_c, top_c]))
        else:
            faces.append(([lo[i], lo[j], (0.0, y1, 0.0)], [tint(colour), tint(colour), top_c]))
    faces.append((lo, cap if cap is not None else colour))
    if r1 > 0:
        faces.append((hi, cap if cap is not None else colour))
    mesh.solid(faces, xf, (0.0, (y0 + y1) / 2.0, 0.0))


def ball(mesh, radii, colour, xf=None, seg=8, rings=5, jitter=0.0, seed=1):
    """Faceted ellipsoid; jitter pushes vertices in and out (rocks, leaves) while staying star-shaped."""
    xf = xf or identity()
    rx, ry, rz = radii if isinstance(radii, tuple) else (radii, radii, radii)

    def point(r, s):
        ph = math.pi * r / rings
        th = 2 * math.pi * (s % seg) / seg + (math.pi / seg if r % 2 else 0.0)
        k = 1.0
        if jitter and 0 < r < rings:
            k += jitter * math.sin(seed * 12.9898 + r * 78.233 + (s % seg) * 37.719)
        return (k * rx * math.sin(ph) * math.sin(th), -k * ry * math.cos(ph), k * rz * math.sin(ph) * math.cos(th))

    faces = []
    for r in range(rings):
        for s in range(seg):
            a, b, c, d = point(r, s), point(r, s + 1), point(r + 1, s + 1), point(r + 1, s)
            if r == 0:
                faces.append(([a, c, d], colour))
            elif r == rings - 1:
                faces.append(([a, b, c], colour))
            else:
                faces.append(([a, b, c], colour))
                faces.append(([a, c, d], colour))
    mesh.solid(faces, xf)


def torus(mesh, major, minor, seg, tube, colour_of, xf=None):
    """Torus in the XY plane; each quad is oriented away from the tube's own axis."""
    xf = xf or identity()
    for i in range(seg):
        for j in range(tube):
            def p(ii, jj):
                a, b = 2 * math.pi * ii / seg, 2 * math.pi * jj / tube
                ring = (math.cos(a), math.sin(a), 0.0)
                return (ring[0] * (major + minor * math.cos(b)), ring[1] * (major + minor * math.cos(b)), minor * math.sin(b))
            am = 2 * math.pi * (i + 0.5) / seg
            axis = (math.cos(am) * major, math.sin(am) * major, 0.0)
            mesh.solid([([p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)], colour_of(i))], xf, axis)


def strip(mesh, a, b, c, d, colour, out):
    """A thin decal quad a-b-c-d lying on a surface, facing `out` (a direction)."""
    centre = tuple((a[k] + c[k]) / 2 - out[k] for k in range(3))
    mesh.face([a, b, c, d], colour, centre)


# ---- track elements ----------------------------------------------------------------------------

def gate_frame():
    """Two posts and a top bar, x -0.5..0.5, y 0..1, thin along z; lighter caps, dark feet."""
    m = Mesh()
    for sx in (-1, 1):
        chamfer_box(m, (0.08, 0.94, 0.1), 0.02, BASE, move(sx * 0.46, 0.5, 0))
        chamfer_box(m, (0.11, 0.05, 0.16), 0.015, TRIM, move(sx * 0.46, 0.025, 0))  # foot
        chamfer_box(m, (0.1, 0.04, 0.13), 0.012, LIGHT, move(sx * 0.46, 0.9, 0))  # collar under the bar
        ball(m, 0.045, SHINE, move(sx * 0.46, 1.0, 0), seg=6, rings=4)  # lamp on each corner
    chamfer_box(m, (1.0, 0.07, 0.12), 0.02, LIGHT, move(0, 0.955, 0))
    # Inner lip: the opening reads as a frame even face-on.
    for sx in (-1, 1):
        box(m, (0.012, 0.84, 0.11), SHADE, move(sx * 0.415, 0.47, 0))
    return m


def gate_glass():
    """Glass pane in the unit cube with two bright diagonal streaks on each face."""
    m = Mesh()
    box(m, (1.0, 1.0, 1.0), BASE)
    for sz in (-1, 1):
        z = sz * 0.505
        for x0, w in ((-0.38, 0.16), (-0.12, 0.06)):
            a, b = (x0, -0.3, z), (x0 + w, -0.3, z)
            c, d = (x0 + w + 0.35, 0.38, z), (x0 + 0.35, 0.38, z)
            strip(m, a, b, c, d, 1.7, (0, 0, sz))
    return m


def ring():
    """Torus in the XY plane, outer diameter 1, tube 0.2, in bands."""
    m = Mesh()
    torus(m, 0.4, 0.1, 24, 8, lambda i: BASE if (i // 2) % 2 == 0 else LIGHT)
    return m


def ring_segment():
    """One of the bars that make a ring gate, in the unit cube: bevelled, a light stripe along it."""
    m = Mesh()
    chamfer_box(m, (1.0, 0.92, 1.0), 0.2, BASE)
    for sy in (-1, 1):
        chamfer_box(m, (0.86, 0.04, 0.86), 0.1, TRIM, move(0, sy * 0.48, 0))
    for sz in (-1, 1):
        strip(m, (-0.12, -0.36, sz * 0.502), (0.12, -0.36, sz * 0.502), (0.12, 0.36, sz * 0.502), (-0.12, 0.36, sz * 0.502), SHINE, (0, 0, sz))
    return m


def ramp():
    """Wedge in the unit cube rising from z=-0.5 (bottom) to z=+0.5 (top), with chevrons and rails."""
    m = Mesh()
    wedge = [
        ([(-0.5, -0.5, -0.5), (0.5, -0.5, -0.5), (0.5, 0.5, 0.5), (-0.5, 0.5, 0.5)], BASE),
        ([(-0.5, -0.5, -0.5), (0.5, -0.5, -0.5), (0.5, -0.5, 0.5), (-0.5, -0.5, 0.5)], TRIM),
        ([(-0.5, -0.5, 0.5), (0.5, -0.5, 0.5), (0.5, 0.5, 0.5), (-0.5, 0.5, 0.5)], SHADE),
        ([(-0.5, -0.5, -0.5), (-0.5, -0.5, 0.5), (-0.5, 0.5, 0.5)], SHADE),
        ([(0.5, -0.5, -0.5), (0.5, -0.5, 0.5), (0.5, 0.5, 0.5)], SHADE),
    ]
    m.solid(wedge, identity(), (0.0, -0.2, 0.2))
    n = norm((0, 1, -1))
    lift = 0.006

    def on_slope(x, t):  # t from 0 (bottom edge) to 1 (top edge)
        return (x, -0.5 + t + n[1] * lift, -0.5 + t + n[2] * lift)

    for k in range(3):  # chevrons pointing up the slope
        t0 = 0.18 + k * 0.27
        for sx in (-1, 1):
            a, b = on_slope(sx * 0.05, t0 + 0.12), on_slope(sx * 0.05, t0 + 0.02)
            c, d = on_slope(sx * 0.38, t0 - 0.12), on_slope(sx * 0.38, t0 - 0.02)
            strip(m, a, b, c, d, DARK, n)
    for sx in (-1, 1):  # side rails
        a, b = on_slope(sx * 0.5, 0.0), on_slope(sx * 0.44, 0.0)
        c, d = on_slope(sx * 0.44, 1.0), on_slope(sx * 0.5, 1.0)
        strip(m, a, b, c, d, LIGHT, n)
    return m


def turret():
    """Base at the origin, about 1 tall, a barrel along +z with a muzzle ring and a sight."""
    m = Mesh()
    prism(m, 8, 0.42, 0.38, 0.0, 0.14, TRIM)
    prism(m, 8, 0.2, 0.2, 0.14, 0.3, SHADE)
    ball(m, (0.3, 0.26, 0.32), BASE, move(0, 0.52, 0), seg=10, rings=6)
    chamfer_box(m, (0.4, 0.06, 0.5), 0.02, SHADE, move(0, 0.4, 0.02))  # skirt round the dome
    barrel = compose(move(0, 0.56, 0.2), rot("x", 90))
    prism(m, 8, 0.085, 0.075, 0.0, 0.48, DARK, barrel)
    prism(m, 8, 0.11, 0.11, 0.42, 0.52, 0.25, barrel)  # muzzle
    prism(m, 8, 0.12, 0.12, 0.0, 0.08, TRIM, barrel)  # where the barrel leaves the dome
    chamfer_box(m, (0.1, 0.08, 0.14), 0.02, DARK, move(0, 0.8, 0.05))  # sight
    ball(m, 0.035, SHINE, move(0, 0.8, 0.125), seg=6, rings=4)
    return m


def propeller():
    """Rotor in cylinder space (diameter 1, y -1..1): a hub and three blades with bright tips."""
    m = Mesh()
    prism(m, 8, 0.12, 0.12, -1.0, 1.0, TRIM)
    for deg in (90, 210, 330):  # one blade lies across the body at rest, so it shows from behind
        faces_at = compose(rot("y", deg), move(0, 0, 0.3))
        chamfer_box(m, (0.2, 0.7, 0.36), 0.04, LIGHT, faces_at)
        chamfer_box(m, (0.1, 0.6, 0.1), 0.02, SHINE, compose(faces_at, move(0, 0, 0.17)))  # bright tips
    return m


def drone_body():
    """The drone's body in the unit cube: a pod, arms out to the rotors along x, a camera eye at the front."""
    m = Mesh()
    chamfer_box(m, (0.6, 0.7, 0.7), 0.15, BASE, top=LIGHT)
    for sx in (-1, 1):
        chamfer_box(m, (0.3, 0.22, 0.16), 0.04, TRIM, move(sx * 0.35, 0.1, 0))
        prism(m, 8, 0.08, 0.08, -0.05, 0.5, DARK, move(sx * 0.42, 0, 0))  # motor
    ball(m, (0.14, 0.14, 0.1), DARK, move(0, -0.1, 0.36), seg=8, rings=4)
    ball(m, 0.05, SHINE, move(0, -0.08, 0.43), seg=6, rings=4)
    strip(m, (-0.15, 0.352, -0.1), (0.15, 0.352, -0.1), (0.15, 0.352, 0.1), (-0.15, 0.352, 0.1), SHINE, (0, 1, 0))
    return m


def drone():
    """Body and four rotors, 1 wide."""
    m = Mesh()
    chamfer_box(m, (0.42, 0.2, 0.42), 0.07, BASE, top=LIGHT)
    for i in range(4):
        a = 45 + 90 * i
        chamfer_box(m, (0.06, 0.05, 0.42), 0.01, TRIM, compose(rot("y", a), move(0, 0, 0.3)))
        spot = compose(rot("y", a), move(0, 0.06, 0.5))
        prism(m, 8, 0.05, 0.05, -0.06, 0.02, DARK, spot)
        for deg in (0, 90):
            chamfer_box(m, (0.04, 0.015, 0.34), 0.0, LIGHT, compose(spot, rot("y", deg + 20), move(0, 0.03, 0)))
    ball(m, 0.06, SHINE, move(0, -0.05, 0.2), seg=6, rings=4)
    return m


def hammer_head():
    """A mallet head in the unit cube, long along x (across the handle at +y): banded, steel faces."""
    m = Mesh()
    body = rot("z", 90)  # prisms run along y; the head runs along x
    prism(m, 8, 0.5, 0.5, -0.38, 0.38, BASE, body)
    for y in (-0.26, 0.2):
        prism(m, 8, 0.515, 0.515, y, y + 0.06, SHADE, body)
    for sy in (-1, 1):  # striking faces
        lo, hi = (0.38, 0.5) if sy > 0 else (-0.5, -0.38)
        prism(m, 8, 0.46, 0.4, lo if sy > 0 else hi, hi if sy > 0 else lo, TRIM, body, cap=TRIM)
    chamfer_box(m, (0.26, 0.14, 0.3), 0.04, TRIM, move(0, 0.48, 0))  # where the handle goes in
    return m


def frame_post():
    """A post in the unit cube: foot plate, shaft, cap."""
    m = Mesh()
    chamfer_box(m, (0.8, 0.94, 0.8), 0.12, BASE)
    chamfer_box(m, (1.0, 0.04, 1.0), 0.1, TRIM, move(0, -0.48, 0))
    chamfer_box(m, (1.0, 0.035, 1.0), 0.1, LIGHT, move(0, 0.48, 0))
    return m


def guillotine_blade():
    """Blade plate in the unit cube: thick back with bolts, tapering to a bright edge at the bottom."""
    m = Mesh()
    chamfer_box(m, (1.0, 0.62, 1.0), 0.1, BASE, move(0, 0.19, 0))
    # The bevel: a wedge whose faces meet in the cutting edge.
    faces = [
        ([(-0.5, -0.12, -0.5), (0.5, -0.12, -0.5), (0.5, -0.5, -0.08), (-0.5, -0.5, -0.08)], LIGHT),
        ([(-0.5, -0.12, 0.5), (0.5, -0.12, 0.5), (0.5, -0.5, 0.08), (-0.5, -0.5, 0.08)], LIGHT),
        ([(-0.5, -0.5, -0.08), (0.5, -0.5, -0.08), (0.5, -0.5, 0.08), (-0.5, -0.5, 0.08)], SHINE),
        ([(-0.5, -0.12, -0.5), (-0.5, -0.5, -0.08), (-0.5, -0.5, 0.08), (-0.5, -0.12, 0.5)], SHADE),
        ([(0.5, -0.12, -0.5), (0.5, -0.5, -0.08), (0.5, -0.5, 0.08), (0.5, -0.12, 0.5)], SHADE),
        ([(-0.5, -0.12, -0.5), (0.5, -0.12, -0.5), (0.5, -0.12, 0.5), (-0.5, -0.12, 0.5)], SHADE),
    ]
    m.solid(faces, identity(), (0.0, -0.3, 0.0))
    for x in (-0.3, 0.0, 0.3):  # bolts through the back
        for sz in (-1, 1):
            prism(m, 6, 0.05, 0.045, 0.0, 0.08, TRIM, compose(move(x, 0.32, sz * 0.5), rot("x", 90 * sz)))
    return m


def punch_fist():
    """The punch in the unit cube, striking towards -z: a padded glove, a bright cuff, a piston behind."""
    m = Mesh()
    chamfer_box(m, (1.0, 1.0, 0.46), 0.16, BASE, move(0, 0, -0.27))
    chamfer_box(m, (0.3, 0.4, 0.26), 0.08, BASE, move(0.42, -0.1, -0.2))  # thumb
    for k in range(3):  # knuckle ridges on the striking face
        chamfer_box(m, (0.24, 0.2, 0.04), 0.03, LIGHT, move(-0.28 + k * 0.28, 0.2, -0.5))
    chamfer_box(m, (0.86, 0.86, 0.1), 0.06, SHINE, move(0, 0, -0.0))  # cuff
    prism(m, 8, 0.24, 0.24, 0.05, 0.5, TRIM, rot("x", 90))
    prism(m, 8, 0.3, 0.3, 0.4, 0.5, DARK, rot("x", 90))
    return m


def punch_housing():
    """The box the punch comes out of: a dark mouth on -z, rivets, a plinth."""
    m = Mesh()
    chamfer_box(m, (0.96, 0.9, 0.96), 0.08, BASE, move(0, 0.03, 0), top=LIGHT)
    chamfer_box(m, (1.0, 0.08, 1.0), 0.03, TRIM, move(0, -0.46, 0))
    strip(m, (-0.32, -0.28, -0.482), (0.32, -0.28, -0.482), (0.32, 0.32, -0.482), (-0.32, 0.32, -0.482), DARK, (0, 0, -1))
    for sx in (-1, 1):
        for sy in (-1, 1):
            ball(m, 0.04, TRIM, move(sx * 0.4, 0.03 + sy * 0.36, -0.48), seg=6, rings=3)
    return m


def spike():
    """A cone in cylinder space (diameter 1, y -1..1), bright at its point."""
    m = Mesh()
    prism(m, 8, 0.5, 0.0, -1.0, 1.0, SHADE, tip=SHINE)
    return m


def spike_column():
    """A spike that rises from the floor, in the unit cube: a square column ending in a bright point."""
    m = Mesh()
    prism(m, 4, 0.7, 0.7, -0.5, 0.05, SHADE, turn=0.5)
    prism(m, 4, 0.7, 0.0, 0.05, 0.5, BASE, tip=SHINE, turn=0.5)
    return m


def spike_base():
    """The plate spikes stand on, in the unit cube, with corner bolts."""
    m = Mesh()
    chamfer_box(m, (1.0, 0.8, 1.0), 0.1, BASE, move(0, -0.1, 0), top=LIGHT)
    for sx in (-1, 1):
        for sz in (-1, 1):
            prism(m, 6, 0.05, 0.04, 0.3, 0.5, TRIM, move(sx * 0.4, 0, sz * 0.36))
    return m


def slider_bar():
    """A sliding bar in the unit cube: dark end caps, rollers underneath."""
    m = Mesh()
    chamfer_box(m, (0.88, 0.84, 1.0), 0.1, BASE, move(0, 0.08, 0), top=LIGHT)
    for sx in (-1, 1):
        chamfer_box(m, (0.06, 0.9, 1.0), 0.05, TRIM, move(sx * 0.47, 0.05, 0))
        prism(m, 8, 0.13, 0.13, -0.45, 0.45, DARK, compose(move(sx * 0.28, -0.37, 0), rot("x", 90)))
    return m


def slider_block():
    """A sliding block in the unit cube: bevelled, a light top, a dark skirt."""
    m = Mesh()
    chamfer_box(m, (1.0, 0.86, 1.0), 0.16, BASE, move(0, 0.07, 0), top=LIGHT)
    chamfer_box(m, (0.92, 0.12, 0.92), 0.04, TRIM, move(0, -0.44, 0))
    for sz in (-1, 1):
        strip(m, (-0.3, 0.15, sz * 0.503), (0.3, 0.15, sz * 0.503), (0.3, 0.3, sz * 0.503), (-0.3, 0.3, sz * 0.503), SHINE, (0, 0, sz))
    return m


def spinner_arm():
    """A spinner arm in the unit cube, long along x, in hazard bands."""
    m = Mesh()
    body = rot("z", 90)
    bands = 6
    for k in range(bands):
        y0 = -0.5 + k / bands
        prism(m, 8, 0.5, 0.5, y0, y0 + 1.0 / bands, BASE if k % 2 == 0 else DARK, body)
    return m


def hammer_handle():
    """The handle a hammer head swings on, in cylinder space (diameter 1, y -1..1): wrapped grip, steel collars."""
    m = Mesh()
    prism(m, 8, 0.4, 0.4, -0.86, 0.86, BASE)
    for k in range(5):  # the grip's wrapping near the pivot
        y = 0.1 + k * 0.14
        prism(m, 8, 0.44, 0.44, y, y + 0.07, SHADE)
    for y0, y1 in ((-1.0, -0.86), (0.86, 1.0)):
        prism(m, 8, 0.5, 0.5, y0, y1, TRIM, cap=LIGHT)
    return m


def hammer_post():
    """A post of the hammer's frame in cylinder space (diameter 1, y -1..1): a wide foot, a banded shaft, a cap."""
    m = Mesh()
    prism(m, 8, 0.5, 0.42, -1.0, -0.9, TRIM)
    prism(m, 8, 0.36, 0.36, -0.9, 0.9, BASE)
    for y in (-0.5, 0.0, 0.5):
        prism(m, 8, 0.4, 0.4, y, y + 0.06, SHADE)
    prism(m, 8, 0.46, 0.5, 0.9, 1.0, LIGHT)
    return m


def spike_tip():
    """A spike wave's ridge in the unit cube, along z: a square bar (laid on its edge it reads as a diamond)
    pointed at both ends, its corners bright."""
    m = Mesh()
    along = rot("x", 90)  # prisms run along y; the ridge runs along z
    r = 0.5 * math.sqrt(2.0)
    prism(m, 4, r, r, -0.3, 0.3, SHADE, along, turn=0.5)
    for sz in (-1, 1):
        prism(m, 4, r, 0.0, 0.0, 0.2, BASE, compose(move(0, 0, sz * 0.3), rot("x", 90 * sz)), tip=SHINE, turn=0.5)
    chamfer_box(m, (0.12, 0.12, 0.62), 0.02, SHINE, move(0.45, 0.45, 0))  # the edge that points up once laid
    return m


def sword_blade():
    """A sword's blade in the unit cube, pointing up +y: a diamond section, a bright point, a dark ricasso."""
    m = Mesh()
    prism(m, 4, 0.5, 0.5, -0.42, 0.3, LIGHT, turn=0.0)
    prism(m, 4, 0.5, 0.0, 0.3, 0.5, LIGHT, tip=SHINE, turn=0.0)
    prism(m, 4, 0.5, 0.5, -0.5, -0.42, TRIM, turn=0.0)
    for sz in (-1, 1):  # the fuller down the middle of each face
        strip(m, (-0.06, -0.4, sz * 0.47), (0.06, -0.4, sz * 0.47), (0.06, 0.28, sz * 0.47), (-0.06, 0.28, sz * 0.47), SHINE, (0, 0, sz))
    return m


def sword_guard():
    """A sword's cross-guard in the unit cube, long along x: a bevelled bar, round knobs, a gem, a grip below."""
    m = Mesh()
    chamfer_box(m, (0.8, 0.5, 0.7), 0.1, BASE, move(0, 0.15, 0), top=LIGHT)
    for sx in (-1, 1):
        ball(m, (0.1, 0.25, 0.25), LIGHT, move(sx * 0.4, 0.15, 0), seg=6, rings=4)
    prism(m, 6, 0.12, 0.12, -0.5, -0.1, DARK)
    for sz in (-1, 1):
        chamfer_box(m, (0.14, 0.2, 0.08), 0.03, SHINE, move(0, 0.15, sz * 0.34))
    return m


def shield_plate():
    """A round shield in cylinder space (diameter 1, y -1..1, the face towards +y): a dark rim, a raised face,
    a bright boss, a strap behind."""
    m = Mesh()
    prism(m, 12, 0.5, 0.5, -0.55, 0.55, TRIM)
    prism(m, 12, 0.44, 0.38, 0.55, 0.8, BASE)
    prism(m, 8, 0.16, 0.08, 0.8, 1.0, SHINE, cap=SHINE)
    for k in range(4):  # rivets round the face
        a = math.pi / 4 + k * math.pi / 2
        prism(m, 6, 0.04, 0.03, 0.62, 0.84, LIGHT, move(0.3 * math.sin(a), 0, 0.3 * math.cos(a)))
    prism(m, 12, 0.42, 0.42, -0.7, -0.55, SHADE)
    chamfer_box(m, (0.5, 0.3, 0.12), 0.03, DARK, move(0, -0.85, 0))
    return m


def city_plate():
    """A city area's ground plate in the unit cube: a slightly darker inset, a bright rim, four corner studs."""
    m = Mesh()
    box(m, (1.0, 0.8, 1.0), SHADE, move(0, -0.1, 0), top=BASE)
    box(m, (0.8, 0.2, 0.8), SHADE, move(0, 0.4, 0))
    for k in range(4):
        turn = rot("y", 90 * k)
        chamfer_box(m, (0.94, 0.2, 0.06), 0.01, LIGHT, compose(turn, move(0, 0.4, 0.44)))
        chamfer_box(m, (0.1, 0.2, 0.1), 0.01, SHINE, compose(turn, move(0.44, 0.4, 0.44)))
    return m


def zone_counter():
    """The sign that shows a zone's count, in the rounded box's space (the unit cube): a dark frame, a light
    face on both sides, a bolt at each corner."""
    m = Mesh()
    chamfer_box(m, (1.0, 1.0, 0.7), 0.08, TRIM)
    for sz in (-1, 1):
        box(m, (0.84, 0.76, 0.15), LIGHT, move(0, 0, sz * 0.35))
        for sx in (-1, 1):
            for sy in (-1, 1):
                chamfer_box(m, (0.05, 0.08, 0.24), 0.01, SHINE, move(sx * 0.46, sy * 0.44, sz * 0.38))
    return m


def end_block():
    """An end block in the unit cube: bevelled lighter top, a groove round the middle, a dark foot."""
    m = Mesh()
    chamfer_box(m, (1.0, 0.86, 1.0), 0.06, BASE, move(0, 0.07, 0), top=LIGHT)
    chamfer_box(m, (0.99, 0.14, 0.99), 0.02, TRIM, move(0, -0.43, 0))
    for sz in (-1, 1):
        strip(m, (-0.5, 0.26, sz * 0.501), (0.5, 0.26, sz * 0.501), (0.5, 0.3, sz * 0.501), (-0.5, 0.3, sz * 0.501), SHADE, (0, 0, sz))
    return m


def runway():
    """The runway slab in the unit cube: bright edge lines on top, darker curbs."""
    m = Mesh()
    box(m, (1.0, 1.0, 1.0), SHADE, top=BASE)
    for sx in (-1, 1):
        x0, x1 = sx * 0.47, sx * 0.445
        strip(m, (x0, 0.52, -0.5), (x1, 0.52, -0.5), (x1, 0.52, 0.5), (x0, 0.52, 0.5), 1.35, (0, 1, 0))
    return m


def building():
    """A city building in the unit cube: windows in rows on every side, a roof with a parapet."""
    m = Mesh()
    chamfer_box(m, (0.94, 0.9, 0.94), 0.03, BASE, move(0, -0.05, 0))
    chamfer_box(m, (1.0, 0.06, 1.0), 0.02, LIGHT, move(0, 0.43, 0))
    chamfer_box(m, (0.7, 0.06, 0.7), 0.02, SHADE, move(0, 0.49, 0))  # roof box
    chamfer_box(m, (0.97, 0.05, 0.97), 0.01, TRIM, move(0, -0.475, 0))
    rows, cols = 4, 3
    for side in range(4):
        turn = rot("y", 90 * side)
        for r in range(rows):
            for c in range(cols):
                x0 = -0.36 + c * 0.27
                y0 = -0.36 + r * 0.2
                pts = [apply(turn, p) for p in ((x0, y0, 0.474), (x0 + 0.17, y0, 0.474), (x0 + 0.17, y0 + 0.12, 0.474), (x0, y0 + 0.12, 0.474))]
                strip(m, *pts, 0.42 if (r + c + side) % 3 else 1.45, apply(turn, (0, 0, 1)))
    return m


def tree_crown():
    """Leaves in the unit sphere's space: three faceted lumps."""
    m = Mesh()
    ball(m, 0.38, BASE, move(0, -0.05, 0), seg=7, rings=5, jitter=0.08, seed=3)
    ball(m, 0.26, LIGHT, move(0.14, 0.2, 0.06), seg=6, rings=4, jitter=0.08, seed=5)
    ball(m, 0.24, SHADE, move(-0.18, 0.08, -0.12), seg=6, rings=4, jitter=0.08, seed=7)
    return m


def fountain():
    """A fountain in cylinder space (diameter 1, y -1..1): basin rim, water, a column with a bowl."""
    m = Mesh()
    prism(m, 10, 0.5, 0.5, -1.0, -0.3, SHADE)
    for i in range(10):  # rim stones
        a = 360.0 * (i + 0.5) / 10
        chamfer_box(m, (0.29, 0.5, 0.08), 0.02, LIGHT, compose(rot("y", a), move(0, -0.05, 0.46)))
    prism(m, 10, 0.44, 0.44, -0.3, -0.05, 1.6)  # water
    prism(m, 8, 0.07, 0.06, -0.05, 0.75, BASE)
    prism(m, 8, 0.08, 0.2, 0.55, 0.7, LIGHT)
    prism(m, 8, 0.12, 0.0, 0.7, 1.0, 1.7)  # the jet
    return m


def group_pad():
    """The plate a waiting group stands on, in the plane's space (1x1 on XZ, top at y = 0): a bright rim."""
    m = Mesh()
    box(m, (0.88, 0.016, 0.88), BASE, move(0, -0.008, 0))
    for k in range(4):
        turn = rot("y", 90 * k)
        chamfer_box(m, (1.0, 0.036, 0.06), 0.012, LIGHT, compose(turn, move(0, -0.0, 0.47)))
    return m


def barrier():
    """A low track barrier in the unit cube: a framed block with a cross brace on its long faces."""
    m = Mesh()
    chamfer_box(m, (1.0, 0.9, 0.9), 0.08, BASE, move(0, 0.05, 0), top=LIGHT)
    chamfer_box(m, (0.96, 0.1, 0.96), 0.03, TRIM, move(0, -0.45, 0))
    for sz in (-1, 1):
        z = sz * 0.455
        w = 0.07
        for (x0, y0, x1, y1) in ((-0.4, -0.32, 0.4, 0.38), (-0.4, 0.38, 0.4, -0.32)):
            dx, dy = x1 - x0, y1 - y0
            length = math.hypot(dx, dy)
            nx, ny = -dy / length * w, dx / length * w
            strip(m, (x0 - nx, y0 - ny, z), (x1 - nx, y1 - ny, z), (x1 + nx, y1 + ny, z), (x0 + nx, y0 + ny, z), DARK, (0, 0, sz))
    return m


def boulder():
    """A rock in the unit cube."""
    m = Mesh()
    ball(m, (0.5, 0.46, 0.48), BASE, seg=7, rings=5, jitter=0.09, seed=11)
    return m


# ---- pets and mounts: one unit long, feet on y = 0, facing +z ----------------------------------

def rounded(mesh, size, colour, xf=None):
    chamfer_box(mesh, size, min(size) * 0.3, colour, xf)


def legs(m, w, length, leg_h, colour, thick=0.1):
    for sx in (-1, 1):
        for sz in (-1, 1):
            prism(m, 6, thick / 2, thick / 2 * 0.85, 0.0, leg_h + 0.03, colour, move(sx * w * 0.32, 0, sz * length * 0.34))


def trunk(m, length, h, w, leg_h, head_r, head_up, coat, belly):
    y = leg_h + h / 2
    rounded(m, (w, h, length), coat, move(0, y, 0))
    rounded(m, (w * 0.8, h * 0.7, length * 0.8), belly, move(0, y - h * 0.2, 0.02))
    head = (0.0, y + h / 2 + head_up, length / 2 + head_r * 0.35)
    ball(m, head_r, coat, move(*head), seg=8, rings=5)
    return head


def eyes(m, head, r, colour):
    for sx in (-1, 1):
        ball(m, r * 0.14, colour, move(head[0] + sx * r * 0.42, head[1] + r * 0.22, head[2] + r * 0.85), seg=6, rings=3)


def snout(m, head, r, colour, nose, length=0.5):
    rounded(m, (r * 0.8, r * 0.6, r * length * 1.4), colour, move(head[0], head[1] - r * 0.25, head[2] + r * (0.75 + length * 0.3)))
    ball(m, r * 0.15, nose, move(head[0], head[1] - r * 0.05, head[2] + r * (0.8 + length * 0.9)), seg=6, rings=3)


def pointed_ears(m, head, r, colour, h=1.0):
    for sx in (-1, 1):
        prism(m, 4, r * 0.32, 0.0, 0.0, r * 0.8 * h, colour, compose(move(head[0] + sx * r * 0.5, head[1] + r * 0.65, head[2]), rot("z", -sx * 18)))


def tail(m, length_body, leg_h, h, colour, length, thick, lift):
    y = leg_h + h * 0.75
    ball(m, (thick, length * 0.5, thick), colour,
         compose(move(0, y + length * 0.3 * lift, -length_body / 2 - length * 0.35), rot("x", -90 + 50 * lift)), seg=6, rings=4)


def pet(kind):
    m = Mesh()
    if kind == "pengu":
        black, white, orange = grey(0.18), grey(1.05), (1.0, 0.6, 0.12)
        ball(m, (0.19, 0.36, 0.17), black, move(0, 0.36, 0), seg=8, rings=6)
        ball(m, (0.15, 0.23, 0.13), white, move(0, 0.32, 0.07), seg=8, rings=5)
        ball(m, 0.15, black, move(0, 0.7, 0.02), seg=8, rings=5)
        rounded(m, (0.08, 0.05, 0.12), orange, move(0, 0.68, 0.2))
        eyes(m, (0, 0.7, 0.02), 0.15, white)
        for sx in (-1, 1):
            rounded(m, (0.05, 0.3, 0.14), black, compose(move(sx * 0.2, 0.38, 0), rot("z", sx * 12)))
            rounded(m, (0.1, 0.04, 0.16), orange, move(sx * 0.08, 0.02, 0.06))
        return m
    shapes = {
        #        coat                belly               dark               len   h     w    legH  headR headUp
        "dog": ((0.62, 0.36, 0.16), (0.95, 0.82, 0.62), grey(0.12), 0.62, 0.34, 0.32, 0.26, 0.2, 0.12),
        "cat": ((0.62, 0.62, 0.68), (0.92, 0.92, 0.95), grey(0.1), 0.56, 0.28, 0.26, 0.26, 0.18, 0.12),
        "fox": ((1.0, 0.5, 0.15), (1.05, 1.0, 0.95), grey(0.1), 0.6, 0.28, 0.26, 0.26, 0.18, 0.12),
        "pig": ((1.0, 0.68, 0.72), (1.0, 0.78, 0.8), (0.2, 0.1, 0.12), 0.62, 0.4, 0.42, 0.18, 0.21, 0.0),
        "rabbit": (grey(0.96), grey(1.05), (0.15, 0.1, 0.12), 0.46, 0.34, 0.3, 0.12, 0.17, 0.12),
        "lama": ((0.96, 0.88, 0.7), (1.0, 0.95, 0.82), grey(0.12), 0.56, 0.32, 0.3, 0.36, 0.15, 0.42),
        "goat": ((0.9, 0.9, 0.86), (1.0, 1.0, 0.96), grey(0.12), 0.58, 0.32, 0.3, 0.3, 0.17, 0.12),
    }
    coat, belly, dark, length, h, w, leg_h, r, up = shapes[kind]
    legs(m, w, length, leg_h, dark if kind == "fox" else ((0.55, 0.5, 0.45) if kind == "goat" else coat))
    head = trunk(m, length, h, w, leg_h, r, up, coat, belly)
    if kind == "dog":
        snout(m, head, r, belly, dark)
        for sx in (-1, 1):  # floppy ears
            rounded(m, (0.07, r * 1.3, r * 0.7), (0.45, 0.28, 0.15), compose(move(head[0] + sx * r * 0.95, head[1] - r * 0.1, head[2] - r * 0.1), rot("z", sx * 12)))
        tail(m, length, leg_h, h, coat, 0.3, 0.035, 1.0)
    elif kind == "cat":
        pointed_ears(m, head, r, coat)
        eyes(m, head, r, (0.3, 0.8, 0.3))
        ball(m, r * 0.11, (1.0, 0.55, 0.6), move(head[0], head[1] - r * 0.1, head[2] + r * 0.95), seg=6, rings=3)
        tail(m, length, leg_h, h, coat, 0.5, 0.03, 1.6)
    elif kind == "fox":
        pointed_ears(m, head, r, coat, 1.3)
        snout(m, head, r, belly, dark, 0.8)
        tail(m, length, leg_h, h, coat, 0.5, 0.08, 0.5)
        ball(m, 0.075, belly, move(0, leg_h + h * 0.75 + 0.06, -length / 2 - 0.42), seg=6, rings=4)
    elif kind == "pig":
        prism(m, 8, r * 0.4, r * 0.4, 0.0, 0.1, (0.95, 0.5, 0.58), compose(move(head[0], head[1] - r * 0.2, head[2] + r * 0.9), rot("x", 90)))
        pointed_ears(m, head, r, (0.95, 0.55, 0.62), 0.7)
        tail(m, length, leg_h, h, (0.95, 0.55, 0.62), 0.14, 0.025, 1.4)
    elif kind == "rabbit":
        for sx in (-1, 1):
            ball(m, (0.04, 0.16, 0.025), coat, compose(move(head[0] + sx * 0.07, head[1] + r + 0.17, head[2] - 0.03), rot("z", -sx * 8)), seg=6, rings=4)
            ball(m, (0.022, 0.12, 0.02), (1.0, 0.65, 0.7), compose(move(head[0] + sx * 0.07, head[1] + r + 0.17, head[2] - 0.01), rot("z", -sx * 8)), seg=6, rings=4)
        ball(m, 0.07, belly, move(0, leg_h + h * 0.6, -length * 0.55), seg=6, rings=4)
    elif kind == "lama":
        ball(m, (0.065, 0.24, 0.065), coat, move(0, leg_h + h + 0.16, length * 0.45), seg=6, rings=4)
        snout(m, head, r, belly, dark, 0.6)
        pointed_ears(m, head, r, coat, 1.2)
        box(m, (w * 1.05, 0.04, length * 0.5), (0.9, 0.3, 0.35), move(0, leg_h + h * 1.02, 0))
        tail(m, length, leg_h, h, coat, 0.14, 0.045, 1.0)
    elif kind == "goat":
        snout(m, head, r, coat, dark, 0.6)
        for sx in (-1, 1):
            prism(m, 5, 0.03, 0.0, 0.0, 0.2, (0.5, 0.42, 0.35), compose(move(head[0] + sx * 0.07, head[1] + r * 0.7, head[2] - 0.04), rot("x", -35)))
            box(m, (0.14, 0.05, 0.07), coat, compose(move(head[0] + sx * r * 0.95, head[1] + r * 0.2, head[2] - 0.02), rot("z", -sx * 20)))
        ball(m, (0.025, 0.08, 0.025), (0.7, 0.68, 0.62), move(head[0], head[1] - r * 0.85, head[2] + r * 0.75), seg=5, rings=3)
        tail(m, length, leg_h, h, coat, 0.12, 0.03, 1.4)
    if kind != "cat":  # the cat has green eyes of its own
        eyes(m, head, r, dark)
    return m


def unicorn():
    """White with a golden horn and a rainbow mane; the back at y = 1.85, where a rider's hips go."""
    coat, hoof, gold = (1.05, 1.05, 1.08), (0.5, 0.45, 0.55), (1.1, 0.85, 0.3)
    mane = [(1.0, 0.4, 0.7), (0.6, 0.45, 1.0), (0.35, 0.75, 1.0), (0.5, 0.95, 0.6)]
    m = Mesh()
    for sx in (-1, 1):
        for sz in (-1, 1):
            prism(m, 8, 0.1, 0.09, 0.12, 1.15, coat, move(sx * 0.28, 0, sz * 0.7))
            prism(m, 8, 0.12, 0.12, 0.0, 0.13, hoof, move(sx * 0.28, 0, sz * 0.7))
    chamfer_box(m, (0.8, 0.75, 2.0), 0.2, coat, move(0, 1.45, 0))
    chamfer_box(m, (0.42, 0.95, 0.5), 0.12, coat, compose(move(0, 2.0, 1.05), rot("x", 25)))
    chamfer_box(m, (0.42, 0.42, 0.8), 0.12, coat, move(0, 2.45, 1.5))
    box(m, (0.36, 0.08, 0.12), hoof, move(0, 2.22, 1.86))
    for sx in (-1, 1):
        ball(m, 0.05, grey(0.1), move(sx * 0.21, 2.55, 1.6), seg=6, rings=3)
        prism(m, 4, 0.07, 0.0, 0.0, 0.22, coat, compose(move(sx * 0.14, 2.64, 1.25), rot("z", -sx * 12)))
    prism(m, 6, 0.06, 0.0, 0.0, 0.5, gold, compose(move(0, 2.62, 1.62), rot("x", 30)))
    for i in range(4):
        chamfer_box(m, (0.16, 0.3, 0.22), 0.05, mane[i], compose(move(0, 2.55 - 0.25 * i, 1.15 - 0.15 * i), rot("x", 25)))
        ball(m, (0.07, 0.2, 0.07), mane[i], compose(move(0, 1.55 - 0.16 * i, -1.1 - 0.08 * i), rot("x", -20)), seg=6, rings=4)
    return m


def scooter():
    """A kick scooter: the deck at y = 0.55, the bar up front at the rider's hands."""
    body, dark, metal = (1.0, 0.35, 0.3), grey(0.18), (0.8, 0.8, 0.85)
    m = Mesh()
    chamfer_box(m, (0.34, 0.1, 1.1), 0.03, body, move(0, 0.5, -0.15))
    for z in (-0.62, 0.5):
        prism(m, 12, 0.2, 0.2, -0.07, 0.07, dark, compose(move(0, 0.2, z), rot("z", 90)))
        prism(m, 8, 0.08, 0.08, -0.08, 0.08, metal, compose(move(0, 0.2, z), rot("z", 90)))
    chamfer_box(m, (0.12, 0.5, 0.14), 0.03, body, compose(move(0, 0.45, 0.45), rot("x", -15)))
    prism(m, 8, 0.035, 0.035, 0.53, 1.37, metal, move(0, 0, 0.36))
    prism(m, 8, 0.03, 0.03, -0.32, 0.32, metal, compose(move(0, 1.36, 0.36), rot("z", 90)))
    for sx in (-1, 1):
        prism(m, 8, 0.04, 0.04, -0.07, 0.07, dark, compose(move(sx * 0.28, 1.36, 0.36), rot("z", 90)))
    return m


MODELS = {
    "gate_frame": gate_frame, "gate_glass": gate_glass, "ring": ring, "ring_segment": ring_segment, "ramp": ramp,
    "turret": turret, "drone": drone, "drone_body": drone_body, "propeller": propeller, "hammer_head": hammer_head,
    "frame_post": frame_post, "guillotine_blade": guillotine_blade, "punch_fist": punch_fist,
    "punch_housing": punch_housing, "spike": spike, "spike_column": spike_column, "spike_base": spike_base, "slider_bar": slider_bar,
    "slider_block": slider_block, "spinner_arm": spinner_arm, "end_block": end_block, "runway": runway,
    "building": building, "tree_crown": tree_crown, "fountain": fountain, "boulder": boulder, "barrier": barrier, "group_pad": group_pad,
    "hammer_handle": hammer_handle, "hammer_post": hammer_post, "spike_tip": spike_tip, "sword_blade": sword_blade,
    "sword_guard": sword_guard, "shield_plate": shield_plate, "city_plate": city_plate, "zone_counter": zone_counter,
    "pet_dog": lambda: pet("dog"), "pet_cat": lambda: pet("cat"), "pet_fox": lambda: pet("fox"),
    "pet_pig": lambda: pet("pig"), "pet_rabbit": lambda: pet("rabbit"), "pet_lama": lambda: pet("lama"),
    "pet_pengu": lambda: pet("pengu"), "pet_goat": lambda: pet("goat"), "unicorn": unicorn, "scooter": scooter,
}


# ---- glTF writing ------------------------------------------------------------------------------

def gltf(name, mesh):
    count = len(mesh.positions)
    f32 = lambda v: struct.unpack("<f", struct.pack("<f", v))[0]
    pos = [tuple(f32(c) for c in p) for p in mesh.positions]
    chunks = [
        b"".join(struct.pack("<3f", *p) for p in pos),
        b"".join(struct.pack("<3f", *n) for n in mesh.normals),
        b"".join(struct.pack("<3f", *c) for c in mesh.colours),
    ]
    wide = count > 65535
    chunks.append(b"".join(struct.pack("<I" if wide else "<H", i) for i in mesh.indices))
    views, offset, data = [], 0, b""
    for k, chunk in enumerate(chunks):
        pad = (-len(data)) % 4
        data += b"\0" * pad
        offset = len(data)
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(chunk)}
        view["target"] = 34963 if k == 3 else 34962
        views.append(view)
        data += chunk
    data += b"\0" * ((-len(data)) % 4)
    lo = [round(min(p[k] for p in pos), 6) for k in range(3)]
    hi = [round(max(p[k] for p in pos), 6) for k in range(3)]
    doc = {
        "asset": {"version": "2.0", "generator": "stackmen scripts/make-models.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": name, "mesh": 0}],
        "meshes": [{"name": name, "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "COLOR_0": 2}, "indices": 3, "mode": 4}]}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": count, "type": "VEC3", "min": lo, "max": hi},
            {"bufferView": 1, "componentType": 5126, "count": count, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5126, "count": count, "type": "VEC3"},
            {"bufferView": 3, "componentType": 5125 if wide else 5123, "count": len(mesh.indices), "type": "SCALAR"},
        ],
        "bufferViews": views,
        "buffers": [{"byteLength": len(data), "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode("ascii")}],
    }
    return json.dumps(doc, indent=1) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "models")
    os.makedirs(out, exist_ok=True)
    for name in sorted(MODELS):
        mesh = MODELS[name]()
        with open(os.path.join(out, name + ".gltf"), "w", encoding="ascii", newline="\n") as f:
            f.write(gltf(name, mesh))
        print(f"{name}: {len(mesh.indices) // 3} triangles")


if __name__ == "__main__":
    main()
