// A behaviour declares, once, its editor-set fields, its button operations and its run-wide
// values. The scene loader binds and checks fields from this list, buttons find operations in it,
// and scenario scripts read and set run-wide values through it.
//
//   static void describe(Schema<Store>& s) {
//       s.field("SelectBtn", &Store::SelectBtn);
//       s.field("UnlockCube", &Store::UnlockCube, at_least(5));
//       s.operation("BuyMethod", &Store::BuyMethod);
//       s.run_wide("CarNo", &Store::CarNo);
//   }
#pragma once

#include "platform/runtime/assets.hpp"
#include "platform/runtime/curve.hpp"
#include "platform/runtime/math.hpp"
#include "platform/runtime/object.hpp"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace kerbside {

class Behaviour;

// A field's value did not fit; the message says what was expected.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What binding a field needs from the scene being loaded.
class BindContext {
public:
    virtual ~BindContext() = default;
    // Absolute ("/UI/Panel") or relative to the behaviour's object ("Wheel", "../Body").
    virtual Object* resolve(std::string_view path) = 0;
    // Null means there is no such material; the codec turns that into a FieldError.
    virtual Material* material(const std::string& name) = 0;
    virtual bool has_picture(const std::string& name) = 0;
};

// Schema::field copies these into the FieldInfo, but its bind function uses only min_count, and
// only for vector fields. Whether a missing field is acceptable has to be decided before bind is
// called, since bind needs a value to read.
struct FieldOptions {
    bool optional = false;
    std::size_t min_count = 0;
};
inline FieldOptions optional() {
    return {true, 0};
}
// The field stays required. With at_least(5), an array of four entries is refused with "expected
// at least 5 ..., got 4".
inline FieldOptions at_least(std::size_t n) {
    return {false, n};
}

// Name a component type in messages: `static constexpr const char* kind_name = "label";`.
template <class T>
constexpr const char* kind_name_of() {
    // The requires test lets a component without a kind_name compile and fall back to the general
    // word.
    if constexpr (requires { T::kind_name; })
        return T::kind_name;
    else
        return "component";
}

std::string describe_json(const nlohmann::json& v);
// True when `v` is a whole number from `lo` to `hi`, put in `out`; a number past 64 bits is out of
// range, never wrapped into it.
bool integer_in(const nlohmann::json& v, long long lo, long long hi, long long& out);
Color parse_color(const nlohmann::json& v); // "#rrggbb", "#rrggbbaa" or [r, g, b(, a)] in 0..1
Vec3 parse_vec3(const nlohmann::json& v);
Curve parse_curve(const nlohmann::json& v);

