#include "RecordingTranscriber.h"

#include "Engine/WhisperTranscriber.h"
#include "Vocabulary/VocabularyPrompt.h"

namespace velmora {

RecordingTranscriber defaultRecordingTranscriber(std::shared_ptr<WhisperTranscriber> transcriber)
{
    return [transcriber](const QString& audioFile, const WhisperConfiguration& configuration,
                         const QList<VocabularyEntry>& vocabulary,
                         const std::shared_ptr<RunCancellation>& cancellation) -> TranscriptionResult {
        const auto prompt = VocabularyPrompt::make(vocabulary);
        const auto result = transcriber->transcribe(audioFile, configuration, prompt, true, cancellation);
        if (const auto* error = std::get_if<WhisperTranscriberError>(&result))
            return *error;
        const QString& text = std::get<WhisperOutput>(result).text;
        // On silence the model tends to read the prompt back: that is nothing said.
        if (VocabularyPrompt::isEcho(text, prompt))
            return QString();
        return text;
    };
}

} // namespace velmora
