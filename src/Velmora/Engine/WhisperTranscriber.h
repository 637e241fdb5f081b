#pragma once

#include "BundledWhisperRuntime.h"
#include "RunCancellation.h"
#include "RunFigures.h"
#include "WhisperConfiguration.h"
#include "WhisperOutput.h"
#include "WhisperTranscriberError.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace velmora::platform {
class ChildProcess;
}

namespace velmora {

// Turns one recorded WAV file into text with one run of whisper-cli, the file
// opened here and given as its standard input. Blocking:
// call transcribe() off the main thread. invalidate() and
// cancelCurrentProcess() are safe from any thread during a run.
class WhisperTranscriber {
public:
    using Result = std::variant<WhisperOutput, WhisperTranscriberError>;
    using VadModelPathResolver = std::function<std::optional<QString>(const WhisperConfiguration&)>;
    using RuntimeLookup = std::function<std::optional<BundledWhisperRuntime>()>;

    // The shipped runtime of the running executable.
    static std::optional<BundledWhisperRuntime> currentRuntime();
    // The shipped VAD model, only when the configuration runs the shipped whisper-cli.
    static VadModelPathResolver defaultVadModelPathResolver(RuntimeLookup runtime = currentRuntime);

    explicit WhisperTranscriber(VadModelPathResolver vadModelPathResolver = {}, RuntimeLookup runtime = currentRuntime,
                                platform::FileProbe probe = platform::FileProbe::system());
    ~WhisperTranscriber();

    // `background`: this run at the background priority, whatever the transcriber's own.
    [[nodiscard]] Result transcribe(const QString& audioFilePath, const WhisperConfiguration& configuration,
                      const std::optional<QString>& prompt, bool useVAD,
                      const std::shared_ptr<RunCancellation>& cancellation = {}, bool background = false);
    // The same from an open file, read from where it stands (a file made in memory for one run).
    [[nodiscard]] Result transcribe(int audioDescriptor, const WhisperConfiguration& configuration,
                                    const std::optional<QString>& prompt, bool useVAD,
                                    const std::shared_ptr<RunCancellation>& cancellation = {}, bool background = false);

    // Told of every dictation's run that gave text, on the thread that ran it (never the
    // warm-up's or another background run: they share the computer with the user's work).
    using RunObserver = std::function<void(const RunFigures&)>;
    // Set before the first run.
    void setRunObserver(RunObserver observer) { m_runObserver = std::move(observer); }

    // Runs the tool at the background priority (the warm-up); dictations keep normal priority.
    void setRunsInBackground(bool background) { m_background = background; }

    // Refuses every later run and stops the one in progress. There is no way back.
    void invalidate();
    // Stops the run in progress; later runs still work.
    void cancelCurrentProcess();
    bool isInvalidated() const;

    // The command line after the program name, in the order whisper-cli gets it.
    static QStringList arguments(const WhisperConfiguration& configuration, bool hasPrompt,
                                 const std::optional<QString>& vadModelPath);
    // The environment variable the prompt goes in, where only this user can read it.
    static constexpr const char* promptVariable = "VELMORA_PROMPT";
    static const QStringList vadArguments;

private:
    // The tool and the model are there, before anything is opened or started.
    std::optional<WhisperTranscriberError> checkTools(const WhisperConfiguration& configuration) const;

    bool m_background = false;
    RunObserver m_runObserver;
    VadModelPathResolver m_vadModelPathResolver;
    RuntimeLookup m_runtime;
    platform::FileProbe m_probe;

    mutable QMutex m_processLock;
    std::shared_ptr<platform::ChildProcess> m_currentProcess;
    bool m_isInvalidated = false;
};

} // namespace velmora
