#pragma once
// GLSL 3.30 sources. Colours arrive sRGB-encoded; lighting happens in linear space and output is re-encoded.

namespace render::detail::shaders {

// Attribute locations shared by the mesh programs.
inline constexpr unsigned kPos = 0, kNormal = 1, kOutlineNormal = 2, kTint = 3;
inline constexpr unsigned kModel = 4;  // four columns: 4..7
inline constexpr unsigned kColor = 8, kColor2 = 9, kParams = 10, kOutlineColor = 11;
inline constexpr unsigned kPart = 12;  // per vertex: which figure part a vertex of the figure body belongs to
inline constexpr unsigned kSkin = 13;  // per instance: x = first bone texel of a figure, -1 for plain meshes
inline constexpr int kBoneUnit = 2;    // texture unit of the bone buffer

// Normals use the cofactor matrix: proportional to the inverse transpose, without a per-vertex inverse.
inline constexpr const char* kCofactor = R"(
mat3 Cofactor(mat4 m) {
  vec3 a = m[0].xyz, b = m[1].xyz, c = m[2].xyz;
  return mat3(cross(b, c), cross(c, a), cross(a, b));
}
)";

// A figure is one instance of the whole body: each vertex takes its part's world matrix (three rows of an
// affine matrix) from the bone buffer, so all figures of a frame are one draw per pass. Only the SKINNED
// programs read it: the rasteriser runs both sides of the test, so a plain mesh's every vertex would pay for
// the three fetches.
inline constexpr const char* kInstanceModel = R"(
layout(location=4) in mat4 iModel;
#ifdef SKINNED
layout(location=12) in float aPart;
layout(location=13) in vec4 iSkin;
uniform samplerBuffer uBones;
mat4 InstanceModel() {
  if (iSkin.x < 0.0) return iModel;
  int t = int(iSkin.x + 0.5) + 3 * int(aPart + 0.5);
  return transpose(mat4(texelFetch(uBones, t), texelFetch(uBones, t + 1), texelFetch(uBones, t + 2), vec4(0.0, 0.0, 0.0, 1.0)));
}
#else
mat4 InstanceModel() { return iModel; }
#endif
)";

