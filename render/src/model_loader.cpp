/*
 * Turns a glTF file into one flat MeshData, and checks a folder of such files against the model
 * slots. LoadModelFile reads the bytes, has tinygltf parse them with outside file access refused,
 * then walks the scene with Reader. Node multiplies transforms down the tree, Primitive appends
 * transformed triangles, and Floats and Indices copy accessor data whose bounds View has checked.
 * The first failure stores its reason in the shared fault string, and false travels back up the
 * call chain. The mesh grows in a local and is moved out only on success, so a failed load leaves
 * the caller's mesh untouched.
 */
#include "model_loader.h"

#include "render/models.h"

#include <tiny_gltf.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace render::detail {
namespace {

// 33,554,432 bytes, which also keeps the casts of the byte count to unsigned int in LoadModelFile
// lossless.
constexpr std::uintmax_t kMaxFileBytes = 32u << 20;  // far above any low-poly prop
// Limits the whole model, not one primitive: Primitive adds its count to the vertices already
// gathered.
constexpr std::size_t kMaxVertices = 1u << 20;
constexpr float kMaxTint = 2.0f;  // tints above 1 lighten a part; the toon bands need headroom, not more

// Models carry their buffers inside: no file beside a model is ever opened on its behalf.
bool RefuseExists(const std::string&, void*) { return false; }
std::string KeepPath(const std::string& path, void*) { return path; }
bool RefuseRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err) *err = "external file \"" + path + "\" (buffers must be embedded)";
  return false;
}
bool RefuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }
// Textures are not drawn, so images are never decoded.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  // Reporting success lets a model that has textures load anyway.
  return true;
}

// Use one Reader per load, since visits adds up over the whole walk. The model and the fault
// string must outlive it, and fault must not be null because Fail writes through it.
struct Reader {
  const tinygltf::Model& model;
  std::string* fault;
  int visits = 0;  // nodes may share children; bounds the walk of a hostile graph

  // The constant false lets callers record a reason and leave in one statement.
  bool Fail(std::string why) const {
    *fault = std::move(why);
    return false;
  }

