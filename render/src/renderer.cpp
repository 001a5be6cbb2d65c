// Index (search for the names):
//   helpers           FrustumPlanes, SphereVisible, GPU layouts (GpuInstance, TextVertex, UiVertex), AppendBatches
//   Impl: set-up      BuildPrograms, BuildMeshes, BuildDynamicBuffers, BuildShadowMap, LoadFont, MakeOffscreen
//                     BakeImpostors, StoreOutlineDistances (the figure impostor atlas, made on first use)
//   Impl: frame       "--- frame building": Expand, AddImpostor, BuildInstances, LightViewProj
//                     "--- texts": BuildTexts3D;  "--- screen UI": UiQuad, UiLabel, BuildUi
//                     "--- the frame": SetFrameUniforms, SetLightUniforms, Draw
//   Renderer          Init, HasMesh, MeshNames, MeasureText
#include "render/renderer.h"

#include "render/camera.h"
#include "figure_impostor.h"
#include "figure_pose.h"
#include "font.h"
#include "gl_util.h"
#include "mesh_library.h"
#include "shaders.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace render {

using namespace detail;

namespace {

struct MeshRange {
  GLint baseVertex = 0;
  GLsizei indexCount = 0;
  std::size_t firstIndex = 0;
  Vec3 centre{0};  // bounding sphere in mesh units
  float radius = 0;
};

// A figure in any pose, arms raised included.
constexpr float kFigureCentreY = 0.55f, kFigureRadius = 0.9f;

// The six planes of a view-projection matrix, normals pointing inside.
std::array<Vec4, 6> FrustumPlanes(const Mat4& vp) {
  const glm::mat4 t = glm::transpose(vp);
  std::array<Vec4, 6> planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (Vec4& p : planes) p /= glm::length(Vec3(p));
  return planes;
}

bool SphereVisible(const std::array<Vec4, 6>& planes, Vec3 centre, float radius) {
  for (const Vec4& p : planes) {
    if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
  }
  return true;
}

// Per-instance data as the mesh programs read it (attribute locations 4..11 and 13).
struct GpuInstance {
  Mat4 model;
  Vec4 color;
  Vec4 color2;
  Vec4 params;  // effect amount, rainbow hue, outline width, flags
  Vec4 outline;
  Vec4 skin{-1, 0, 0, 0};  // x: first bone texel of a figure body; -1 for a plain mesh
};
static_assert(sizeof(GpuInstance) == 36 * sizeof(float));

// Figures shorter than this on a 960-pixel-high target use the simplified body, whose parts keep about
// this many grid cells across their thinnest side.
constexpr float kFarFigurePixels = 200.0f;
constexpr float kFarFigureCells = 2.6f;
// Meshes of at least this many triangles cast their shadows with a copy whose vertices are merged on a grid
// of this fraction of their size, when that drops a quarter of the triangles or more.
constexpr std::size_t kShadowLodMinTriangles = 200;
constexpr float kShadowLodCell = 0.04f;
// Below this height a figure's limbs are a few pixels wide: the body built from parts with few facets
// draws the same picture for a fraction of the vertices. Shadows, soft and small in the shadow map,
// always use it.
constexpr float kTinyFigurePixels = 110.0f;
// Below this height a figure in a pose the impostor atlas holds is one textured quad: a few large
// triangles shade far fewer pixels than a body of small ones.
constexpr float kImpostorFigurePixels = 200.0f;
// Texels outside the silhouette the atlas's distance channel reaches: the widest outline and its soft edge.
constexpr float kImpostorDistRange = ImpostorLayout::kMaxOutlineTexels + 2.0f;

// Bone texels of one figure: three rows of each part's world matrix.
constexpr int kBoneTexelsPerFigure = 3 * static_cast<int>(kFigurePartCount);

struct Batch {
  int mesh;
  int first;
  int count;
};

struct TextVertex {
  Vec3 pos;
  Vec2 uv;
  Vec4 color;
  Vec4 outline;
  float outlineWidth;
};

struct UiVertex {
  Vec2 pos;
  Vec2 local;
  Vec2 half;
  Vec4 color;
  Vec4 shape;
  float soft;
};

struct ParticleGpu {
  Vec3 pos;
  Vec4 color;
  float size;
};

// What draws a run of screen UI vertices: texts, plain rectangles, or sprites and radial fills (whose
// shapes cost far more a pixel, so rectangles have a program without them).
enum class UiKind : int { Text, Box, Shape };

struct UiCommand {
  UiKind kind;
  GLint first;
  GLsizei count;
};

constexpr int kFlagUnlit = 1, kFlagRainbow = 2, kFlagGrey = 4, kFlagFloorPatch = 8;

// A thin coloured slab lying flat (a colour lane, area or zone): its top is drawn lighter and patterned.
bool IsColouredFloor(const MeshInstance& mi) {
  if (mi.mesh != "box" || mi.unlit || mi.rainbow) return false;
  const float sx = glm::length(Vec3(mi.model[0])), sy = glm::length(Vec3(mi.model[1])), sz = glm::length(Vec3(mi.model[2]));
  if (sy > 0.06f || sx < 0.3f || sz < 0.3f || std::abs(mi.model[1].y) < 0.9f * sy) return false;
  const float hi = std::max({mi.color.r, mi.color.g, mi.color.b}), lo = std::min({mi.color.r, mi.color.g, mi.color.b});
  return hi > 0.0f && (hi - lo) / hi > 0.35f;
}

Vec4 ToVec(const Rgba& c) { return {c.r, c.g, c.b, c.a}; }
Vec3 Linear(const Rgba& c) { return glm::pow(glm::max(Vec3(c.r, c.g, c.b), Vec3(0)), Vec3(2.2f)); }

const void* Offset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

int SpriteId(const std::string& path) {
  static const std::array<const char*, 9> kNames = {"circle", "ring",     "coin",     "diamond",  "star",
                                                    "arrow",  "triangle", "HapticOn", "HapticOff"};
  // A sprite asset path ("sprites/HapticOn") names the drawing by its last part.
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (name == kNames[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

// The corners of the box around a mesh's vertices.
struct MeshBox {
  Vec3 lo{1e30f}, hi{-1e30f};
};
MeshBox BoxOf(const MeshData& m) {
  MeshBox b;
  for (const Vertex& v : m.vertices) {
    b.lo = glm::min(b.lo, v.position);
    b.hi = glm::max(b.hi, v.position);
  }
  return b;
}

// Merges the vertices that fall into one cell of a grid (cells `cell` wide) and drops the triangles that
// collapse: the same shape with far fewer triangles, for figures drawn small.
MeshData Simplified(const MeshData& m, float cell) {
  struct Sum {
    Vec3 position{0}, normal{0}, outlineNormal{0}, tint{0};
    int count = 0;
  };
  const Vec3 lo = BoxOf(m).lo;
  std::unordered_map<std::uint64_t, std::uint32_t> cellOf;
  std::vector<Sum> sums;
  std::vector<std::uint32_t> remap(m.vertices.size());
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    const Vertex& v = m.vertices[i];
    const glm::ivec3 c = glm::ivec3(glm::floor((v.position - lo) / cell));
    const std::uint64_t key = (static_cast<std::uint64_t>(c.x) << 42) | (static_cast<std::uint64_t>(c.y) << 21) | static_cast<std::uint64_t>(c.z);
    const auto [it, added] = cellOf.emplace(key, static_cast<std::uint32_t>(sums.size()));
    if (added) sums.emplace_back();
    Sum& s = sums[it->second];
    s.position += v.position;
    s.normal += v.normal;
    s.outlineNormal += v.outlineNormal;
    s.tint += v.tint;
    ++s.count;
    remap[i] = it->second;
  }
  MeshData out;
  for (const Sum& s : sums) {
    const float n = static_cast<float>(s.count);
    const auto unit = [](Vec3 d) { return glm::length(d) > 1e-6f ? glm::normalize(d) : Vec3(0, 1, 0); };
    out.vertices.push_back({s.position / n, unit(s.normal), unit(s.outlineNormal), s.tint / n});
  }
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const std::uint32_t a = remap[m.indices[t]], b = remap[m.indices[t + 1]], c = remap[m.indices[t + 2]];
    if (a == b || b == c || a == c) continue;
    out.indices.insert(out.indices.end(), {a, b, c});
  }
  return out;
}

// Poses whose feet stay on the floor under the figure's origin.
bool OnItsFeet(FigureState s) {
  return s != FigureState::Fly && s != FigureState::Hang && s != FigureState::Die && s != FigureState::Ride && s != FigureState::Drive;
}

// Groups consecutive instances of the same mesh into draw batches.
void AppendBatches(const std::vector<int>& meshOf, int first, int count, std::vector<Batch>& out) {
  for (int i = first; i < first + count;) {
    int j = i;
    while (j < first + count && meshOf[static_cast<std::size_t>(j)] == meshOf[static_cast<std::size_t>(i)]) ++j;
    out.push_back({meshOf[static_cast<std::size_t>(i)], i, j - i});
    i = j;
  }
}

// A framebuffer of an RGBA8 colour and a depth renderbuffer, both multisampled; left bound. True when
// complete.
bool MakeMultisampleTarget(int w, int h, GLsizei samples, GLenum depthFormat, GLenum depthAttachment, GLuint* fbo,
                           GLuint* color, GLuint* depth) {
  glGenFramebuffers(1, fbo);
  glGenRenderbuffers(1, color);
  glGenRenderbuffers(1, depth);
  glBindRenderbuffer(GL_RENDERBUFFER, *color);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, *depth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, *depth);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

struct Renderer::Impl {
  RendererSettings settings;
  bool ready = false;
  RenderStats stats;

  std::vector<std::string> meshNames;
  std::unordered_map<std::string, int> meshIndex;
  std::vector<MeshRange> meshes;  // the named ones (meshIndex), then the shadow casters' simplified copies
  std::vector<int> shadowMesh;    // per mesh: the mesh its shadow is drawn with
  std::array<int, kFigurePartCount> figureMesh{};
  int figureBody = -1;  // all parts in one mesh, each vertex tagged with its part
  int figureBodyFar = -1;  // the same with far fewer triangles, for figures drawn small
  int figureBodyTiny = -1;  // fewer still, for figures drawn tiny and for every figure's shadow
  int blobQuad = -1;        // the square a small figure standing on the ground has its blob shadow drawn on
  float impostorDepth = 0;  // view depth per unit of figure height beyond which a figure may be an impostor
  float pixelsPerUnit = 0;  // pixels of a 960-pixel-high target per world unit at view depth 1
  float farFigureDepth = 0;  // view depth per unit of figure height beyond which a figure is drawn small
  float tinyFigureDepth = 0;
  GLuint partVbo = 0, boneTbo = 0, boneTex = 0;
  int maxBoneTexels = 0;
  std::vector<Vec4> bones;  // this frame's figure poses, kBoneTexelsPerFigure a figure
  std::unordered_set<std::string> warnedMeshes;

  GLuint meshVao = 0, meshVbo = 0, meshIbo = 0, instanceVbo = 0;
  GLuint progMesh = 0, progOutline = 0, progShadow = 0, progSky = 0, progText = 0, progUi = 0, progUiBox = 0, progParticle = 0;
  // The same three for figure bodies, posed from the bone buffer.
  GLuint progMeshSkinned = 0, progOutlineSkinned = 0, progShadowSkinned = 0;
  GLuint progBake = 0, progImpostor = 0, progImpostorRainbow = 0, progBlob = 0;
  // Figure impostors: the atlas is baked the first time a frame could use it.
  GLuint impostorVao = 0, impostorQuadVbo = 0, impostorTex = 0;
  bool impostorTried = false, impostorReady = false;
  std::vector<Vec4> impostorRect;  // per cell (row-major, kYaws a row): the covered part, in cell fractions
  GLuint emptyVao = 0;
  GLuint shadowFbo = 0, shadowTex = 0;
  int shadowSize = 0;
  GLuint offFbo = 0, offColor = 0, offDepth = 0;
  int offW = 0, offH = 0, samples = 0;
  GLuint textVao = 0, textVbo = 0, atlasTex = 0;
  GLuint uiVao = 0, uiVbo = 0;
  GLuint particleVao = 0, particleQuadVbo = 0, particleVbo = 0;
  mutable Font font;  // glyphs are baked on first use, also when only measuring
  bool fontOk = false;

  // Scratch reused across frames.
  std::vector<GpuInstance> instances;
  std::vector<int> instanceMesh;
  std::vector<TextVertex> textVerts;  // depth-tested texts, then from textOnTopFirst those drawn over all
  GLsizei textOnTopFirst = 0;
  std::vector<UiVertex> uiVerts;
  std::vector<TextVertex> uiTextVerts;
  std::vector<UiCommand> uiCommands;

  void Log(const std::string& line) const {
    if (settings.log) {
      settings.log(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }

  ~Impl() {
    if (!ready) return;
    const GLuint buffers[] = {meshVbo, meshIbo, instanceVbo, textVbo, uiVbo, particleQuadVbo, particleVbo, partVbo, boneTbo,
                              impostorQuadVbo};
    glDeleteBuffers(static_cast<GLsizei>(std::size(buffers)), buffers);
    const GLuint vaos[] = {meshVao, emptyVao, textVao, uiVao, particleVao, impostorVao};
    glDeleteVertexArrays(static_cast<GLsizei>(std::size(vaos)), vaos);
    for (GLuint p : {progMesh, progOutline, progShadow, progSky, progText, progUi, progUiBox, progParticle, progBake, progImpostor, progImpostorRainbow,
                     progBlob, progMeshSkinned, progOutlineSkinned, progShadowSkinned}) {
      glDeleteProgram(p);
    }
    const GLuint textures[] = {shadowTex, atlasTex, boneTex, impostorTex};
    glDeleteTextures(static_cast<GLsizei>(std::size(textures)), textures);
    FreeOffscreen();
    if (shadowFbo != 0) glDeleteFramebuffers(1, &shadowFbo);
  }

  static GLint U(GLuint prog, const char* name) { return glGetUniformLocation(prog, name); }

  bool BuildPrograms(std::string* error) {
    const std::string head = "#version 330 core\n";
    const std::string common = head + shaders::kCommonFs;
    const std::string skinned = head + "#define SKINNED\n";
    const std::string meshVs = head + shaders::kCofactor + shaders::kInstanceModel + shaders::kMeshVs;
    const std::string outlineVs = head + shaders::kCofactor + shaders::kInstanceModel + shaders::kOutlineVs;
    const std::string shadowVs = head + shaders::kInstanceModel + shaders::kShadowVs;
    const std::string meshSkinnedVs = skinned + shaders::kCofactor + shaders::kInstanceModel + shaders::kMeshVs;
    const std::string outlineSkinnedVs = skinned + shaders::kCofactor + shaders::kInstanceModel + shaders::kOutlineVs;
    const std::string shadowSkinnedVs = skinned + shaders::kInstanceModel + shaders::kShadowVs;
    const std::string impostorVs = common + shaders::kLitFs + shaders::kImpostorVs;
    const std::string blobVs = common + shaders::kBlobVs;
    struct ProgramSource {
      GLuint* prog;
      const char* vs;
      std::string fs;
    };
    const ProgramSource sources[] = {
        {&progMesh, meshVs.c_str(), common + shaders::kLitFs + shaders::kMeshFs},
        {&progMeshSkinned, meshSkinnedVs.c_str(), common + shaders::kLitFs + shaders::kMeshFs},
        {&progBake, meshSkinnedVs.c_str(), shaders::kImpostorBakeFs},
        {&progImpostor, impostorVs.c_str(), head + "#define ONE_SHADOW_TAP\n" + shaders::kCommonFs + shaders::kLitFs + shaders::kImpostorFs},
        {&progImpostorRainbow, impostorVs.c_str(),
         head + "#define ONE_SHADOW_TAP\n#define RAINBOW\n" + shaders::kCommonFs + shaders::kLitFs + shaders::kImpostorFs},
        {&progOutline, outlineVs.c_str(), common + shaders::kOutlineFs},
        {&progOutlineSkinned, outlineSkinnedVs.c_str(), common + shaders::kOutlineFs},
        {&progBlob, blobVs.c_str(), common + shaders::kBlobFs},
        {&progShadow, shadowVs.c_str(), shaders::kShadowFs},
        {&progShadowSkinned, shadowSkinnedVs.c_str(), shaders::kShadowFs},
        {&progSky, shaders::kSkyVs, shaders::kSkyFs},
        {&progText, shaders::kTextVs, shaders::kTextFs},
        {&progUi, shaders::kUiVs, head + shaders::kUiFs},
        {&progUiBox, shaders::kUiVs, head + "#define BOX_ONLY\n" + shaders::kUiFs},
        {&progParticle, shaders::kParticleVs, common + shaders::kParticleFs},
    };
    for (const ProgramSource& s : sources) {
      *s.prog = BuildProgram(s.vs, s.fs.c_str(), error);
      if (*s.prog == 0) return false;
    }
    for (GLuint p : {progMeshSkinned, progOutlineSkinned, progShadowSkinned, progBake}) {
      glUseProgram(p);
      glUniform1i(U(p, "uBones"), shaders::kBoneUnit);
    }
    glUseProgram(0);
    return true;
  }

  void BuildMeshes() {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<NamedMesh> library =
        BuildMeshLibrary(settings.modelDir, [this](std::string_view line) { Log(std::string(line)); });
    // The figure bodies: every part's vertices in one mesh, each tagged with its part (0 outside a body).
    static const char* const kBodies[3] = {"figure_body", "figure_body_far", "figure_body_tiny"};
    std::vector<float> bodyPart[3];
    for (int far = 0; far < 3; ++far) {
      NamedMesh body{kBodies[far], {}};
      for (std::size_t p = 0; p < kFigurePartCount; ++p) {
        std::string name = FigurePartMesh(static_cast<FigurePart>(p));
        if (far == 2) name.insert(std::string("figure_").size(), "low_");
        const auto part = std::find_if(library.begin(), library.end(), [&](const NamedMesh& m) { return m.name == name; });
        if (part == library.end()) continue;  // the part look-up below fails loudly on it
        MeshData data = part->data;
        if (far == 1) {
          const MeshBox box = BoxOf(data);
          const Vec3 size = box.hi - box.lo;
          data = Simplified(data, std::min({size.x, size.y, size.z}) / kFarFigureCells);
        }
        const auto base = static_cast<std::uint32_t>(body.data.vertices.size());
        body.data.vertices.insert(body.data.vertices.end(), data.vertices.begin(), data.vertices.end());
        for (std::uint32_t i : data.indices) body.data.indices.push_back(base + i);
        bodyPart[far].resize(body.data.vertices.size(), static_cast<float>(p));
      }
      library.push_back(std::move(body));
    }
    std::vector<float> partOf;
    const auto add = [&](const MeshData& data) {
      MeshRange r;
      r.baseVertex = static_cast<GLint>(vertices.size());
      r.firstIndex = indices.size();
      r.indexCount = static_cast<GLsizei>(data.indices.size());
      const MeshBox box = BoxOf(data);
      r.centre = (box.lo + box.hi) * 0.5f;
      r.radius = glm::length(box.hi - box.lo) * 0.5f;
      vertices.insert(vertices.end(), data.vertices.begin(), data.vertices.end());
      indices.insert(indices.end(), data.indices.begin(), data.indices.end());
      meshes.push_back(r);
      return static_cast<int>(meshes.size()) - 1;
    };
    for (NamedMesh& m : library) {
      const auto body = std::find(std::begin(kBodies), std::end(kBodies), m.name);
      if (body != std::end(kBodies)) {
        const std::vector<float>& tags = bodyPart[body - std::begin(kBodies)];
        partOf.insert(partOf.end(), tags.begin(), tags.end());
      } else {
        partOf.resize(partOf.size() + m.data.vertices.size(), 0.0f);
      }
      meshIndex[m.name] = add(m.data);
      meshNames.push_back(m.name);
    }
    // What each mesh casts its shadow with. The shadow map's texels are a few centimetres wide and its edges
    // soft, so a prop of many small facets casts with a simplified copy: the shadow pass's vertices are
    // shaded on the thread that issues the draws, while the rasteriser waits.
    shadowMesh.resize(meshes.size());
    for (std::size_t i = 0; i < library.size(); ++i) {
      const MeshData& data = library[i].data;
      const int self = meshIndex.at(library[i].name);
      shadowMesh[static_cast<std::size_t>(self)] = self;
      if (library[i].name.rfind("figure_", 0) == 0 || data.indices.size() < 3 * kShadowLodMinTriangles) continue;
      const MeshBox box = BoxOf(data);
      const Vec3 size = box.hi - box.lo;
      MeshData lod = Simplified(data, kShadowLodCell * std::max({size.x, size.y, size.z}));
      if (lod.indices.size() * 4 > data.indices.size() * 3) continue;  // too little to gain
      partOf.resize(partOf.size() + lod.vertices.size(), 0.0f);
      shadowMesh[static_cast<std::size_t>(self)] = add(lod);
    }
    for (std::size_t p = 0; p < kFigurePartCount; ++p) {
      figureMesh[p] = meshIndex.at(FigurePartMesh(static_cast<FigurePart>(p)));
    }
    figureBody = meshIndex.at("figure_body");
    figureBodyFar = meshIndex.at("figure_body_far");
    figureBodyTiny = meshIndex.at("figure_body_tiny");
    // A soft shadow shows no facets: every figure casts with the tiny body.
    shadowMesh[static_cast<std::size_t>(figureBody)] = shadowMesh[static_cast<std::size_t>(figureBodyFar)] = figureBodyTiny;
    blobQuad = meshIndex.at("plane");
    glGenVertexArrays(1, &meshVao);
    glBindVertexArray(meshVao);
    glGenBuffers(1, &meshVbo);
    glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &meshIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    const auto attr = [](GLuint loc, std::size_t offset) {
      glEnableVertexAttribArray(loc);
      glVertexAttribPointer(loc, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), Offset(offset));
    };
    attr(shaders::kPos, offsetof(Vertex, position));
    attr(shaders::kNormal, offsetof(Vertex, normal));
    attr(shaders::kOutlineNormal, offsetof(Vertex, outlineNormal));
    attr(shaders::kTint, offsetof(Vertex, tint));
    glGenBuffers(1, &partVbo);
    glBindBuffer(GL_ARRAY_BUFFER, partVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(partOf.size() * sizeof(float)), partOf.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(shaders::kPart);
    glVertexAttribPointer(shaders::kPart, 1, GL_FLOAT, GL_FALSE, sizeof(float), nullptr);
    glGenBuffers(1, &instanceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    UseInstanceLayout();
    glBindVertexArray(0);

    GLint maxTexels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &maxTexels);
    maxBoneTexels = static_cast<int>(maxTexels);
    glGenBuffers(1, &boneTbo);
    glBindBuffer(GL_TEXTURE_BUFFER, boneTbo);
    glBufferData(GL_TEXTURE_BUFFER, sizeof(Vec4) * kBoneTexelsPerFigure, nullptr, GL_STREAM_DRAW);
    glGenTextures(1, &boneTex);
    glBindTexture(GL_TEXTURE_BUFFER, boneTex);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, boneTbo);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
  }

  // Points the instance attributes at instance `first` of the instance buffer (GL 3.3 has no base instance).
  // The bound vertex array reads the per-instance attributes (matrix, colours, skin) from the
  // instance buffer, one record an instance.
  void UseInstanceLayout() {
    for (GLuint loc = shaders::kModel; loc <= shaders::kOutlineColor; ++loc) {
      glEnableVertexAttribArray(loc);
      glVertexAttribDivisor(loc, 1);
    }
    glEnableVertexAttribArray(shaders::kSkin);
    glVertexAttribDivisor(shaders::kSkin, 1);
    PointInstances(0);
  }

  void PointInstances(int first) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    const std::size_t base = static_cast<std::size_t>(first) * sizeof(GpuInstance);
    for (GLuint c = 0; c < 4; ++c) {
      glVertexAttribPointer(shaders::kModel + c, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance),
                            Offset(base + offsetof(GpuInstance, model) + c * sizeof(Vec4)));
    }
    glVertexAttribPointer(shaders::kColor, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance), Offset(base + offsetof(GpuInstance, color)));
    glVertexAttribPointer(shaders::kColor2, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance), Offset(base + offsetof(GpuInstance, color2)));
    glVertexAttribPointer(shaders::kParams, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance), Offset(base + offsetof(GpuInstance, params)));
    glVertexAttribPointer(shaders::kOutlineColor, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance),
                          Offset(base + offsetof(GpuInstance, outline)));
    glVertexAttribPointer(shaders::kSkin, 4, GL_FLOAT, GL_FALSE, sizeof(GpuInstance), Offset(base + offsetof(GpuInstance, skin)));
  }

  bool IsBody(int mesh) const { return mesh == figureBody || mesh == figureBodyFar || mesh == figureBodyTiny; }

  // The programs `batches` are drawn with: the skinned one only when a figure body is among them.
  std::vector<GLuint> ProgramsFor(std::initializer_list<const std::vector<Batch>*> lists, GLuint plain, GLuint skinned) const {
    bool anyPlain = false, anyBody = false;
    for (const std::vector<Batch>* batches : lists) {
      for (const Batch& b : *batches) (IsBody(b.mesh) ? anyBody : anyPlain) = true;
    }
    std::vector<GLuint> progs;
    if (anyPlain) progs.push_back(plain);
    if (anyBody) progs.push_back(skinned);
    return progs;
  }

  // Draws the batches, figure bodies with `skinned` and the rest with `plain` (both already set up).
  void DrawBatches(const std::vector<Batch>& batches, GLuint plain, GLuint skinned) {
    glBindVertexArray(meshVao);
    GLuint current = 0;
    for (const Batch& b : batches) {
      const GLuint prog = IsBody(b.mesh) ? skinned : plain;
      if (prog != current) {
        glUseProgram(prog);
        current = prog;
      }
      const MeshRange& m = meshes[static_cast<std::size_t>(b.mesh)];
      PointInstances(b.first);
      glDrawElementsInstancedBaseVertex(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, Offset(m.firstIndex * sizeof(std::uint32_t)),
                                        b.count, m.baseVertex);
      ++stats.drawCalls;
    }
  }

  template <class V>
  static void VertexLayout(GLuint vao, GLuint vbo, std::initializer_list<std::pair<int, std::size_t>> attrs) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    GLuint loc = 0;
    for (const auto& [size, offset] : attrs) {
      glEnableVertexAttribArray(loc);
      glVertexAttribPointer(loc, size, GL_FLOAT, GL_FALSE, sizeof(V), Offset(offset));
      ++loc;
    }
  }

  void BuildDynamicBuffers() {
    glGenVertexArrays(1, &emptyVao);
    glGenVertexArrays(1, &textVao);
    glGenBuffers(1, &textVbo);
    VertexLayout<TextVertex>(textVao, textVbo,
                             {{3, offsetof(TextVertex, pos)}, {2, offsetof(TextVertex, uv)}, {4, offsetof(TextVertex, color)},
                              {4, offsetof(TextVertex, outline)}, {1, offsetof(TextVertex, outlineWidth)}});
    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    VertexLayout<UiVertex>(uiVao, uiVbo,
                           {{2, offsetof(UiVertex, pos)}, {2, offsetof(UiVertex, local)}, {2, offsetof(UiVertex, half)},
                            {4, offsetof(UiVertex, color)}, {4, offsetof(UiVertex, shape)}, {1, offsetof(UiVertex, soft)}});
    glGenVertexArrays(1, &particleVao);
    glBindVertexArray(particleVao);
    glGenBuffers(1, &particleQuadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, particleQuadVbo);
    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glGenBuffers(1, &particleVbo);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    const std::pair<int, std::size_t> inst[] = {
        {3, offsetof(ParticleGpu, pos)}, {4, offsetof(ParticleGpu, color)}, {1, offsetof(ParticleGpu, size)}};
    for (GLuint i = 0; i < 3; ++i) {
      glEnableVertexAttribArray(i + 1);
      glVertexAttribPointer(i + 1, inst[i].first, GL_FLOAT, GL_FALSE, sizeof(ParticleGpu), Offset(inst[i].second));
      glVertexAttribDivisor(i + 1, 1);
    }
    // Impostor quads: a unit corner per vertex and the mesh instance layout per instance.
    glGenVertexArrays(1, &impostorVao);
    glBindVertexArray(impostorVao);
    glGenBuffers(1, &impostorQuadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, impostorQuadVbo);
    const float unit[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof(unit), unit, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    UseInstanceLayout();
    glBindVertexArray(0);
  }

  // Writes into each texel's blue the distance outside the silhouette, so the outline of any width is one
  // look-up: a two-pass chamfer distance round what each cell covers.
  void StoreOutlineDistances(std::vector<std::uint8_t>& texels) const {
    using L = ImpostorLayout;
    constexpr float kFar = 1e6f, kDiagonal = 1.41421356f;
    // One texel of kFar round the box, so the passes need no bounds checks.
    constexpr int kPitch = L::kCellW + 2;
    std::vector<float> d(static_cast<std::size_t>(kPitch) * (L::kCellH + 2));
    const auto at = [](int x, int y) { return static_cast<std::size_t>(y + 1) * kPitch + static_cast<std::size_t>(x + 1); };
    const int reach = static_cast<int>(std::ceil(kImpostorDistRange)) + 1;
    for (int row = 0; row < L::kPoses * L::kElevations; ++row) {
      for (int col = 0; col < L::kYaws; ++col) {
        const Vec4 rect = impostorRect[static_cast<std::size_t>(row * L::kYaws + col)];
        if (rect.z <= rect.x) continue;  // nothing covered: every texel reads zero already
        const auto texel = [&](int x, int y) {
          return (static_cast<std::size_t>(row * L::kCellH + y) * L::kAtlasW + static_cast<std::size_t>(col * L::kCellW + x)) * 4;
        };
        // Only the covered box and the channel's reach round it: beyond, every texel reads zero.
        const int x0 = std::max(0, static_cast<int>(rect.x * L::kCellW) - reach);
        const int y0 = std::max(0, static_cast<int>(rect.y * L::kCellH) - reach);
        const int x1 = std::min(L::kCellW, static_cast<int>(rect.z * L::kCellW) + reach);
        const int y1 = std::min(L::kCellH, static_cast<int>(rect.w * L::kCellH) + reach);
        for (int y = y0 - 1; y <= y1; ++y)
          for (int x = x0 - 1; x <= x1; ++x) {
            const bool inside = x >= x0 && y >= y0 && x < x1 && y < y1;
            d[at(x, y)] = inside && texels[texel(x, y) + 3] >= 128 ? 0.0f : kFar;
          }
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) {
            float& v = d[at(x, y)];
            v = std::min({v, d[at(x - 1, y)] + 1.0f, d[at(x, y - 1)] + 1.0f, d[at(x - 1, y - 1)] + kDiagonal,
                          d[at(x + 1, y - 1)] + kDiagonal});
          }
        for (int y = y1 - 1; y >= y0; --y)
          for (int x = x1 - 1; x >= x0; --x) {
            float& v = d[at(x, y)];
            v = std::min({v, d[at(x + 1, y)] + 1.0f, d[at(x, y + 1)] + 1.0f, d[at(x + 1, y + 1)] + kDiagonal,
                          d[at(x - 1, y + 1)] + kDiagonal});
          }
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) {
            // From a texel centre to the silhouette is half a texel less than to the nearest covered centre.
            const float outside = std::max(0.0f, d[at(x, y)] - 0.5f);
            const float v = 1.0f - std::min(outside / kImpostorDistRange, 1.0f);
            texels[texel(x, y) + 2] = static_cast<std::uint8_t>(std::lround(v * 255.0f));
          }
      }
    }
  }

  // Renders the figure body into every impostor cell, four samples a texel, and notes the part of each cell
  // the body covers. False (and figures keep their meshes) when the driver cannot make the targets.
  bool BakeImpostors() {
    using L = ImpostorLayout;
    GLint maxTex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    if (maxTex < L::kAtlasH || maxBoneTexels < kBoneTexelsPerFigure * L::kPoses) {
      Log("render: figure impostors need larger textures than the driver offers, drawing every figure as a mesh");
      return false;
    }
    GLint drawFbo = 0, readFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);

    glGenTextures(1, &impostorTex);
    glBindTexture(GL_TEXTURE_2D, impostorTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, L::kAtlasW, L::kAtlasH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Cells are multiples of eight texels, so three smaller levels keep every cell apart.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 3);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLuint atlasFbo = 0, cellFbo = 0, cellColor = 0, cellDepth = 0;
    glGenFramebuffers(1, &atlasFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, atlasFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, impostorTex, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // A row of cells is drawn with four samples a texel and resolved into the atlas by one blit a row.
    const int bw = L::kAtlasW, bh = L::kCellH;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const GLsizei bakeSamples = std::min(4, static_cast<int>(maxSamples));
    ok = MakeMultisampleTarget(bw, bh, bakeSamples, GL_DEPTH_COMPONENT24, GL_DEPTH_ATTACHMENT, &cellFbo, &cellColor,
                               &cellDepth) &&
         ok;

    if (ok) {
      // Every baked pose as one body instance of its own in the bone buffer.
      bones.clear();
      std::vector<GpuInstance> poses;
      for (int p = 0; p < L::kPoses; ++p) {
        const FigurePartTransforms parts = PoseFigure(ImpostorPose(p));
        const float first = static_cast<float>(bones.size());
        for (std::size_t k = 0; k < kFigurePartCount; ++k) {
          const Mat4 m = glm::transpose(parts.local[k]);
          bones.insert(bones.end(), {m[0], m[1], m[2]});
        }
        poses.push_back({Mat4(1), Vec4(1), Vec4(0), Vec4(0), Vec4(0), Vec4(first, 0, 0, 0)});
      }
      glBindBuffer(GL_TEXTURE_BUFFER, boneTbo);
      glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(bones.size() * sizeof(Vec4)), bones.data(), GL_STREAM_DRAW);
      glBindBuffer(GL_TEXTURE_BUFFER, 0);
      glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(poses.size() * sizeof(GpuInstance)), poses.data(), GL_STREAM_DRAW);
      glActiveTexture(GL_TEXTURE0 + shaders::kBoneUnit);
      glBindTexture(GL_TEXTURE_BUFFER, boneTex);
      glActiveTexture(GL_TEXTURE0);

      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_STENCIL_TEST);
      glDisable(GL_BLEND);
      glDisable(GL_POLYGON_OFFSET_FILL);
      glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glDepthMask(GL_TRUE);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      glFrontFace(GL_CW);
      glUseProgram(progBake);
      glBindVertexArray(meshVao);
      const MeshRange& body = meshes[static_cast<std::size_t>(figureBody)];
      const Vec3 centre(0, L::kFrameCentreY, 0);
      for (int p = 0; p < L::kPoses; ++p) {
        PointInstances(p);
        for (int e = 0; e < L::kElevations; ++e) {
          glBindFramebuffer(GL_FRAMEBUFFER, cellFbo);
          glViewport(0, 0, bw, bh);
          glClearColor(0, 0, 0, 0);
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          for (int y = 0; y < L::kYaws; ++y) {
            const Vec3 toCamera = ImpostorViewDirection(y, e);
            Vec3 right, up;
            ImpostorAxes(-toCamera, &right, &up);
            const Vec3 forward = -toCamera;
            // Orthographic: the cell's axes scaled to its frame, depth over the figure's reach.
            Mat4 rows(0.0f);
            rows[0] = Vec4(right / (0.5f * L::kFrameW), -glm::dot(right, centre) / (0.5f * L::kFrameW));
            rows[1] = Vec4(up / (0.5f * L::kFrameH), -glm::dot(up, centre) / (0.5f * L::kFrameH));
            rows[2] = Vec4(forward, -glm::dot(forward, centre));
            rows[3] = Vec4(0, 0, 0, 1);
            const Mat4 vp = glm::transpose(rows);
            const glm::mat3 axes = glm::transpose(glm::mat3(right, up, toCamera));
            glUniformMatrix4fv(U(progBake, "uViewProj"), 1, GL_FALSE, glm::value_ptr(vp));
            glUniformMatrix3fv(U(progBake, "uCellAxes"), 1, GL_FALSE, glm::value_ptr(axes));
            glViewport(ImpostorCell{p, y, e}.column() * L::kCellW, 0, L::kCellW, bh);
            glDrawElementsInstancedBaseVertex(GL_TRIANGLES, body.indexCount, GL_UNSIGNED_INT,
                                              Offset(body.firstIndex * sizeof(std::uint32_t)), 1, body.baseVertex);
          }
          const int y0 = ImpostorCell{p, 0, e}.row() * L::kCellH;
          glBindFramebuffer(GL_READ_FRAMEBUFFER, cellFbo);
          glBindFramebuffer(GL_DRAW_FRAMEBUFFER, atlasFbo);
          glBlitFramebuffer(0, 0, bw, bh, 0, y0, bw, y0 + bh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
      }
      glBindVertexArray(0);
      // The covered part of each cell, so a quad spends no fragments on empty texels.
      std::vector<std::uint8_t> texels(static_cast<std::size_t>(L::kAtlasW) * L::kAtlasH * 4);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, atlasFbo);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, L::kAtlasW, L::kAtlasH, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      impostorRect.assign(static_cast<std::size_t>(L::kYaws) * L::kPoses * L::kElevations, Vec4(0.5f, 0.5f, 0.5f, 0.5f));
      for (int row = 0; row < L::kPoses * L::kElevations; ++row) {
        for (int col = 0; col < L::kYaws; ++col) {
          int lx = L::kCellW, ly = L::kCellH, hx = -1, hy = -1;
          for (int ty = 0; ty < L::kCellH; ++ty) {
            const std::size_t line = (static_cast<std::size_t>(row * L::kCellH + ty) * L::kAtlasW + static_cast<std::size_t>(col * L::kCellW)) * 4;
            for (int tx = 0; tx < L::kCellW; ++tx) {
              if (texels[line + static_cast<std::size_t>(tx) * 4 + 3] == 0) continue;
              lx = std::min(lx, tx);
              hx = std::max(hx, tx);
              ly = std::min(ly, ty);
              hy = std::max(hy, ty);
            }
          }
          if (hx < 0) continue;
          impostorRect[static_cast<std::size_t>(row * L::kYaws + col)] =
              Vec4(static_cast<float>(lx) / L::kCellW, static_cast<float>(ly) / L::kCellH, static_cast<float>(hx + 1) / L::kCellW,
                   static_cast<float>(hy + 1) / L::kCellH);
        }
      }
      StoreOutlineDistances(texels);
      glBindTexture(GL_TEXTURE_2D, impostorTex);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, L::kAtlasW, L::kAtlasH, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glGenerateMipmap(GL_TEXTURE_2D);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
    glDeleteFramebuffers(1, &atlasFbo);
    glDeleteFramebuffers(1, &cellFbo);
    const GLuint rbs[] = {cellColor, cellDepth};
    glDeleteRenderbuffers(2, rbs);
    if (!ok) {
      Log("render: figure impostors unavailable, drawing every figure as a mesh");
      glDeleteTextures(1, &impostorTex);
      impostorTex = 0;
    }
    return ok;
  }

  void BuildShadowMap() {
    shadowSize = settings.shadowMapSize;
    if (shadowSize <= 0) return;
    GLint maxTex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    shadowSize = std::min(shadowSize, static_cast<int>(maxTex));
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log("render: shadow map unavailable, drawing without shadows");
      shadowSize = 0;
    }
  }

  void LoadFont() {
    fontOk = font.Load(settings.fontPath);
    if (!fontOk && !settings.fallbackFontPath.empty()) fontOk = font.Load(settings.fallbackFontPath);
    if (!fontOk) {
      Log("render: no font at " + settings.fontPath + " or " + settings.fallbackFontPath + "; texts are skipped");
      return;
    }
    glGenTextures(1, &atlasTex);
    glBindTexture(GL_TEXTURE_2D, atlasTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, font.atlas().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    font.ClearDirty();
  }

  void FreeOffscreen() {
    if (offFbo != 0) glDeleteFramebuffers(1, &offFbo);
    if (offColor != 0) glDeleteRenderbuffers(1, &offColor);
    if (offDepth != 0) glDeleteRenderbuffers(1, &offDepth);
    offFbo = offColor = offDepth = 0;
    offW = offH = 0;
  }

  bool MakeOffscreen(int w, int h, int wantSamples) {
    FreeOffscreen();
    offW = w;
    offH = h;
    samples = wantSamples;
    return MakeMultisampleTarget(w, h, wantSamples, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL_ATTACHMENT, &offFbo,
                                 &offColor, &offDepth);
  }

  void EnsureOffscreen(int w, int h) {
    if (offFbo != 0 && offW == w && offH == h) return;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    int want = std::min(settings.msaaSamples, static_cast<int>(maxSamples));
    if (want <= 1) want = 0;
    if (!MakeOffscreen(w, h, want) && want > 0) {
      Log("render: multisampling unavailable, drawing without it");
      MakeOffscreen(w, h, 0);
    }
  }

  // --- frame building -------------------------------------------------------------------------------

  void AddInstance(std::vector<GpuInstance>& list, std::vector<int>& meshOf, int mesh, const Mat4& model, const MeshInstance& mi,
                   float firstBone = -1.0f) {
    const int flags = (mi.unlit ? kFlagUnlit : 0) | (mi.rainbow ? kFlagRainbow : 0) | (mi.grey ? kFlagGrey : 0) |
                      (IsColouredFloor(mi) ? kFlagFloorPatch : 0);
    list.push_back({model, ToVec(mi.color), ToVec(mi.color2),
                    Vec4(mi.effectAmount, mi.rainbowHueDeg, std::max(0.0f, mi.outlineWidth), static_cast<float>(flags)),
                    ToVec(mi.outlineColor), Vec4(firstBone, 0, 0, 0)});
    meshOf.push_back(mesh);
  }

  // Adds the instance to list: a figure as one body instance whose pose goes to the bone buffer, or as its
  // separate parts once the bone buffer is full.
  void Expand(const MeshInstance& mi, std::vector<GpuInstance>& list, std::vector<int>& meshOf, float viewDepth) {
    if (mi.mesh == "figure") {
      const FigurePartTransforms parts = PoseFigure(mi.pose);
      const int first = static_cast<int>(bones.size());
      if (first + kBoneTexelsPerFigure <= maxBoneTexels) {
        for (std::size_t p = 0; p < kFigurePartCount; ++p) {
          const Mat4 m = glm::transpose(mi.model * parts.local[p]);
          bones.insert(bones.end(), {m[0], m[1], m[2]});
        }
        const float height = glm::length(Vec3(mi.model[1]));
        const int body = viewDepth > tinyFigureDepth * height ? figureBodyTiny
                         : viewDepth > farFigureDepth * height ? figureBodyFar
                                                               : figureBody;
        AddInstance(list, meshOf, body, mi.model, mi, static_cast<float>(first));
        return;
      }
      for (std::size_t p = 0; p < kFigurePartCount; ++p) AddInstance(list, meshOf, figureMesh[p], mi.model * parts.local[p], mi);
      return;
    }
    const auto it = meshIndex.find(mi.mesh);
    if (it == meshIndex.end()) {
      if (warnedMeshes.insert(mi.mesh).second) Log("render: unknown mesh \"" + mi.mesh + "\" is not drawn");
      return;
    }
    AddInstance(list, meshOf, it->second, mi.model, mi);
  }

  struct Passes {
    std::vector<Batch> opaque, shadow, outline, blobs, transparent;
    int impostorFirst = 0, impostorCount = 0;
    int impostorRainbowFirst = 0;  // the rainbow ones come last, drawn by a program of their own
  };

  // Whether a frame holds a figure the impostor atlas could show.
  static bool WantsImpostors(const FrameDesc& frame) {
    for (const MeshInstance& mi : frame.meshes) {
      if (mi.mesh == "figure" && mi.color.a >= 0.999f && ImpostorPoseSlot(mi.pose)) return true;
    }
    return false;
  }

  // A figure drawn small as a quad over its atlas cell; false when it keeps its mesh (too near, a pose
  // without cells, no atlas).
  bool AddImpostor(const MeshInstance& mi, const FrameDesc& frame, float viewDepth, std::vector<GpuInstance>& out) {
    using L = ImpostorLayout;
    if (!impostorReady) return false;
    const float h = glm::length(Vec3(mi.model[1]));
    if (h <= 0 || viewDepth <= impostorDepth * h) return false;
    // The cells hold the body as modelled: a figure stretched along one axis keeps its mesh.
    const float sx = glm::length(Vec3(mi.model[0])), sz = glm::length(Vec3(mi.model[2]));
    if (std::abs(sx - h) > 0.02f * h || std::abs(sz - h) > 0.02f * h) return false;
    const Vec3 centre(mi.model * Vec4(0, L::kFrameCentreY, 0, 1));
    const Vec3 toCamera = frame.camera.position - centre;
    if (glm::length(toCamera) < 1e-4f) return false;
    const glm::mat3 rot(glm::normalize(Vec3(mi.model[0])), glm::normalize(Vec3(mi.model[1])), glm::normalize(Vec3(mi.model[2])));
    const std::optional<ImpostorCell> cell = ImpostorCellFor(mi.pose, glm::transpose(rot) * toCamera);
    if (!cell) return false;
    const Vec3 back = glm::normalize(toCamera);
    Vec3 right, up;
    ImpostorAxes(-back, &right, &up);
    // Outline pixels (on a 960-pixel-high target) to cell texels at this depth.
    const float texelsPerPixel = (viewDepth / pixelsPerUnit) / (L::kFrameH * h / L::kCellH);
    const float radius = std::min(std::max(0.0f, mi.outlineWidth) * texelsPerPixel, L::kMaxOutlineTexels);
    Vec4 rect = impostorRect[static_cast<std::size_t>(cell->row() * L::kYaws + cell->column())];
    rect -= Vec4(radius / L::kCellW, radius / L::kCellH, 0, 0);
    rect += Vec4(0, 0, radius / L::kCellW, radius / L::kCellH);
    rect = glm::clamp(rect, Vec4(0), Vec4(1));
    const float u = static_cast<float>(cell->column() * L::kCellW) / L::kAtlasW;
    const float v = static_cast<float>(cell->row() * L::kCellH) / L::kAtlasH;
    Mat4 axes;
    axes[0] = Vec4(right * (L::kFrameW * h), u);
    axes[1] = Vec4(up * (L::kFrameH * h), v);
    axes[2] = Vec4(back, radius);
    axes[3] = Vec4(centre, 1);
    const int flags = (mi.unlit ? kFlagUnlit : 0) | (mi.rainbow ? kFlagRainbow : 0) | (mi.grey ? kFlagGrey : 0);
    out.push_back({axes, ToVec(mi.color), ToVec(mi.color2), Vec4(mi.effectAmount, mi.rainbowHueDeg, 0, static_cast<float>(flags)),
                   ToVec(mi.outlineColor), rect});
    return true;
  }

  // Fills the instance buffer with four sections: opaque, shadow casters and outlined (each sorted by mesh
  // so a mesh is one instanced draw), then transparent far to near.
  // Whether an instance's bounding sphere touches the view; unknown meshes count as visible (they are skipped later).
  bool InView(const MeshInstance& mi, const std::array<Vec4, 6>& planes) const {
    Vec3 centre(0, kFigureCentreY, 0);
    float radius = kFigureRadius;
    if (mi.mesh != "figure") {
      const auto it = meshIndex.find(mi.mesh);
      if (it == meshIndex.end()) return true;
      centre = meshes[static_cast<std::size_t>(it->second)].centre;
      radius = meshes[static_cast<std::size_t>(it->second)].radius;
    }
    const float scale = std::max({glm::length(Vec3(mi.model[0])), glm::length(Vec3(mi.model[1])), glm::length(Vec3(mi.model[2]))});
    return SphereVisible(planes, Vec3(mi.model * Vec4(centre, 1)), radius * scale);
  }

  // Whether the shadow an off-screen figure throws on the floor below it can reach the view.
  static bool ShadowInView(const MeshInstance& mi, Vec3 lightDir, const std::array<Vec4, 6>& planes) {
    const float h = glm::length(Vec3(mi.model[1]));
    const Vec3 feet(mi.model[3]);
    const Vec3 tip = feet + Vec3(0, h, 0) + lightDir * (h / std::max(-lightDir.y, 0.2f));
    const Vec3 end(tip.x, feet.y, tip.z);
    return SphereVisible(planes, (feet + end) * 0.5f, glm::length(end - feet) * 0.5f + h);
  }

  Passes BuildInstances(const FrameDesc& frame, const Mat4& view, const Mat4& viewProj) {
    const std::array<Vec4, 6> planes = FrustumPlanes(viewProj);
    // A figure is drawn small below kFarFigurePixels of height on a 960-pixel-high target.
    const float pixelsPerUnitAtDepth1 = 960.0f / (2.0f * std::tan(glm::radians(frame.camera.fovDeg) * 0.5f));
    farFigureDepth = pixelsPerUnitAtDepth1 / kFarFigurePixels;
    tinyFigureDepth = pixelsPerUnitAtDepth1 / kTinyFigurePixels;
    impostorDepth = pixelsPerUnitAtDepth1 / kImpostorFigurePixels;
    pixelsPerUnit = pixelsPerUnitAtDepth1;
    std::vector<GpuInstance> opaque, transparent;
    std::vector<int> opaqueMesh, transparentMesh, blobMesh;
    std::vector<GpuInstance> blobList, impostorList;
    std::vector<float> impostorDepths;
    std::vector<bool> casts, visible;  // per expanded opaque instance; off-screen ones may still cast shadows
    std::vector<float> depth;
    std::vector<std::pair<float, std::size_t>> order;
    bones.clear();
    const Vec3 lightDir = glm::normalize(glm::mat3_cast(glm::normalize(frame.light.rotation)) * Vec3(0, 0, 1));
    for (std::size_t i = 0; i < frame.meshes.size(); ++i) {
      const MeshInstance& mi = frame.meshes[i];
      const bool inView = InView(mi, planes);
      if (!inView && mi.mesh == "figure" && mi.castShadow && !ShadowInView(mi, lightDir, planes)) continue;
      if (mi.color.a < 0.999f) {
        if (inView) order.push_back({(view * mi.model[3]).z, i});
      } else if (inView || mi.castShadow) {
        const float viewDepth = (view * mi.model[3]).z;
        const auto addBlob = [&] {
          const Vec3 feet(mi.model[3]);
          const float h = glm::length(Vec3(mi.model[1]));
          const Mat4 at = glm::scale(glm::translate(Mat4(1), feet + Vec3(0, 0.02f * h, 0)), Vec3(0.7f * h, 1, 0.6f * h));
          MeshInstance disc;
          disc.unlit = true;
          disc.color = {0, 0, 0, 0.36f * std::clamp(frame.light.shadowStrength, 0.0f, 1.0f)};
          // One soft square instead of a fan of slivers: the rasteriser shades whole blocks of pixels.
          AddInstance(blobList, blobMesh, blobQuad, at, disc);
        };
        if (inView && mi.mesh == "figure" && AddImpostor(mi, frame, viewDepth, impostorList)) {
          impostorDepths.push_back(viewDepth);
          // A flat quad cannot cast into the shadow map; every impostor pose stands on its feet.
          if (mi.castShadow) addBlob();
          continue;
        }
        const std::size_t before = opaque.size();
        Expand(mi, opaque, opaqueMesh, viewDepth);
        const std::size_t added = opaque.size() - before;
        // A tiny figure on its feet casts a blob under them instead: the shadow map pass over a crowd of
        // small triangles costs more than the rest of the frame's figures.
        const bool blob = mi.castShadow && added == 1 && opaqueMesh.back() == figureBodyTiny && OnItsFeet(mi.pose.state);
        if (blob && inView) addBlob();
        casts.resize(casts.size() + added, mi.castShadow && !blob);
        visible.resize(visible.size() + added, inView);
        depth.resize(depth.size() + added, (view * mi.model[3]).z);
      }
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& o : order) Expand(frame.meshes[o.second], transparent, transparentMesh, o.first);

    std::vector<std::size_t> idx(opaque.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    // Figures first and near to far within a mesh: a GPU's early depth test then spares the floor under a
    // crowd and the hidden parts of the crowd their shading.
    const auto rank = [&](std::size_t i) {
      return opaqueMesh[i] == figureBody ? -3 : opaqueMesh[i] == figureBodyFar ? -2 : opaqueMesh[i] == figureBodyTiny ? -1 : opaqueMesh[i];
    };
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
      return rank(a) != rank(b) ? rank(a) < rank(b) : depth[a] < depth[b];
    });

    instances.clear();
    instanceMesh.clear();
    Passes passes;
    const auto section = [&](std::vector<Batch>& batches, auto&& accept, bool soft = false) {
      const int first = static_cast<int>(instances.size());
      for (std::size_t i : idx) {
        if (!accept(i)) continue;
        instances.push_back(opaque[i]);
        instanceMesh.push_back(soft ? shadowMesh[static_cast<std::size_t>(opaqueMesh[i])] : opaqueMesh[i]);
      }
      AppendBatches(instanceMesh, first, static_cast<int>(instances.size()) - first, batches);
    };
    section(passes.opaque, [&](std::size_t i) { return visible[i]; });
    section(passes.shadow, [&](std::size_t i) { return casts[i]; }, true);
    section(passes.outline, [&](std::size_t i) { return visible[i] && opaque[i].params.z > 0; });
    // Impostors near to far, so a GPU's early depth test spares the hidden ones their shading (llvmpipe
    // with multisampling shades every covered pixel all the same); the rainbow ones apart, so the others
    // do not run the rainbow's colour code.
    std::vector<std::size_t> near(impostorList.size());
    for (std::size_t i = 0; i < near.size(); ++i) near[i] = i;
    const auto rainbow = [&](std::size_t i) { return (static_cast<int>(impostorList[i].params.w + 0.5f) & kFlagRainbow) != 0; };
    std::stable_sort(near.begin(), near.end(), [&](std::size_t a, std::size_t b) {
      return rainbow(a) != rainbow(b) ? rainbow(b) : impostorDepths[a] < impostorDepths[b];
    });
    passes.impostorFirst = static_cast<int>(instances.size());
    passes.impostorCount = static_cast<int>(impostorList.size());
    passes.impostorRainbowFirst = passes.impostorFirst + passes.impostorCount;
    for (std::size_t i : near) {
      if (rainbow(i) && passes.impostorRainbowFirst > static_cast<int>(instances.size())) {
        passes.impostorRainbowFirst = static_cast<int>(instances.size());
      }
      instances.push_back(impostorList[i]);
      instanceMesh.push_back(-1);
    }
    const int firstBlob = static_cast<int>(instances.size());
    instances.insert(instances.end(), blobList.begin(), blobList.end());
    instanceMesh.insert(instanceMesh.end(), blobMesh.begin(), blobMesh.end());
    AppendBatches(instanceMesh, firstBlob, static_cast<int>(blobList.size()), passes.blobs);
    const int firstT = static_cast<int>(instances.size());
    instances.insert(instances.end(), transparent.begin(), transparent.end());
    instanceMesh.insert(instanceMesh.end(), transparentMesh.begin(), transparentMesh.end());
    AppendBatches(instanceMesh, firstT, static_cast<int>(transparent.size()), passes.transparent);

    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(GpuInstance)), instances.data(), GL_STREAM_DRAW);
    if (!bones.empty()) {
      glBindBuffer(GL_TEXTURE_BUFFER, boneTbo);
      glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(bones.size() * sizeof(Vec4)), bones.data(), GL_STREAM_DRAW);
      glBindBuffer(GL_TEXTURE_BUFFER, 0);
    }
    stats.impostors = passes.impostorCount;
    stats.instances = static_cast<int>(std::count(visible.begin(), visible.end(), true)) + static_cast<int>(transparent.size()) +
                      passes.impostorCount;
    return passes;
  }

  // Light-space matrix fitted around the first shadowDistance of the view, snapped to texels to keep
  // shadow edges from crawling as the camera moves.
  Mat4 LightViewProj(const FrameDesc& frame, float aspect) const {
    const CameraDesc& cam = frame.camera;
    const float dist = std::max(cam.nearPlane + 1.0f, std::min(frame.light.shadowDistance, cam.farPlane));
    CameraDesc slice = cam;
    slice.farPlane = dist;
    const Mat4 inv = glm::inverse(ProjectionMatrix(slice, aspect) * ViewMatrix(slice));
    Vec3 corners[8];
    Vec3 centre(0);
    for (int i = 0; i < 8; ++i) {
      const Vec4 c = inv * Vec4((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1, 1);
      corners[i] = Vec3(c) / c.w;
      centre += corners[i] / 8.0f;
    }
    float radius = 0;
    for (const Vec3& c : corners) radius = std::max(radius, glm::length(c - centre));
    radius = std::ceil(radius);
    CameraDesc light;
    light.rotation = frame.light.rotation;
    const Vec3 dir = glm::normalize(glm::mat3_cast(glm::normalize(light.rotation)) * Vec3(0, 0, 1));
    light.position = centre - dir * radius * 2.0f;
    Mat4 proj = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.0f, radius * 4.0f);
    Mat4 vp = proj * ViewMatrix(light);
    const float half = static_cast<float>(shadowSize) * 0.5f;
    const Vec4 origin = vp * Vec4(0, 0, 0, 1) * half;
    const Vec2 snap = (glm::round(Vec2(origin)) - Vec2(origin)) / half;
    proj[3][0] += snap.x;
    proj[3][1] += snap.y;
    return proj * ViewMatrix(light);
  }

  // --- texts ----------------------------------------------------------------------------------------

  static float SdfOutline(float fractionOfLine) {
    return std::clamp(fractionOfLine * Font::kBakeHeight * Font::kPixelDistScale, 0.0f, 0.45f);
  }

  void PushGlyph(std::vector<TextVertex>& out, const Vec3 corner[4], const GlyphQuad& q, Vec4 color, Vec4 outline, float width) {
    const Vec2 uv[4] = {{q.u0, q.v0}, {q.u1, q.v0}, {q.u1, q.v1}, {q.u0, q.v1}};
    for (int k : {0, 1, 2, 0, 2, 3}) out.push_back({corner[k], uv[k], color, outline, width});
    ++stats.glyphs;
  }

  void BuildTexts3D(const FrameDesc& frame) {
    textVerts.clear();
    textOnTopFirst = 0;
    if (!fontOk) return;
    const glm::mat3 camAxes = glm::mat3_cast(glm::normalize(frame.camera.rotation));
    for (bool depthTested : {true, false}) {
      if (!depthTested) textOnTopFirst = static_cast<GLsizei>(textVerts.size());
      for (const Text3D& t : frame.texts) {
        if (t.text.empty() || t.depthTest != depthTested) continue;
        const TextLayout layout = font.Layout(t.text, 0.5f);
        const float ox = t.centred ? layout.width * 0.5f : t.rightAligned ? layout.width : 0.0f;
        const float oy = t.centred ? layout.height * 0.5f : 0.5f;
        const Vec3 pos(t.model[3]);
        Vec3 right = t.billboard ? camAxes[0] * glm::length(Vec3(t.model[0])) : Vec3(t.model[0]);
        const Vec3 up = t.billboard ? camAxes[1] * glm::length(Vec3(t.model[1])) : Vec3(t.model[1]);
        // A label seen from behind (the camera turned round at the level end) still reads left to right.
        if (!t.billboard && glm::dot(Vec3(t.model[2]), frame.camera.position - pos) > 0.0f) right = -right;
        const Vec4 color = ToVec(t.color), outline = ToVec(t.outlineColor);
        const float ow = SdfOutline(t.outlineWidth);
        for (const GlyphQuad& q : layout.quads) {
          const auto at = [&](float x, float y) { return pos + right * ((x - ox) * t.size) + up * ((oy - y) * t.size); };
          const Vec3 c[4] = {at(q.x0, q.y0), at(q.x1, q.y0), at(q.x1, q.y1), at(q.x0, q.y1)};
          PushGlyph(textVerts, c, q, color, outline, ow);
        }
      }
    }
  }

  // --- screen UI -----------------------------------------------------------------------------------

  void UiQuad(UiRectF r, Vec4 color, float radius, int sprite, FillMethod fill, float amount, float soft) {
    const float margin = soft + 1.0f;
    const Vec2 half(r.w * 0.5f, r.h * 0.5f);
    const Vec2 centre(r.x + half.x, r.y + half.y);
    const Vec4 shape(radius, static_cast<float>(sprite), static_cast<float>(fill), amount);
    const Vec2 ext = half + Vec2(margin);
    const Vec2 local[4] = {{-ext.x, -ext.y}, {ext.x, -ext.y}, {ext.x, ext.y}, {-ext.x, ext.y}};
    const std::size_t before = uiVerts.size();
    for (int k : {0, 1, 2, 0, 2, 3}) uiVerts.push_back({centre + local[k], local[k], half, color, shape, soft});
    PushUiCommand(sprite == 0 && fill != FillMethod::Radial360 ? UiKind::Box : UiKind::Shape, static_cast<GLint>(before), 6);
  }

  void PushUiCommand(UiKind kind, GLint first, GLsizei count) {
    if (!uiCommands.empty() && uiCommands.back().kind == kind && uiCommands.back().first + uiCommands.back().count == first) {
      uiCommands.back().count += count;
    } else {
      uiCommands.push_back({kind, first, count});
    }
  }

  void UiLabel(const std::string& text, UiRectF r, float size, Rgba color, TextAlign align, TextVAlign valign, Rgba outline,
               float outlineWidth) {
    if (!fontOk || text.empty() || size <= 0) return;
    const float a = align == TextAlign::Left ? 0.0f : align == TextAlign::Center ? 0.5f : 1.0f;
    const TextLayout layout = font.Layout(text, a);
    const float w = layout.width * size, h = layout.height * size;
    const float x = r.x + (r.w - w) * a;
    const float y = r.y + (valign == TextVAlign::Top ? 0.0f : valign == TextVAlign::Middle ? (r.h - h) * 0.5f : r.h - h);
    const std::size_t before = uiTextVerts.size();
    const float ow = SdfOutline(outlineWidth);
    for (const GlyphQuad& q : layout.quads) {
      const Vec3 c[4] = {{x + q.x0 * size, y + q.y0 * size, 0}, {x + q.x1 * size, y + q.y0 * size, 0},
                         {x + q.x1 * size, y + q.y1 * size, 0}, {x + q.x0 * size, y + q.y1 * size, 0}};
      PushGlyph(uiTextVerts, c, q, ToVec(color), ToVec(outline), ow);
    }
    if (uiTextVerts.size() > before) {
      PushUiCommand(UiKind::Text, static_cast<GLint>(before), static_cast<GLsizei>(uiTextVerts.size() - before));
    }
  }

  void BuildUi(const FrameDesc& frame) {
    uiVerts.clear();
    uiTextVerts.clear();
    uiCommands.clear();
    const Vec4 shadow(0, 0, 0, 0.28f);
    for (const UiElement& e : frame.ui) {
      if (const auto* r = std::get_if<UiRect>(&e)) {
        const int sprite = SpriteId(r->sprite);
        if (r->shadow) {
          const UiRectF s{r->rect.x, r->rect.y + 4.0f, r->rect.w, r->rect.h};
          UiQuad(s, shadow * Vec4(1, 1, 1, r->color.a), r->cornerRadius, sprite, r->fill, r->fillAmount, 6.0f);
        }
        UiQuad(r->rect, ToVec(r->color), r->cornerRadius, sprite, r->fill, r->fillAmount, 0.0f);
      } else if (const auto* t = std::get_if<UiText>(&e)) {
        UiLabel(t->text, t->rect, t->fontSize, t->color, t->align, t->valign, t->outlineColor, t->outlineWidth);
      } else if (const auto* b = std::get_if<UiButton>(&e)) {
        // A raised key: darker lip below the face, pressed buttons sit on the lip.
        const float lip = std::max(4.0f, b->rect.h * 0.08f);
        const float radius = std::min(b->rect.h * 0.3f, 28.0f);
        const Vec4 face = ToVec(b->color);
        const Vec4 dark(Vec3(face) * 0.62f, face.w);
        UiRectF top = b->rect;
        if (!b->pressed) UiQuad({top.x, top.y + lip + 3, top.w, top.h}, shadow, radius, 0, FillMethod::None, 1, 7.0f);
        UiQuad({top.x, top.y + lip, top.w, top.h}, dark, radius, 0, FillMethod::None, 1, 0.0f);
        if (b->pressed) top.y += lip * 0.7f;
        UiQuad(top, face, radius, 0, FillMethod::None, 1, 0.0f);
        UiLabel(b->label, top, b->fontSize, b->labelColor, TextAlign::Center, TextVAlign::Middle, {0, 0, 0, 0.35f}, 0.06f);
      }
    }
  }

  void UploadAtlasIfDirty() {
    if (!fontOk || !font.atlasDirty()) return;
    glBindTexture(GL_TEXTURE_2D, atlasTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Font::kAtlasSize, Font::kAtlasSize, GL_RED, GL_UNSIGNED_BYTE, font.atlas().data());
    font.ClearDirty();
  }

  // The 3D texts' vertices and then the screen texts' go up in one upload a frame.
  void UploadTextVerts() {
    const std::size_t bytes3d = textVerts.size() * sizeof(TextVertex), bytesUi = uiTextVerts.size() * sizeof(TextVertex);
    if (bytes3d + bytesUi == 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, textVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes3d + bytesUi), nullptr, GL_STREAM_DRAW);
    if (bytes3d > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes3d), textVerts.data());
    if (bytesUi > 0) glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(bytes3d), static_cast<GLsizeiptr>(bytesUi), uiTextVerts.data());
  }

  void UseTextProgram(const Mat4& matrix) {
    glUseProgram(progText);
    glUniformMatrix4fv(U(progText, "uMatrix"), 1, GL_FALSE, glm::value_ptr(matrix));
    glUniform1i(U(progText, "uAtlas"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlasTex);
    glBindVertexArray(textVao);
  }

  // --- the frame -------------------------------------------------------------------------------------

  void SetFrameUniforms(GLuint prog, const FrameDesc& frame, const Mat4& viewProj) {
    glUseProgram(prog);
    glUniformMatrix4fv(U(prog, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(U(prog, "uCameraPos"), 1, glm::value_ptr(frame.camera.position));
    const Vec3 fog = Linear(frame.sky.fogColor);
    glUniform3fv(U(prog, "uFogColor"), 1, glm::value_ptr(fog));
    glUniform2f(U(prog, "uFogRange"), frame.sky.fogStart, frame.sky.fog ? frame.sky.fogEnd : frame.sky.fogStart);
  }

  void SetLightUniforms(GLuint prog, const FrameDesc& frame, const Mat4& lightVp, bool shadows) {
    glUseProgram(prog);
    const Vec3 lightDir = glm::normalize(glm::mat3_cast(glm::normalize(frame.light.rotation)) * Vec3(0, 0, 1));
    glUniform3fv(U(prog, "uLightDir"), 1, glm::value_ptr(lightDir));
    const Vec3 lightColor = Linear(frame.light.color) * frame.light.intensity;
    glUniform3fv(U(prog, "uLightColor"), 1, glm::value_ptr(lightColor));
    const Vec3 ambient = Linear(frame.ambient);
    glUniform3fv(U(prog, "uAmbientSky"), 1, glm::value_ptr(ambient));
    const Vec3 ground = ambient * Vec3(0.78f, 0.74f, 0.7f);
    glUniform3fv(U(prog, "uAmbientGround"), 1, glm::value_ptr(ground));
    glUniform1f(U(prog, "uShadowStrength"), std::clamp(frame.light.shadowStrength, 0.0f, 1.0f));
    glUniform1i(U(prog, "uShadowOn"), shadows ? 1 : 0);
    glUniform1f(U(prog, "uShadowTexel"), shadowSize > 0 ? 1.0f / static_cast<float>(shadowSize) : 0.0f);
    glUniformMatrix4fv(U(prog, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightVp));
    glUniform1i(U(prog, "uShadowMap"), 1);
  }

  void Draw(const FrameDesc& frame, int width, int height) {
    stats = {};
    if (!ready || width <= 0 || height <= 0) return;
    if (!impostorTried && settings.figureImpostors && WantsImpostors(frame)) {
      impostorTried = true;
      impostorReady = BakeImpostors();
    }
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    EnsureOffscreen(width, height);

    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Mat4 view = ViewMatrix(frame.camera);
    const Mat4 viewProj = ProjectionMatrix(frame.camera, aspect) * view;
    const Passes passes = BuildInstances(frame, view, viewProj);
    BuildTexts3D(frame);
    BuildUi(frame);
    UploadAtlasIfDirty();
    UploadTextVerts();

    glActiveTexture(GL_TEXTURE0 + shaders::kBoneUnit);
    glBindTexture(GL_TEXTURE_BUFFER, boneTex);
    glActiveTexture(GL_TEXTURE0);
    glFrontFace(GL_CW);  // meshes wind counter-clockwise about outward normals; our view space is left-handed
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Shadow map.
    const bool shadows = shadowSize > 0 && !passes.shadow.empty() && frame.light.shadowStrength > 0;
    Mat4 lightVp(1.0f);
    if (shadows) {
      lightVp = LightViewProj(frame, aspect);
      glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
      glViewport(0, 0, shadowSize, shadowSize);
      glEnable(GL_DEPTH_TEST);
      glDepthMask(GL_TRUE);
      glDepthFunc(GL_LESS);
      glDisable(GL_BLEND);
      glClear(GL_DEPTH_BUFFER_BIT);
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(1.5f, 3.0f);
      for (GLuint p : ProgramsFor({&passes.shadow}, progShadow, progShadowSkinned)) {
        glUseProgram(p);
        glUniformMatrix4fv(U(p, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightVp));
      }
      DrawBatches(passes.shadow, progShadow, progShadowSkinned);
      glDisable(GL_POLYGON_OFFSET_FILL);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, offFbo);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClearColor(frame.sky.bottom.r, frame.sky.bottom.g, frame.sky.bottom.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Sky gradient behind everything.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(progSky);
    glUniformMatrix4fv(U(progSky, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(glm::inverse(viewProj)));
    glUniform3f(U(progSky, "uSkyTop"), frame.sky.top.r, frame.sky.top.g, frame.sky.top.b);
    glUniform3f(U(progSky, "uSkyBottom"), frame.sky.bottom.r, frame.sky.bottom.g, frame.sky.bottom.b);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glActiveTexture(GL_TEXTURE0);

    // Figure impostors first, near to far: what they hide of the floor and of the figures behind them is
    // never shaded.
    if (passes.impostorCount > 0) {
      using L = ImpostorLayout;
      glDisable(GL_CULL_FACE);
      glActiveTexture(GL_TEXTURE3);
      glBindTexture(GL_TEXTURE_2D, impostorTex);
      glActiveTexture(GL_TEXTURE0);
      glBindVertexArray(impostorVao);
      // With multisampling the coverage becomes samples, a soft edge without sorting; without, a hard cut.
      // The alpha written stays the target's own.
      if (samples > 1) glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      glDepthFunc(GL_LESS);
      const int end = passes.impostorFirst + passes.impostorCount;
      const std::pair<GLuint, int> runs[] = {{progImpostor, passes.impostorFirst}, {progImpostorRainbow, passes.impostorRainbowFirst}};
      for (std::size_t r = 0; r < std::size(runs); ++r) {
        const auto [prog, first] = runs[r];
        const int last = r + 1 < std::size(runs) ? runs[r + 1].second : end;
        if (last <= first) continue;
        PointInstances(first);
        SetFrameUniforms(prog, frame, viewProj);
        SetLightUniforms(prog, frame, lightVp, shadows);
        glUniform1i(U(prog, "uAtlas"), 3);
        glUniform2f(U(prog, "uCellUv"), static_cast<float>(L::kCellW) / L::kAtlasW, static_cast<float>(L::kCellH) / L::kAtlasH);
        glUniform2f(U(prog, "uTexelUv"), 1.0f / L::kAtlasW, 1.0f / L::kAtlasH);
        glUniform1f(U(prog, "uDistRange"), kImpostorDistRange);
        glUniform1f(U(prog, "uAlphaCut"), samples > 1 ? 0.02f : 0.5f);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, last - first);
        ++stats.drawCalls;
      }
      glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glDepthFunc(GL_LEQUAL);
    }

    // Lit meshes.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (GLuint p : ProgramsFor({&passes.opaque, &passes.transparent}, progMesh, progMeshSkinned)) {
      SetFrameUniforms(p, frame, viewProj);
      SetLightUniforms(p, frame, lightVp, shadows);
    }
    DrawBatches(passes.opaque, progMesh, progMeshSkinned);

    // Outlines: the back faces of a hull pushed out by a fixed number of pixels.
    if (!passes.outline.empty()) {
      glCullFace(GL_FRONT);
      for (GLuint p : ProgramsFor({&passes.outline}, progOutline, progOutlineSkinned)) {
        SetFrameUniforms(p, frame, viewProj);
        glUniform2f(U(p, "uViewport"), static_cast<float>(width), static_cast<float>(height));
      }
      DrawBatches(passes.outline, progOutline, progOutlineSkinned);
      glCullFace(GL_BACK);
    }

    // Transparent meshes, far to near, without depth writes; the blob shadows first, on the floor.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    if (!passes.blobs.empty()) {
      SetFrameUniforms(progBlob, frame, viewProj);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1.0f, -4.0f);
      DrawBatches(passes.blobs, progBlob, progBlob);
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (!passes.transparent.empty()) {
      DrawBatches(passes.transparent, progMesh, progMeshSkinned);
    }

    // Particles.
    glDisable(GL_CULL_FACE);
    if (!frame.particles.empty()) {
      std::vector<ParticleGpu> parts;
      parts.reserve(frame.particles.size());
      for (const Particle& p : frame.particles) parts.push_back({p.position, ToVec(p.color), p.size});
      SetFrameUniforms(progParticle, frame, viewProj);
      const glm::mat3 axes = glm::mat3_cast(glm::normalize(frame.camera.rotation));
      glUniform3fv(U(progParticle, "uCamRight"), 1, glm::value_ptr(axes[0]));
      glUniform3fv(U(progParticle, "uCamUp"), 1, glm::value_ptr(axes[1]));
      glBindVertexArray(particleVao);
      glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(parts.size() * sizeof(ParticleGpu)), parts.data(), GL_STREAM_DRAW);
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(parts.size()));
      ++stats.drawCalls;
    }

    // 3D texts: pulled slightly toward the camera so a label on a gate face never fights with it;
    // texts that ignore depth come last so they sit over the whole world.
    if (!textVerts.empty()) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1.0f, -8.0f);
      const GLsizei total = static_cast<GLsizei>(textVerts.size());
      UseTextProgram(viewProj);
      if (textOnTopFirst > 0) {
        glDrawArrays(GL_TRIANGLES, 0, textOnTopFirst);
        ++stats.drawCalls;
      }
      if (textOnTopFirst < total) {
        glDisable(GL_DEPTH_TEST);
        glDrawArrays(GL_TRIANGLES, textOnTopFirst, total - textOnTopFirst);
        ++stats.drawCalls;
        glEnable(GL_DEPTH_TEST);
      }
      glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // Screen UI on top. Its shapes and letters smooth their own edges over a pixel and their quads reach
    // past them, so each pixel is shaded as a whole: the samples of a pixel would all get the same colour.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_MULTISAMPLE);
    if (!uiCommands.empty()) {
      const Mat4 ortho = glm::ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f);
      for (GLuint prog : {progUi, progUiBox}) {
        glUseProgram(prog);
        glUniformMatrix4fv(U(prog, "uMatrix"), 1, GL_FALSE, glm::value_ptr(ortho));
      }
      glBindVertexArray(uiVao);
      glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVerts.size() * sizeof(UiVertex)), uiVerts.data(), GL_STREAM_DRAW);
      // The screen texts follow the 3D ones in the text buffer.
      const GLint uiTextBase = static_cast<GLint>(textVerts.size());
      bool textMatrixSet = false;
      for (const UiCommand& c : uiCommands) {
        if (c.kind == UiKind::Text) {
          if (!textMatrixSet) {
            UseTextProgram(ortho);
            textMatrixSet = true;
          } else {
            glUseProgram(progText);
            glBindVertexArray(textVao);
          }
          glDrawArrays(GL_TRIANGLES, uiTextBase + c.first, c.count);
        } else {
          glUseProgram(c.kind == UiKind::Box ? progUiBox : progUi);
          glBindVertexArray(uiVao);
          glDrawArrays(GL_TRIANGLES, c.first, c.count);
        }
        ++stats.drawCalls;
      }
    }

    glEnable(GL_MULTISAMPLE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, offFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(target));
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
  }

};

