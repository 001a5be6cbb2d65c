// The built-in meshes, and the library the renderer uploads: model files where a slot has one, the
// built-in shape as the fallback.
//
// Index (search for the names):
//   building blocks   AddTriangle, AddQuad, AddSurface, Append, FinishOutlineNormals
//   primitives        Box, RoundedBox, Sphere, Capsule, Cylinder, Torus, Ramp
//   track shapes      GateFrame, Turret, Drone, Coin, Diamond, Arrow, Sword, Shield
//   pets              "---- pets": PetShape and its parts, PetDog ... PetGoat
//   mounts and wheel  "---- mounts": Unicorn, Scooter, WheelDisc
//   the library       ModelSlots (model name -> fallback), BuildMeshLibrary, BuildBuiltInMeshes
#include "mesh_library.h"

#include "figure_pose.h"
#include "model_loader.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace render::detail {
namespace {

constexpr float kPi = glm::pi<float>();
// Neutral tint: tints multiply in Append, so white parts take on exactly the tint given there.
const Vec3 kWhite{1, 1, 1};

// The index the next added vertex will get, so callers read it before adding the vertices of a
// face.
std::uint32_t Index(const MeshData& m) { return static_cast<std::uint32_t>(m.vertices.size()); }

// Stores n twice: normalised for shading, and as given for the outline, where FinishOutlineNormals
// later overwrites it. n must not be zero, or the normalised copy is undefined.
void AddVertex(MeshData& m, Vec3 p, Vec3 n, Vec3 tint) { m.vertices.push_back({p, glm::normalize(n), n, tint}); }

// Adds triangle (a,b,c) wound so that its geometric normal agrees with `facing` (front faces are
// counter-clockwise about the outward normal).
void AddTriangle(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 facing) {
  const Vec3 pa = m.vertices[a].position, pb = m.vertices[b].position, pc = m.vertices[c].position;
  // A negative dot means the winding faces away, and swapping two corners reverses it. Callers can
  // therefore pass corners in either direction as long as `facing` is right. A zero-area triangle
  // gives 0 and is added unswapped.
  if (glm::dot(glm::cross(pb - pa, pc - pa), facing) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

// Flat quad a-b-c-d (in order around its edge) with one normal.
void AddQuad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, Vec3 tint = kWhite) {
  // The four vertices belong to this quad alone, which keeps its shading flat and its edges hard.
  // The split runs along a-c, so corners given out of order would make the triangles overlap.
  const std::uint32_t i = Index(m);
  for (Vec3 p : {a, b, c, d}) AddVertex(m, p, n, tint);
  AddTriangle(m, i, i + 1, i + 2, n);
  AddTriangle(m, i, i + 2, i + 3, n);
}

// A grid of rows x cols vertices from `at(u,v)`, each returning position and normal; outward-facing.
template <class F>
void AddSurface(MeshData& m, int cols, int rows, F at, Vec3 tint = kWhite) {
  // Makes (cols + 1) x (rows + 1) vertices, with u and v running from 0 to 1 inclusive. A closed
  // shape thus gets its seam column twice: Sphere's 16 x 10 grid has 17 x 11 = 187 vertices and
  // 320 triangles.
  const std::uint32_t base = Index(m);
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c <= cols; ++c) {
      const auto [p, n] = at(static_cast<float>(c) / static_cast<float>(cols), static_cast<float>(r) / static_cast<float>(rows));
      AddVertex(m, p, n, tint);
    }
  }
  // Row by row: with 16 columns, c = 2 and r = 1 is base + 19.
  const auto idx = [&](int c, int r) { return base + static_cast<std::uint32_t>(r * (cols + 1) + c); };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::uint32_t a = idx(c, r), b = idx(c + 1, r), cc = idx(c + 1, r + 1), d = idx(c, r + 1);
      // The sum of the corner normals serves as the outward direction. Its length does not matter,
      // since AddTriangle looks only at the sign.
      const Vec3 n = m.vertices[a].normal + m.vertices[b].normal + m.vertices[cc].normal + m.vertices[d].normal;
      // Degenerate corners (poles) are skipped by the area check inside AddTriangle's orientation.
      AddTriangle(m, a, b, cc, n);
      AddTriangle(m, a, cc, d, n);
    }
  }
}

// Copies src into dst through xf, multiplying the tints and shifting the indices past the vertices
// already there. This is how the compound shapes are built from primitives. xf needs a non-zero
// scale on each axis, because the normal matrix is an inverse.
void Append(MeshData& dst, const MeshData& src, const Mat4& xf, Vec3 tint = kWhite) {
  const std::uint32_t base = Index(dst);
  // Normals need the inverse transpose to stay perpendicular under uneven scaling: a y scale of
  // 0.05 multiplies the normal's y by 20, where the plain matrix would shrink it.
  const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(xf)));
  for (const Vertex& v : src.vertices) {
    dst.vertices.push_back({Vec3(xf * Vec4(v.position, 1)), glm::normalize(nm * v.normal), nm * v.outlineNormal,
                            v.tint * tint});
  }
  // A mirroring transform would turn faces inside out.
  const bool flip = glm::determinant(glm::mat3(xf)) < 0;
  // For a mirrored copy the second and third index trade places, which restores counter-clockwise
  // winding.
  for (std::size_t i = 0; i + 2 < src.indices.size(); i += 3) {
    dst.indices.push_back(base + src.indices[i]);
    dst.indices.push_back(base + src.indices[flip ? i + 2 : i + 1]);
    dst.indices.push_back(base + src.indices[flip ? i + 1 : i + 2]);
  }
}

// Smooth outline directions: average the normals of all vertices sharing a position.
void FinishOutlineNormals(MeshData& m) {
  // Positions are keyed in steps of 1e-4, so seam and edge vertices that differ by float noise
  // still meet: 0.5 and 0.50001 both become 5000. A box corner collects its three face normals and
  // ends up with (1,1,1) normalised.
  std::map<std::tuple<long, long, long>, Vec3> sum;
  const auto key = [](Vec3 p) {
    return std::make_tuple(std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f));
  };
  for (const Vertex& v : m.vertices) sum[key(v.position)] += v.normal;
  for (Vertex& v : m.vertices) {
    const Vec3 s = sum[key(v.position)];
    // Opposite normals at one position cancel out and leave no direction, so such a vertex keeps
    // its own normal.
    v.outlineNormal = glm::length(s) > 1e-6f ? glm::normalize(s) : v.normal;
  }
}

