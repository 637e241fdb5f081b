#include "WhisperModelInstaller.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>

#include "Platform/Linux/FileSystem.h"

#include <algorithm>
#include <memory>

namespace velmora {

WhisperModelInstaller::WhisperModelInstaller(PinnedWhisperModel model, QString directory,
                                             std::shared_ptr<WhisperModelTransport> transport,
                                             CapacityProbe availableCapacity)
    : m_model(std::move(model))
    , m_directory(std::move(directory))
    , m_transport(std::move(transport))
    , m_availableCapacity(std::move(availableCapacity))
{
}

QString WhisperModelInstaller::modelPath() const
{
    return m_directory + QLatin1Char('/') + m_model.fileName;
}

QString WhisperModelInstaller::partialPath() const
{
    return modelPath() + QStringLiteral(".partial");
}

QString WhisperModelInstaller::markerPath() const
{
    return modelPath() + QStringLiteral(".verified");
}

std::optional<qint64> WhisperModelInstaller::fileSize(const QString& path)
{
    const auto status = platform::FileSystem::status(path);
    return status ? std::optional(status->size) : std::nullopt;
}

std::optional<qint64> WhisperModelInstaller::freeSpace(const QString& folder)
{
    return platform::FileSystem::freeSpace(folder);
}

std::optional<qint64> WhisperModelInstaller::partialByteCount() const
{
    return fileSize(partialPath());
}

std::variant<QString, WhisperModelDownloadError> WhisperModelInstaller::sha256(const QString& path)
{
    return digest(path, EVP_sha256());
}

std::variant<QString, WhisperModelDownloadError> WhisperModelInstaller::checksumOf(const QString& path) const
{
    return digest(path, m_model.sha256.isEmpty() ? EVP_sha1() : EVP_sha256());
}

std::variant<QString, WhisperModelDownloadError> WhisperModelInstaller::digest(const QString& path, const evp_md_st* kind)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), kind, nullptr);
    const auto failed = platform::FileSystem::readSequentially(path, 8 * 1024 * 1024, [&](const char* data, size_t size) {
        EVP_DigestUpdate(context.get(), data, size);
    });
    if (failed)
        return WhisperModelDownloadError::fileSystem(path + QStringLiteral(": ") + failed->description());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

std::optional<VerificationMarker> WhisperModelInstaller::currentMarker() const
{
    const auto status = platform::FileSystem::status(modelPath());
    if (!status || status->size <= 0 || (m_model.hasExactSize() && status->size != m_model.byteCount))
        return std::nullopt;
    return VerificationMarker{m_model.checksum(), status->size, status->modified};
}

std::optional<VerificationMarker> WhisperModelInstaller::storedMarker() const
{
    QFile file(markerPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return VerificationMarker::fromJson(file.read(4096));
}

std::optional<WhisperModelDownloadError> WhisperModelInstaller::writeMarker() const
{
    const auto marker = currentMarker();
    if (!marker)
        return std::nullopt;
    QSaveFile file(markerPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(marker->toJson()) < 0 || !file.commit())
        return WhisperModelDownloadError::fileSystem(markerPath() + QStringLiteral(": ") + file.errorString());
    return std::nullopt;
}

std::optional<WhisperModelDownloadError> WhisperModelInstaller::checkSpace(qint64 needed) const
{
    const auto available = m_availableCapacity ? m_availableCapacity(m_directory) : std::nullopt;
    if (available && *available < needed)
        return WhisperModelDownloadError::insufficientDiskSpace(needed, *available);
    return std::nullopt;
}

std::optional<WhisperModelDownloadError> WhisperModelInstaller::install(const WhisperModelTransport::Progress& progress,
                                                                        DownloadCancellation& cancellation) const
{
    if (!QDir().mkpath(m_directory))
        return WhisperModelDownloadError::fileSystem(m_directory + QStringLiteral(": the folder cannot be created"));

    // A model pinned by a rounded size is fetched to its end, as far as its limit; the server
    // then says how long it is, which the file must reach.
    const qint64 limit = m_model.byteLimit();
    qint64 announced = 0;
    qint64 start = partialByteCount().value_or(0);
    if (start > limit) {
        QFile::remove(partialPath());
        start = 0;
    }
    if (start < limit || !m_model.hasExactSize()) {
        if (auto error = checkSpace(std::max<qint64>(0, m_model.expectedByteCount() - start)))
            return error;
        if (progress)
            progress(start);
        auto error = m_transport->fetch(m_model.url, start, limit, partialPath(), progress, cancellation, &announced);
        const bool cannotResume = error && (error->kind() == WhisperModelDownloadError::Kind::unexpectedContentRange
                                            || error->kind() == WhisperModelDownloadError::Kind::rangeNotSatisfiable);
        if (cannotResume && start > 0) {
            // The server will not continue this file: start it over, once.
            QFile::remove(partialPath());
            if (auto spaceError = checkSpace(m_model.expectedByteCount()))
                return spaceError;
            if (progress)
                progress(0);
            error = m_transport->fetch(m_model.url, 0, limit, partialPath(), progress, cancellation, &announced);
        }
        // Not the model: nothing of it is kept to resume.
        if (error && error->kind() == WhisperModelDownloadError::Kind::oversized)
            QFile::remove(partialPath());
        if (error)
            return error;
    }
    if (cancellation.isCancelled())
        return WhisperModelDownloadError::cancelled();

    const qint64 count = partialByteCount().value_or(0);
    // Without an announced size, the checksum alone says whether it is all there.
    const qint64 expected = m_model.hasExactSize() ? m_model.byteCount : announced > 0 ? announced : count;
    if (count != expected) {
        if (count > expected)
            QFile::remove(partialPath());
        return WhisperModelDownloadError::incomplete(count, expected);
    }
    const auto hash = checksumOf(partialPath());
    if (const auto* error = std::get_if<WhisperModelDownloadError>(&hash))
        return *error;
    if (std::get<QString>(hash) != m_model.checksum()) {
        QFile::remove(partialPath());
        return WhisperModelDownloadError::checksumMismatch();
    }

    QFile::remove(markerPath());
    if (QFile::exists(modelPath()) && !QFile::remove(modelPath()))
        return WhisperModelDownloadError::fileSystem(modelPath() + QStringLiteral(": cannot replace the old model"));
    if (const auto error = platform::FileSystem::rename(partialPath(), modelPath()))
        return WhisperModelDownloadError::fileSystem(modelPath() + QStringLiteral(": ") + error->description());
    return writeMarker();
}

std::variant<bool, WhisperModelDownloadError> WhisperModelInstaller::verifyInstalledModel() const
{
    if (!QFile::exists(modelPath()))
        return false;
    if (const auto size = fileSize(modelPath()); size && (m_model.hasExactSize() ? *size == m_model.byteCount : *size > 0)) {
        const auto hash = checksumOf(modelPath());
        if (const auto* error = std::get_if<WhisperModelDownloadError>(&hash))
            return *error;
        if (std::get<QString>(hash) == m_model.checksum()) {
            if (auto error = writeMarker())
                return *error;
            return true;
        }
    }
    QFile::remove(modelPath());
    QFile::remove(markerPath());
    return false;
}

} // namespace velmora
