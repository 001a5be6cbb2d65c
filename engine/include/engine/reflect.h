#pragma once
// Type info per component class, declared once in the class:
//
//   class Foo : public engine::Component {
//    public:
//     ENGINE_COMPONENT(Foo)
//     static void Describe(engine::TypeBuilder<Foo>& t) {
//       t.Field("speed", &Foo::speed);
//       t.Operation("DoThing", &Foo::DoThing);
//     }
//     float speed = 4.2f;
//     void DoThing();
//   };
//
// A module registers its classes with one function (registry.Register<Foo>()). The data loader,
// Instantiate, Invoke, buttons, animation events and the data checker all read this info.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

// A resource by path (prefab, material, sprite, animator set-up); the loader resolves it.
// Typed refs may derive from it and are reflected as assets too.
struct AssetRef {
  std::string path;
  bool empty() const { return path.empty(); }
  friend bool operator==(const AssetRef&, const AssetRef&) = default;
};

// A reference held in a field: a scene object or a component (the slot tells which), or null.
struct ObjectRef {
  ObjectId id{};
  friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

enum class FieldKind { Bool, Int, Float, Double, String, Vector2, Vector3, Vector4, Rotation, Color, Object, Component, Enum, Asset };
// "bool", "int", "float", "double", "string", "vec2", "vec3", "vec4", "quat", "color", "object",
// "component", "enum", "asset"
std::string_view KindName(FieldKind k);

struct FieldValue;
using FieldList = std::vector<FieldValue>;
struct FieldValue {
  using Variant = std::variant<std::monostate, bool, int32_t, float, double, std::string, Vec2, Vec3, Vec4,
                               Quat, Color, ObjectRef, AssetRef, FieldList>;
  Variant v;

  FieldValue() = default;
  template <class X, class = std::enable_if_t<std::is_constructible_v<Variant, X&&> &&
                                              !std::is_same_v<std::decay_t<X>, FieldValue>>>
  FieldValue(X&& x) : v(std::forward<X>(x)) {}  // NOLINT: implicit on purpose
  FieldValue(const char* s) : v(std::string(s)) {}  // NOLINT

  template <class X>
  const X* As() const { return std::get_if<X>(&v); }
  template <class X>
  X* As() { return std::get_if<X>(&v); }
  bool IsNull() const { return std::holds_alternative<std::monostate>(v); }
};
bool operator==(const FieldValue& a, const FieldValue& b);

struct FieldInfo {
  std::string name;
  FieldKind kind = FieldKind::Int;
  bool isList = false;
  std::string refType;     // Component refs: class name of the target ("Component" = any)
  FieldValue defaultValue;  // as read from a default-constructed component
  std::function<FieldValue(const Component&)> get;
  // False (field unchanged) when the value does not fit the field's kind or reference type.
  std::function<bool(Component&, const FieldValue&)> set;
  // For numbers that level data sets: values outside [min, max] are refused by the loader and the
  // checker (a gate of two billion figures is no level).
  std::optional<std::pair<double, double>> range;
};

// What Field returns, to add limits right where a field is declared: t.Field(...).Range(0, 1000).
class FieldLimits {
 public:
  explicit FieldLimits(FieldInfo& info) : info_(&info) {}
  FieldLimits& Range(double min, double max) {
    info_->range = std::make_pair(min, max);
    return *this;
  }

 private:
  FieldInfo* info_;
};

struct OperationInfo {
  std::string name;
  std::optional<FieldKind> arg;  // one argument of this kind, or none
  std::function<void(Component&, const FieldValue&)> call;
};

struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;  // set by TypeBuilder::Base
  std::function<std::unique_ptr<Component>()> factory;  // empty for abstract classes
  uint8_t callbacks = 0xFF;                              // per-frame callbacks the class overrides
  std::vector<FieldInfo> fields;                         // base fields first
  std::vector<OperationInfo> operations;

  const FieldInfo* FindField(std::string_view n) const;
  const OperationInfo* FindOperation(std::string_view n) const;
  bool IsA(std::string_view typeName) const;  // this class or one of its bases
  std::unique_ptr<Component> Create() const { return factory ? factory() : nullptr; }
};