// An axis-aligned box of half-extents `half` with six separate faces, 24 vertices in all.
// topLighten multiplies the tint of the +y face alone; at 1 it changes nothing.
MeshData Box(Vec3 half = {0.5f, 0.5f, 0.5f}, Vec3 tint = kWhite, float topLighten = 1.0f) {
  MeshData m;
  for (int axis = 0; axis < 3; ++axis) {
    for (float s : {-1.0f, 1.0f}) {
      Vec3 n(0);
      n[axis] = s;
      // The other two axes in cyclic order; for axis 1 (y) they are z and x. The su and sv signs
      // then walk round the face's edge, as AddQuad requires.
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      Vec3 corners[4];
      const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
      for (int k = 0; k < 4; ++k) {
        Vec3 p(0);
        p[axis] = s * half[axis];
        p[u] = su[k] * half[u];
        p[v] = sv[k] * half[v];
        corners[k] = p;
      }
      const Vec3 t = (axis == 1 && s > 0) ? tint * topLighten : tint;
      AddQuad(m, corners[0], corners[1], corners[2], corners[3], n, t);
    }
  }
  return m;
}

// A unit cube with rounded edges, made from six bent grids. Append's scale stretches the rounding
// too, so a long thin part gets unevenly rounded ends. bevel must be above 0 and at most 0.5.
MeshData RoundedBox(float bevel = 0.08f, int steps = 3) {
  MeshData m;
  const float inner = 0.5f - bevel;
  // Face grid coordinates: flat middle plus `steps` rows curving round each edge.
  std::vector<float> coords;
  // Sine spacing puts more rows near the rim. For bevel 0.08 and 3 steps the offsets are 0.04,
  // 0.069 and 0.08, so the positive coordinates are 0.42, 0.46, 0.489 and 0.5.
  const auto round = [&](int k) { return bevel * std::sin(static_cast<float>(k) * kPi / 2 / static_cast<float>(steps)); };
  for (int k = steps; k >= 1; --k) coords.push_back(-inner - round(k));
  coords.push_back(-inner);
  coords.push_back(inner);
  for (int k = 1; k <= steps; ++k) coords.push_back(inner + round(k));
  // Cells per side, one less than the coordinates: 3 steps give 8 coordinates and 7 cells.
  const int n = static_cast<int>(coords.size()) - 1;
  for (int axis = 0; axis < 3; ++axis) {
    for (float s : {-1.0f, 1.0f}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      AddSurface(m, n, n, [&](float fu, float fv) {
        Vec3 p(0);
        p[axis] = s * 0.5f;
        // Recovers the whole grid index from the fraction AddSurface passes; rounding is needed
        // because the product can land just under the integer.
        p[u] = coords[static_cast<std::size_t>(std::lround(fu * static_cast<float>(n)))];
        p[v] = coords[static_cast<std::size_t>(std::lround(fv * static_cast<float>(n)))];
        // q is the nearest point of the inner cube, and the vertex is put at distance bevel from
        // it. In the flat middle that gives the plane at 0.5; at a rim both offsets are equal, so
        // neighbouring faces meet at 45 degrees on the same points. p lies outside the inner cube
        // along `axis`, so p - q is not zero.
        const Vec3 q = glm::clamp(p, Vec3(-inner), Vec3(inner));
        const Vec3 d = glm::normalize(p - q);
        return std::make_pair(q + d * bevel, d);
      });
    }
  }
  return m;
}

// Rings run from the lower pole (v = 0) to the upper one, and u goes round from +z towards +x. At
// the poles a whole row of vertices falls on one point, but d is still a valid normal there.
MeshData Sphere(float radius = 0.5f, int seg = 16, int rings = 10) {
  MeshData m;
  AddSurface(m, seg, rings, [&](float u, float v) {
    const float th = u * 2 * kPi, ph = v * kPi;
    const Vec3 d{std::sin(ph) * std::sin(th), -std::cos(ph), std::sin(ph) * std::cos(th)};
    return std::make_pair(d * radius, d);
  });
  return m;
}

// Capsule along y: hemispheres centred at y=bottom and y=top.
MeshData Capsule(float radius, float bottom, float top, int seg = 14, int capRings = 4) {
  MeshData m;
  // Both caps have a ring at their equator, and the one row between these two rings is the
  // straight side.
  const int rows = 2 * capRings + 1;
  AddSurface(m, seg, rows, [&](float u, float v) {
    const float th = u * 2 * kPi;
    const int row = static_cast<int>(std::lround(v * static_cast<float>(rows)));
    // Rows 0..capRings: lower cap from the pole; then the upper cap up to its pole.
    const bool upper = row > capRings;
    // With capRings 4, rows 4 and 5 both give k = 4, a quarter turn up from the pole, first round
    // `bottom` and then round `top`. Row 9 gives k = 8, the upper pole.
    const int k = upper ? row - 1 : row;
    const float ph = static_cast<float>(k) / static_cast<float>(2 * capRings) * kPi;
    const Vec3 d{std::sin(ph) * std::sin(th), -std::cos(ph), std::sin(ph) * std::cos(th)};
    return std::make_pair(d * radius + Vec3(0, upper ? top : bottom, 0), d);
  });
  return m;
}

// The default is 1 wide but 2 tall. In an Append scale, x and z are therefore diameters while y is
// half the height: {0.8, 0.12, 0.8} makes a disc 0.8 across and 0.24 high. capTint colours the two
// end faces; the side stays white.
MeshData Cylinder(float radius = 0.5f, float halfHeight = 1.0f, int seg = 18, Vec3 capTint = kWhite) {
  MeshData m;
  AddSurface(m, seg, 1, [&](float u, float v) {
    const float th = u * 2 * kPi;
    const Vec3 d{std::sin(th), 0, std::cos(th)};
    return std::make_pair(d * radius + Vec3(0, (v * 2 - 1) * halfHeight, 0), d);
  });
  for (float s : {-1.0f, 1.0f}) {
    const Vec3 n{0, s, 0};
    // The caps get vertices of their own with a straight up or down normal, so the rim stays a
    // hard edge. The last rim vertex repeats the first to close the fan.
    const std::uint32_t centre = Index(m);
    AddVertex(m, {0, s * halfHeight, 0}, n, capTint);
    for (int i = 0; i <= seg; ++i) {
      const float th = static_cast<float>(i) / static_cast<float>(seg) * 2 * kPi;
      AddVertex(m, {std::sin(th) * radius, s * halfHeight, std::cos(th) * radius}, n, capTint);
    }
    for (int i = 0; i < seg; ++i) {
      AddTriangle(m, centre, centre + 1 + static_cast<std::uint32_t>(i), centre + 2 + static_cast<std::uint32_t>(i), n);
    }
  }
  return m;
}

MeshData Torus(float major = 0.4f, float minor = 0.1f, int seg = 28, int tube = 10) {
  MeshData m;
  AddSurface(m, seg, tube, [&](float u, float v) {
    const float a = u * 2 * kPi, b = v * 2 * kPi;
    const Vec3 ring{std::cos(a), std::sin(a), 0};
    const Vec3 d = ring * std::cos(b) + Vec3(0, 0, std::sin(b));
    return std::make_pair(ring * major + d * minor, d);
  });
  return m;
}