Renderer::Renderer(RendererSettings settings) : impl_(std::make_unique<Impl>()) { impl_->settings = std::move(settings); }
Renderer::~Renderer() = default;

bool Renderer::Init(std::string* error) {
  Impl& m = *impl_;
  if (m.ready) return true;
  if (epoxy_gl_version() < 33) {
    if (error != nullptr) *error = "renderer needs a current GL 3.3 core context";
    return false;
  }
  std::string why;
  if (!m.BuildPrograms(&why)) {
    if (error != nullptr) *error = "renderer shaders: " + why;
    return false;
  }
  m.BuildMeshes();
  m.BuildDynamicBuffers();
  m.BuildShadowMap();
  m.LoadFont();
  m.ready = true;
  return true;
}

void Renderer::Draw(const FrameDesc& frame, int width, int height) { impl_->Draw(frame, width, height); }

bool Renderer::HasMesh(std::string_view name) const {
  if (name == "figure") return true;
  return impl_->meshIndex.count(std::string(name)) != 0;
}

std::vector<std::string> Renderer::MeshNames() const {
  std::vector<std::string> names;
  for (const std::string& n : impl_->meshNames) {
    if (n.rfind("figure_", 0) != 0) names.push_back(n);
  }
  names.push_back("figure");
  return names;
}

bool Renderer::fontLoaded() const { return impl_->fontOk; }

Vec2 Renderer::MeasureText(std::string_view utf8, float fontSize) const {
  if (!impl_->fontOk) return {0, 0};
  const TextLayout layout = impl_->font.Layout(utf8, 0.0f);
  return {layout.width * fontSize, layout.height * fontSize};
}

const RenderStats& Renderer::lastStats() const { return impl_->stats; }

}  // namespace render
