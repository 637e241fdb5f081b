#pragma once

#include <QMenu>
#include <QPointer>

#include <functional>

class QAction;

namespace velmora {

class DictationController;
class DictationHistory;

// The tray item's own menu, for the hosts that show one on a right click (Plasma, GNOME's
// AppIndicator extension): the dictation's next step, the window, the history's pause
// and Quit. It follows the dictation and the history while it is closed.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    enum class Step { start, stop, cancel };
    // What the first item does now, and its words.
    static Step stepFor(bool recording, bool transcribing);
    static QString textOf(Step step);

    TrayMenu(DictationController& dictation, std::function<void()> show, QAction* quit, DictationHistory* history,
             QObject* parent = nullptr);

    QMenu* menu() { return &m_menu; }

private:
    void refresh();
    void takeStep();

    DictationController& m_dictation;
    std::function<void()> m_show;
    QPointer<DictationHistory> m_history;
    QMenu m_menu;
    QAction* m_step = nullptr;
    QAction* m_pause = nullptr;
};

} // namespace velmora
