#pragma once

#include "RecordedDictation.h"

#include "BrowserBridge/BrowserSessionController.h"

#include <optional>

namespace velmora {

// A recorded dictation a browser extension asked for through the bridge: its
// steps go back to the browser as events (recording, transcribing, then exactly
// one of completed, empty, failed and canceled), its text is never pasted into
// the window in front, and the browser may stop or cancel it in any phase.
class BrowserDictation final : public RecordedDictation {
    Q_OBJECT
public:
    BrowserDictation(quint64 number, DictationContext& context, WhisperConfiguration configuration, QString id,
                     BrowserSessionController::Emit emitEvent);

    const QString& id() const { return m_id; }
    bool wasCancelled() const { return m_cancelRequested; }
    void requestStop();
    void requestCancel();

protected:
    void microphoneFailed(const AudioRecorderError& error) override;
    void recording() override;
    void transcribing() override;
    void transcriptionFailed(const WhisperTranscriberError& error) override;
    bool cancelRequested() const override { return m_cancelRequested; }
    void cancelled() override;
    bool pastesIntoWindow() const override { return false; }
    void textHandedOn(const QString& text) override;
    // Its last event goes once its owner let go of it, so the browser may start anew at once.
    void afterEnded() override;

private:
    void last(BrowserBridgeEvent event);

    QString m_id;
    BrowserSessionController::Emit m_emit;
    bool m_cancelRequested = false;
    std::optional<BrowserBridgeEvent> m_last;
    bool m_lastSent = false;
};

} // namespace velmora