// A unit cube cut along its diagonal: the slope climbs from the lower edge at z = -0.5 to the
// upper edge at z = 0.5. Both triangular sides use the same corner order, and AddTriangle settles
// the winding for each.
MeshData Ramp() {
  MeshData m;
  const Vec3 a{-0.5f, -0.5f, -0.5f}, b{0.5f, -0.5f, -0.5f}, c{0.5f, 0.5f, 0.5f}, d{-0.5f, 0.5f, 0.5f};
  const Vec3 e{0.5f, -0.5f, 0.5f}, f{-0.5f, -0.5f, 0.5f};
  AddQuad(m, a, b, c, d, glm::normalize(Vec3(0, 1, -1)));  // slope
  AddQuad(m, a, b, e, f, {0, -1, 0});                        // bottom
  AddQuad(m, f, e, c, d, {0, 0, 1});                         // back wall
  for (float s : {-1.0f, 1.0f}) {
    const Vec3 n{s, 0, 0};
    const std::uint32_t i = Index(m);
    AddVertex(m, {s * 0.5f, -0.5f, -0.5f}, n, kWhite);
    AddVertex(m, {s * 0.5f, -0.5f, 0.5f}, n, kWhite);
    AddVertex(m, {s * 0.5f, 0.5f, 0.5f}, n, kWhite);
    AddTriangle(m, i, i + 1, i + 2, n);
  }
  return m;
}

// Scales first, then rotates, then moves. The scale is thus along the part's own axes: a
// cylinder's y scale remains its half length after it is tipped over. The angle is in degrees.
Mat4 Xf(Vec3 t, Vec3 s = {1, 1, 1}, Vec3 axis = {0, 1, 0}, float deg = 0) {
  return glm::scale(glm::rotate(glm::translate(Mat4(1), t), glm::radians(deg), axis), s);
}

MeshData GateFrame() {
  MeshData m;
  const MeshData post = RoundedBox(0.15f, 2);
  Append(m, post, Xf({-0.46f, 0.5f, 0}, {0.08f, 1.0f, 0.08f}));
  Append(m, post, Xf({0.46f, 0.5f, 0}, {0.08f, 1.0f, 0.08f}));
  Append(m, post, Xf({0, 0.97f, 0}, {1.0f, 0.07f, 0.08f}), Vec3(1.05f));
  // Feet so the frame stands visibly on the track.
  Append(m, Box(), Xf({-0.46f, 0.02f, 0}, {0.08f, 0.04f, 0.16f}), Vec3(0.7f));
  Append(m, Box(), Xf({0.46f, 0.02f, 0}, {0.08f, 0.04f, 0.16f}), Vec3(0.7f));
  return m;
}

MeshData Turret() {
  MeshData m;
  Append(m, Cylinder(0.5f, 1.0f, 18), Xf({0, 0.12f, 0}, {0.8f, 0.12f, 0.8f}), Vec3(0.55f));
  Append(m, Cylinder(0.5f, 1.0f, 18), Xf({0, 0.3f, 0}, {0.35f, 0.1f, 0.35f}), Vec3(0.7f));
  Append(m, Sphere(0.5f, 16, 10), Xf({0, 0.58f, 0}, {0.55f, 0.45f, 0.6f}));
  // Turning +90 degrees about x sends the cylinder's +y to +z. The barrel has half length 0.25
  // round z = 0.4, so it reaches from 0.15, inside the dome, to 0.65, inside the wider muzzle
  // ring.
  Append(m, Cylinder(0.5f, 1.0f, 12), Xf({0, 0.6f, 0.4f}, {0.14f, 0.25f, 0.14f}, {1, 0, 0}, 90), Vec3(0.45f));
  Append(m, Cylinder(0.5f, 1.0f, 12), Xf({0, 0.6f, 0.66f}, {0.2f, 0.04f, 0.2f}, {1, 0, 0}, 90), Vec3(0.35f));
  return m;
}

MeshData Drone() {
  MeshData m;
  Append(m, RoundedBox(0.2f, 2), Xf({0, 0, 0}, {0.42f, 0.2f, 0.42f}));
  // The arms sit at 45, 135, 225 and 315 degrees. Rotating a box by `a` about y turns its z side
  // onto `dir`, so the same angle serves for position and direction; the arm spans 0.09 to 0.51
  // and the rotor sits near its end.
  for (int i = 0; i < 4; ++i) {
    const float a = kPi / 4 + static_cast<float>(i) * kPi / 2;
    const Vec3 dir{std::sin(a), 0, std::cos(a)};
    Append(m, Box(), Xf(dir * 0.3f, {0.06f, 0.05f, 0.42f}, {0, 1, 0}, glm::degrees(a)), Vec3(0.5f));
    Append(m, Cylinder(0.5f, 1.0f, 14), Xf(dir * 0.5f + Vec3(0, 0.06f, 0), {0.34f, 0.015f, 0.34f}), Vec3(0.85f));
  }
  return m;
}

MeshData Coin() {
  MeshData m;
  // Stands upright, its faces towards +z and -z. The cap tint multiplies with the one given here,
  // so the rim face shows 1.1 x 0.85 = 0.935 while the edge shows 0.85.
  Append(m, Cylinder(0.5f, 1.0f, 24, Vec3(1.1f)), Xf({0, 0, 0}, {1, 0.05f, 1}, {1, 0, 0}, 90), Vec3(0.85f));
  // Thicker by 0.01 on both sides, so the inner disc stands out from the larger one and does not
  // share its plane.
  Append(m, Cylinder(0.5f, 1.0f, 24), Xf({0, 0, 0}, {0.7f, 0.06f, 0.7f}, {1, 0, 0}, 90), Vec3(1.05f));
  return m;
}

// Eight sides, with a sloped crown facet, a facet down to the tip and a slice of the flat top for
// each. The facets share no vertices, which keeps their faces flat and lets each kind have its own
// brightness.
MeshData Diamond() {
  MeshData m;
  const int sides = 8;
  const float girdle = 0.5f, crownR = 0.28f, top = 0.5f, crownY = 0.18f, bottom = -0.5f;
  for (int i = 0; i < sides; ++i) {
    const float a0 = static_cast<float>(i) * 2 * kPi / sides, a1 = static_cast<float>(i + 1) * 2 * kPi / sides;
    const Vec3 g0{std::sin(a0) * girdle, crownY, std::cos(a0) * girdle}, g1{std::sin(a1) * girdle, crownY, std::cos(a1) * girdle};
    const Vec3 t0{std::sin(a0) * crownR, top, std::cos(a0) * crownR}, t1{std::sin(a1) * crownR, top, std::cos(a1) * crownR};
    const Vec3 tip{0, bottom, 0};
    const Vec3 crownN = glm::normalize(glm::cross(g1 - g0, t0 - g0));
    // The cross product's sign depends on the corner order, so the normal is flipped when it
    // points towards the origin, which lies inside the stone.
    AddQuad(m, g0, g1, t1, t0, glm::dot(crownN, g0) < 0 ? -crownN : crownN, Vec3(1.1f));
    const Vec3 pavN = glm::normalize(glm::cross(g1 - g0, tip - g0));
    const std::uint32_t k = Index(m);
    // Here the inner reference point is (0, -0.25, 0), halfway down to the tip; the outward normal
    // points away from it.
    const Vec3 pn = glm::dot(pavN, g0 - tip * 0.5f) < 0 ? -pavN : pavN;
    for (Vec3 p : {g0, g1, tip}) AddVertex(m, p, pn, Vec3(0.8f));
    AddTriangle(m, k, k + 1, k + 2, pn);
    const std::uint32_t c = Index(m);
    for (Vec3 p : {Vec3(0, top, 0), t0, t1}) AddVertex(m, p, {0, 1, 0}, Vec3(1.2f));
    AddTriangle(m, c, c + 1, c + 2, {0, 1, 0});
  }
  return m;
}

