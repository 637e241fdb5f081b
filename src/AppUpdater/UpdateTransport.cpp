#include "UpdateTransport.h"

#include "Platform/LogCategories.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QThread>
#include <QTimer>

#include <memory>

namespace AppUpdater {

QString describe(UpdateDownloadError error)
{
    switch (error) {
    case UpdateDownloadError::notHttps:
        return QStringLiteral("The update is not offered over a secure connection; it was not downloaded.");
    case UpdateDownloadError::failed:
        return QStringLiteral("The update could not be downloaded. Check the connection and try again.");
    case UpdateDownloadError::wrongLength:
        return QStringLiteral("The downloaded update does not have the size the feed announced; it was not installed.");
    case UpdateDownloadError::notWritable:
        return QStringLiteral("The update could not be saved on this computer.");
    }
    return {};
}

namespace {

constexpr std::chrono::milliseconds quietLimit{5000};
// The archive's silence counts once the server has answered: connecting, the TLS handshake and the
// server's first word have a limit of their own, which a slow network or a busy computer needs.
constexpr std::chrono::milliseconds answerLimit{20000};
constexpr qint64 feedLimit = 4 * 1024 * 1024;

QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setSslConfiguration(UpdateTransport::sslConfiguration());
    return request;
}

// Ends the archive's `reply` once it has gone without an answer for answerLimit, or without data
// for quietLimit after answering. The timer lives on the reply's thread and goes with it.
void endWhenSilent(QNetworkReply* reply)
{
    auto* silence = new QTimer(reply);
    silence->setSingleShot(true);
    QObject::connect(silence, &QTimer::timeout, reply, &QNetworkReply::abort);
    const auto heard = [silence] { silence->start(quietLimit); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, silence, heard);
    QObject::connect(reply, &QNetworkReply::downloadProgress, silence, heard);
    QObject::connect(reply, &QNetworkReply::finished, silence, &QTimer::stop);
    silence->start(answerLimit);
}

// On the download's own thread, with a network and an event loop of its own.
std::optional<UpdateDownloadError> fetchArchive(const QUrl& url, qint64 length, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return UpdateDownloadError::notWritable;
    QNetworkAccessManager network;
    network.setCache(nullptr);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QNetworkReply> reply(network.get(requestFor(url)));
    endWhenSilent(reply.get());
    std::optional<UpdateDownloadError> error;
    // How far the request came, and when, for the log of a failure.
    qint64 encryptedAt = -1, answeredAt = -1;
    QObject::connect(reply.get(), &QNetworkReply::encrypted, reply.get(), [&] { encryptedAt = clock.elapsed(); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        if (answeredAt < 0)
            answeredAt = clock.elapsed();
    });
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        if (file.size() + chunk.size() > length) {
            error = UpdateDownloadError::wrongLength; // more than announced: stop here
            reply->abort();
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            error = UpdateDownloadError::notWritable;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished()) {
        // The transport is going: what came so far stays, to be cleared at the next start.
        reply->abort();
        return UpdateDownloadError::failed;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool flushed = file.flush();
    file.close();
    if (!error && (reply->error() != QNetworkReply::NoError || status != 200)) {
        // The user's text says only that it failed; the log keeps why.
        qCWarning(velmora::logging::updates,
                  "The archive %s was not downloaded: %s (status %d; after %lld ms, encrypted at %lld ms, answered at %lld ms)",
                  qPrintable(url.toDisplayString()), qPrintable(reply->errorString()), status, clock.elapsed(),
                  encryptedAt, answeredAt);
        error = UpdateDownloadError::failed;
    }
    if (!error && !flushed)
        error = UpdateDownloadError::notWritable;
    if (!error && file.size() != length)
        error = UpdateDownloadError::wrongLength;
    if (error)
        file.remove();
    return error;
}

} // namespace

UpdateTransport::UpdateTransport(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    m_network->setCache(nullptr);
}

namespace {

// The system's authorities and those of `file`, read again only when the file changes: parsing
// every system certificate for each request cost seconds of handshake on a busy computer.
QList<QSslCertificate> authoritiesWith(const QString& file)
{
    struct Read {
        QString file;
        QDateTime modified;
        qint64 size = -1;
        QList<QSslCertificate> authorities;
    };
    static QMutex mutex;
    static Read last;
    const QFileInfo info(file);
    const QMutexLocker lock(&mutex);
    if (last.file != file || last.modified != info.lastModified() || last.size != info.size()) {
        last = {file, info.lastModified(), info.size(),
                QSslConfiguration::systemCaCertificates() + QSslCertificate::fromPath(file)};
    }
    return last.authorities;
}

} // namespace

QSslConfiguration UpdateTransport::sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QByteArray extra = qgetenv("SSL_CERT_FILE");
    if (!extra.isEmpty())
        configuration.setCaCertificates(authoritiesWith(QString::fromLocal8Bit(extra)));
    return configuration;
}

void UpdateTransport::fetchFeed(const QUrl& url, std::function<void(std::optional<QByteArray>)> done)
{
    if (url.scheme() != QLatin1String("https")) {
        done(std::nullopt);
        return;
    }
    QNetworkRequest request = requestFor(url);
    request.setRawHeader("Accept", "application/rss+xml");
    request.setTransferTimeout(int(quietLimit.count()));
    QNetworkReply* reply = m_network->get(request);
    // A feed is a few kilobytes; a server that sends without end is cut off, not buffered.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, tooLarge](qint64 received, qint64 total) {
        if (!*tooLarge && (received > feedLimit || total > feedLimit)) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, tooLarge, done = std::move(done)] {
        reply->deleteLater();
        if (*tooLarge) {
            qCWarning(velmora::logging::updates, "The feed %s is larger than %lld bytes; it was not read",
                      qPrintable(reply->url().toDisplayString()), feedLimit);
            done(std::nullopt);
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            qCWarning(velmora::logging::updates, "The feed %s was not read: %s (status %d)",
                      qPrintable(reply->url().toDisplayString()), qPrintable(reply->errorString()), status);
            done(std::nullopt);
            return;
        }
        done(reply->readAll());
    });
}

void UpdateTransport::download(const QUrl& url, qint64 length, const QString& path,
                               std::function<void(std::optional<UpdateDownloadError>)> done)
{
    if (url.scheme() != QLatin1String("https")) {
        done(UpdateDownloadError::notHttps);
        return;
    }
    auto holder = std::make_shared<QThread*>(nullptr);
    QThread* thread = QThread::create([this, url, length, path, holder, done = std::move(done)] {
        const auto error = fetchArchive(url, length, path);
        // Runs unless the transport is going: its destructor waits for this thread first.
        QMetaObject::invokeMethod(this, [this, thread = *holder, error, done] {
            m_downloads.removeOne(thread);
            thread->wait();
            delete thread;
            done(error);
        }, Qt::QueuedConnection);
    });
    *holder = thread;
    m_downloads.append(thread);
    thread->start();
}

UpdateTransport::~UpdateTransport()
{
    // Ends each download's event loop, even one not yet started; what came so far stays.
    for (QThread* thread : std::as_const(m_downloads))
        thread->quit();
    for (QThread* thread : std::as_const(m_downloads)) {
        thread->wait();
        delete thread;
    }
}

} // namespace AppUpdater
