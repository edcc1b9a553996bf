#pragma once
// Result<T, E>: a value or an error, the one failure type shared by every
// subsystem (g++ 12 has no std::expected).
//
//   util::Result<int, Error> parse(...) {
//       if (bad) return util::fail(Error{Kind::Invalid, "x: not a number"});
//       return 42;
//   }
//   auto r = parse(...);
//   if (!r) return util::fail(r.error());   // pass the message on unchanged
//   use(*r);
//
// Reading value() of an error, or error() of a value, is a bug: it asserts.
#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace util {

// The error half, made by util::fail so that a Result can be built from it.
template <class E>
struct Failure {
    E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
    return Failure<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(const T& value) : m_state(std::in_place_index<0>, value) {}
    Result(T&& value) : m_state(std::in_place_index<0>, std::move(value)) {}
    template <class U,
              class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                       !std::is_same_v<std::decay_t<U>, Result> &&
                                       !std::is_same_v<std::decay_t<U>, T>>>
    Result(U&& value) : m_state(std::in_place_index<0>, T(std::forward<U>(value))) {}
    template <class G>
    Result(Failure<G> failure) : m_state(std::in_place_index<1>, E(std::move(failure.error))) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok() && "Result::value() on an error");
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(ok() && "Result::value() on an error");
        return std::get<0>(m_state);
    }
    T&& value() && {
        assert(ok() && "Result::value() on an error");
        return std::get<0>(std::move(m_state));
    }
    E& error() & {
        assert(!ok() && "Result::error() on a value");
        return std::get<1>(m_state);
    }
    const E& error() const& {
        assert(!ok() && "Result::error() on a value");
        return std::get<1>(m_state);
    }
    E&& error() && {
        assert(!ok() && "Result::error() on a value");
        return std::get<1>(std::move(m_state));
    }

    T value_or(T fallback) const& { return ok() ? std::get<0>(m_state) : std::move(fallback); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> m_state;
};

// A Result with no value: success, or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class G>
    Result(Failure<G> failure) : m_error(E(std::move(failure.error))) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    E& error() & {
        assert(!ok() && "Result::error() on success");
        return *m_error;
    }
    const E& error() const& {
        assert(!ok() && "Result::error() on success");
        return *m_error;
    }
    E&& error() && {
        assert(!ok() && "Result::error() on success");
        return std::move(*m_error);
    }

private:
    std::optional<E> m_error;
};

}  // namespace util
