#pragma once

#include "DictationActivationEventLogger.h"
#include "DictationRecorder.h"
#include "PartRunQueue.h"
#include "RecordingTranscriber.h"
#include "SpeechPartPlanner.h"

#include "Engine/SpeechActivityMonitor.h"
#include "Engine/WhisperConfiguration.h"
#include "Model/WhisperModelState.h"
#include "Vocabulary/VocabularyEntry.h"

#include "Platform/FrontmostApplicationSource.h"
#include "Platform/PreferencesStore.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class DictationHistory;
class DirectInserter;
class PasteboardAccess;
class RecordingKeeper;
class TranscriptionNotificationService;
class WhisperStreamTranscriber;

enum class DictationSound { start, stop };

// Everything dictation works with, each replaceable in tests.
struct DictationServices {
    platform::PreferencesStore* defaults = nullptr;
    DictationRecorder* recorder = nullptr;
    std::function<std::optional<AudioInputDevice>()> captureDevice;
    RecordingTranscriber transcribeRecording;
    // Transcribing while the user speaks: the speech activity of one recording (none
    // when the runtime has no velmora-vad or VAD model) and the run of one part.
    std::function<std::unique_ptr<SpeechActivityMonitor>()> makeActivityMonitor;
    PartRunner runPart;
    // Where parts are cut: by default once they fill the model's window.
    SpeechPartPlanner::Limits partLimits;
    std::function<void()> cancelWarmUp;
    std::function<void(const WhisperConfiguration&)> startWarmUpOnce;
    DirectInserter* inserter = nullptr;
    PasteboardAccess* clipboard = nullptr;
    std::function<bool()> canPostKeys;
    std::function<std::optional<platform::FrontmostApplication>()> frontmost;
    std::function<bool()> ownFocus;
    std::optional<DictationActivationEventLogger> logger;
    TranscriptionNotificationService* notices = nullptr;
    std::function<void(DictationSound)> playSound;
    // The managed model: its path and the model manager's state and download.
    QString managedModelPath;
    std::function<WhisperModelState()> modelState;
    std::function<void()> downloadModel;
    // The engine paths that work right now (the shipped runtime first).
    std::function<WhisperConfiguration(const WhisperConfiguration& current)> restoredRuntime;
    std::function<void(const QString& path)> removeFile;
    // Where a recording whose text is not safe goes instead (a failure, a cancel, a quit); none: it is removed.
    RecordingKeeper* keeper = nullptr;
    // Where delivered dictations are kept; none: nowhere, and a recording goes once its text is in.
    DictationHistory* history = nullptr;
    // Live mode: a stream transcriber for each live dictation, the bundle's whisper-stream
    // and the tool's index of the selected microphone (none: its default input).
    std::function<std::unique_ptr<WhisperStreamTranscriber>()> makeStream;
    std::function<std::optional<QString>()> streamExecutable;
    std::function<std::optional<int>(const QString& streamExecutable)> captureDeviceIndex;
    std::function<QList<VocabularyEntry>()> loadVocabulary;
    std::function<void(const QList<VocabularyEntry>&)> vocabularyChanged;
    std::function<void()> refreshVocabulary; // asks the sync to look at the file again
    // Calls back on the main thread, while `context` lives, once every read of the file
    // asked for so far has been delivered (the one at launch included).
    std::function<void(QObject* context, std::function<void()> then)> whenVocabularyCurrent;
    // How long a transcription waits for that before it goes on with the list it has.
    std::chrono::milliseconds vocabularyWait{2000};
    // Subscribes to the model manager's state changes, for as long as `context` lives.
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> changed)> onModelStateChanged;
    // The monotonic clock in milliseconds; none: the process's own.
    std::function<qint64()> now;

    std::chrono::milliseconds copyIndicatorTime{1500};
    std::chrono::milliseconds recordingTick{200};
    std::chrono::milliseconds autoClearTick{500};
};

} // namespace velmora
