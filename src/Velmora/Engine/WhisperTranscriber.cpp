#include "WhisperTranscriber.h"

#include "Platform/Linux/ChildProcess.h"
#include "Platform/Linux/FileSystem.h"
#include "Platform/Linux/FolderAccess.h"
#include "Platform/Linux/MainBundle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStringDecoder>

namespace velmora {

const QStringList WhisperTranscriber::vadArguments{QStringLiteral("--vad-speech-pad-ms"), QStringLiteral("200"),
                                                   QStringLiteral("--vad-min-silence-duration-ms"),
                                                   QStringLiteral("500")};

namespace {

QString decodeStrictly(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

std::optional<BundledWhisperRuntime> WhisperTranscriber::currentRuntime()
{
    std::optional<QString> argv0;
    if (QCoreApplication::instance() && !QCoreApplication::arguments().isEmpty())
        argv0 = QCoreApplication::arguments().first();
    return BundledWhisperRuntime::current(platform::MainBundle::current(argv0));
}

WhisperTranscriber::VadModelPathResolver WhisperTranscriber::defaultVadModelPathResolver(RuntimeLookup runtime)
{
    return [runtime = std::move(runtime)](const WhisperConfiguration& configuration) -> std::optional<QString> {
        const auto shipped = runtime();
        if (!shipped || shipped->executablePath != configuration.executablePath)
            return std::nullopt;
        return shipped->vadModelPath;
    };
}

WhisperTranscriber::WhisperTranscriber(VadModelPathResolver vadModelPathResolver, RuntimeLookup runtime,
                                       platform::FileProbe probe)
    : m_vadModelPathResolver(vadModelPathResolver ? std::move(vadModelPathResolver)
                                                  : defaultVadModelPathResolver(runtime))
    , m_runtime(std::move(runtime))
    , m_probe(std::move(probe))
{
}

WhisperTranscriber::~WhisperTranscriber() = default;

std::optional<WhisperTranscriberError> WhisperTranscriber::checkTools(const WhisperConfiguration& configuration) const
{
    QString executable = configuration.executablePath;
    if (const auto shipped = m_runtime ? m_runtime() : std::nullopt)
        executable = shipped->executablePath;
    if (!m_probe.isExecutableFile(executable))
        return WhisperTranscriberError::executableMissing(executable);
    if (!m_probe.exists(configuration.modelPath))
        return WhisperTranscriberError::modelMissing(configuration.modelPath);
    return std::nullopt;
}

QStringList WhisperTranscriber::arguments(const WhisperConfiguration& configuration, bool hasPrompt,
                                          const std::optional<QString>& vadModelPath)
{
    // Audio comes on standard input and the text goes to standard output: the tool is given
    // no path of ours, which a link or a pipe put at its name could turn elsewhere. JSON, since
    // it also says which language the tool heard.
    QStringList arguments{QStringLiteral("-m"),  configuration.modelPath, QStringLiteral("-f"),
                          QStringLiteral("-"),   QStringLiteral("-l"),    configuration.language,
                          QStringLiteral("-oj"), QStringLiteral("-of"),   QStringLiteral("-"),
                          QStringLiteral("-np"), QStringLiteral("-nt")};
    // The prompt holds what the user said, which any local user could read in a command line.
    if (hasPrompt)
        arguments << QStringLiteral("--prompt-env") << QString::fromLatin1(promptVariable);
    if (vadModelPath)
        arguments << QStringLiteral("--vad") << QStringLiteral("--vad-model") << *vadModelPath << vadArguments;
    return arguments;
}

WhisperTranscriber::Result WhisperTranscriber::transcribe(const QString& audioFilePath,
                                                          const WhisperConfiguration& configuration,
                                                          const std::optional<QString>& prompt, bool useVAD,
                                                          const std::shared_ptr<RunCancellation>& cancellation,
                                                          bool background)
{
    if (const auto missing = checkTools(configuration))
        return *missing;

    const platform::FileDescriptor audio = platform::FolderAccess::openFile(audioFilePath);
    if (!audio)
        return WhisperTranscriberError::startFailed(QStringLiteral("the recording cannot be read: ")
                                                    + platform::SystemError::last().description());
    return transcribe(audio.get(), configuration, prompt, useVAD, cancellation, background);
}

WhisperTranscriber::Result WhisperTranscriber::transcribe(int audioDescriptor, const WhisperConfiguration& configuration,
                                                          const std::optional<QString>& prompt, bool useVAD,
                                                          const std::shared_ptr<RunCancellation>& cancellation,
                                                          bool background)
{
    if (const auto missing = checkTools(configuration))
        return *missing;
    WhisperConfiguration resolved = configuration;
    if (const auto shipped = m_runtime ? m_runtime() : std::nullopt)
        resolved.executablePath = shipped->executablePath;
    const std::optional<QString> vad = useVAD ? m_vadModelPathResolver(resolved) : std::nullopt;
    const bool hasPrompt = prompt && !prompt->isEmpty();

    platform::ChildProcess::Options options;
    options.program = resolved.executablePath;
    options.arguments = arguments(resolved, hasPrompt, vad);
    options.standardInput = audioDescriptor;
    options.standardOutput = platform::ChildProcess::Output::pipe;
    options.standardError = platform::ChildProcess::Output::pipe;
    options.background = m_background || background;
    if (hasPrompt) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(promptVariable), *prompt);
        options.environment = environment.toStringList();
    }