  // The accessor's elements as floats, `width` per element; normalised integers map to 0..1.
  bool Floats(int index, int type, int width, std::vector<float>& out, const char* what) const {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) return Fail(std::string(what) + ": no such accessor");
    const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
    if (a.sparse.isSparse) return Fail(std::string(what) + ": sparse accessors are not supported");
    if (a.type != type) return Fail(std::string(what) + ": wrong element type");
    const int ct = a.componentType;
    const bool isFloat = ct == TINYGLTF_COMPONENT_TYPE_FLOAT;
    const bool isNorm = a.normalized && (ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    if (!isFloat && !isNorm) return Fail(std::string(what) + ": components must be floats or normalised unsigned integers");
    const std::size_t comp = isFloat ? 4 : (ct == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ? 1 : 2);
    const unsigned char* base = nullptr;
    std::size_t stride = 0;
    if (!View(a, comp * static_cast<std::size_t>(width), &base, &stride, what)) return false;
    // View has already capped the count, so a bad file cannot ask for a huge allocation here.
    out.resize(a.count * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < a.count; ++i) {
      for (int c = 0; c < width; ++c) {
        // Stride separates elements and comp separates components. With 24-byte interleaved
        // floats, component 1 of element 2 lies at 2 * 24 + 4 = 52.
        const unsigned char* p = base + i * stride + static_cast<std::size_t>(c) * comp;
        float v = 0;
        if (isFloat) {
          // Copied bytewise because the data may sit at an unaligned address.
          std::memcpy(&v, p, 4);
        } else if (comp == 1) {
          v = static_cast<float>(*p) / 255.0f;
        } else {
          std::uint16_t u = 0;
          std::memcpy(&u, p, 2);
          v = static_cast<float>(u) / 65535.0f;
        }
        // One NaN or infinity would spread through the transforms into the finished mesh.
        if (!std::isfinite(v)) return Fail(std::string(what) + ": a value is not a finite number");
        out[i * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)] = v;
      }
    }
    return true;
  }

  // Widens 1, 2 or 4 byte indices to 32 bits. They stay relative to the primitive's own vertices,
  // which is why the limit is vertexCount; Primitive adds the base later. The index must not be
  // negative, and Primitive calls this only after checking that.
  bool Indices(int index, std::size_t vertexCount, std::vector<std::uint32_t>& out) const {
    if (static_cast<std::size_t>(index) >= model.accessors.size()) return Fail("indices: no such accessor");
    const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
    if (a.sparse.isSparse) return Fail("indices: sparse accessors are not supported");
    if (a.type != TINYGLTF_TYPE_SCALAR) return Fail("indices: wrong element type");
    std::size_t comp = 0;
    switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: comp = 1; break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: comp = 2; break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: comp = 4; break;
      default: return Fail("indices: components must be unsigned integers");
    }
    const unsigned char* base = nullptr;
    std::size_t stride = 0;
    if (!View(a, comp, &base, &stride, "indices")) return false;
    out.resize(a.count);
    for (std::size_t i = 0; i < a.count; ++i) {
      std::uint32_t v = 0;
      if (comp == 1) v = base[i * stride];
      if (comp == 2) {
        std::uint16_t u = 0;
        std::memcpy(&u, base + i * stride, 2);
        v = u;
      }
      if (comp == 4) std::memcpy(&v, base + i * stride, 4);
      if (v >= vertexCount) return Fail("indices: index " + std::to_string(v) + " past the " + std::to_string(vertexCount) + " vertices");
      out[i] = v;
    }
    return true;
  }

  // Where the accessor's elements start and how far apart they are, after checking that all of
  // them lie inside their buffer view and buffer.
  bool View(const tinygltf::Accessor& a, std::size_t elemBytes, const unsigned char** base, std::size_t* stride, const char* what) const {
    if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= model.bufferViews.size())
      return Fail(std::string(what) + ": no buffer view");
    const tinygltf::BufferView& v = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= model.buffers.size()) return Fail(std::string(what) + ": no buffer");
    const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(v.buffer)].data;
    *stride = v.byteStride != 0 ? v.byteStride : elemBytes;
    if (*stride < elemBytes) return Fail(std::string(what) + ": stride shorter than an element");
    // Must come before the span below, where count - 1 would wrap around for an unsigned zero.
    if (a.count == 0) return Fail(std::string(what) + ": empty");
    // The factor of three leaves room for index accessors, which pass through here as well as
    // vertex data.
    if (a.count > kMaxVertices * 3) return Fail(std::string(what) + ": too many elements");
    // The last element needs only its own bytes, not a full stride. Three 12-byte normals at
    // offset 12 with stride 24 span 12 + 2 * 24 + 12 = 72, which exactly fits a 72-byte
    // interleaved view.
    const std::size_t span = a.byteOffset + (a.count - 1) * *stride + elemBytes;
    // Testing byteOffset first keeps the subtraction from wrapping, and subtracting avoids a sum
    // that could overflow.
    if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset || span > v.byteLength)
      return Fail(std::string(what) + ": reaches past the end of its buffer");
    *base = data.data() + v.byteOffset + a.byteOffset;
    return true;
  }

  // A full matrix wins over separate parts. Otherwise the result is translation * rotation *
  // scale, so scale acts on a point first, and an absent part counts as identity.
  static Mat4 NodeMatrix(const tinygltf::Node& n) {
    if (n.matrix.size() == 16) {
      Mat4 m(1.0f);
      // Both glTF and glm store matrices by column, so the values copy straight across.
      for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(n.matrix[static_cast<std::size_t>(i)]);
      return m;
    }
    Mat4 m(1.0f);
    if (n.translation.size() == 3)
      m = glm::translate(m, Vec3(static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]), static_cast<float>(n.translation[2])));
    if (n.rotation.size() == 4) {
      // glTF stores x, y, z, w.
      const Quat q(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]), static_cast<float>(n.rotation[1]),
                   static_cast<float>(n.rotation[2]));
      m = m * glm::mat4_cast(glm::normalize(q));
    }
    if (n.scale.size() == 3)
      m = glm::scale(m, Vec3(static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2])));
    return m;
  }

  // Appends one primitive to m with the transform baked in. A zero-length normal is found only
  // after vertices have been pushed, so on failure m may be half filled and must be discarded, as
  // LoadModelFile does.
  bool Primitive(const tinygltf::Primitive& p, const Mat4& xf, MeshData& m) const {
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) return Fail("only triangle primitives are supported");
    const auto pos = p.attributes.find("POSITION");
    const auto nor = p.attributes.find("NORMAL");
    if (pos == p.attributes.end()) return Fail("a primitive has no POSITION");
    if (nor == p.attributes.end()) return Fail("a primitive has no NORMAL");
    std::vector<float> positions, normals, colours;
    if (!Floats(pos->second, TINYGLTF_TYPE_VEC3, 3, positions, "POSITION")) return false;
    if (!Floats(nor->second, TINYGLTF_TYPE_VEC3, 3, normals, "NORMAL")) return false;
    const std::size_t count = positions.size() / 3;
    if (normals.size() != positions.size()) return Fail("NORMAL and POSITION counts differ");
    if (const auto col = p.attributes.find("COLOR_0"); col != p.attributes.end()) {
      // The accessor is looked up before Floats has checked the index, so the range is tested here
      // too. A bad index falls through as RGB and Floats reports it.
      const bool rgba = col->second >= 0 && static_cast<std::size_t>(col->second) < model.accessors.size() &&
                        model.accessors[static_cast<std::size_t>(col->second)].type == TINYGLTF_TYPE_VEC4;
      const int width = rgba ? 4 : 3;
      if (!Floats(col->second, rgba ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, width, colours, "COLOR_0")) return false;
      if (colours.size() / static_cast<std::size_t>(width) != count) return Fail("COLOR_0 and POSITION counts differ");
      // Alpha is the instance's to choose; keep only the colour.
      if (width == 4) {
        // Packing in place works front to back because a write never gets ahead of its read:
        // vertex 2 moves from slots 8..10 to 6..8.
        for (std::size_t i = 0; i < count; ++i)
          for (std::size_t c = 0; c < 3; ++c) colours[i * 3 + c] = colours[i * 4 + c];
        colours.resize(count * 3);
      }
    }
    std::vector<std::uint32_t> indices;
    if (p.indices >= 0) {
      if (!Indices(p.indices, count, indices)) return false;
    } else {
      // Without an index accessor the vertices form triangles in file order: 0 1 2, then 3 4 5.
      indices.resize(count);
      for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint32_t>(i);
    }
    // The triangle loop below reads i + 1 and i + 2 without further checks.
    if (indices.size() % 3 != 0) return Fail("the index count is not a multiple of three");
    if (m.vertices.size() + count > kMaxVertices) return Fail("too many vertices");

    // The inverse transpose keeps normals perpendicular under uneven scale. Scaling x by 2 turns
    // the normal (1, 1, 0) into (0.5, 1, 0), still at right angles to the stretched edge (2, -1,
    // 0).
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(xf)));
    const bool flip = glm::determinant(glm::mat3(xf)) < 0;  // a mirroring node turns faces inside out
    // Taken before any push, so it shifts this primitive's indices past earlier ones: with 24
    // vertices present, index 5 becomes 29.
    const std::uint32_t base = static_cast<std::uint32_t>(m.vertices.size());
    for (std::size_t i = 0; i < count; ++i) {
      const Vec3 pp(positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]);
      Vec3 n = nm * Vec3(normals[i * 3], normals[i * 3 + 1], normals[i * 3 + 2]);
      // Written as a negated comparison so that a NaN length fails too.
      if (!(glm::length(n) > 1e-8f)) return Fail("NORMAL: a zero-length normal");
      n = glm::normalize(n);
      Vec3 tint(1.0f);
      if (!colours.empty()) tint = glm::clamp(Vec3(colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]), Vec3(0.0f), Vec3(kMaxTint));
      // Both normal fields receive the same vector; no averaging over coincident corners happens
      // here.
      m.vertices.push_back({Vec3(xf * Vec4(pp, 1.0f)), n, n, tint});
    }
    for (std::size_t i = 0; i < indices.size(); i += 3) {
      m.indices.push_back(base + indices[i]);
      // Swapping the last two corners reverses the winding: 0 1 2 becomes 0 2 1.
      m.indices.push_back(base + indices[flip ? i + 2 : i + 1]);
      m.indices.push_back(base + indices[flip ? i + 1 : i + 2]);
    }
    return true;
  }

  // Visits depth first. A mesh shared by several nodes is appended once per visit, each time with
  // that node's transform.
  bool Node(int index, const Mat4& parent, int depth, MeshData& m) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.nodes.size()) return Fail("a scene names a missing node");
    // Depth stops a cycle after 33 levels, while visits stops wide graphs that reach the same
    // children over and over.
    if (depth > 32 || ++visits > 4096) return Fail("nodes nest too deep or too often (a cycle?)");
    const tinygltf::Node& n = model.nodes[static_cast<std::size_t>(index)];
    const Mat4 xf = parent * NodeMatrix(n);
    if (n.mesh >= 0) {
      if (static_cast<std::size_t>(n.mesh) >= model.meshes.size()) return Fail("a node names a missing mesh");
      for (const tinygltf::Primitive& p : model.meshes[static_cast<std::size_t>(n.mesh)].primitives)
        if (!Primitive(p, xf, m)) return false;
    }
    for (int c : n.children)
      if (!Node(c, xf, depth + 1, m)) return false;
    return true;
  }
};

}  // namespace