namespace detail {
template <class T>
struct IsHandle : std::false_type {};
template <class T>
struct IsHandle<Handle<T>> : std::true_type {
  using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Elem = T;
};

template <class T>
std::string RefTypeName() {
  if constexpr (requires { T::kTypeName; }) return std::string(T::kTypeName);
  else return "Component";
}

bool ConvertNumber(const FieldValue& v, double& out);  // float, double or int

// How one C++ type maps to a kind and to/from FieldValue.
template <class F>
struct FieldTraits {
  static constexpr bool kSupported = true;
  static FieldKind Kind() {
    if constexpr (std::is_same_v<F, bool>) return FieldKind::Bool;
    else if constexpr (std::is_enum_v<F>) return FieldKind::Enum;
    else if constexpr (std::is_same_v<F, int32_t>) return FieldKind::Int;
    else if constexpr (std::is_same_v<F, float>) return FieldKind::Float;
    else if constexpr (std::is_same_v<F, double>) return FieldKind::Double;
    else if constexpr (std::is_same_v<F, std::string>) return FieldKind::String;
    else if constexpr (std::is_same_v<F, Vec2>) return FieldKind::Vector2;
    else if constexpr (std::is_same_v<F, Vec3>) return FieldKind::Vector3;
    else if constexpr (std::is_same_v<F, Vec4>) return FieldKind::Vector4;
    else if constexpr (std::is_same_v<F, Quat>) return FieldKind::Rotation;
    else if constexpr (std::is_same_v<F, Color>) return FieldKind::Color;
    else if constexpr (std::is_same_v<F, Handle<GameObject>>) return FieldKind::Object;
    else if constexpr (IsHandle<F>::value) return FieldKind::Component;
    else if constexpr (std::is_base_of_v<AssetRef, F>) return FieldKind::Asset;
    else static_assert(sizeof(F) == 0, "field type not supported by reflection");
  }
  static std::string RefType() {
    if constexpr (IsHandle<F>::value && !std::is_same_v<F, Handle<GameObject>>)
      return RefTypeName<typename IsHandle<F>::Target>();
    else return {};
  }
  static FieldValue Get(const F& f) {
    if constexpr (std::is_enum_v<F>) {
      static_assert(sizeof(F) <= sizeof(int32_t), "enums are stored as 32-bit integers");
      return static_cast<int32_t>(f);
    } else if constexpr (IsHandle<F>::value) return ObjectRef{f.id()};
    else if constexpr (std::is_base_of_v<AssetRef, F>) return AssetRef{f.path};
    else return f;
  }
  static bool Set(F& f, const FieldValue& v) {
    if constexpr (std::is_enum_v<F>) {
      const int32_t* i = v.As<int32_t>();
      if (!i) return false;
      f = static_cast<F>(*i);
      return true;
    } else if constexpr (std::is_same_v<F, int32_t>) {
      // Data may carry whole numbers as floating point; a fraction does not fit.
      double d = 0.0;
      if (!ConvertNumber(v, d) || d != static_cast<double>(static_cast<int64_t>(d)) || d < -2147483648.0 ||
          d > 2147483647.0)
        return false;
      f = static_cast<int32_t>(d);
      return true;
    } else if constexpr (std::is_same_v<F, float> || std::is_same_v<F, double>) {
      double d = 0.0;
      if (!ConvertNumber(v, d)) return false;
      f = static_cast<F>(d);
      return true;
    } else if constexpr (std::is_same_v<F, Handle<GameObject>>) {
      const ObjectRef* r = v.As<ObjectRef>();
      if (!r) return false;
      if (Component* c = ResolveComponent(r->id)) {
        f = Handle<GameObject>::From(&c->gameObject());
      } else {
        f = Handle<GameObject>(ResolveObject(r->id) ? r->id : ObjectId{});
      }
      return true;
    } else if constexpr (IsHandle<F>::value) {
      using T = typename IsHandle<F>::Target;
      const ObjectRef* r = v.As<ObjectRef>();
      if (!r) return false;
      if (r->id.IsNull()) {
        f = F();
        return true;
      }
      T* target = nullptr;
      if (Component* c = ResolveComponent(r->id)) {
        target = dynamic_cast<T*>(c);
        if (!target) return false;
      } else if (GameObject* g = ResolveObject(r->id)) {
        target = g->GetComponent<T>();  // an object given for a component field: its first T
        if (!target) return false;
      }
      f = F::From(target);
      return true;
    } else if constexpr (std::is_base_of_v<AssetRef, F>) {
      const AssetRef* a = v.As<AssetRef>();
      const std::string* s = v.As<std::string>();
      if (!a && !s) return false;
      F fresh{};
      fresh.path = a ? a->path : *s;
      f = std::move(fresh);
      return true;
    } else {
      const F* x = v.As<F>();
      if (!x) return false;
      f = *x;
      return true;
    }
  }
};

template <class F>
struct ListTraits {
  static constexpr bool kList = false;
  using Elem = F;
};
template <class E, class A>
struct ListTraits<std::vector<E, A>> {
  static constexpr bool kList = true;
  using Elem = E;
};
}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  // Inherit the fields and operations of a reflected base class.
  template <class B>
  void Base() {
    static_assert(std::is_base_of_v<B, T> && std::is_base_of_v<Component, B>);
    const TypeInfo& b = B::Type();
    info_.base = &b;
    for (const FieldInfo& f : b.fields) info_.fields.push_back(f);
    for (const OperationInfo& o : b.operations) info_.operations.push_back(o);
  }

  template <class F, class C>
  FieldLimits Field(std::string name, F C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    using L = detail::ListTraits<F>;
    using E = typename L::Elem;
    using Tr = detail::FieldTraits<E>;
    FieldInfo fi;
    fi.name = std::move(name);
    fi.kind = Tr::Kind();
    fi.isList = L::kList;
    fi.refType = Tr::RefType();
    fi.get = [member](const Component& c) -> FieldValue {
      const F& f = static_cast<const T&>(c).*member;
      if constexpr (L::kList) {
        FieldList out;
        out.reserve(f.size());
        for (const E& e : f) out.push_back(Tr::Get(e));
        return out;
      } else {
        return Tr::Get(f);
      }
    };
    fi.set = [member](Component& c, const FieldValue& v) -> bool {
      F& f = static_cast<T&>(c).*member;
      if constexpr (L::kList) {
        const FieldList* list = v.As<FieldList>();
        if (!list) return false;
        F fresh;
        fresh.resize(list->size());
        for (size_t i = 0; i < list->size(); ++i)
          if (!Tr::Set(fresh[i], (*list)[i])) return false;
        f = std::move(fresh);
        return true;
      } else {
        return Tr::Set(f, v);
      }
    };
    return FieldLimits(Replace(std::move(fi)));
  }

  template <class C>
  void Operation(std::string name, void (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    OperationInfo op;
    op.name = std::move(name);
    op.call = [fn](Component& c, const FieldValue&) { (static_cast<T&>(c).*fn)(); };
    ReplaceOp(std::move(op));
  }

  // One argument (bool, int, float, string, enum...), passed by buttons or animation events.
  template <class C, class A>
  void Operation(std::string name, void (C::*fn)(A)) {
    static_assert(std::is_base_of_v<C, T>);
    using Arg = std::remove_cvref_t<A>;
    using Tr = detail::FieldTraits<Arg>;
    OperationInfo op;
    op.name = std::move(name);
    op.arg = Tr::Kind();
    op.call = [fn](Component& c, const FieldValue& v) {
      Arg a{};
      if (Tr::Set(a, v)) (static_cast<T&>(c).*fn)(a);
    };
    ReplaceOp(std::move(op));
  }

 private:
  // A derived class may redeclare a base field or operation; the last declaration wins.
  FieldInfo& Replace(FieldInfo fi) {
    for (FieldInfo& f : info_.fields)
      if (f.name == fi.name) {
        f = std::move(fi);
        return f;
      }
    info_.fields.push_back(std::move(fi));
    return info_.fields.back();
  }
  void ReplaceOp(OperationInfo op) {
    for (OperationInfo& o : info_.operations)
      if (o.name == op.name) {
        o = std::move(op);
        return;
      }
    info_.operations.push_back(std::move(op));
  }
  TypeInfo& info_;
};

