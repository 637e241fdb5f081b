#pragma once

#include <QObject>
#include <QSet>

#include <functional>

class QKeyEvent;

namespace velmora {

// Which keys are down, from this application's own key events, and so whether a
// press is a key's first or the repeat of a held one. Qt tells a repeat by the
// X server's release and press of one time stamp arriving together, which a busy
// process has not read yet: it then takes the repeat for a release and a new
// press. Here the server is asked to repeat as presses alone (no release between),
// and a press of a key already down is a repeat, however late it is read.
class HeldKeys : public QObject {
    Q_OBJECT
public:
    // Asks the display server for repeats without releases; false where it cannot.
    using RequestPressOnlyRepeat = std::function<bool()>;
    static RequestPressOnlyRepeat defaultRequest();

    // Watches every key event of the application while it lives.
    explicit HeldKeys(QObject* parent = nullptr, RequestPressOnlyRepeat request = defaultRequest());
    ~HeldKeys() override;

    // The press handled last was the repeat of a held key. A shortcut's activation
    // comes right after the event of its press, so it asks this.
    bool lastPressRepeated() const { return m_lastRepeated; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressed(const QKeyEvent& key);

    QSet<quint32> m_down;
    // One press reaches the filter several times: as a shortcut's override, passed
    // up from the focus widget to its parents, and as the press itself.
    const QKeyEvent* m_lastEvent = nullptr;
    int m_lastType = 0;
    quint32 m_lastCode = 0;
    quint64 m_lastTime = 0;
    bool m_lastRepeated = false;
};

} // namespace velmora
