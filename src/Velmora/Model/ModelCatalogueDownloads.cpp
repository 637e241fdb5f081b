#include "ModelCatalogueDownloads.h"

#include "WhisperModelInstaller.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace velmora {

ModelCatalogueDownloads::ModelCatalogueDownloads(QString folder, std::shared_ptr<WhisperModelTransport> transport,
                                                 QList<CatalogueModel> models, Delays retryDelays, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_transport(std::move(transport))
    , m_models(std::move(models))
    , m_retryDelays(std::move(retryDelays))
{
}

// Each manager stops its download and waits for its worker as it goes.
ModelCatalogueDownloads::~ModelCatalogueDownloads() = default;

QString ModelCatalogueDownloads::pathOf(const CatalogueModel& model) const
{
    return m_folder + QLatin1Char('/') + model.pinned.fileName;
}

WhisperModelManager& ModelCatalogueDownloads::managerFor(const CatalogueModel& model)
{
    auto& manager = m_managers[model.pinned.fileName];
    if (!manager) {
        manager = std::make_unique<WhisperModelManager>(
            std::make_shared<WhisperModelInstaller>(model.pinned, m_folder, m_transport), m_retryDelays);
        connect(manager.get(), &WhisperModelManager::stateChanged, this, &ModelCatalogueDownloads::changed);
    }
    return *manager;
}

void ModelCatalogueDownloads::download(const CatalogueModel& model)
{
    managerFor(model).download();
}

void ModelCatalogueDownloads::cancel(const CatalogueModel& model)
{
    if (const auto found = m_managers.find(model.pinned.fileName); found != m_managers.end())
        found->second->cancel();
}

void ModelCatalogueDownloads::remove(const CatalogueModel& model, std::function<void()> done)
{
    cancel(model);
    // Forgotten with its state: a later download starts from nothing.
    m_managers.erase(model.pinned.fileName);
    const QString path = pathOf(model);
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        if (done)
            done();
        emit changed();
    });
    watcher->setFuture(QtConcurrent::run([path] {
        for (const QString& file : {path, path + QStringLiteral(".partial"), path + QStringLiteral(".verified")})
            QFile::remove(file);
    }));
}

const WhisperModelState* ModelCatalogueDownloads::state(const CatalogueModel& model) const
{
    const auto found = m_managers.find(model.pinned.fileName);
    return found == m_managers.end() ? nullptr : &found->second->state();
}

} // namespace velmora