// Prefers .gltf and picks .glb only when it is the one present. With neither, the .gltf path comes
// back, so a missing model is reported under that name.
std::filesystem::path ModelFile(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  const std::filesystem::path gltf = dir / (name + ".gltf"), glb = dir / (name + ".glb");
  return !std::filesystem::exists(gltf, ec) && std::filesystem::exists(glb, ec) ? glb : gltf;
}

bool LoadModelFile(const std::filesystem::path& file, MeshData* out, std::string* fault) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    *fault = "missing";
    return false;
  }
  // On error file_size returns the largest value, so ec is tested before the size limit to give
  // the right message.
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size == 0) {
    *fault = "empty or unreadable";
    return false;
  }
  if (size > kMaxFileBytes) {
    *fault = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MB";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed open sets failbit without eofbit and is caught here.
  if (!in.good() && !in.eof()) {
    *fault = "unreadable";
    return false;
  }

  tinygltf::TinyGLTF loader;
  // Must be set before parsing, since that is when tinygltf would open external buffers.
  loader.SetFsCallbacks({&RefuseExists, &KeepPath, &RefuseRead, &RefuseWrite, nullptr});
  loader.SetImageLoader(&SkipImage, nullptr);
  tinygltf::Model model;
  std::string err, warn;
  const bool binary = file.extension() == ".glb";
  const bool ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), "")
                         : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<unsigned int>(bytes.size()), "");
  if (!ok) {
    // tinygltf's messages end in newlines and may span several; one log line carries the first.
    std::string why = err.empty() ? "not a glTF file" : err;
    // Without a newline the whole message is kept; a message that starts with one becomes empty
    // and gets the fallback text.
    why = why.substr(0, why.find('\n'));
    *fault = why.empty() ? "not a glTF file" : why;
    return false;
  }

  Reader reader{model, fault};
  MeshData mesh;
  std::vector<int> roots;
  // Takes the file's default scene, else the first one; -1 means there are no scenes and the node
  // list itself is used.
  const int scene = model.defaultScene >= 0 ? model.defaultScene : (model.scenes.empty() ? -1 : 0);
  if (scene >= 0) {
    if (static_cast<std::size_t>(scene) >= model.scenes.size()) return reader.Fail("the default scene is missing");
    roots = model.scenes[static_cast<std::size_t>(scene)].nodes;
  } else {
    for (std::size_t i = 0; i < model.nodes.size(); ++i) roots.push_back(static_cast<int>(i));
  }
  for (int r : roots)
    if (!reader.Node(r, Mat4(1.0f), 0, mesh)) return false;
  // A scene holding only empty nodes or cameras parses well but gives nothing to draw.
  if (mesh.indices.empty()) return reader.Fail("no triangles");
  *out = std::move(mesh);
  return true;
}

}  // namespace render::detail

