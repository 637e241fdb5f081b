#pragma once

#include "DictationSession.h"

#include "Engine/WhisperConfiguration.h"

#include <memory>
#include <optional>

namespace velmora {

class DictationTranscript;
class VocabularyCorrector;
class WhisperStreamTranscriber;

// A live dictation: whisper-stream listens itself, and what it hears is shown in
// the transcript as it comes, after the text that was there at the start and
// corrected with the vocabulary of the start. The user may edit the transcript
// meanwhile: the edit stays, and only what the tool hears after it is added.
class LiveDictation final : public DictationSession {
    Q_OBJECT
public:
    LiveDictation(quint64 number, DictationContext& context, DictationTranscript& transcript,
                  WhisperConfiguration configuration);
    ~LiveDictation() override;

    void start() override;
    void stop(const DictationActivationSource& source) override;
    bool cancelTranscription() override;

signals:
    // The tool has ended and its last words are in the transcript; the dictation is delivering.
    void finished(const std::optional<QString>& error);

protected:
    void stopWork() override;

private:
    void show();
    void userEdited(const QString& text);
    void stopListening();
    void finish();
    // The transcript with `live` (the tool's whole text so far) after what was there.
    QString withLive(const QString& live) const;

    DictationTranscript& m_transcript;
    WhisperConfiguration m_configuration;
    std::unique_ptr<WhisperStreamTranscriber> m_stream;
    std::unique_ptr<VocabularyCorrector> m_corrector;
    QString m_base;
    // The tool's text that the base already holds: all it had said when the user last edited.
    QString m_inBase;
};

} // namespace velmora
