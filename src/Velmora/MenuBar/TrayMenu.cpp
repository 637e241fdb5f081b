#include "TrayMenu.h"

#include "Dictation/DictationActivationSource.h"
#include "Dictation/DictationController.h"
#include "History/DictationHistory.h"

#include <QAction>

namespace velmora {

TrayMenu::Step TrayMenu::stepFor(bool recording, bool transcribing)
{
    if (recording)
        return Step::stop;
    return transcribing ? Step::cancel : Step::start;
}

QString TrayMenu::textOf(Step step)
{
    switch (step) {
    case Step::start:
        return QStringLiteral("Start Dictation");
    case Step::stop:
        return QStringLiteral("Stop Dictation");
    case Step::cancel:
        return QStringLiteral("Cancel Transcription");
    }
    return {};
}

TrayMenu::TrayMenu(DictationController& dictation, std::function<void()> show, QAction* quit,
                   DictationHistory* history, QObject* parent)
    : QObject(parent)
    , m_dictation(dictation)
    , m_show(std::move(show))
    , m_history(history)
{
    m_step = m_menu.addAction(QString(), this, &TrayMenu::takeStep);
    m_menu.addAction(QStringLiteral("Show Velmora"), this, [this] {
        if (m_show)
            m_show();
    });
    if (m_history) {
        m_pause = m_menu.addAction(QStringLiteral("Pause History"));
        m_pause->setCheckable(true);
        connect(m_pause, &QAction::toggled, this, [this](bool paused) {
            if (m_history)
                m_history->setPaused(paused);
        });
        connect(m_history, &DictationHistory::pausedChanged, this, &TrayMenu::refresh);
    }
    if (quit) {
        m_menu.addSeparator();
        m_menu.addAction(quit);
    }
    connect(&m_dictation, &DictationController::isRecordingChanged, this, &TrayMenu::refresh);
    connect(&m_dictation, &DictationController::isTranscribingChanged, this, &TrayMenu::refresh);
    refresh();
}

void TrayMenu::refresh()
{
    m_step->setText(textOf(stepFor(m_dictation.isRecording(), m_dictation.isTranscribing())));
    if (m_pause && m_history) {
        const QSignalBlocker quiet(m_pause);
        m_pause->setChecked(m_history->isPaused());
    }
}

void TrayMenu::takeStep()
{
    const auto source = DictationActivationSource::menuBarMenu();
    // Decided now, not when the menu was drawn: the dictation may have moved on since.
    switch (stepFor(m_dictation.isRecording(), m_dictation.isTranscribing())) {
    case Step::start:
        m_dictation.startRecording(source);
        break;
    case Step::stop:
        m_dictation.stopRecording(source);
        break;
    case Step::cancel:
        m_dictation.cancelTranscription(source);
        break;
    }
}

} // namespace velmora
