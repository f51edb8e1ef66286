#pragma once

// An optional value kept once on the heap, shared by the copies of its holder and never changed:
// a holder that most often lacks a large value, or is copied whole, carries only a pointer.

#include <memory>
#include <optional>
#include <utility>

namespace orvia {

template <typename T> class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(T value) : m_value(std::make_shared<const T>(std::move(value))) {}
    SharedOptional(std::optional<T> value) {
        if (value)
            m_value = std::make_shared<const T>(std::move(*value));
    }

    bool has_value() const { return bool(m_value); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return m_value.get(); }

private:
    std::shared_ptr<const T> m_value;
};

} // namespace orvia