namespace detail {

// Tells vector members from single values at compile time, so that bind can pass min_count and
// objects_of can descend into the elements.
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {
    using element = T;
};

// Left undefined on purpose of the specialisations below: a member type without a codec fails to
// compile when it is passed to Schema::field, not when a scene loads. A codec supplies read(), and
// also `expected` if it is to serve as a vector element.
template <class M>
struct FieldCodec;

template <>
struct FieldCodec<Object*> {
    static constexpr const char* expected = "an object path";
    static Object* read(const nlohmann::json& v, BindContext& ctx) {
        if (!v.is_string())
            throw FieldError(std::string("expected an object path, got ") + describe_json(v));
        // The context does the lookup, so relative paths start from the object whose behaviour is
        // being bound. The target must already exist at that point, or the path counts as naming
        // no object.
        Object* o = ctx.resolve(v.get<std::string>());
        if (!o)
            throw FieldError("expected an object path, but \"" + v.get<std::string>() +
                             "\" names no object");
        return o;
    }
};

// Covers pointers to any type derived from Component; T must be a complete type here for the base
// class test to work.
template <class T>
requires std::is_base_of_v<Component, T>
struct FieldCodec<T*> {
    static constexpr const char* expected = "an object path";
    static T* read(const nlohmann::json& v, BindContext& ctx) {
        // Reusing the object codec reports a wrong type or unknown path first. It also guarantees
        // that `v` is a text, which the message below relies on.
        Object* o = FieldCodec<Object*>::read(v, ctx);
        // A path to an existing object is not enough: the object must carry a T, otherwise the
        // field is refused rather than left null.
        T* c = o->get<T>();
        if (!c)
            throw FieldError(std::string("expected an object with a ") + kind_name_of<T>() +
                             ", but \"" + v.get<std::string>() + "\" has none");
        return c;
    }
};

template <>
struct FieldCodec<Material*> {
    static constexpr const char* expected = "a material name";
    static Material* read(const nlohmann::json& v, BindContext& ctx) {
        if (!v.is_string()) throw FieldError("expected a material name, got " + describe_json(v));
        Material* m = ctx.material(v.get<std::string>());
        if (!m)
            throw FieldError("expected a material name, but \"" + v.get<std::string>() +
                             "\" is no material");
        return m;
    }
};

template <>
struct FieldCodec<Picture> {
    static constexpr const char* expected = "a picture name";
    static Picture read(const nlohmann::json& v, BindContext& ctx) {
        if (!v.is_string()) throw FieldError("expected a picture name, got " + describe_json(v));
        std::string name = v.get<std::string>();
        // The field stores just the name, so a misspelt picture has to be caught here, while the
        // field can still be named in the message.
        if (!ctx.has_picture(name))
            throw FieldError("expected a picture name, but \"" + name + "\" is no picture");
        return Picture{name};
    }
};

template <>
struct FieldCodec<bool> {
    static constexpr const char* expected = "true or false";
    static bool read(const nlohmann::json& v, BindContext&) {
        // Strict: neither 1 nor the text "true" is converted.
        if (!v.is_boolean()) throw FieldError("expected true or false, got " + describe_json(v));
        return v.get<bool>();
    }
};

template <>
struct FieldCodec<std::string> {
    static constexpr const char* expected = "a text";
    static std::string read(const nlohmann::json& v, BindContext&) {
        if (!v.is_string()) throw FieldError("expected a text, got " + describe_json(v));
        return v.get<std::string>();
    }
};

// bool counts as arithmetic too, but has its own codec above, so numbers and truth values do not
// mix.
template <class N>
requires std::is_arithmetic_v<N> &&(!std::is_same_v<N, bool>)struct FieldCodec<N> {
    static constexpr const char* expected = std::is_integral_v<N> ? "an integer" : "a number";
    static N read(const nlohmann::json& v, BindContext&) {
        if constexpr (std::is_integral_v<N>) {
            // Tested apart from the range so that the message fits the mistake: 2.5 is "expected
            // an integer", while 300 for an 8-bit unsigned field is "expected an integer from 0 to
            // 255". A value written 5.0 is a float to the JSON library and is refused as well.
            if (!v.is_number_integer())
                throw FieldError(std::string("expected an integer, got ") + describe_json(v));
            constexpr long long lo = static_cast<long long>(std::numeric_limits<N>::min());
            // integer_in works in long long, so the upper bound of a 64-bit unsigned field is
            // capped at LLONG_MAX; narrower types keep their own maximum.
            constexpr long long hi =
                std::numeric_limits<N>::max() > static_cast<unsigned long long>(LLONG_MAX)
                    ? LLONG_MAX
                    : static_cast<long long>(std::numeric_limits<N>::max());
            long long x = 0;
            if (!integer_in(v, lo, hi, x))
                throw FieldError("expected an integer from " + std::to_string(lo) + " to " +
                                 std::to_string(hi) + ", got " + describe_json(v));
            // The cast cannot lose anything, since x has been checked against N's own limits.
            return static_cast<N>(x);
        } else {
            // Whole numbers are accepted for floating-point fields, so 3 need not be written 3.0.
            if (!v.is_number())
                throw FieldError(std::string("expected a number, got ") + describe_json(v));
            return v.get<N>();
        }
    }
};

template <>
struct FieldCodec<Color> {
    static constexpr const char* expected = "a colour";
    static Color read(const nlohmann::json& v, BindContext&) { return parse_color(v); }
};

template <>
struct FieldCodec<Vec3> {
    static constexpr const char* expected = "[x, y, z]";
    static Vec3 read(const nlohmann::json& v, BindContext&) { return parse_vec3(v); }
};

template <>
struct FieldCodec<Curve> {
    static constexpr const char* expected = "a curve";
    static Curve read(const nlohmann::json& v, BindContext&) { return parse_curve(v); }
};

// Reads a JSON array element by element through the element type's codec. It has no `expected` of
// its own and its read() takes an extra argument, so vectors of vectors are not supported.
template <class E>
struct FieldCodec<std::vector<E>> {
    static std::vector<E> read(const nlohmann::json& v, BindContext& ctx, std::size_t min_count) {
        if (!v.is_array())
            throw FieldError(std::string("expected an array of ") + plural() + ", got " +
                             describe_json(v));
        // With the default min_count of 0 an empty array is valid.
        if (v.size() < min_count)
            throw FieldError("expected at least " + std::to_string(min_count) + " " + plural() +
                             ", got " + std::to_string(v.size()));
        // Filled as a local, so a bad element throws before the behaviour's member is assigned and
        // its old contents remain.
        std::vector<E> out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            try {
                out.push_back(FieldCodec<E>::read(v[i], ctx));
            } catch (const FieldError& e) {
                // Puts the index in front of the element's message, for example "[2]: expected a
                // text, got null", so the faulty entry can be found in a long list.
                throw FieldError("[" + std::to_string(i) + "]: " + e.what());
            }
        }
        return out;
    }
    // Drops the article and adds an s: "an object path" becomes "object paths".
    static std::string plural() {
        std::string s = FieldCodec<E>::expected;
        if (s.rfind("an ", 0) == 0)
            s = s.substr(3);
        else if (s.rfind("a ", 0) == 0)
            s = s.substr(2);
        return s + "s";
    }
};

