#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

// In-process notifications by name, delivered synchronously on the posting thread (the main
// thread in practice). An observation ends when its token is destroyed, so an observer held
// as a member can never be called after its owner is gone.
class NotificationCenter {
public:
    using UserInfo = nlohmann::json;
    using Handler = std::function<void(const UserInfo&)>;

    class Observation {
    public:
        Observation() = default;
        Observation(Observation&&) noexcept = default;
        Observation& operator=(Observation&&) noexcept = default;
        ~Observation();
        void reset();
        explicit operator bool() const { return m_id != 0; }

    private:
        friend class NotificationCenter;
        Observation(std::weak_ptr<NotificationCenter*> center, std::uint64_t id) : m_center(std::move(center)), m_id(id) {}
        std::weak_ptr<NotificationCenter*> m_center;
        std::uint64_t m_id = 0;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    [[nodiscard]] Observation observe(const std::string& name, Handler handler);
    void post(const std::string& name, const UserInfo& userInfo = UserInfo::object());

    static NotificationCenter& shared();

private:
    void remove(std::uint64_t id);

    struct Entry {
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    std::map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_nextId = 1;
    std::shared_ptr<NotificationCenter*> m_self;
};

} // namespace platform