namespace render {

// Lists the slots whose file is missing or fails to load, in slot order, then model files that
// match no slot. The meshes are loaded only as a test and dropped.
std::vector<ModelFault> CheckModelFolder(const std::filesystem::path& dir) {
  std::vector<ModelFault> faults;
  std::set<std::string> known;
  for (const detail::ModelSlot& slot : detail::ModelSlots()) {
    // Both extensions count as known, so a .glb passed over in favour of its .gltf is not listed
    // as extra.
    known.insert(std::string(slot.name) + ".gltf");
    known.insert(std::string(slot.name) + ".glb");
    const std::filesystem::path file = detail::ModelFile(dir, slot.name);
    detail::MeshData mesh;
    std::string fault;
    if (!detail::LoadModelFile(file, &mesh, &fault)) faults.push_back({file.filename().string(), fault});
  }
  std::error_code ec;
  std::vector<std::string> extra;
  // With ec, a folder that cannot be opened yields an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string ext = entry.path().extension().string();
    if ((ext == ".gltf" || ext == ".glb") && !known.count(entry.path().filename().string())) extra.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so sorting keeps the report stable between runs.
  std::sort(extra.begin(), extra.end());
  for (const std::string& e : extra) faults.push_back({e, "no mesh of that name is drawn"});
  return faults;
}

}  // namespace render