inline constexpr const char* kMeshVs = R"(
layout(location=0) in vec3 aPos;
layout(location=1) in vec3 aNormal;
layout(location=3) in vec3 aTint;
layout(location=8) in vec4 iColor;
layout(location=9) in vec4 iColor2;
layout(location=10) in vec4 iParams;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vTint;
out vec4 vShadow;
out vec3 vLocal;
flat out vec4 vColor;
flat out vec4 vColor2;
flat out vec4 vParams;
flat out vec3 vScale;     // world size of a mesh unit along the local axes
flat out float vFigure;
void main() {
  mat4 model = InstanceModel();
  vec4 w = model * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = Cofactor(model) * aNormal;
  vLocal = aPos;
  vScale = vec3(length(model[0].xyz), length(model[1].xyz), length(model[2].xyz));
#ifdef SKINNED
  vFigure = iSkin.x < 0.0 ? 0.0 : 1.0;
#else
  vFigure = 0.0;
#endif
  vTint = aTint;
  vShadow = uLightViewProj * w;
  vColor = iColor;
  vColor2 = iColor2;
  vParams = iParams;
  gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kCommonFs = R"(
vec3 ToLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 ToSrgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }
uniform vec3 uCameraPos;
uniform vec3 uFogColor;  // linear
uniform vec2 uFogRange;  // start, end; end <= start disables
vec3 ApplyFog(vec3 linearColor, vec3 world) {
  if (uFogRange.y <= uFogRange.x) return linearColor;
  float d = length(world - uCameraPos);
  float f = clamp((d - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
  return mix(linearColor, uFogColor, f * f * (3.0 - 2.0 * f));
}
float FogAmount(vec3 world) {
  if (uFogRange.y <= uFogRange.x) return 0.0;
  float f = clamp((length(world - uCameraPos) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
  return f * f * (3.0 - 2.0 * f);
}
)";

// The colour effects and the toon lighting shared by meshes and figure impostors.
inline constexpr const char* kLitFs = R"(
uniform vec3 uLightDir;      // direction the light travels
uniform vec3 uLightColor;    // linear, times intensity
uniform vec3 uAmbientSky;    // linear
uniform vec3 uAmbientGround; // linear
uniform float uShadowStrength;
uniform int uShadowOn;
uniform float uShadowTexel;
uniform sampler2DShadow uShadowMap;

vec3 Hsv(float h, float s, float v) {
  vec3 k = clamp(abs(mod(h * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
  return v * mix(vec3(1.0), k, s);
}

float Shadow(vec4 shadowPos, vec3 n) {
  if (uShadowOn == 0) return 1.0;
  vec3 p = shadowPos.xyz / shadowPos.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float facing = max(dot(n, -uLightDir), 0.0);
  float bias = 0.0006 + 0.002 * (1.0 - facing);
#ifdef ONE_SHADOW_TAP
  // Something drawn a few tens of pixels tall: one bilinear compare (a 2x2 blend) is soft enough.
  return texture(uShadowMap, vec3(p.xy, p.z - bias));
#else
  // Four bilinear-filtered compares (each already a 2x2 blend) give a soft edge at a quarter of the taps.
  float sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    vec2 o = vec2((i & 1) == 0 ? -0.75 : 0.75, i < 2 ? -0.75 : 0.75) * uShadowTexel;
    sum += texture(uShadowMap, vec3(p.xy + o, p.z - bias));
  }
  return sum * 0.25;
#endif
}

// The instance colour after its effects (flash mix, grey wash, rainbow), sRGB.
vec3 EffectColour(vec4 color, vec4 color2, vec4 params, vec3 world) {
  int flags = int(params.w + 0.5);
  vec3 base = mix(color.rgb, color2.rgb, clamp(params.x, 0.0, 1.0));
  if ((flags & 4) != 0) {
    // A washed-out concrete grey of the colour's own brightness, weighed by the effect amount.
    float luma = dot(color.rgb, vec3(0.299, 0.587, 0.114));
    base = mix(color.rgb, vec3(0.45 + 0.35 * luma), clamp(params.x, 0.0, 1.0));
  }
  if ((flags & 2) != 0) {
    float h = fract((params.y + world.y * 90.0 + world.z * 10.0) / 360.0);
    base = Hsv(h, 0.8, 1.0);
  }
  return base;
}

// Linear colour of a lit surface with normal n (facing the viewer); figure 1 adds the figures' rim.
vec3 Lit(vec3 albedo, vec3 n, vec3 world, vec4 shadowPos, float figure) {
  vec3 l = -uLightDir;
  vec3 v = normalize(uCameraPos - world);
  float ndl = dot(n, l);
  // Three soft-edged bands instead of a smooth falloff: the flat toon look.
  float ramp = 0.35 + 0.4 * smoothstep(-0.05, 0.05, ndl) + 0.25 * smoothstep(0.45, 0.55, ndl);
  float lit = smoothstep(-0.05, 0.05, ndl) * Shadow(shadowPos, n);
  float direct = ramp * (1.0 - uShadowStrength * (1.0 - lit));
  vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
  float rim = smoothstep(0.62, 0.7, 1.0 - max(dot(n, v), 0.0)) * (0.3 + 0.7 * lit);
  // Figures get a bright rim in every light, so their silhouette reads on any floor.
  float figureRim = figure * smoothstep(0.5, 0.62, 1.0 - max(dot(n, v), 0.0));
  return albedo * (ambient * 0.55 + uLightColor * direct * 0.75) + rim * 0.22 * (albedo + vec3(0.35)) +
         figureRim * 0.45 * (albedo + vec3(0.45));
}
)";

inline constexpr const char* kMeshFs = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec3 vTint;
in vec4 vShadow;
in vec3 vLocal;
flat in vec4 vColor;
flat in vec4 vColor2;
flat in vec4 vParams;
flat in vec3 vScale;
flat in float vFigure;
out vec4 oColor;

void main() {
  int flags = int(vParams.w + 0.5);
  bool unlit = (flags & 1) != 0;
  bool floorPatch = (flags & 8) != 0;
  vec3 base = EffectColour(vColor, vColor2, vParams, vWorld);
  if (floorPatch && vNormal.y > 0.0) {
    // A coloured lane or area: a lighter, striped top inside a border of the full colour, so that a
    // figure of the same colour still stands out on it.
    vec2 toSide = (0.5 - abs(vLocal.xz)) * vScale.xz;
    float aa = max(fwidth(vWorld.x + vWorld.z), 1e-4);
    float s = fract((vWorld.x + vWorld.z) * 1.25);
    float stripe = smoothstep(0.5 - aa, 0.5 + aa, s) * (1.0 - smoothstep(1.0 - aa, 1.0, s));
    float border = 1.0 - smoothstep(0.1, 0.1 + fwidth(min(toSide.x, toSide.y)) + 1e-4, min(toSide.x, toSide.y));
    vec3 light = mix(base, vec3(1.0), 0.52 - 0.12 * stripe);
    base = mix(light, base * 0.9, border);
  }
  vec3 albedo = ToLinear(base) * vTint;
  vec3 color;
  if (unlit) {
    color = albedo;
  } else {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    color = Lit(albedo, n, vWorld, vShadow, vFigure);
  }
  color = ApplyFog(color, vWorld);
  oColor = vec4(ToSrgb(color), vColor.a);
}
)";

// Blob shadows under small figures: a soft disc with a darker core on a unit square, in its flat colour.
// A program of their own: the rasteriser runs every branch of a shader, so drawn by the mesh program each
// blob pixel would pay for the whole lighting.
inline constexpr const char* kBlobVs = R"(
layout(location=0) in vec3 aPos;
layout(location=4) in mat4 iModel;
layout(location=8) in vec4 iColor;
uniform mat4 uViewProj;
out vec2 vLocal;
out vec3 vColor;        // sRGB, fogged at the corners: the fog barely changes across a blob
flat out float vAlpha;
void main() {
  vec4 w = iModel * vec4(aPos, 1.0);
  vLocal = aPos.xz;
  vColor = ToSrgb(ApplyFog(ToLinear(iColor.rgb), w.xyz));
  vAlpha = iColor.a;
  gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kBlobFs = R"(
in vec2 vLocal;
in vec3 vColor;
flat in float vAlpha;
out vec4 oColor;
void main() {
  float r = length(vLocal);
  float a = vAlpha * (1.0 + (1.0 - vAlpha) * (1.0 - smoothstep(0.27, 0.37, r))) * (1.0 - smoothstep(0.42, 0.5, r));
  oColor = vec4(vColor, a);
}
)";

// Bakes a figure impostor cell: the surface normal in the cell's axes (right, up, towards the viewer),
// encoded to 0..1, with full alpha where the body covers the texel.
inline constexpr const char* kImpostorBakeFs = R"(#version 330 core
in vec3 vNormal;
uniform mat3 uCellAxes;  // rows: the cell's right, up and towards-the-viewer axes
out vec4 oColor;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  oColor = vec4(normalize(uCellAxes * n) * 0.5 + 0.5, 1.0);
}
)";

// A figure drawn small: one camera-facing quad over its atlas cell. The instance matrix carries the quad's
// axes instead of a model matrix: [0].xyz right times the cell width, [1].xyz up times the cell height,
// [2].xyz towards the camera, [3].xyz the cell's centre; [0].w, [1].w the cell's corner in the atlas and
// [2].w the outline's width in texels. iSkin is the part of the cell the quad covers (x0, y0, x1, y1).
inline constexpr const char* kImpostorVs = R"(
layout(location=0) in vec2 aCorner;
layout(location=4) in mat4 iModel;
layout(location=8) in vec4 iColor;
layout(location=9) in vec4 iColor2;
layout(location=10) in vec4 iParams;
layout(location=11) in vec4 iOutlineColor;
layout(location=13) in vec4 iSkin;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec2 uCellUv;   // one cell's size in atlas coordinates
uniform vec2 uTexelUv;  // one texel's
out vec3 vWorld;
out vec4 vShadow;
out vec2 vUv;
flat out vec4 vBox;  // the cell in atlas coordinates, half a texel in
flat out vec3 vRight;
flat out vec3 vUp;
flat out vec3 vBack;
flat out vec3 vAlbedo;  // linear, after the colour effects: the same over a figure this small
out float vHue;         // a rainbow's hue, which runs up the body
flat out int vRainbow;
flat out vec3 vOutline;  // linear
flat out int vUnlit;
out float vFog;
flat out float vRadius;  // outline width in texels
void main() {
  vec2 f = mix(iSkin.xy, iSkin.zw, aCorner);
  vec3 w = iModel[3].xyz + iModel[0].xyz * (f.x - 0.5) + iModel[1].xyz * (f.y - 0.5);
  vec2 origin = vec2(iModel[0].w, iModel[1].w);
  vUv = origin + f * uCellUv;
  vBox = vec4(origin + 0.5 * uTexelUv, origin + uCellUv - 0.5 * uTexelUv);
  vRight = normalize(iModel[0].xyz);
  vUp = normalize(iModel[1].xyz);
  vBack = iModel[2].xyz;
  vRadius = iModel[2].w;
  vWorld = w;
  vShadow = uLightViewProj * vec4(w, 1.0);
  vAlbedo = ToLinear(EffectColour(iColor, iColor2, iParams, w));
  vRainbow = (int(iParams.w + 0.5) & 2) != 0 ? 1 : 0;
  vHue = (iParams.y + w.y * 90.0 + w.z * 10.0) / 360.0;
  vOutline = ToLinear(iOutlineColor.rgb);
  vUnlit = int(iParams.w + 0.5) & 1;
  vFog = FogAmount(w);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// An atlas texel: rg the normal's x and y (times the coverage), b the distance outside the silhouette (1 on
// it, 0 at uDistRange texels and beyond), a the coverage. One pass, near to far: the cut by coverage still
// lets the depth test run before the shading, so a pixel hidden by a nearer figure is never shaded; the
// covered part (the body and its outline) goes out as alpha, samples with multisampling.
inline constexpr const char* kImpostorFs = R"(
in vec3 vWorld;
in vec4 vShadow;
in vec2 vUv;
flat in vec4 vBox;
flat in vec3 vRight;
flat in vec3 vUp;
flat in vec3 vBack;
flat in vec3 vAlbedo;
in float vHue;
flat in int vRainbow;
flat in vec3 vOutline;
flat in int vUnlit;
in float vFog;
flat in float vRadius;
uniform sampler2D uAtlas;
uniform float uAlphaCut;  // coverage below which nothing is drawn: low with multisampling, a half without
uniform float uDistRange;
out vec4 oColor;

// A sharp edge from a filtered value, however much the cell is magnified.
float Edge(float a, float w) { return clamp((a - 0.5) / max(w, 1e-4) + 0.5, 0.0, 1.0); }

void main() {
  vec4 t = texture(uAtlas, clamp(vUv, vBox.xy, vBox.zw));
  float body = Edge(t.a, fwidth(t.a));
  float alpha = body;
  if (vRadius > 0.0) {
    float outside = (1.0 - t.b) * uDistRange;
    // The soft edge lies inside the width, as a hull's edge does.
    alpha = max(alpha, clamp((vRadius - outside) / max(fwidth(outside), 1e-3), 0.0, 1.0));
  }
  if (alpha < uAlphaCut) discard;
  vec2 nxy = t.rg / max(t.a, 1e-3) * 2.0 - 1.0;
  float nz = sqrt(max(1.0 - dot(nxy, nxy), 0.0));
  vec3 n = normalize(nxy.x * vRight + nxy.y * vUp + (nz + 1e-4) * vBack);
#ifdef RAINBOW
  vec3 albedo = vRainbow != 0 ? ToLinear(Hsv(fract(vHue), 0.8, 1.0)) : vAlbedo;
#else
  vec3 albedo = vAlbedo;
#endif
  vec3 color = vUnlit != 0 ? albedo : Lit(albedo, n, vWorld, vShadow, 1.0);
  color = mix(vOutline, color, body);
  color = mix(color, uFogColor, vFog);
  oColor = vec4(ToSrgb(color), alpha);
}
)";

inline constexpr const char* kOutlineVs = R"(
layout(location=0) in vec3 aPos;
layout(location=2) in vec3 aOutlineNormal;
layout(location=10) in vec4 iParams;
layout(location=11) in vec4 iOutlineColor;
uniform mat4 uViewProj;
uniform vec2 uViewport;
out vec3 vWorld;
flat out vec4 vOutline;
void main() {
  mat4 model = InstanceModel();
  vec4 w = model * vec4(aPos, 1.0);
  vec3 n = normalize(Cofactor(model) * aOutlineNormal);
  vec4 clip = uViewProj * w;
  vec2 dir = (uViewProj * vec4(n, 0.0)).xy;
  float len = length(dir);
  dir = len > 1e-5 ? dir / len : vec2(0.0);
  // Width is given for a 960-pixel-high target and scales with the target.
  float px = iParams.z * uViewport.y / 960.0;
  clip.xy += dir * px * 2.0 / uViewport * clip.w;
  vWorld = w.xyz;
  vOutline = iOutlineColor;
  gl_Position = clip;
}
)";