// Flat in the plane y = 0, pointing along +z and facing up only, so it cannot be seen from below
// when back faces are culled. The shaft ends at z = 0.05, where the wider head begins.
MeshData Arrow() {
  MeshData m;
  const Vec3 up{0, 1, 0};
  AddQuad(m, {-0.15f, 0, -0.5f}, {0.15f, 0, -0.5f}, {0.15f, 0, 0.05f}, {-0.15f, 0, 0.05f}, up);
  const std::uint32_t i = Index(m);
  for (Vec3 p : {Vec3(-0.4f, 0, 0.05f), Vec3(0.4f, 0, 0.05f), Vec3(0, 0, 0.5f)}) AddVertex(m, p, up, kWhite);
  AddTriangle(m, i, i + 1, i + 2, up);
  return m;
}

// The origin lies inside the grip, which spans y = -0.09 to 0.05; the guard follows at 0.07 and
// the blade runs up to 0.64. Moving these parts shifts where the sword sits relative to its
// origin.
MeshData Sword() {
  MeshData m;
  Append(m, Box(), Xf({0, 0.36f, 0}, {0.06f, 0.56f, 0.015f}), Vec3(1.15f));
  Append(m, Box(), Xf({0, 0.07f, 0}, {0.2f, 0.035f, 0.05f}), Vec3(0.6f));
  Append(m, Cylinder(0.5f, 1.0f, 8), Xf({0, -0.02f, 0}, {0.04f, 0.07f, 0.04f}), Vec3(0.4f));
  return m;
}

MeshData Shield() {
  MeshData m;
  Append(m, Cylinder(0.5f, 1.0f, 20, Vec3(1.0f)), Xf({0, 0, 0}, {1, 0.04f, 1}, {1, 0, 0}, 90));
  // The disc ends at z = -0.04 and the boss reaches -0.10, so it stands out on the -z side, which
  // makes that the front.
  Append(m, Sphere(0.5f, 10, 6), Xf({0, 0, -0.04f}, {0.25f, 0.25f, 0.12f}), Vec3(0.7f));
  return m;
}

// ---- pets: low-poly animals about one unit long, feet on y = 0, facing +z ----

struct PetShape {
  // The pets fill these three tints by position, so their order matters. The sizes have defaults
  // that a pet overrides afterwards where it differs.
  Vec3 coat, belly, dark;
  float bodyLen = 0.62f, bodyH = 0.34f, bodyW = 0.32f, legH = 0.26f, headR = 0.2f;
  float headUp = 0.12f;  // how far the head rises above the body's front
};

void PetLegs(MeshData& m, const PetShape& p, Vec3 tint) {
  const float x = p.bodyW * 0.32f, zf = p.bodyLen * 0.34f, zb = -p.bodyLen * 0.34f;
  for (const Vec3 at : {Vec3(x, 0, zf), Vec3(-x, 0, zf), Vec3(x, 0, zb), Vec3(-x, 0, zb)})
    Append(m, Cylinder(0.5f, 1.0f, 8), Xf(at + Vec3(0, p.legH * 0.5f, 0), {0.1f, p.legH * 0.5f + 0.03f, 0.1f}), tint);
}

// The body and head; returns the head's centre so ears, snout and eyes can sit on it.
Vec3 PetTrunk(MeshData& m, const PetShape& p) {
  // Centre of the trunk, which rests on the legs. With the default sizes it is 0.26 + 0.17 = 0.43,
  // and the head's centre comes out at y = 0.72.
  const float y = p.legH + p.bodyH * 0.5f;
  Append(m, RoundedBox(0.2f, 2), Xf({0, y, 0}, {p.bodyW, p.bodyH, p.bodyLen}), p.coat);
  // Narrower and shorter than the coat but lowered, so it shows only underneath: with the defaults
  // its bottom is at 0.243 and the coat's at 0.26.
  Append(m, RoundedBox(0.2f, 2), Xf({0, y - p.bodyH * 0.2f, 0.02f}, {p.bodyW * 0.8f, p.bodyH * 0.7f, p.bodyLen * 0.8f}), p.belly);
  const Vec3 head{0, y + p.bodyH * 0.5f + p.headUp, p.bodyLen * 0.5f + p.headR * 0.35f};
  Append(m, Sphere(0.5f, 12, 8), Xf(head, Vec3(p.headR * 2.0f)), p.coat);
  return head;
}

// Offsets are multiples of the head radius, so the eyes fit a head of another size. Their centres
// lie 0.95 r from the head's centre and their radius is 0.13 r, so they bulge slightly out of the
// surface.
void PetEyes(MeshData& m, Vec3 head, float r, Vec3 dark) {
  for (float sx : {-1.0f, 1.0f})
    Append(m, Sphere(0.5f, 8, 5), Xf(head + Vec3(sx * r * 0.42f, r * 0.22f, r * 0.82f), Vec3(r * 0.26f)), dark);
}

void PetSnout(MeshData& m, Vec3 head, float r, Vec3 tint, Vec3 nose, float len = 0.5f) {
  // len is in head radii. The box's front face comes to r * (0.75 + len) and the nose follows at r
  // * (0.8 + 0.9 * len); at len 0.5 both are 1.25 r, so the nose stays on the tip as the snout
  // grows.
  Append(m, RoundedBox(0.2f, 2), Xf(head + Vec3(0, -r * 0.25f, r * (0.75f + len * 0.3f)), {r * 0.8f, r * 0.6f, r * len * 1.4f}), tint);
  Append(m, Sphere(0.5f, 8, 5), Xf(head + Vec3(0, -r * 0.05f, r * (0.8f + len * 0.9f)), Vec3(r * 0.28f)), nose);
}

// Pointed ears: thin boxes turned outward.
void PetPointedEars(MeshData& m, Vec3 head, float r, Vec3 tint, float h = 1.0f) {
  // sx mirrors both the offset and the tilt, so the two ears stay symmetric; h stretches the
  // height alone.
  for (float sx : {-1.0f, 1.0f})
    Append(m, Box(), Xf(head + Vec3(sx * r * 0.55f, r * 0.95f, 0), {r * 0.45f, r * 0.75f * h, r * 0.18f}, {0, 0, 1}, -sx * 18), tint);
}