namespace detail {
template <class T>
TypeInfo BuildTypeInfo(const char* name) {
  TypeInfo info;
  info.name = name;
  constexpr bool kCreatable = std::is_default_constructible_v<T> && !std::is_abstract_v<T>;
  if constexpr (kCreatable) info.factory = [] { return std::unique_ptr<Component>(new T()); };
  info.callbacks = CallbackMask<T>();
  TypeBuilder<T> builder(info);
  if constexpr (requires { T::Describe(builder); }) T::Describe(builder);
  if constexpr (kCreatable) {
    T fresh;
    for (FieldInfo& f : info.fields) f.defaultValue = f.get(fresh);
  }
  return info;
}
template <class T>
const TypeInfo& TypeInfoOf(const char* name) {
  static const TypeInfo info = BuildTypeInfo<T>(name);
  return info;
}
}  // namespace detail

// Class name -> type info and factory. One per world.
class Registry {
 public:
  template <class T>
  const TypeInfo& Register() { return Add(T::Type()); }
  const TypeInfo& Add(const TypeInfo& info);  // a second add of the same name keeps the first
  const TypeInfo* Find(std::string_view name) const;
  const std::vector<const TypeInfo*>& types() const { return types_; }  // registration order
  std::unique_ptr<Component> Create(std::string_view name) const;

 private:
  std::vector<const TypeInfo*> types_;
};

// Core has no components of its own; kept so every module registers the same way.
void RegisterCoreComponents(Registry& registry);

}  // namespace engine

#define ENGINE_COMPONENT(T)                                                                   \
 public:                                                                                      \
  [[maybe_unused]] static constexpr std::string_view kTypeName = #T;                          \
  static const ::engine::TypeInfo& Type() { return ::engine::detail::TypeInfoOf<T>(#T); } \
  const ::engine::TypeInfo& typeInfo() const override { return Type(); }