inline constexpr const char* kOutlineFs = R"(
in vec3 vWorld;
flat in vec4 vOutline;
out vec4 oColor;
void main() {
  oColor = vec4(ToSrgb(ApplyFog(ToLinear(vOutline.rgb), vWorld)), vOutline.a);
}
)";

inline constexpr const char* kShadowVs = R"(
layout(location=0) in vec3 aPos;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (InstanceModel() * vec4(aPos, 1.0)); }
)";

inline constexpr const char* kShadowFs = R"(#version 330 core
void main() {}
)";

inline constexpr const char* kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFs = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uSkyTop;     // sRGB
uniform vec3 uSkyBottom;  // sRGB
out vec4 oColor;
void main() {
  vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
  vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
  float t = smoothstep(-0.05, 0.55, dir.y);
  oColor = vec4(mix(uSkyBottom, uSkyTop, t), 1.0);
}
)";

// Signed-distance text for both the world and the screen; positions are already in the space of uMatrix.
inline constexpr const char* kTextVs = R"(#version 330 core
layout(location=0) in vec3 aPos;
layout(location=1) in vec2 aUv;
layout(location=2) in vec4 aColor;
layout(location=3) in vec4 aOutline;
layout(location=4) in float aOutlineWidth;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
out vec4 vOutline;
out float vOutlineWidth;
void main() {
  vUv = aUv;
  vColor = aColor;
  vOutline = aOutline;
  vOutlineWidth = aOutlineWidth;
  gl_Position = uMatrix * vec4(aPos, 1.0);
}
)";

