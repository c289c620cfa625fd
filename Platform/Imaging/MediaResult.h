#pragma once

#include <string>
#include <utility>
#include <variant>

namespace platform {

// What went wrong and where, e.g. "Cannot decode /a/b.jpg: Unsupported image format".
struct MediaError {
    std::string message;
};

// A value or the error that prevented it. Media calls return these instead of throwing.
template <class T>
class MediaResult {
public:
    MediaResult(T value) : m_state(std::move(value)) {}
    MediaResult(MediaError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<T>(m_state); }
    const T& value() const { return std::get<T>(m_state); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

    // Empty when the call succeeded.
    const std::string& error() const
    {
        static const std::string none;
        const auto* failure = std::get_if<MediaError>(&m_state);
        return failure ? failure->message : none;
    }

private:
    std::variant<T, MediaError> m_state;
};

} // namespace platform