void PetTail(MeshData& m, const PetShape& p, Vec3 tint, float len, float thick, float lift) {
  // The capsule is 2 tall, so the scale len * 0.5 gives a tail of length len. lift 0 turns it by
  // -90 degrees, straight back; lift 1 gives -40, slanting up, and the cat's 1.6 gives -10, almost
  // upright. The centre rises with lift as well.
  const float y = p.legH + p.bodyH * 0.75f;
  Append(m, Capsule(0.5f, -0.5f, 0.5f), Xf({0, y + len * 0.3f * lift, -p.bodyLen * 0.5f - len * 0.35f}, {thick, len * 0.5f, thick}, {1, 0, 0}, -90 + 50 * lift), tint);
}

MeshData PetDog() {
  PetShape p{{0.62f, 0.36f, 0.16f}, {0.95f, 0.82f, 0.62f}, {0.12f, 0.1f, 0.1f}};
  MeshData m;
  // The helpers can add their parts in whatever order, but the snout, eyes and ears need the head
  // centre that PetTrunk returns.
  PetLegs(m, p, p.coat);
  const Vec3 h = PetTrunk(m, p);
  PetSnout(m, h, p.headR, p.belly, p.dark);
  PetEyes(m, h, p.headR, p.dark);
  for (float sx : {-1.0f, 1.0f})  // floppy ears
    Append(m, RoundedBox(0.2f, 2), Xf(h + Vec3(sx * p.headR * 0.95f, -p.headR * 0.1f, -p.headR * 0.1f), {0.07f, p.headR * 1.3f, p.headR * 0.7f}, {0, 0, 1}, sx * 12), Vec3(0.45f, 0.28f, 0.15f));
  PetTail(m, p, p.coat, 0.3f, 0.07f, 1.0f);
  return m;
}

MeshData PetCat() {
  PetShape p{{0.62f, 0.62f, 0.68f}, {0.92f, 0.92f, 0.95f}, {0.1f, 0.1f, 0.12f}};
  // The overrides have to come before the first helper, since legs, trunk and tail all work out
  // their positions from p.
  p.bodyLen = 0.56f, p.bodyH = 0.28f, p.bodyW = 0.26f, p.headR = 0.18f;
  MeshData m;
  PetLegs(m, p, p.coat);
  const Vec3 h = PetTrunk(m, p);
  PetPointedEars(m, h, p.headR, p.coat);
  PetEyes(m, h, p.headR, Vec3(0.3f, 0.8f, 0.3f));
  Append(m, Sphere(0.5f, 8, 5), Xf(h + Vec3(0, -p.headR * 0.1f, p.headR * 0.95f), Vec3(p.headR * 0.22f)), Vec3(1.0f, 0.55f, 0.6f));
  PetTail(m, p, p.coat, 0.5f, 0.06f, 1.6f);
  return m;
}

MeshData PetFox() {
  PetShape p{{1.0f, 0.5f, 0.15f}, {1.05f, 1.0f, 0.95f}, {0.12f, 0.08f, 0.06f}};
  p.bodyLen = 0.6f, p.bodyH = 0.28f, p.bodyW = 0.26f, p.headR = 0.18f;
  MeshData m;
  PetLegs(m, p, p.dark);
  const Vec3 h = PetTrunk(m, p);
  PetPointedEars(m, h, p.headR, p.coat, 1.3f);
  PetSnout(m, h, p.headR, p.belly, p.dark, 0.8f);
  PetEyes(m, h, p.headR, p.dark);
  PetTail(m, p, p.coat, 0.5f, 0.16f, 0.5f);
  // The same base height that PetTail uses. The tip is placed separately, so a change to the
  // tail's length or lift has to be matched here.
  const float y = p.legH + p.bodyH * 0.75f;
  Append(m, Sphere(0.5f, 10, 6), Xf({0, y + 0.06f, -p.bodyLen * 0.5f - 0.42f}, Vec3(0.15f)), p.belly);  // white tail tip
  return m;
}

MeshData PetPig() {
  PetShape p{{1.0f, 0.68f, 0.72f}, {1.0f, 0.78f, 0.8f}, {0.2f, 0.1f, 0.12f}};
  // With headUp 0 the head's centre is level with the back, at y = 0.58.
  p.bodyLen = 0.62f, p.bodyH = 0.4f, p.bodyW = 0.42f, p.legH = 0.18f, p.headR = 0.21f, p.headUp = 0.0f;
  MeshData m;
  PetLegs(m, p, p.coat);
  const Vec3 h = PetTrunk(m, p);
  // A flat disc in place of PetSnout. After the quarter turn the z scale becomes the height, so it
  // is an oval, wider (0.8 r) than high (0.6 r).
  Append(m, Cylinder(0.5f, 1.0f, 12), Xf(h + Vec3(0, -p.headR * 0.2f, p.headR * 1.0f), {p.headR * 0.8f, 0.05f, p.headR * 0.6f}, {1, 0, 0}, 90), Vec3(0.95f, 0.5f, 0.58f));
  PetPointedEars(m, h, p.headR, Vec3(0.95f, 0.55f, 0.62f), 0.7f);
  PetEyes(m, h, p.headR, p.dark);
  PetTail(m, p, Vec3(0.95f, 0.55f, 0.62f), 0.14f, 0.05f, 1.4f);
  return m;
}

MeshData PetRabbit() {
  PetShape p{{0.96f, 0.96f, 0.96f}, {1.05f, 1.05f, 1.05f}, {0.15f, 0.1f, 0.12f}};
  p.bodyLen = 0.46f, p.bodyH = 0.34f, p.bodyW = 0.3f, p.legH = 0.12f, p.headR = 0.17f;
  MeshData m;
  PetLegs(m, p, p.coat);
  const Vec3 h = PetTrunk(m, p);
  for (float sx : {-1.0f, 1.0f}) {
    Append(m, Capsule(0.5f, -0.5f, 0.5f), Xf(h + Vec3(sx * 0.07f, p.headR + 0.17f, -0.03f), {0.08f, 0.16f, 0.05f}, {0, 0, 1}, -sx * 8), p.coat);
    // The inner ear is smaller and set 0.02 further forward, so its front lies at z = 0.01 against
    // -0.005 for the outer one and its colour shows from the front but not from behind.
    Append(m, Capsule(0.5f, -0.5f, 0.5f), Xf(h + Vec3(sx * 0.07f, p.headR + 0.17f, -0.01f), {0.045f, 0.12f, 0.04f}, {0, 0, 1}, -sx * 8), Vec3(1.0f, 0.65f, 0.7f));
  }
  PetEyes(m, h, p.headR, p.dark);
  Append(m, Sphere(0.5f, 10, 6), Xf({0, p.legH + p.bodyH * 0.6f, -p.bodyLen * 0.55f}, Vec3(0.14f)), p.belly);  // the puff
  return m;
}