inline constexpr const char* kTextFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec4 vOutline;
in float vOutlineWidth;
uniform sampler2D uAtlas;
out vec4 oColor;
void main() {
  float d = texture(uAtlas, vUv).r;
  float w = max(fwidth(d) * 0.75, 0.004);
  float fill = smoothstep(0.5 - w, 0.5 + w, d);
  float edge = 0.5 - vOutlineWidth;
  float outline = vOutlineWidth > 0.0 ? smoothstep(edge - w, edge + w, d) : 0.0;
  vec3 rgb = mix(vOutline.rgb, vColor.rgb, fill);
  float a = mix(outline * vOutline.a, vColor.a, fill);
  if (a < 0.004) discard;
  oColor = vec4(rgb, a);
}
)";

// Screen rectangles and procedural sprites, in pixels.
inline constexpr const char* kUiVs = R"(#version 330 core
layout(location=0) in vec2 aPos;
layout(location=1) in vec2 aLocal;   // pixels from the rect centre
layout(location=2) in vec2 aHalf;    // half size of the shape
layout(location=3) in vec4 aColor;
layout(location=4) in vec4 aShape;   // corner radius, sprite id, fill method, fill amount
layout(location=5) in float aSoft;   // edge softness in pixels (large for shadows)
uniform mat4 uMatrix;
out vec2 vLocal;
flat out vec2 vHalf;
flat out vec4 vColor;
flat out vec4 vShape;
flat out float vSoft;
void main() {
  vLocal = aLocal;
  vHalf = aHalf;
  vColor = aColor;
  vShape = aShape;
  vSoft = aSoft;
  gl_Position = uMatrix * vec4(aPos, 0.0, 1.0);
}
)";

