#pragma once

// A content view on a dictation controller whose recorder and transcription
// are held by the caller: for the view tests and the screenshots of its states.
#include "AppUpdater/AppUpdater.h"
#include "Audio/AudioDeviceManager.h"
#include "Engine/SpeedRecord.h"
#include "Model/ModelCatalogueDownloads.h"
#include "BrowserBridge/BrowserBridgeCoordinator.h"
#include "Dictation/DictationController.h"
#include "Dictation/RecordingKeeper.h"
#include "History/DictationHistory.h"
#include "HotKeys/DoubleTapPermissionState.h"
#include "Model/WhisperModelManager.h"
#include "Platform/MemoryPreferencesStore.h"
#include "TextDelivery/SystemPasteboard.h"
#include "Vocabulary/VocabularySync.h"
#include "Views/ContentView.h"

#include "PartStandIns.h"

#include <QTemporaryDir>

#include <future>
#include <memory>

namespace velmora::test {

struct HeldRecorder : DictationRecorder {
    Completion pendingStart, pendingStop;
    SampleTap tap;
    int starts = 0, stops = 0;
    void startRecording(const std::optional<AudioInputDevice>&, Completion done, SampleTap) override;
    void stopRecording(Completion done) override;
};

struct ContentViewDesk {
    QTemporaryDir dir;
    platform::MemoryPreferencesStore defaults;
    HeldRecorder recorder;
    SystemPasteboard clipboard{platform::Selection::clipboard};
    std::promise<TranscriptionResult> answer;
    std::shared_future<TranscriptionResult> result = answer.get_future().share();
    AudioDeviceManager devices{defaults};
    SpeedRecord speed{defaults}; // what the settings say of the models' speed
    WhisperModelManager models;
    DoubleTapPermissionState permission;
    bool canPostKeys = true; // what the direct-insert section is told
    std::unique_ptr<VocabularySync> sync;
    ScriptedRuns partRuns; // outlives the controller, whose runs use it
    RecordingKeeper keeper{{}}; // its folder is not looked at here
    std::unique_ptr<DictationController> controller;
    std::unique_ptr<ModelCatalogueDownloads> catalogue;
    std::unique_ptr<ContentView> view;

    struct Options {
        bool managedModel = false; // the controller uses the downloaded model, so the model card can show
        bool show = true;
        BrowserBridgeCoordinator* bridge = nullptr;
        std::optional<QString> cloudFolder; // a real vocabulary sync with this cloud folder
        std::function<void(bool)> setLaunchAtLogin;
        AppUpdater::AppUpdater* updater = nullptr;
        QString versionLabel = QStringLiteral("Version 1.0 (test)");
        QAction* quit = nullptr;
        QAction* checkForUpdates = nullptr;
        // Transcribing while speaking, with stand-ins for the activity tool and the speech model.
        bool followsParts = false;
        DictationHistory* history = nullptr; // the history button and view
        bool catalogue = false; // the settings offer the catalogue's models, kept beside the managed one
    };
    explicit ContentViewDesk(Options options);
    ContentViewDesk()
        : ContentViewDesk(Options{})
    {
    }
    ~ContentViewDesk();

    template <typename T>
    T* find(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    bool visible(const char* name) const;
};

} // namespace velmora::test
