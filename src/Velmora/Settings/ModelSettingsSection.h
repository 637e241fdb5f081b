#pragma once

#include "Model/DiscoveredModel.h"
#include "Model/ModelCatalogue.h"
#include "Model/PinnedWhisperModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QFileDialog;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velmora {

class DictationController;
class ModelCatalogueDownloads;
class SpeedRecord;
class WhisperModelManager;

// The speech model in the settings: one row per model file found beside the
// managed one, "Add model…" for any other file, and the download card while
// the managed model is not ready. Rows and button rest while a dictation runs.
class ModelSettingsSection : public QWidget {
    Q_OBJECT
public:
    // Lists the model files for the managed model's path; it reads the disk, so it runs off the main thread.
    using Discover = std::function<QList<DiscoveredModel>(const QString& managedModelPath)>;

    // `speed`: how fast the chosen model ran here, said under the rows; none says nothing.
    ModelSettingsSection(DictationController& controller, WhisperModelManager& models, PinnedWhisperModel model,
                         Discover discover = &DiscoveredModel::discover, SpeedRecord* speed = nullptr,
                         ModelCatalogueDownloads* catalogue = nullptr, QWidget* parent = nullptr);
    ~ModelSettingsSection() override;

    QList<DiscoveredModel> availableModels() const { return m_available; }
    QList<QToolButton*> rows() const { return m_rowButtons; }
    // "large-v3-turbo-q5_0: about 3× slower than speech on this computer"; empty before its first run.
    QString speedText() const;
    // One line per model the catalogue offers besides the default: "small · 466 MB · 99 languages · …".
    QStringList catalogueLines() const;
    // "489 MB", "1.6 GB": a model's size as far as it is known.
    static QString sizeText(const PinnedWhisperModel& model);
    // The chooser, Qt's own and a child of this window, so the popover stays open.
    QFileDialog* openModelChooser();
    // What confirming a file in the chooser does.
    void chooseModelFile(const QString& path);

signals:
    void modelsDiscovered();

private:
    void discoverModels();
    void rebuildRows();
    void refresh();

    DictationController& m_controller;
    Discover m_discover;
    QList<DiscoveredModel> m_available;
    QString m_chosenPath; // a file the user added, kept in the list
    quint64 m_discovery = 0;
    QVBoxLayout* m_rowColumn;
    QList<QToolButton*> m_rowButtons;
    QPushButton* m_add;
    SpeedRecord* m_speed;
    QLabel* m_speedLine;
    struct CatalogueEntry {
        CatalogueModel model;
        QLabel* line;
        QPushButton* action;
    };
    void buildCatalogue(QVBoxLayout* column);
    void refreshCatalogue();
    // Its file is among those found in the models folder.
    bool isInstalled(const CatalogueModel& model) const;
    ModelCatalogueDownloads* m_catalogue;
    QList<CatalogueEntry> m_catalogueEntries;
    QPointer<QFileDialog> m_chooser;
};

} // namespace velmora