// BOX_ONLY: plain (rounded) rectangles, with no sprite and no radial fill.
inline constexpr const char* kUiFs = R"(
in vec2 vLocal;
flat in vec2 vHalf;
flat in vec4 vColor;
flat in vec4 vShape;
flat in float vSoft;
out vec4 oColor;
const float PI = 3.14159265;
float Box(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
float Star(vec2 p, float r) {
  float a = atan(p.x, p.y);
  float seg = 2.0 * PI / 5.0;
  float k = mod(a + seg * 0.5, seg) - seg * 0.5;
  vec2 q = length(p) * vec2(abs(sin(k)), cos(k));
  // Edge between an outer tip and an inner corner.
  vec2 tip = vec2(0.0, r);
  vec2 inner = 0.45 * r * vec2(sin(seg * 0.5), cos(seg * 0.5));
  vec2 e = inner - tip;
  vec2 w = q - tip;
  float s = e.x * w.y - e.y * w.x;
  vec2 proj = w - e * clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
  return length(proj) * (s > 0.0 ? 1.0 : -1.0);
}
float Triangle(vec2 p, float r) {
  const float k = sqrt(3.0);
  p.x = abs(p.x) - r;
  p.y = p.y + r / k;
  if (p.x + k * p.y > 0.0) p = vec2(p.x - k * p.y, -k * p.x - p.y) / 2.0;
  p.x -= clamp(p.x, -2.0 * r, 0.0);
  return -length(p) * sign(p.y);
}
void main() {
  vec2 p = vLocal;
  vec2 h = vHalf;
  int sprite = int(vShape.y + 0.5);
  float m = min(h.x, h.y);
  float d;
  vec3 rgb = vColor.rgb;
#ifdef BOX_ONLY
  d = Box(p, h, min(vShape.x, m));
#else
  if (sprite == 1) {            // circle
    d = length(p) - m;
  } else if (sprite == 2) {     // ring
    d = abs(length(p) - m * 0.8) - m * 0.2;
  } else if (sprite == 3) {     // coin: gold disc with a darker rim and a lighter face
    d = length(p) - m;
    float r = length(p) / m;
    rgb *= r > 0.8 ? 0.78 : (r > 0.62 && r < 0.7 ? 0.88 : 1.0);
  } else if (sprite == 4) {     // diamond
    d = (abs(p.x) / h.x + abs(p.y) / h.y - 1.0) * min(h.x, h.y) * 0.7;
    rgb *= p.y < 0.0 ? 1.15 : 0.9;
  } else if (sprite == 5) {     // star
    d = Star(vec2(p.x, -p.y), m);
  } else if (sprite == 6) {     // arrow pointing up
    vec2 q = vec2(p.x, -p.y);
    float head = Triangle(q - vec2(0.0, h.y * 0.3), m * 0.55);
    float shaft = Box(q + vec2(0.0, h.y * 0.35), vec2(h.x * 0.2, h.y * 0.42), 0.0);
    d = min(head, shaft);
  } else if (sprite == 7) {     // triangle pointing up
    d = Triangle(vec2(p.x, -p.y), m * 0.9);
  } else if (sprite == 8 || sprite == 9) {  // vibration on: a phone with shakes; off: struck through
    d = abs(Box(p, vec2(m * 0.28, m * 0.5), m * 0.08)) - m * 0.06;
    if (sprite == 8) {
      d = min(d, Box(vec2(abs(p.x) - m * 0.52, p.y), vec2(m * 0.05, m * 0.3), m * 0.04));
      d = min(d, Box(vec2(abs(p.x) - m * 0.74, p.y), vec2(m * 0.05, m * 0.18), m * 0.04));
    } else {
      vec2 a = vec2(-m * 0.7, -m * 0.7);
      vec2 e = vec2(m * 1.4, m * 1.4);
      vec2 w = p - a;
      d = min(d, length(w - e * clamp(dot(w, e) / dot(e, e), 0.0, 1.0)) - m * 0.07);
    }
  } else {
    d = Box(p, h, min(vShape.x, m));
  }
#endif
  float aa = max(vSoft, 0.75);
  float a = 1.0 - smoothstep(-aa, aa, d);
  int fill = int(vShape.z + 0.5);
  float amount = clamp(vShape.w, 0.0, 1.0);
  if (fill == 1 && (p.x + h.x) > amount * 2.0 * h.x) discard;
  if (fill == 2 && (h.y - p.y) > amount * 2.0 * h.y) discard;
#ifndef BOX_ONLY
  if (fill == 3) {
    float ang = atan(p.x, -p.y);
    if (ang < 0.0) ang += 2.0 * PI;
    if (ang > amount * 2.0 * PI) discard;
  }
#endif
  a *= vColor.a;
  if (a < 0.004) discard;
  oColor = vec4(rgb, a);
}
)";

