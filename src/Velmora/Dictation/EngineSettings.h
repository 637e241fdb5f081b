#pragma once

#include "DictationActivationSource.h"
#include "DictationServices.h"

#include "Engine/WhisperConfiguration.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

// The speech engine as dictation uses it: which whisper-cli, model and language,
// kept the moment they change; the paths repaired before a start; the gate that
// holds a start back while the downloaded model is not ready; and the warm-up run.
class EngineSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString executablePath READ executablePath WRITE setExecutablePath NOTIFY executablePathChanged)
    Q_PROPERTY(QString modelPath READ modelPath WRITE setModelPath NOTIFY modelPathChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
public:
    using Log = std::function<void(const QString& action, const DictationActivationSource& source, const QString& message)>;

    EngineSettings(DictationServices& services, WhisperConfiguration configuration, Log log, QObject* parent = nullptr);

    QString executablePath() const { return m_executablePath; }
    void setExecutablePath(const QString& path);
    QString modelPath() const { return m_modelPath; }
    void setModelPath(const QString& path);
    QString language() const { return m_language; }
    void setLanguage(const QString& language);
    // Trimmed paths; an empty language is "auto".
    WhisperConfiguration configuration() const;
    // The model Velmora downloads and keeps; the settings tag it "default".
    QString managedModelPath() const { return m_services.managedModelPath; }
    bool usesDownloadedModel() const;

    // Puts working paths in place of ones that stopped working; true when it changed any.
    bool restoreRuntimeIfNeeded();
    // False: the downloaded model is not ready, and a download is asked for if none runs.
    bool ensureModelAvailable(const DictationActivationSource& source);
    // Once, with the model as soon as it is ready.
    void startWarmUp();
    void cancelWarmUp();
    // Keeps what a dictation starts with.
    void save();

signals:
    void executablePathChanged();
    void modelPathChanged();
    void languageChanged();

private:
    DictationServices& m_services;
    Log m_log;
    QString m_executablePath, m_modelPath, m_language;
    QMetaObject::Connection m_warmUpModelObservation;
};

} // namespace velmora