// Chooses by member type at compile time. An unset reference yields one null entry, not an empty
// list, so callers must be ready for null.
template <class M>
std::vector<Object*> objects_of(const M& value) {
    if constexpr (std::is_same_v<M, Object*>) {
        return {value};
    } else if constexpr (std::is_pointer_v<M> &&
                         std::is_base_of_v<Component, std::remove_pointer_t<M>>) {
        // A component is represented by the object that owns it.
        return {value ? &value->object() : nullptr};
    } else if constexpr (is_vector<M>::value) {
        std::vector<Object*> out;
        for (auto& e : value) {
            // Recurses per element and joins the results in order; elements that are not
            // references add nothing.
            auto one = objects_of(e);
            out.insert(out.end(), one.begin(), one.end());
        }
        return out;
    } else {
        return {};
    }
}

// Produces text that the parse_run_wide overload for the same type can read back.
template <class V>
std::string run_wide_text(const V& v) {
    if constexpr (std::is_same_v<V, bool>)
        return v ? "true" : "false";
    else if constexpr (std::is_same_v<V, std::string>)
        return v;
    else if constexpr (std::is_integral_v<V>)
        return std::to_string(v);
    else {
        // to_string writes six decimals, so 2.5 arrives as "2.500000" and is trimmed to "2.5". For
        // 100 the loop stops at the point, leaving "100.", and the next step removes the point;
        // the zeros before it are kept.
        std::string s = std::to_string(v);
        while (s.size() > 1 && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
}
// These overloads decide which types run_wide() accepts: the variable is passed by reference, so
// another type, such as unsigned, does not compile.
bool parse_run_wide(std::string_view text, bool& out);
bool parse_run_wide(std::string_view text, int& out);
bool parse_run_wide(std::string_view text, float& out);
bool parse_run_wide(std::string_view text, double& out);
bool parse_run_wide(std::string_view text, std::string& out);

} // namespace detail

// One declared field with its member type hidden behind functions, so a loader can handle the
// fields of different behaviours alike.
struct FieldInfo {
    std::string name;
    FieldOptions options;
    // Throws FieldError when the value does not fit. The Behaviour must really be of the type that
    // declared the field, as the cast inside is unchecked.
    std::function<void(Behaviour&, const nlohmann::json&, BindContext&)> bind;
    // The objects a reference field points at, for scenario targets; empty for plain values.
    std::function<std::vector<Object*>(const Behaviour&)> objects;
};

// `call` has one signature for both kinds of method; when takes_int is false the int passed is
// ignored.
struct OperationInfo {
    std::string name;
    bool takes_int = false;
    std::function<void(Behaviour&, int)> call;
};

// Access by text to a variable that lives elsewhere. `set` returns false and leaves the variable
// alone when the text does not parse.
struct RunWideInfo {
    std::string name;
    std::function<std::string()> get;
    std::function<bool(std::string_view)> set;
    std::function<void()> reset;
};

// The record behind one behaviour class. Schema fills the three lists and behaviour_type() sets
// `create`; neither sets `name`.
struct BehaviourType {
    std::string name;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    std::vector<RunWideInfo> run_wide;
    std::function<Behaviour&(Object&)> create;

    const FieldInfo* field(std::string_view n) const;
    const OperationInfo* operation(std::string_view n) const;
    const RunWideInfo* run_wide_value(std::string_view n) const;
};

// A thin writer over a BehaviourType: calls append entries and return the schema for chaining.
// Names are not checked for repeats, and lookups return the earliest match.
template <class T>
class Schema {
public:
    explicit Schema(BehaviourType& type) : type_(type) {}

    template <class M>
    Schema& field(const char* name, M T::*member, FieldOptions opts = {}) {
        FieldInfo f;
        f.name = name;
        f.options = opts;
        // Captures the member pointer and options by value, because the function outlives the
        // Schema, which is a local in behaviour_type().
        f.bind = [member, opts](Behaviour& b, const nlohmann::json& v, BindContext& ctx) {
            auto& self = static_cast<T&>(b);
            if constexpr (detail::is_vector<M>::value)
                self.*member = detail::FieldCodec<M>::read(v, ctx, opts.min_count);
            else
                self.*member = detail::FieldCodec<M>::read(v, ctx);
        };
        f.objects = [member](const Behaviour& b) {
            return detail::objects_of(static_cast<const T&>(b).*member);
        };
        type_.fields.push_back(std::move(f));
        return *this;
    }

    // The overload is picked from the method's signature, so describe() need not say whether an
    // argument is taken.
    Schema& operation(const char* name, void (T::*fn)()) {
        type_.operations.push_back(
            {name, false, [fn](Behaviour& b, int) { (static_cast<T&>(b).*fn)(); }});
        return *this;
    }
    Schema& operation(const char* name, void (T::*fn)(int)) {
        type_.operations.push_back(
            {name, true, [fn](Behaviour& b, int arg) { (static_cast<T&>(b).*fn)(arg); }});
        return *this;
    }

    // Keeps the address, so the variable must live as long as the type record; a static data
    // member does, and its address is an ordinary pointer.
    template <class V>
    Schema& run_wide(const char* name, V* value) {
        type_.run_wide.push_back(
            {name, [value] { return detail::run_wide_text(*value); },
             [value](std::string_view text) { return detail::parse_run_wide(text, *value); },
             [value] { *value = V{}; }});
        return *this;
    }

private:
    BehaviourType& type_;
};

namespace detail {
template <class T>
BehaviourType& behaviour_type_storage() {
    // One record per T for the whole program, not const here so that behaviour_type() can fill it.
    static BehaviourType type;
    return type;
}
} // namespace detail

// The type record of T, described once on first use.
template <class T>
const BehaviourType& behaviour_type() {
    // A static initialiser runs once even with several threads calling. Were describe() run again,
    // its entries would be appended to the lists a second time.
    static const BehaviourType& type = []() -> BehaviourType& {
        BehaviourType& t = detail::behaviour_type_storage<T>();
        if constexpr (requires(Schema<T> & s) { T::describe(s); }) {
            // Reached only when T has a describe(); a behaviour without one gets empty lists but
            // can still be created.
            Schema<T> schema(t);
            T::describe(schema);
        }
        t.create = [](Object& o) -> Behaviour& { return o.add<T>(); };
        return t;
    }();
    return type;
}

} // namespace kerbside
