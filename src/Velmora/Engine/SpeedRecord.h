#pragma once

#include "RunFigures.h"

#include <QList>
#include <QObject>

#include <optional>

namespace velmora::platform {
class PreferencesStore;
}

namespace velmora {

// The last runs of the speech tools on this computer, kept across starts: how fast
// each model turns speech into text here. Main thread only.
class SpeedRecord : public QObject {
    Q_OBJECT
public:
    static constexpr int keptRuns = 60;
    // A model's speed is that of its last few runs: the computer's load changes.
    static constexpr int measuredRuns = 5;

    explicit SpeedRecord(platform::PreferencesStore& store, QObject* parent = nullptr);

    void add(const RunFigures& figures);
    const QList<RunFigures>& runs() const { return m_runs; }
    // Speech seconds per second of work over the model's last runs; none before its first.
    std::optional<double> realTimeFactor(const QString& model) const;
    // The same over the runs given, newest last.
    static std::optional<double> realTimeFactor(const QList<RunFigures>& runs, const QString& model);
    // "about 4× faster than speech on this computer", "about 3× slower than …".
    static QString describe(double realTimeFactor);

signals:
    void changed();

private:
    platform::PreferencesStore& m_store;
    QList<RunFigures> m_runs;
};

} // namespace velmora