    // 16-bit samples at 16 kHz after a 44-byte header: the length of the speech this run hears.
    const double audioSeconds = double(platform::FileSystem::bytesAhead(audioDescriptor).value_or(0) - 44) / 32000;
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<platform::ChildProcess> process;
    {
        // Checking the flag and starting under one lock: an invalidation
        // either prevents the start or finds the process and stops it.
        QMutexLocker lock(&m_processLock);
        if (m_isInvalidated || (cancellation && cancellation->isCancelled()))
            return WhisperTranscriberError::cancelled();
        auto spawned = platform::ChildProcess::spawn(options);
        if (const auto* error = std::get_if<platform::SystemError>(&spawned))
            return WhisperTranscriberError::startFailed(error->description());
        process = std::move(std::get<std::unique_ptr<platform::ChildProcess>>(spawned));
        m_currentProcess = process;
    }
    // A cancel between the check above and here finds nothing bound: stop the tool ourselves.
    if (cancellation && !cancellation->bind([process] { process->terminate(); }))
        process->terminate();

    // Both outputs read to their ends before waiting, so a chatty tool never blocks on a full pipe.
    const auto [text, standardError] = platform::ChildProcess::readBothToEnd(process->standardOutputFd(),
                                                                              process->standardErrorFd());
    const platform::ChildProcess::ExitStatus exit = process->wait();
    {
        QMutexLocker lock(&m_processLock);
        if (m_currentProcess == process)
            m_currentProcess.reset();
    }
    if (cancellation)
        cancellation->unbind();

    if (!exit.isSuccess()) {
        QString message = decodeStrictly(standardError).trimmed();
        if (message.isEmpty())
            message = QStringLiteral("whisper-cli exited with status %1.").arg(exit.code);
        return WhisperTranscriberError::processFailure(message);
    }
    if (auto output = WhisperOutput::fromJson(text)) {
        if (m_runObserver && !options.background && audioSeconds > 0)
            m_runObserver({QFileInfo(resolved.modelPath).fileName(), audioSeconds, clock.nsecsElapsed() / 1e9,
                           resolved.language, output->language, QDateTime::currentDateTimeUtc(),
                           output->detectionSeconds.value_or(0)});
        return *output;
    }
    return WhisperTranscriberError::processFailure(QStringLiteral("whisper-cli's output could not be read."));
}

void WhisperTranscriber::invalidate()
{
    QMutexLocker lock(&m_processLock);
    m_isInvalidated = true;
    if (m_currentProcess)
        m_currentProcess->terminate();
}

void WhisperTranscriber::cancelCurrentProcess()
{
    QMutexLocker lock(&m_processLock);
    if (m_currentProcess)
        m_currentProcess->terminate();
}

bool WhisperTranscriber::isInvalidated() const
{
    QMutexLocker lock(&m_processLock);
    return m_isInvalidated;
}

} // namespace velmora
