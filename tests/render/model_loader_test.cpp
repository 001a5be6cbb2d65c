// Models read from glTF files: the shipped ones, broken files and the fallback to built-in shapes.

#include "render/context.h"
#include "render/models.h"
#include "render/renderer.h"
#include "render/src/mesh_library.h"
#include "render/src/model_loader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace {

using namespace render;
using namespace render::detail;
namespace fs = std::filesystem;

const fs::path kModels = fs::path(STACKMEN_DATA_DIR) / "models";

// Packs three bytes into 24 bits and cuts them into four 6-bit letters. Bytes past the end count
// as zero and their letters become '=': {0, 0, 1} gives "AAAB", the single byte {1} gives "AQ==".
std::string Base64(const std::vector<unsigned char>& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const unsigned b0 = in[i], b1 = i + 1 < in.size() ? in[i + 1] : 0u, b2 = i + 2 < in.size() ? in[i + 2] : 0u;
    const unsigned v = (b0 << 16u) | (b1 << 8u) | b2;
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < in.size() ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? abc[v & 63] : '=';
  }
  return out;
}

// One triangle facing +z, tinted red, moved up by its node.
std::string Triangle() {
  // Three blocks of nine floats, 36 bytes each: the accessors' byte offsets 0, 36 and 72 and the
  // first view's length of 108 follow from this order.
  std::vector<float> f = {0, 0, 0, 1, 0, 0, 0, 1, 0,   // positions
                          0, 0, 1, 0, 0, 1, 0, 0, 1,   // normals
                          1, 0, 0, 1, 0, 0, 1, 0, 0};  // colours
  std::vector<unsigned char> bytes(f.size() * 4);
  std::memcpy(bytes.data(), f.data(), bytes.size());
  // Each index is stored low byte first. They start at byte 108 and take 6 bytes, the second
  // view's length; the padding brings the buffer to 116 bytes.
  bytes.insert(bytes.end(), {0, 0, 1, 0, 2, 0, 0, 0});  // three 16-bit indices and padding
  // Component type 5126 is a float and 5123 an unsigned 16-bit integer. Other tests swap exact
  // pieces of this text through Replace, so a change of spacing or key order here must be made
  // there too.
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
 "nodes":[{"mesh":0,"translation":[0,2,0]}],
 "meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"COLOR_0":2},"indices":3}]}],
 "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
  {"bufferView":0,"byteOffset":36,"componentType":5126,"count":3,"type":"VEC3"},
  {"bufferView":0,"byteOffset":72,"componentType":5126,"count":3,"type":"VEC3"},
  {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],
 "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":108},{"buffer":0,"byteOffset":108,"byteLength":6}],
 "buffers":[{"byteLength":)" +
         std::to_string(bytes.size()) + R"(,"uri":"data:application/octet-stream;base64,)" + Base64(bytes) + R"("}]})";
}