MeshData PetLama() {
  PetShape p{{0.96f, 0.88f, 0.7f}, {1.0f, 0.95f, 0.82f}, {0.15f, 0.1f, 0.08f}};
  p.bodyLen = 0.56f, p.bodyH = 0.32f, p.bodyW = 0.3f, p.legH = 0.36f, p.headR = 0.15f, p.headUp = 0.42f;
  MeshData m;
  PetLegs(m, p, p.coat);
  const Vec3 h = PetTrunk(m, p);
  // Top of the trunk, 0.68. The neck runs from 0.60 to 1.08, so it begins inside the trunk and
  // ends inside the head, whose centre is at 1.10; changing headUp means refitting it.
  const float y = p.legH + p.bodyH;
  Append(m, Capsule(0.5f, -0.5f, 0.5f), Xf({0, y + 0.16f, p.bodyLen * 0.45f}, {0.13f, 0.24f, 0.13f}), p.coat);  // the long neck
  PetSnout(m, h, p.headR, p.belly, p.dark, 0.6f);
  PetPointedEars(m, h, p.headR, p.coat, 1.2f);
  PetEyes(m, h, p.headR, p.dark);
  Append(m, Box(), Xf({0, p.legH + p.bodyH * 1.02f, 0}, {p.bodyW * 1.05f, 0.04f, p.bodyLen * 0.5f}), Vec3(0.9f, 0.3f, 0.35f));  // a saddle rug
  PetTail(m, p, p.coat, 0.14f, 0.09f, 1.0f);
  return m;
}

// Upright, so it is built from parts directly and not through PetShape. Only the eyes use a pet
// helper, with the head's centre and radius repeated by hand from the head sphere.
MeshData PetPengu() {
  const Vec3 black{0.16f, 0.17f, 0.22f}, white{1.05f, 1.05f, 1.05f}, orange{1.0f, 0.6f, 0.12f};
  MeshData m;
  Append(m, Capsule(0.5f, -0.5f, 0.5f), Xf({0, 0.36f, 0}, {0.38f, 0.28f, 0.34f}), black);
  // Set forward so that it reaches z = 0.20 against the body's 0.17 and shows as a front patch.
  Append(m, Sphere(0.5f, 12, 8), Xf({0, 0.32f, 0.07f}, {0.3f, 0.46f, 0.26f}), white);
  Append(m, Sphere(0.5f, 12, 8), Xf({0, 0.7f, 0.02f}, Vec3(0.3f)), black);
  Append(m, RoundedBox(0.2f, 2), Xf({0, 0.68f, 0.2f}, {0.08f, 0.05f, 0.12f}), orange);
  PetEyes(m, {0, 0.7f, 0.02f}, 0.15f, white);
  for (float sx : {-1.0f, 1.0f}) {
    Append(m, RoundedBox(0.2f, 2), Xf({sx * 0.2f, 0.38f, 0}, {0.05f, 0.3f, 0.14f}, {0, 0, 1}, sx * 12), black);  // flippers
    Append(m, RoundedBox(0.2f, 2), Xf({sx * 0.08f, 0.02f, 0.06f}, {0.1f, 0.04f, 0.16f}), orange);                // feet
  }
  return m;
}

MeshData PetGoat() {
  PetShape p{{0.9f, 0.9f, 0.86f}, {1.0f, 1.0f, 0.96f}, {0.15f, 0.12f, 0.1f}};
  p.bodyLen = 0.58f, p.bodyH = 0.32f, p.bodyW = 0.3f, p.legH = 0.3f, p.headR = 0.17f;
  MeshData m;
  PetLegs(m, p, Vec3(0.55f, 0.5f, 0.45f));
  const Vec3 h = PetTrunk(m, p);
  PetSnout(m, h, p.headR, p.coat, p.dark, 0.6f);
  PetEyes(m, h, p.headR, p.dark);
  // The horns lean back, since a negative turn about x sends the top towards -z; the ears tilt by
  // -sx * 20, which lets their outer ends droop on both sides.
  for (float sx : {-1.0f, 1.0f}) {
    Append(m, Capsule(0.5f, -0.5f, 0.5f), Xf(h + Vec3(sx * 0.07f, p.headR + 0.07f, -0.06f), {0.05f, 0.12f, 0.05f}, {1, 0, 0}, -35), Vec3(0.5f, 0.42f, 0.35f));  // horns
    Append(m, Box(), Xf(h + Vec3(sx * p.headR * 0.95f, p.headR * 0.2f, -0.02f), {0.14f, 0.05f, 0.07f}, {0, 0, 1}, -sx * 20), p.coat);
  }
  Append(m, Capsule(0.5f, -0.5f, 0.5f), Xf(h + Vec3(0, -p.headR * 0.85f, p.headR * 0.75f), {0.05f, 0.08f, 0.05f}), Vec3(0.7f, 0.68f, 0.62f));  // beard
  PetTail(m, p, p.coat, 0.12f, 0.06f, 1.4f);
  return m;
}

// ---- mounts and the city wheel ----

// A white unicorn with a golden horn and a rainbow mane; back at y = 1.85 (where a rider's hips go).
MeshData Unicorn() {
  const Vec3 coat{1.05f, 1.05f, 1.08f}, hoof{0.5f, 0.45f, 0.55f}, gold{1.1f, 0.85f, 0.3f};
  // Four colours, used from the same index by both the mane and the tail loop below, so those
  // loops must not run past the length of this array.
  const Vec3 mane[] = {{1.0f, 0.4f, 0.7f}, {0.6f, 0.45f, 1.0f}, {0.35f, 0.75f, 1.0f}, {0.5f, 0.95f, 0.6f}};
  MeshData m;
  for (const Vec3 at : {Vec3(0.28f, 0, 0.7f), Vec3(-0.28f, 0, 0.7f), Vec3(0.28f, 0, -0.7f), Vec3(-0.28f, 0, -0.7f)}) {
    // The leg reaches up to 1.15 and the body starts at 1.075, so they overlap. The hoof is
    // slightly wider than the leg and encloses its lower end.
    Append(m, Cylinder(0.5f, 1.0f, 10), Xf(at + Vec3(0, 0.6f, 0), {0.2f, 0.55f, 0.2f}), coat);
    Append(m, Cylinder(0.5f, 1.0f, 10), Xf(at + Vec3(0, 0.06f, 0), {0.24f, 0.07f, 0.24f}), hoof);
  }
  Append(m, RoundedBox(0.25f, 3), Xf({0, 1.45f, 0}, {0.8f, 0.75f, 2.0f}), coat);
  Append(m, RoundedBox(0.25f, 3), Xf({0, 2.0f, 1.05f}, {0.42f, 0.95f, 0.5f}, {1, 0, 0}, 25), coat);      // neck
  Append(m, RoundedBox(0.25f, 3), Xf({0, 2.45f, 1.5f}, {0.42f, 0.42f, 0.8f}), coat);                     // head
  Append(m, Box(), Xf({0, 2.22f, 1.86f}, {0.36f, 0.08f, 0.12f}), hoof);                                   // mouth
  for (float sx : {-1.0f, 1.0f}) {
    Append(m, Sphere(0.5f, 8, 5), Xf({sx * 0.21f, 2.55f, 1.6f}, Vec3(0.1f)), Vec3(0.1f));              // eyes
    Append(m, Box(), Xf({sx * 0.14f, 2.75f, 1.25f}, {0.1f, 0.22f, 0.08f}, {0, 0, 1}, -sx * 12), coat);  // ears
  }
  Append(m, Cylinder(0.5f, 1.0f, 8), Xf({0, 2.9f, 1.6f}, {0.09f, 0.25f, 0.09f}, {1, 0, 0}, 30), gold);  // the horn
  // Successive pieces go down 0.25 and back 0.15, roughly along the neck's 25-degree lean. That is
  // a step of 0.29 for pieces 0.3 tall, so they just touch.
  for (int i = 0; i < 4; ++i)
    Append(m, RoundedBox(0.2f, 2), Xf({0, 2.55f - 0.25f * static_cast<float>(i), 1.15f - 0.15f * static_cast<float>(i)}, {0.16f, 0.3f, 0.22f}, {1, 0, 0}, 25), mane[i]);
  for (int i = 0; i < 4; ++i)
    Append(m, Capsule(0.5f, -0.5f, 0.5f), Xf({0, 1.55f - 0.16f * static_cast<float>(i), -1.1f - 0.08f * static_cast<float>(i)}, {0.14f, 0.2f, 0.14f}, {1, 0, 0}, -20), mane[i]);
  return m;
}

