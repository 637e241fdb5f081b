#include "BrowserDictation.h"

#include "BrowserBridge/BrowserBridge.h"
#include "BrowserBridge/BrowserBridgeFailureCode.h"
#include "TextDelivery/DirectInsertPolicy.h"

namespace velmora {

namespace {

// The most a page is handed at once.
constexpr qsizetype longestText = 20000;

} // namespace

BrowserDictation::BrowserDictation(quint64 number, DictationContext& context, WhisperConfiguration configuration,
                                   QString id, BrowserSessionController::Emit emitEvent)
    : RecordedDictation(number, context, std::move(configuration))
    , m_id(std::move(id))
    , m_emit(std::move(emitEvent))
{
}

void BrowserDictation::requestStop()
{
    if (!m_cancelRequested)
        stop(DictationActivationSource::unknown(QStringLiteral("browser")));
}

void BrowserDictation::requestCancel()
{
    if (m_cancelRequested)
        return;
    switch (phase()) {
    case Phase::starting:
    case Phase::stopping:
        m_cancelRequested = true; // the recorder step under way ends it
        return;
    case Phase::recording:
        m_cancelRequested = true;
        setPhase(Phase::stopping);
        stopRecorder();
        return;
    case Phase::transcribing:
        m_cancelRequested = true;
        cancelTranscription();
        return;
    case Phase::delivering:
        return;
    }
}

void BrowserDictation::last(BrowserBridgeEvent event)
{
    if (!m_last && !m_lastSent)
        m_last = std::move(event);
}

void BrowserDictation::microphoneFailed(const AudioRecorderError& error)
{
    if (m_cancelRequested)
        return last(BrowserBridgeEvent::canceled(m_id));
    last(BrowserBridgeEvent::failed(m_id,
                                    error.kind() == AudioRecorderError::Kind::permissionDenied
                                        ? BrowserBridgeFailureCode::microphoneDenied
                                        : BrowserBridgeFailureCode::internal,
                                    error.description()));
}

void BrowserDictation::recording()
{
    m_emit(BrowserBridgeEvent::recording(m_id));
}

void BrowserDictation::transcribing()
{
    m_emit(BrowserBridgeEvent::transcribing(m_id));
}

void BrowserDictation::transcriptionFailed(const WhisperTranscriberError& error)
{
    last(BrowserBridgeEvent::failed(m_id, BrowserBridgeFailureCode::internal, error.description()));
}

void BrowserDictation::cancelled()
{
    last(BrowserBridgeEvent::canceled(m_id));
}

void BrowserDictation::textHandedOn(const QString& text)
{
    const QString pasted = BrowserBridge::capped(DirectInsertPolicy::pasteText(text), longestText);
    m_lastSent = true;
    m_emit(pasted.isEmpty() ? BrowserBridgeEvent::empty(m_id) : BrowserBridgeEvent::completed(m_id, pasted));
}

void BrowserDictation::afterEnded()
{
    if (std::exchange(m_lastSent, true))
        return;
    // Ended without a word of why (the application quits): the browser hears it was cancelled.
    m_emit(m_last.value_or(BrowserBridgeEvent::canceled(m_id)));
}

} // namespace velmora
