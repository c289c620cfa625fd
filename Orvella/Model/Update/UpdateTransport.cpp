/*
 * Makes the updater's HTTPS requests with Qt Network, either collecting a small answer in memory
 * or streaming a large one into a file the caller has opened. Both ways check the address, start a
 * reply and then work from its signals, sharing their state through shared pointers because the
 * handlers outlive the call that connects them. A transfer that grows too large is noted first and
 * aborted second, so the finished handler can tell it from a network error.
 */
#include "Orvella/Model/Update/UpdateTransport.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace orvella {

namespace {

std::optional<QUrl> httpsURL(const std::string& text)
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    // This limits silence, not total time: a slow download may run past 30 s as long as bytes keep
    // coming.
    request.setTransferTimeout(NetworkUpdateTransport::transferTimeoutMilliseconds);
    // A redirect may not leave HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

UpdateTransport::Response refused(const std::string& why)
{
    return {false, {}, why};
}

} // namespace

NetworkUpdateTransport::NetworkUpdateTransport() : m_network(std::make_unique<QNetworkAccessManager>()) {}
// Defined here because the header only forward-declares QNetworkAccessManager, and the unique_ptr
// needs the complete type to delete it.
NetworkUpdateTransport::~NetworkUpdateTransport() = default;

void NetworkUpdateTransport::fetch(const std::string& text, std::int64_t maxBytes, std::function<void(Response)> done)
{
    const auto url = httpsURL(text);
    if (!url) {
        // Here `done` runs before fetch returns, so a caller must have its own state ready before
        // calling.
        done(refused("The update feed must be an https address."));
        return;
    }
    QNetworkReply* reply = m_network->get(requestFor(*url));
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, maxBytes] {
        body->append(reply->readAll());
        if (body->size() > maxBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, tooLarge, done] {
        reply->deleteLater();
        // Tested before the reply's error, because abort() sets one too and the caller would be
        // told of a cancelled request that never reached the server.
        if (*tooLarge)
            return done({true, {}, "The update feed is too large."});
        if (reply->error() != QNetworkReply::NoError)
            return done(refused(reply->errorString().toStdString()));
        body->append(reply->readAll());
        done({true, *body, {}});
    });
}

void NetworkUpdateTransport::download(const std::string& text, int descriptor, std::int64_t maxBytes,
                                      std::function<void(std::int64_t)> expected,
                                      std::function<void(std::int64_t)> received, std::function<void(Response)> done)
{
    const auto url = httpsURL(text);
    auto file = std::make_shared<QFile>();
    if (!url || !file->open(descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        done(refused(url ? "The update could not be saved." : "The update must come from an https address."));
        return;
    }
    QNetworkReply* reply = m_network->get(requestFor(*url));
    auto written = std::make_shared<std::int64_t>(0);
    auto failure = std::make_shared<std::string>();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, expected] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && expected)
            expected(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [=] {
        const QByteArray chunk = reply->readAll();
        *written += chunk.size();
        // The count includes the new chunk before anything is written, so the excess never reaches
        // the file: with a limit of 1000 and 900 written, a chunk of 200 makes 1100 and is dropped
        // whole.
        if (*written > maxBytes || file->write(chunk) != chunk.size()) {
            *failure = *written > maxBytes ? "The update is larger than announced." : "The update could not be saved.";
            reply->abort();
            return;
        }
        // Passes the size of this chunk, not the running total; the listener has to add them up.
        if (received)
            received(chunk.size());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [=] {
        reply->deleteLater();
        // Flushes what QFile still buffers, so the data is handed over before `done` runs. The
        // caller's descriptor stays open because of DontCloseHandle.
        file->close();
        if (!failure->empty())
            return done({true, {}, *failure});
        if (reply->error() != QNetworkReply::NoError)
            return done(refused(reply->errorString().toStdString()));
        done({true, {}, {}});
    });
}

} // namespace orvella