// A kick scooter: deck at y = 0.55, the bar up front at the rider's hands.
MeshData Scooter() {
  const Vec3 body{1.0f, 0.35f, 0.3f}, dark{0.18f, 0.18f, 0.2f}, metal{0.8f, 0.8f, 0.85f};
  MeshData m;
  Append(m, RoundedBox(0.2f, 2), Xf({0, 0.5f, -0.15f}, {0.34f, 0.1f, 1.1f}), body);
  for (float z : {-0.62f, 0.5f}) {
    // Turning 90 degrees about z lays the axle along x. The wheel is 0.4 across with its centre at
    // 0.2, so it touches y = 0; the hub is 0.01 thicker on each side and stays visible.
    Append(m, Cylinder(0.5f, 1.0f, 16), Xf({0, 0.2f, z}, {0.4f, 0.07f, 0.4f}, {0, 0, 1}, 90), dark);
    Append(m, Cylinder(0.5f, 1.0f, 10), Xf({0, 0.2f, z}, {0.16f, 0.08f, 0.16f}, {0, 0, 1}, 90), metal);
  }
  Append(m, RoundedBox(0.2f, 2), Xf({0, 0.45f, 0.45f}, {0.12f, 0.5f, 0.14f}, {1, 0, 0}, -15), body);  // fork
  Append(m, Cylinder(0.5f, 1.0f, 10), Xf({0, 0.95f, 0.36f}, {0.07f, 0.42f, 0.07f}), metal);               // stem
  // The stem ends at 1.37, inside the bar at 1.36. The bar reaches x = 0.32 on both sides, and the
  // dark grips cover 0.21 to 0.35, hiding its ends.
  Append(m, Cylinder(0.5f, 1.0f, 10), Xf({0, 1.36f, 0.36f}, {0.06f, 0.32f, 0.06f}, {0, 0, 1}, 90), metal);  // bar
  for (float sx : {-1.0f, 1.0f})
    Append(m, Cylinder(0.5f, 1.0f, 10), Xf({sx * 0.28f, 1.36f, 0.36f}, {0.08f, 0.07f, 0.08f}, {0, 0, 1}, 90), dark);
  return m;
}

// The fortune wheel's disc: eight wedges in the xy plane facing +z, radius 0.5.
MeshData WheelDisc() {
  // Four colours for eight wedges, so opposite wedges match and neighbours differ.
  const Vec3 colours[] = {{1.0f, 0.3f, 0.3f}, {1.0f, 0.8f, 0.2f}, {0.3f, 0.8f, 0.4f}, {0.35f, 0.55f, 1.0f}};
  MeshData m;
  const int wedges = 8, steps = 6;
  for (int w = 0; w < wedges; ++w) {
    const Vec3 tint = colours[w % 4];
    for (int k = 0; k < steps; ++k) {
      // Angles start at +y and grow towards +x. A wedge is 45 degrees in six steps of 7.5; wedge
      // 2, step 3 starts at (2 + 0.5) / 8 of a turn, 112.5 degrees.
      const float a0 = (static_cast<float>(w) + static_cast<float>(k) / steps) * 2 * kPi / wedges;
      const float a1 = (static_cast<float>(w) + static_cast<float>(k + 1) / steps) * 2 * kPi / wedges;
      const Vec3 p0{std::sin(a0) * 0.5f, std::cos(a0) * 0.5f, 0.03f}, p1{std::sin(a1) * 0.5f, std::cos(a1) * 0.5f, 0.03f};
      const std::uint32_t base = Index(m);
      AddVertex(m, {0, 0, 0.03f}, {0, 0, 1}, tint);
      AddVertex(m, p0, {0, 0, 1}, tint);
      AddVertex(m, p1, {0, 0, 1}, tint);
      AddTriangle(m, base, base + 1, base + 2, {0, 0, 1});
    }
  }
  // The front of this disc lies at z = 0.02, just behind the wedges at 0.03, so they do not fight
  // for the same depth. Its radius of 0.52 leaves a narrow rim round them.
  Append(m, Cylinder(0.5f, 1.0f, 32), Xf({0, 0, -0.01f}, {1.04f, 0.03f, 1.04f}, {1, 0, 0}, 90), Vec3(0.95f, 0.9f, 0.85f));  // rim and back
  Append(m, Cylinder(0.5f, 1.0f, 16), Xf({0, 0, 0.05f}, {0.14f, 0.03f, 0.14f}, {1, 0, 0}, 90), Vec3(1.0f, 0.85f, 0.3f));
  return m;
}

}  // namespace

namespace {
// Declared ahead for BuildMeshLibrary. Unnamed namespace blocks in one source file are the same
// namespace, so this is the function defined at the end.
std::vector<NamedMesh> BuildBuiltInMeshes();
}  // namespace