// Swaps the first occurrence only. A piece that is not found fails the test, since the model would
// otherwise go on unchanged and the case would test nothing. It is an EXPECT because ASSERT cannot
// be used in a function that returns a value.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Each test in a folder of its own: two build trees may run the same test at once.
class ModelFiles : public ::testing::Test {
 protected:
  // Members are initialised in the order of declaration, so temp must stay above dir, which is
  // bound to its path.
  testing_support::TempDir temp;
  const fs::path& dir = temp.path();
  fs::path Write(const std::string& name, const std::string& text) {
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned. A stream creates no folders: a name such as "models/turret.gltf" needs the
    // folder made first.
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
};

TEST_F(ModelFiles, AGoodModelKeepsItsTintsAndNodeTransform) {
  MeshData m;
  std::string fault;
  ASSERT_TRUE(LoadModelFile(Write("tri.gltf", Triangle()), &m, &fault)) << fault;
  ASSERT_EQ(m.vertices.size(), 3u);
  ASSERT_EQ(m.indices.size(), 3u);
  EXPECT_FLOAT_EQ(m.vertices[1].position.x, 1.0f);
  // The third vertex is at y 1 in the buffer and the node moves it up by 2.
  EXPECT_FLOAT_EQ(m.vertices[2].position.y, 3.0f) << "the node's translation applies";
  EXPECT_FLOAT_EQ(m.vertices[0].tint.x, 1.0f);
  EXPECT_FLOAT_EQ(m.vertices[0].tint.y, 0.0f);
  EXPECT_FLOAT_EQ(m.vertices[0].normal.z, 1.0f);
}

TEST_F(ModelFiles, ColoursMayBeNormalisedBytesWithAlpha) {
  // The float colours' bytes read as RGBA bytes: 1.0f is 00 00 80 3f.
  const std::string text = Replace(Triangle(), R"("byteOffset":72,"componentType":5126,"count":3,"type":"VEC3")",
                                   R"("byteOffset":72,"componentType":5121,"normalized":true,"count":3,"type":"VEC4")");
  MeshData m;
  std::string fault;
  ASSERT_TRUE(LoadModelFile(Write("rgba.gltf", text), &m, &fault)) << fault;
  EXPECT_FLOAT_EQ(m.vertices[0].tint.x, 0.0f);
  // Of the bytes 00 00 80 3f the third is blue: 0x80 is 128, and normalising divides by 255.
  EXPECT_FLOAT_EQ(m.vertices[0].tint.z, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(m.vertices[1].tint.x, 0.0f) << "the second colour starts four bytes on, alpha dropped";
}

// Each case damages one thing in a good model. In short_buffer 30 indices need 60 bytes where the
// view has 6. In bad_index the view starts at byte 96, inside the colours, so the bytes 00 00 80
// 3f 00 00 read as the indices 0, 16256 and 0 for only three vertices. Mode 1 in lines.gltf means
// line segments, and no_mesh_node names node 5 where only node 0 exists.
TEST_F(ModelFiles, BrokenFilesNameTheirFault) {
  const std::string good = Triangle();
  const struct {
    const char* name;
    std::string text;
    const char* fault;  // a part of the reason
  } cases[] = {
      {"not_json.gltf", "{\"asset\": {\"version\": \"2.0\"", ""},
      {"empty.gltf", "", "empty"},
      {"short_buffer.gltf", Replace(good, R"("count":3,"type":"SCALAR")", R"("count":30,"type":"SCALAR")"), "past the end"},
      {"bad_index.gltf", Replace(good, R"("byteOffset":108,"byteLength":6)", R"("byteOffset":96,"byteLength":6)"), "index"},
      {"no_normal.gltf", Replace(good, R"("NORMAL":1,)", ""), "NORMAL"},
      {"lines.gltf", Replace(good, R"("indices":3})", R"("indices":3,"mode":1})"), "triangle"},
      {"external.gltf", Replace(good, "data:application/octet-stream;base64,", "../../secret.bin#"), ""},
      {"no_mesh_node.gltf", Replace(good, R"("nodes":[0])", R"("nodes":[5])"), ""},
  };
  for (const auto& c : cases) {
    MeshData m;
    // A marker value: a failed load must leave it in place, so a caller can keep what it had.
    m.indices = {7};
    std::string fault;
    EXPECT_FALSE(LoadModelFile(Write(c.name, c.text), &m, &fault)) << c.name;
    EXPECT_FALSE(fault.empty()) << c.name;
    EXPECT_EQ(fault.find('\n'), std::string::npos) << c.name << ": one line";
    EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
    EXPECT_EQ(m.indices, std::vector<std::uint32_t>{7}) << c.name << ": output untouched";
  }
}

TEST_F(ModelFiles, MissingOrBrokenModelsFallBackWithOneLineEach) {
  // Start from the shipped folder, then break one model and remove another.
  for (const auto& e : fs::directory_iterator(kModels)) fs::copy_file(e.path(), dir / e.path().filename());
  Write("hammer_head.gltf", "garbage");
  fs::remove(dir / "ramp.gltf");
  std::vector<std::string> lines;
  // The callback copies each line into a string, as a string_view does not own its text.
  const auto lib = BuildMeshLibrary(dir, [&](std::string_view l) { lines.emplace_back(l); });
  ASSERT_EQ(lines.size(), 2u);
  // Sorting frees the two checks below from the order in which the models are loaded.
  std::sort(lines.begin(), lines.end());
  EXPECT_NE(lines[0].find("hammer_head.gltf"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("ramp.gltf: missing"), std::string::npos) << lines[1];

  const auto builtIn = BuildMeshLibrary();
  // Returns a reference into the list passed in, so the list must outlive its use, and n must be a
  // name the list holds.
  const auto get = [](const std::vector<NamedMesh>& l, const std::string& n) -> const MeshData& {
    return std::find_if(l.begin(), l.end(), [&](const NamedMesh& m) { return m.name == n; })->data;
  };
  EXPECT_EQ(get(lib, "ramp").vertices.size(), get(builtIn, "ramp").vertices.size()) << "the built-in ramp";
  EXPECT_EQ(get(lib, "hammer_head").indices, get(builtIn, "rounded_box").indices) << "a new name draws its fallback";
  // The shipped turret differs from the built-in one in its vertex count, which shows that the
  // file was used.
  EXPECT_NE(get(lib, "turret").vertices.size(), get(builtIn, "turret").vertices.size()) << "other models still load";

  const std::vector<ModelFault> faults = CheckModelFolder(dir);
  ASSERT_EQ(faults.size(), 2u);
  // Not sorted here: the order in which CheckModelFolder reports its faults is part of the check.
  EXPECT_EQ(faults[0].file, "ramp.gltf");
  EXPECT_EQ(faults[1].file, "hammer_head.gltf");
}

TEST_F(ModelFiles, CheckNamesABrokenModelAsADataFault) {
  fs::create_directories(dir / "models");
  for (const auto& e : fs::directory_iterator(kModels)) fs::copy_file(e.path(), dir / "models" / e.path().filename());
  // Two different faults: a known name with a model that cannot be used, and below it a sound
  // model whose misspelt name matches no mesh.
  Write("models/turret.gltf", Replace(Triangle(), R"("NORMAL":1,)", ""));
  Write("models/turet.gltf", Triangle());
  std::string out;
  // Runs the real program. Only its standard output is read, so the faults must be printed there;
  // the quotes keep a path with spaces in one piece.
  FILE* p = popen((std::string("'") + STACKMEN_BINARY + "' check '" + dir.string() + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  // Reads until fread gives 0 at the end of the output. The buffer has no terminating zero, hence
  // the explicit length.
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // pclose gives a wait status, not the plain exit code, so it is only compared with zero.
  const int status = pclose(p);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("models/turret.gltf: a primitive has no NORMAL\n"), std::string::npos) << out;
  EXPECT_NE(out.find("models/turet.gltf: no mesh of that name is drawn\n"), std::string::npos) << out;
}

TEST(ShippedModels, TheRendererDrawsThemOrTheirFallbackWithOneLine) {
  std::string error;
  // The renderers need a current GL context for Init. Declared outside the loop, this one also
  // outlives both of them.
  auto ctx = HeadlessContext::Create(64, 64, &error);
  ASSERT_NE(ctx, nullptr) << "cannot make any headless GL 3.3 context: " << error;
  for (const fs::path& dir : {kModels, fs::path("/nonexistent/models")}) {
    // Declared before the renderer, whose log callback holds a reference to it.
    std::vector<std::string> lines;
    RendererSettings settings;
    settings.modelDir = dir.string();
    settings.log = [&](std::string_view l) { lines.emplace_back(l); };
    Renderer renderer(settings);
    ASSERT_TRUE(renderer.Init(&error)) << error;
    // Holds in both runs: without the folder each slot is filled by its fallback shape.
    for (const ModelSlot& slot : ModelSlots()) EXPECT_TRUE(renderer.HasMesh(slot.name)) << dir << " " << slot.name;
    if (dir == kModels) {
      // The message after << is evaluated only when the check fails, so front() is not called on
      // an empty vector.
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      ASSERT_EQ(lines.size(), 1u) << "one line for a missing folder, not one per model";
      EXPECT_NE(lines[0].find("/nonexistent/models"), std::string::npos) << lines[0];
    }
  }
}

TEST(ShippedModels, LoadFaceOutwardAndFitTheirFallback) {
  std::vector<std::string> lines;
  const auto lib = BuildMeshLibrary(kModels, [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_TRUE(lines.empty()) << lines.front();
  EXPECT_TRUE(CheckModelFolder(kModels).empty());
  const auto builtIn = BuildMeshLibrary();
  std::map<std::string, const MeshData*> byName, builtInByName;
  // The maps point into lib and builtIn, which must stay alive and unchanged while they are used.
  for (const NamedMesh& m : lib) byName[m.name] = &m.data;
  for (const NamedMesh& m : builtIn) builtInByName[m.name] = &m.data;
  const auto bounds = [](const MeshData& m) {
    // Starts from an inside-out box so that the first vertex sets both corners. A mesh without
    // vertices keeps it and then fails the extent check below, its size being negative.
    std::pair<Vec3, Vec3> b{Vec3(1e9f), Vec3(-1e9f)};
    for (const Vertex& v : m.vertices) b = {glm::min(b.first, v.position), glm::max(b.second, v.position)};
    return b;
  };
  for (const ModelSlot& slot : ModelSlots()) {
    // Checked before the lookup, because operator[] would insert a null pointer for a missing
    // name.
    ASSERT_EQ(byName.count(slot.name), 1u) << slot.name;
    ASSERT_EQ(builtInByName.count(slot.fallback), 1u) << slot.name << " falls back to a mesh that does not exist";
    const MeshData& m = *byName[slot.name];
    int wrong = 0;
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
      const Vertex& a = m.vertices[m.indices[i]];
      const Vertex& b = m.vertices[m.indices[i + 1]];
      const Vertex& c = m.vertices[m.indices[i + 2]];
      // The cross product points to the side from which the corners run counter-clockwise. It must
      // agree with the summed vertex normals: Triangle() gives (0,0,1) against (0,0,3), a positive
      // dot product. Triangles of almost no area have no usable direction and are passed over.
      const Vec3 n = glm::cross(b.position - a.position, c.position - a.position);
      if (glm::length(n) > 1e-9f && glm::dot(n, a.normal + b.normal + c.normal) <= 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << slot.name;
    // A prefab scales a model as it scaled the built-in shape: the model must fill the same space.
    const auto [lo, hi] = bounds(m);
    const auto [flo, fhi] = bounds(*builtInByName[slot.fallback]);
    for (int k = 0; k < 3; ++k) {
      // For a fallback from -0.5 to 0.5 the model must stay within -0.6 and 0.6 and span at least
      // 0.6. The fixed 0.02 leaves some room on an axis where the fallback is flat and the
      // relative part is zero.
      const float size = fhi[k] - flo[k];
      EXPECT_GT(lo[k], flo[k] - 0.08f * size - 0.02f) << slot.name << " axis " << k;
      EXPECT_LT(hi[k], fhi[k] + 0.08f * size + 0.02f) << slot.name << " axis " << k;
      EXPECT_GE(hi[k] - lo[k], 0.6f * size) << slot.name << " axis " << k;
    }
  }
}

}  // namespace
