#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;

namespace orvella {

// How the updater reaches the feed and the archive. Every callback comes on the main thread,
// exactly once per request for `done`.
class UpdateTransport {
public:
    struct Response {
        bool reached = false;  // false: no answer (no network, refused, timed out, not HTTPS)
        QByteArray body;
        std::string error;
    };

    virtual ~UpdateTransport() = default;
    // At most maxBytes of body; more is an error.
    virtual void fetch(const std::string& url, std::int64_t maxBytes, std::function<void(Response)> done) = 0;
    // Into the open file `descriptor` (from its start), at most maxBytes; the descriptor stays
    // open until `done`. `expected` is told the announced length when there is one.
    virtual void download(const std::string& url, int descriptor, std::int64_t maxBytes,
                          std::function<void(std::int64_t)> expected, std::function<void(std::int64_t)> received,
                          std::function<void(Response)> done) = 0;
};

// Qt Network, HTTPS only, with a time-out on every transfer.
class NetworkUpdateTransport final : public UpdateTransport {
public:
    static constexpr int transferTimeoutMilliseconds = 30'000;

    NetworkUpdateTransport();
    ~NetworkUpdateTransport() override;
    void fetch(const std::string& url, std::int64_t maxBytes, std::function<void(Response)> done) override;
    void download(const std::string& url, int descriptor, std::int64_t maxBytes,
                  std::function<void(std::int64_t)> expected, std::function<void(std::int64_t)> received,
                  std::function<void(Response)> done) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace orvella
