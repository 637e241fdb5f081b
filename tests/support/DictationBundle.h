#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>

#include <utility>

namespace velmora::test {

// A bundle like the build tree's whose whisper-cli answers `heard`, after
// checking that it was given a real recording, and notes its arguments; and
// `said` spoken into a WAV file by espeak-ng, to feed the rig's microphone.
struct DictationBundle {
    QTemporaryDir dir;
    QString root, executable, model, spoken;
    // every run's arguments, one a line, then "prompt=" and the prompt it found in its environment, then "--"
    QString arguments;

    DictationBundle(const QString& said, const QString& heard);
    // From the next run on, whisper-cli answers this instead; with a `gate`, only once that file exists.
    void hear(const QString& heard, const QString& gate = {});
    // The arguments of each run so far, the prompt line last.
    QList<QStringList> runs() const;
};

// The settings of a user who inserts into the window in front (no auto-copy, no sounds), and an
// empty activation log: what the desktop tests start Velmora with.
void prepareInsertingUser();

// The activation log of the running Velmora: (action, source) of every record so far.
QString activationLogPath();
QList<std::pair<QString, QString>> activations();
int countActivations(const QString& action, const QString& source = {});
// The messages of every record of `action`, in order ("inserted", "skipped: targetChanged", ...).
QStringList activationMessages(const QString& action);

} // namespace velmora::test