inline constexpr const char* kParticleVs = R"(#version 330 core
layout(location=0) in vec2 aCorner;
layout(location=1) in vec3 iPos;
layout(location=2) in vec4 iColor;
layout(location=3) in float iSize;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
out vec2 vCorner;
out vec3 vWorld;
flat out vec4 vColor;
void main() {
  vec3 w = iPos + (uCamRight * aCorner.x + uCamUp * aCorner.y) * iSize * 0.5;
  vCorner = aCorner;
  vWorld = w;
  vColor = iColor;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

inline constexpr const char* kParticleFs = R"(
in vec2 vCorner;
in vec3 vWorld;
flat in vec4 vColor;
out vec4 oColor;
void main() {
  float r = length(vCorner);
  if (r > 1.0) discard;
  // Shade as a tiny sphere lit from the upper left so blobs read as drops.
  vec3 n = vec3(vCorner, sqrt(max(1.0 - r * r, 0.0)));
  float shade = 0.75 + 0.35 * max(dot(n, normalize(vec3(-0.4, 0.6, 0.7))), 0.0);
  vec3 c = ApplyFog(ToLinear(vColor.rgb) * shade, vWorld);
  oColor = vec4(ToSrgb(c), vColor.a * (1.0 - smoothstep(0.85, 1.0, r)));
}
)";

}  // namespace render::detail::shaders
