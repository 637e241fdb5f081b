#pragma once

#include "ModelCatalogue.h"
#include "WhisperModelManager.h"
#include "WhisperModelTransport.h"

#include <QObject>

#include <map>
#include <memory>

namespace velmora {

// The catalogue's models beside the default one: each downloaded, resumed and verified by
// a manager of its own, made at its first download, and removed again. Downloads go on
// while the settings are closed. Main thread only.
class ModelCatalogueDownloads : public QObject {
    Q_OBJECT
public:
    using Delays = WhisperModelManager::Delays;

    ModelCatalogueDownloads(QString folder, std::shared_ptr<WhisperModelTransport> transport,
                            QList<CatalogueModel> models = ModelCatalogue::models(),
                            Delays retryDelays = WhisperModelManager::defaultRetryDelays(), QObject* parent = nullptr);
    ~ModelCatalogueDownloads() override;

    QString folder() const { return m_folder; }
    // What it offers, smallest first.
    const QList<CatalogueModel>& models() const { return m_models; }
    QString pathOf(const CatalogueModel& model) const;
    void download(const CatalogueModel& model);
    void cancel(const CatalogueModel& model);
    // Deletes the file, its partial download and its marker off the main thread; `done` follows on it.
    void remove(const CatalogueModel& model, std::function<void()> done = {});
    // The model's download, once one was asked for in this run.
    const WhisperModelState* state(const CatalogueModel& model) const;

signals:
    // A download moved on, ended or failed, or a model was removed.
    void changed();

private:
    WhisperModelManager& managerFor(const CatalogueModel& model);

    QString m_folder;
    std::shared_ptr<WhisperModelTransport> m_transport;
    QList<CatalogueModel> m_models;
    Delays m_retryDelays;
    std::map<QString, std::unique_ptr<WhisperModelManager>> m_managers;
};

} // namespace velmora
