/*
 * Checks the type descriptions that components build in Describe: field kinds and defaults,
 * writing and reading fields by name, calling operations by name, inheritance and the registry.
 * Sample supplies one field for each case in the kind table, and Derived adds inheritance and a
 * redeclared field. The tests go through TypeInfo and then compare with the plain C++ members, so
 * both views of a component have to agree.
 */
#include <gtest/gtest.h>

#include "recorder.h"

namespace {
using coretest::WorldFixture;
using engine::FieldKind;
using engine::FieldValue;
using engine::GameObject;
using engine::Handle;

// The member initializers double as expected values: the tests look for 4.2, "Level", blue and a
// one-element path as registered defaults, and count from the initial 3. Changing an initializer
// or adding a field here means changing those tests too.
class Sample : public engine::Component {
 public:
  ENGINE_COMPONENT(Sample)
  enum class colors : int32_t { red = 0, blue = 1, yellow = 2 };
  static void Describe(engine::TypeBuilder<Sample>& t) {
    t.Field("flag", &Sample::flag);
    t.Field("count", &Sample::count);
    t.Field("speed", &Sample::speed);
    t.Field("precise", &Sample::precise);
    t.Field("title", &Sample::title);
    t.Field("offset2", &Sample::offset2);
    t.Field("offset", &Sample::offset);
    t.Field("tint4", &Sample::tint4);
    t.Field("turn", &Sample::turn);
    t.Field("color", &Sample::color);
    t.Field("target", &Sample::target);
    t.Field("other", &Sample::other);
    t.Field("shade", &Sample::shade);
    t.Field("mat", &Sample::mat);
    t.Field("path", &Sample::path);
    t.Field("peers", &Sample::peers);
    t.Operation("Bump", &Sample::Bump);
    t.Operation("Add", &Sample::Add);
  }
  bool flag = true;
  int32_t count = 3;
  float speed = 4.2f;
  double precise = 0.5;
  std::string title = "Level";
  engine::Vec2 offset2{1, 2};
  engine::Vec3 offset{0, 1, 0};
  engine::Vec4 tint4{1, 1, 1, 0};
  engine::Quat turn{1, 0, 0, 0};
  engine::Color color{1, 0, 0, 1};
  Handle<GameObject> target;
  Handle<Sample> other;
  colors shade = colors::blue;
  engine::AssetRef mat;
  std::vector<engine::Vec3> path{{0, 0, 1}};
  std::vector<Handle<Sample>> peers;
  void Bump() { ++count; }
  void Add(int n) { count += n; }
};

class Derived : public Sample {
 public:
  ENGINE_COMPONENT(Derived)
  static void Describe(engine::TypeBuilder<Derived>& t) {
    // Brings in the 16 fields and the operations of Sample. The later "speed" entry matches an
    // inherited name and must not add a second field, so the total is 16 + 1 = 17.
    t.Base<Sample>();
    t.Field("extra", &Derived::extra);
    t.Field("speed", &Derived::speed);  // redeclared: stays one field
  }
  int32_t extra = 11;
};

TEST(Reflect, FieldsHaveKindsDefaultsAndNames) {
  const engine::TypeInfo& t = Sample::Type();
  EXPECT_EQ(t.name, "Sample");
  struct Case {
    const char* field;
    FieldKind kind;
    bool list;
    const char* kindName;
  };
  const Case cases[] = {
      {"flag", FieldKind::Bool, false, "bool"},        {"count", FieldKind::Int, false, "int"},
      {"speed", FieldKind::Float, false, "float"},     {"precise", FieldKind::Double, false, "double"},
      {"title", FieldKind::String, false, "string"},   {"offset2", FieldKind::Vector2, false, "vec2"},
      {"offset", FieldKind::Vector3, false, "vec3"},   {"tint4", FieldKind::Vector4, false, "vec4"},
      {"turn", FieldKind::Rotation, false, "quat"},    {"color", FieldKind::Color, false, "color"},
      {"target", FieldKind::Object, false, "object"},  {"other", FieldKind::Component, false, "component"},
      {"shade", FieldKind::Enum, false, "enum"},       {"mat", FieldKind::Asset, false, "asset"},
      {"path", FieldKind::Vector3, true, "vec3"},      {"peers", FieldKind::Component, true, "component"},
  };
  // The sizes must match, so a field added to Describe without a row here fails the test instead
  // of going unchecked.
  ASSERT_EQ(t.fields.size(), std::size(cases));
  for (const Case& c : cases) {
    const engine::FieldInfo* f = t.FindField(c.field);
    ASSERT_NE(f, nullptr) << c.field;
    EXPECT_EQ(f->kind, c.kind) << c.field;
    // For a list, kind describes the element: path is a Vector3 with isList set, not a kind of its
    // own.
    EXPECT_EQ(f->isList, c.list) << c.field;
    EXPECT_EQ(engine::KindName(f->kind), c.kindName) << c.field;
  }
  EXPECT_EQ(t.FindField("other")->refType, "Sample");
  EXPECT_EQ(*t.FindField("speed")->defaultValue.As<float>(), 4.2f);
  // An enum default is held as its int32_t value, and blue is 1.
  EXPECT_EQ(*t.FindField("shade")->defaultValue.As<int32_t>(), 1);
  EXPECT_EQ(*t.FindField("title")->defaultValue.As<std::string>(), "Level");
  EXPECT_EQ(t.FindField("path")->defaultValue.As<engine::FieldList>()->size(), 1u);
}

TEST(Reflect, SetChecksKindAndReferenceType) {
  WorldFixture f;
  GameObject* g = f.world.CreateObject("g");
  Sample* s = g->AddComponent<Sample>();
  GameObject* plain = f.world.CreateObject("plain");
  plain->AddComponent<coretest::Recorder>();
  GameObject* withSample = f.world.CreateObject("withSample");
  Sample* s2 = withSample->AddComponent<Sample>();
  const engine::TypeInfo& t = s->typeInfo();
  // Returns whether the field accepted the value. The lookup result is dereferenced unchecked, so
  // the name must be one that Describe registers.
  auto set = [&](const char* name, const FieldValue& v) { return t.FindField(name)->set(*s, v); };

  EXPECT_TRUE(set("speed", 7));  // an int fits a float
  EXPECT_EQ(s->speed, 7.0f);
  // An int field takes a floating value when it is whole and in range: 2.5 has a fraction and 3e10
  // is above the int32_t maximum of 2147483647, while 4.0 below is accepted. A refused value
  // leaves the field as it was, hence count is still 3.
  EXPECT_FALSE(set("count", 2.5f));
  EXPECT_FALSE(set("count", 3e10));
  EXPECT_EQ(s->count, 3);
  EXPECT_TRUE(set("count", 4.0));
  EXPECT_EQ(s->count, 4);
  EXPECT_TRUE(set("count", 3));
  EXPECT_FALSE(set("title", 5));
  // Enum fields are written through their integer value; 2 is yellow.
  EXPECT_TRUE(set("shade", 2));
  EXPECT_EQ(s->shade, Sample::colors::yellow);
  EXPECT_TRUE(set("mat", "Materials/Red"));
  EXPECT_EQ(s->mat.path, "Materials/Red");
  EXPECT_TRUE(set("color", engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(s->color, (engine::Color{0, 1, 0, 1}));

  // Builds a reference from an id, which objects and components both have, so the same helper
  // serves either kind of target.
  const auto ref = [](auto* p) { return FieldValue(engine::ObjectRef{p->id()}); };
  EXPECT_FALSE(set("other", ref(plain->GetComponent<coretest::Recorder>()))) << "wrong component type";
  EXPECT_FALSE(s->other);
  // An object is accepted for a component field when it holds a component of the field's type;
  // plain holds just a Recorder.
  EXPECT_FALSE(set("other", ref(plain))) << "object without that component";
  EXPECT_TRUE(set("other", ref(withSample))) << "an object stands for its component";
  EXPECT_EQ(s->other.Get(), s2);
  EXPECT_TRUE(set("target", ref(s2))) << "a component stands for its object";
  EXPECT_EQ(s->target.Get(), withSample);
  // An empty reference is a valid value that clears the handle, unlike the refused ones above.
  EXPECT_TRUE(set("other", FieldValue(engine::ObjectRef{})));
  EXPECT_FALSE(s->other);

  EXPECT_TRUE(set("peers", engine::FieldList{ref(s2), ref(s)}));
  ASSERT_EQ(s->peers.size(), 2u);
  EXPECT_EQ(s->peers[1].Get(), s);
  // The good first entry must not be applied either: the field keeps its earlier two elements, s2
  // and s, which the read through get confirms.
  EXPECT_FALSE(set("peers", engine::FieldList{ref(s2), ref(plain)})) << "one bad entry refuses the list";
  EXPECT_EQ(s->peers.size(), 2u);
  EXPECT_EQ(t.FindField("peers")->get(*s), (FieldValue(engine::FieldList{ref(s2), ref(s)})));
}

TEST(Reflect, OperationsByName) {
  WorldFixture f;
  Sample* s = f.world.CreateObject("g")->AddComponent<Sample>();
  EXPECT_TRUE(s->CallOperation("Bump"));
  EXPECT_EQ(s->count, 4);
  // The refused call must not run Add. The count goes 3, then 4 after Bump, then 14 after Add with
  // 10, so a stray run would show in the last figure.
  EXPECT_FALSE(s->CallOperation("Add")) << "needs its argument";
  EXPECT_TRUE(s->CallOperation("Add", 10));
  EXPECT_EQ(s->count, 14);
  EXPECT_EQ(*Sample::Type().FindOperation("Add")->arg, FieldKind::Int);
}

TEST(Reflect, DerivedClassesInheritAndRegistryEnumerates) {
  const engine::TypeInfo& d = Derived::Type();
  EXPECT_EQ(d.fields.size(), Sample::Type().fields.size() + 1);
  EXPECT_NE(d.FindField("extra"), nullptr);
  EXPECT_TRUE(d.IsA("Sample"));
  EXPECT_FALSE(Sample::Type().IsA("Derived"));
  EXPECT_NE(d.FindOperation("Bump"), nullptr);

  engine::Registry r;
  r.Register<Sample>();
  r.Register<Derived>();
  // Registering a type again has no effect: two types remain, in order of first registration,
  // which puts Derived at index 1.
  r.Register<Sample>();
  ASSERT_EQ(r.types().size(), 2u);
  EXPECT_EQ(r.types()[1]->name, "Derived");
  auto made = r.Create("Derived");
  ASSERT_NE(made, nullptr);
  // Compares addresses, not names: a component made by name must report the same TypeInfo object
  // that Derived::Type() returns.
  EXPECT_EQ(&made->typeInfo(), &d);
  EXPECT_EQ(r.Create("Nope"), nullptr);

  WorldFixture f;
  GameObject* g = f.world.CreateObject("g");
  // Adds a component known just by its run-time type. The search for the base class Sample must
  // then find this Derived.
  engine::Component* c = g->AddComponent(*r.Find("Derived"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(g->GetComponent<Sample>(), c);
}

}  // namespace
