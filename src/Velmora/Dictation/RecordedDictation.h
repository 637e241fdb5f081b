#pragma once

#include "DictationRecorder.h"
#include "DictationSession.h"
#include "KeptRecording.h"
#include "RecordingTranscriber.h"

#include "Engine/WhisperConfiguration.h"
#include "History/HistoryEntry.h"
#include "Engine/WhisperTranscriberError.h"

#include "Platform/FrontmostApplicationSource.h"

#include <memory>
#include <optional>

namespace velmora {

class PartTranscription;

// A dictation recorded to a file and transcribed at the stop by whisper-cli: the
// microphone's start and stop, a stop pressed while it still opens, the window
// in front at the stop, and one run on the whole recording or the parts already
// transcribed while the user spoke and the rest. The engine's settings are those
// of its start, for the parts and the last run alike. Its recording goes only once
// its text is in: a failure, a cancel or a quit hands it to the keeper instead,
// with the text of the parts already heard. Given a kept recording, it transcribes
// that (what its parts did not cover) instead of opening the microphone.
class RecordedDictation : public DictationSession {
    Q_OBJECT
public:
    RecordedDictation(quint64 number, DictationContext& context, WhisperConfiguration configuration,
                      std::optional<KeptRecording> again = std::nullopt);
    ~RecordedDictation() override;

    void start() override;
    void stop(const DictationActivationSource& source) override;
    bool cancelTranscription() override;

    // Where the text goes: the window in front when the stop was asked for.
    const std::optional<platform::FrontmostApplication>& target() const { return m_target; }
    // The parts' text while the user speaks; empty otherwise.
    QString preview() const;
    // A kept recording transcribed again: its text is copied and announced, not pasted.
    bool isAgain() const { return m_again.has_value(); }
    // What the history keeps of it once delivered (all but where it went and how that went).
    HistoryEntry historyEntry() const;
    // Its recording, no longer removed when it ends: the caller removes it once the text is safe.
    QString handOverRecording();

signals:
    // The parts' text goes into the transcript although the rest was not transcribed.
    void heardTextKept(const QString& text);
    // The text as delivered (corrected with the vocabulary of this moment); the
    // dictation is delivering by now.
    void textReady(const QString& text);
    void previewChanged();

protected:
    // Where a browser's recording tells the browser; the plain one says nothing more.
    virtual void microphoneFailed(const AudioRecorderError&) {}
    virtual void recording() {}
    virtual void transcribing() {}
    virtual void transcriptionFailed(const WhisperTranscriberError&) {}
    // A browser cancelled while the microphone was busy: the recorder's answer ends it.
    virtual bool cancelRequested() const { return false; }
    virtual void cancelled() {}
    // The text goes back to a browser, not into the window in front.
    virtual bool pastesIntoWindow() const { return true; }
    // The text was handed on (the owner no longer holds it as the current dictation).
    virtual void textHandedOn(const QString&) {}

    // Stops the recorder; its answer goes on from there.
    void stopRecorder();
    void stopWork() override;

private:
    void recorderStarted(const DictationRecorder::Result& result);
    void recorderStopped(const DictationRecorder::Result& result);
    DictationRecorder::SampleTap startParts();
    void transcribe(const QString& recording);
    void transcribeWhole(const QString& recording);
    // A kept recording's rest, after the parts heard before.
    void transcribeRest(const KeptRecording& kept);
    void transcribed(const TranscriptionResult& result);
    // The parts' text, into the transcript unless it is there already.
    void keepHeardText();
    void handOnRecording();
    KeptRecording keptRecording(KeptRecording::Reason reason) const;
    void noteProgress();

    WhisperConfiguration m_configuration;
    std::optional<KeptRecording> m_again;
    QString m_recording;
    QDateTime m_recordedAt;
    KeptRecording::Reason m_reason = KeptRecording::Reason::interrupted;
    QString m_failure;
    QString m_text; // as delivered
    QList<VocabularyCorrector::Correction> m_corrections;
    // The text is in the transcript, or there was none: the recording may go.
    bool m_letGo = false;
    bool m_handedOn = false;
    bool m_heardDelivered = false;
    qint64 m_notedThrough = 0;
    std::optional<DictationActivationSource> m_deferredStop;
    std::optional<platform::FrontmostApplication> m_target;
    std::unique_ptr<PartTranscription> m_parts;
};

} // namespace velmora