// Pairs a model name with the built-in mesh that stands in for it. Where both names match, a model
// replaces the built-in; where they differ, the slot becomes a library entry of its own. A
// built-in without a slot, such as "coin", cannot be replaced by a model file.
const std::vector<ModelSlot>& ModelSlots() {
  static const std::vector<ModelSlot> slots = {
      // Gates and rings.
      {"gate_frame", "gate_frame"}, {"gate_glass", "box"}, {"ring", "ring"}, {"ring_segment", "rounded_box"},
      // Obstacles and track pieces.
      {"ramp", "ramp"}, {"turret", "turret"}, {"drone", "drone"}, {"drone_body", "rounded_box"}, {"propeller", "cylinder"},
      {"hammer_head", "rounded_box"}, {"frame_post", "box"}, {"guillotine_blade", "box"}, {"punch_fist", "rounded_box"},
      {"punch_housing", "box"}, {"spike", "cylinder"}, {"spike_column", "box"}, {"spike_base", "box"}, {"slider_bar", "box"},
      {"slider_block", "rounded_box"}, {"spinner_arm", "box"}, {"end_block", "box"}, {"runway", "box"},
      {"group_pad", "plane"}, {"boulder", "rounded_box"}, {"barrier", "rounded_box"},
      {"hammer_handle", "cylinder"}, {"hammer_post", "cylinder"}, {"spike_tip", "box"}, {"sword_blade", "box"},
      {"sword_guard", "box"}, {"shield_plate", "cylinder"}, {"zone_counter", "rounded_box"},
      // The city.
      {"building", "rounded_box"}, {"tree_crown", "sphere"}, {"fountain", "cylinder"}, {"city_plate", "box"},
      // Pets and mounts.
      {"pet_dog", "pet_dog"}, {"pet_cat", "pet_cat"}, {"pet_fox", "pet_fox"}, {"pet_pig", "pet_pig"},
      {"pet_rabbit", "pet_rabbit"}, {"pet_lama", "pet_lama"}, {"pet_pengu", "pet_pengu"}, {"pet_goat", "pet_goat"},
      {"unicorn", "unicorn"}, {"scooter", "scooter"},
  };
  return slots;
}

// Starts from the built-in meshes and then fills the slots one by one, from the model file if it
// loads and otherwise from a copy of the fallback. A bad or absent model is logged and does not
// stop the rest. An empty modelDir means built-in shapes without a log line.
std::vector<NamedMesh> BuildMeshLibrary(const std::filesystem::path& modelDir, const std::function<void(std::string_view)>& log) {
  std::vector<NamedMesh> lib = BuildBuiltInMeshes();
  const auto find = [&](std::string_view name) {
    // Searches afresh on each call, because push_back below can invalidate earlier iterators.
    return std::find_if(lib.begin(), lib.end(), [&](const NamedMesh& m) { return m.name == name; });
  };
  std::error_code ec;
  // The error_code overload does not throw; a folder that cannot be examined counts as absent.
  const bool haveDir = !modelDir.empty() && std::filesystem::is_directory(modelDir, ec);
  if (!modelDir.empty() && !haveDir && log) log("render: no model folder " + modelDir.string() + "; drawing the built-in shapes");
  for (const ModelSlot& slot : ModelSlots()) {
    MeshData data;
    bool fromModel = false;
    if (haveDir) {
      const std::filesystem::path file = ModelFile(modelDir, slot.name);
      std::string fault;
      fromModel = LoadModelFile(file, &data, &fault);
      if (!fromModel && log) log("render: model " + file.string() + ": " + fault + "; drawing the built-in " + slot.fallback);
    }
    if (fromModel) {
      // Needed for loaded data only: fallback meshes had this done when they were built.
      FinishOutlineNormals(data);
    } else {
      // Looks in the library as it stands now. If a shared fallback such as "box" became a slot
      // too, a model loaded for it would also reach the later slots that fall back to it.
      const auto fb = find(slot.fallback);
      if (fb == lib.end()) continue;  // the tests catch a slot whose fallback does not exist
      // Copied, not moved, because several slots can share one fallback and the original must stay
      // in the library.
      data = fb->data;
    }
    if (const auto own = find(slot.name); own != lib.end()) {
      own->data = std::move(data);
    } else {
      lib.push_back({slot.name, std::move(data)});
    }
  }
  return lib;
}

namespace {

std::vector<NamedMesh> BuildBuiltInMeshes() {
  using D = FigureDims;
  std::vector<NamedMesh> lib;
  // Runs the outline pass on the finished shape, so that parts joined by Append are averaged
  // together. The name is the key that slots and fallbacks are looked up by, so it should be
  // unique.
  const auto add = [&](std::string name, MeshData data) {
    FinishOutlineNormals(data);
    lib.push_back({std::move(name), std::move(data)});
  };
  add("box", Box());
  add("rounded_box", RoundedBox());
  add("sphere", Sphere());
  add("cylinder", Cylinder());
  add("capsule", Capsule(0.5f, -0.5f, 0.5f));
  add("plane", [] {
    MeshData m;
    // One face only, looking up; the "quad" below is likewise single-sided and looks towards -z.
    AddQuad(m, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, 1, 0});
    return m;
  }());
  add("quad", [] {
    MeshData m;
    AddQuad(m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
    return m;
  }());
  add("ring", Torus());
  add("ramp", Ramp());
  add("gate_frame", GateFrame());
  add("turret", Turret());
  add("drone", Drone());
  add("coin", Coin());
  add("pet_dog", PetDog());
  add("pet_cat", PetCat());
  add("pet_fox", PetFox());
  add("pet_pig", PetPig());
  add("pet_rabbit", PetRabbit());
  add("pet_lama", PetLama());
  add("pet_pengu", PetPengu());
  add("pet_goat", PetGoat());
  add("unicorn", Unicorn());
  add("scooter", Scooter());
  add("wheel_disc", WheelDisc());
  add("diamond", Diamond());
  add("arrow", Arrow());
  add("sword", Sword());
  add("shield", Shield());
  // Figure parts hang from their joint (at the origin) down -y; the torso and head rise from theirs.
  // Crowds of hundreds: the parts stay lean, the outline and toon bands hide the facets.
  add("figure_torso", Capsule(D::torsoRadius, 0.0f, D::torsoLength, 12, 3));
  add("figure_head", Sphere(D::headRadius, 12, 8));
  // The top of the capsule's straight part is at 0, so the joint is the centre of the rounded end.
  // Turning the limb about it leaves that end in place, and no gap opens at the joint.
  add("figure_upper_arm", Capsule(D::armRadius, -D::upperArm, 0.0f, 8, 2));
  add("figure_lower_arm", Capsule(D::armRadius, -D::lowerArm, 0.0f, 8, 2));
  add("figure_thigh", Capsule(D::legRadius, -D::thigh, 0.0f, 8, 2));
  add("figure_shin", Capsule(D::legRadius, -D::shin, 0.0f, 8, 2));
  // The same parts with few facets, for figures only tens of pixels tall and for shadows.
  add("figure_low_torso", Capsule(D::torsoRadius, 0.0f, D::torsoLength, 5, 1));
  // Same dimensions and origins as the full parts, so both sets fit the same pose. Counting one
  // torso, one head and eight limb parts, a figure has 1000 triangles in full detail and 228 here.
  add("figure_low_head", Sphere(D::headRadius, 5, 3));
  add("figure_low_upper_arm", Capsule(D::armRadius, -D::upperArm, 0.0f, 3, 1));
  add("figure_low_lower_arm", Capsule(D::armRadius, -D::lowerArm, 0.0f, 3, 1));
  add("figure_low_thigh", Capsule(D::legRadius, -D::thigh, 0.0f, 4, 1));
  add("figure_low_shin", Capsule(D::legRadius, -D::shin, 0.0f, 4, 1));
  return lib;
}

}  // namespace

}  // namespace render::detail
