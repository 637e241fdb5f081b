#pragma once

#include <QWidget>

class QVBoxLayout;

namespace velmora {

class DictationController;

// The recordings whose text is not in yet, newest first: a line each with
// "Transcribe" or "Try Again" and "Discard". Hidden while there are none.
class KeptRecordingsView : public QWidget {
    Q_OBJECT
public:
    explicit KeptRecordingsView(DictationController& controller, QWidget* parent = nullptr);

    // At most this many are shown; the rest wait their turn.
    static constexpr int shown = 3;

private:
    void refresh();

    DictationController& m_controller;
    QVBoxLayout* m_rows;
};

} // namespace velmora
