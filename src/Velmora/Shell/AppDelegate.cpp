#include "AppDelegate.h"

#include "CommandLineOptions.h"
#include "LaunchAtLoginPreferenceManager.h"

#include "BrowserBridge/BrowserBridgeCoordinator.h"
#include "Dictation/DictationActivationEventLogger.h"
#include "Dictation/DictationController.h"
#include "Dictation/DictationStack.h"
#include "Dictation/HoldToTalk.h"
#include "Dictation/RecordingKeeper.h"
#include "History/DictationHistory.h"
#include "TextDelivery/TranscriptionNotificationService.h"
#include "Paths/VelmoraPaths.h"
#include "Engine/WhisperTranscriber.h"
#include "Engine/WhisperWarmUp.h"
#include "HotKeys/DoubleTapModifierManager.h"
#include "HotKeys/DoubleTapPermissionState.h"
#include "HotKeys/HotKeyModeApplication.h"
#include "HotKeys/HotKeyModeStore.h"
#include "HotKeys/HotKeyNotifications.h"
#include "HotKeys/StandardHotKeySettingsStore.h"
#include "MenuBar/MenuBarController.h"
#include "Model/PinnedWhisperModel.h"
#include "Model/WhisperModelManager.h"
#include "Preferences/PreferenceKeys.h"
#include "HotKeys/DesktopShortcutOffer.h"
#include "Updates/AppUpdateCommands.h"
#include "Updates/StagedUpdateRelaunch.h"
#include "Updates/UpdateOfferWindow.h"
#include "Updates/VelmoraUpdates.h"
#include "Views/ContentView.h"

#include "AppCommands/AccessoryAppCommandMenu.h"
#include "AppUpdater/UpdateInstaller.h"
#include "AppVersion/AppVersionInfo.h"
#include "MenuBarPopover/Popover.h"
#include "HotKeyCore/GlobalHotKeyManager.h"
#include "LaunchAtLogin/LaunchAtLoginManager.h"
#include "Platform/ActivationInput.h"
#include "Platform/Linux/LogindSleepWatcher.h"
#include "Platform/Linux/PrivateFolder.h"
#include "Platform/Linux/WorkFolder.h"
#include "Platform/Linux/XdgPaths.h"
#include "Platform/LogCategories.h"
#include "Platform/MainThread.h"
#include "SingleInstance/SingleInstanceController.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QThreadPool>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPointer>
#include <QTimer>

namespace velmora {

namespace {

void showSoftwareUpdateMessage(QMessageBox::Icon icon, const QString& message)
{
    auto* box = new QMessageBox(icon, QStringLiteral("Software Update"), message, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace

AppDelegate::AppDelegate(std::shared_ptr<platform::PreferencesStore> defaults, platform::MainBundle bundle,
                         SingleInstance::SingleInstanceController* singleInstance, QStringList initialCommands,
                         QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_bundle(std::move(bundle))
    , m_singleInstance(singleInstance)
    , m_initialCommands(std::move(initialCommands))
{
    // No private folder, no recording: a folder that failed its checks may belong to someone else.
    // Velmora's own data folder, not a temporary one: a recording stays there until its text is safe.
    const QString recordings = VelmoraPaths::recordingsFolder();
    const auto folder = platform::PrivateFolder::ensure(recordings);
    if (const auto* error = std::get_if<platform::SystemError>(&folder))
        qCWarning(logging::shell).noquote() << "no private folder; recording is off:" << recordings << error->description();
    else if (!(m_workFolder = platform::WorkFolder::at(recordings)))
        qCWarning(logging::shell).noquote() << "no private folder; recording is off:" << recordings;
    else
        qCInfo(logging::shell).noquote() << "recordings go in" << m_workFolder->location();
    const QString sounds = m_bundle.resourcePath.value_or(QString()) + QStringLiteral("/sounds");
    m_stack = std::make_unique<DictationStack>(m_defaults, m_workFolder, sounds, m_bundle);
    m_hotKey = std::make_unique<HotKeyCore::GlobalHotKeyManager>(hotKeySignature);
    m_doubleTap = std::make_unique<DoubleTapModifierManager>();
    m_bridge = std::make_unique<BrowserBridgeCoordinator>(m_defaults.get());
    m_launchAtLogin = std::make_unique<LaunchAtLogin::LaunchAtLoginManager>(m_bundle.executablePath.value_or(QString()));
    m_updates = std::make_unique<VelmoraUpdates>();
    StagedUpdateRelaunch::Steps relaunch;
    relaunch.blockReason = [this] { return m_updates->installationBlockReason(); };
    relaunch.showWaiting = [this](const QString& reason) { showQuitRefusedAlert(reason); };
    relaunch.hideWaiting = [this] {
        if (m_quitRefusedAlert)
            m_quitRefusedAlert->close();
    };
    // The staged copy finishes once this one has exited; it swaps nothing if this one stays.
    relaunch.startFinishing = [this](const QString& staged) {
        return QFileInfo(staged + QStringLiteral("/bin/velmora")).isExecutable()
               && QProcess::startDetached(staged + QStringLiteral("/bin/velmora"),
                                          {QStringLiteral("--finish-update"),
                                           QString::number(QCoreApplication::applicationPid()), staged,
                                           m_bundle.bundlePath});
    };
    relaunch.discard = [](const QString& staged) { QDir(QFileInfo(staged).absolutePath()).removeRecursively(); };
    relaunch.tell = [](const QString& message) { showSoftwareUpdateMessage(QMessageBox::Warning, message); };
    relaunch.quit = [this] { requestTermination(QStringLiteral("the update")); };
    m_relaunch = std::make_unique<StagedUpdateRelaunch>(std::move(relaunch));
    m_updater = std::make_unique<AppUpdater::AppUpdater>(updaterEnvironment());
    m_updateCommands = std::make_unique<AppUpdateCommands>(*m_updater);
}

AppUpdater::AppUpdater::Environment AppDelegate::updaterEnvironment()
{
    AppUpdater::AppUpdater::Environment environment;
    environment.bundlePath = m_bundle.bundlePath;
    QFile info(m_bundle.resourcePath.value_or(QString()) + QStringLiteral("/Info.json"));
    if (info.open(QIODevice::ReadOnly))
        environment.info = QJsonDocument::fromJson(info.read(64 * 1024)).object();
    environment.defaults = m_defaults.get();
    environment.skippedVersionKey = PreferenceKeys::skippedUpdateVersion;
    environment.automaticChecksKey = PreferenceKeys::automaticUpdateChecks;
    environment.lastCheckKey = PreferenceKeys::lastUpdateCheck;
    const QString current = AppVersion::AppVersionInfo::current(m_bundle).displayLabel();
    environment.showOffer = [this, current](const AppUpdater::AppUpdater::Offer& offer, AppUpdater::UpdateReply reply) {
        m_offerWindow = new UpdateOfferWindow(offer, current, std::move(reply));
        m_offerWindow->show();
        m_offerWindow->raise();
        m_offerWindow->activateWindow();
    };
    environment.raiseOffer = [this] {
        if (!m_offerWindow)
            return;
        m_offerWindow->show();
        m_offerWindow->raise();
        m_offerWindow->activateWindow();
    };
    environment.tell = [](const QString& message) { showSoftwareUpdateMessage(QMessageBox::Information, message); };
    environment.relaunch = [this](const QString& staged) { m_relaunch->relaunch(staged); };
    return environment;
}

AppDelegate::~AppDelegate()
{
    // The views and the triggers go before the controller they call.
    m_menuBar.reset();
    m_hotKey.reset();
    m_doubleTap.reset();
    m_bridge.reset();
    m_stack.reset();
}

DictationController& AppDelegate::dictationController() const
{
    return m_stack->controller();
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_didFinishLaunching)
        return;
    m_didFinishLaunching = true;
    DictationController& controller = dictationController();

    step(QStringLiteral("commandMenu"));
    m_commandMenu = AppCommands::AccessoryAppCommandMenu::installQuitMenu(
        QStringLiteral("Velmora"), false, [this] { requestTermination(QStringLiteral("the Quit command")); });

    step(QStringLiteral("restoreRuntime"));
    controller.engine().restoreRuntimeIfNeeded();

    step(QStringLiteral("prepareModel"));
    m_stack->models().prepare(controller.engine().usesDownloadedModel());

    step(QStringLiteral("startUpdater"));
    m_updates->setDictationController(&controller);
    connect(&controller, &DictationController::dictationEnded, m_relaunch.get(), &StagedUpdateRelaunch::retry,
            Qt::QueuedConnection);
    connect(&controller.transcript(), &DictationTranscript::textChanged, m_relaunch.get(), &StagedUpdateRelaunch::retry,
            Qt::QueuedConnection);
    m_updater->installationBlockReason = [updates = QPointer<VelmoraUpdates>(m_updates.get())] {
        return updates ? updates->installationBlockReason() : std::nullopt;
    };
    if (m_updater->configurationError().isEmpty()) {
        // An offer left pending across a sleep is looked at again once the computer wakes.
        m_sleepWatcher = std::make_unique<platform::LogindSleepWatcher>();
        connect(m_sleepWatcher.get(), &platform::SleepWatcher::woke, m_updater.get(),
                &AppUpdater::AppUpdater::refreshPendingOffer);
    }

    step(QStringLiteral("findUntranscribedRecordings"));
    // What a crash or a quit left is offered in the popover, and announced once.
    connect(&m_stack->keeper(), &RecordingKeeper::found, this, [this](const QList<KeptRecording>& interrupted) {
        const QDate today = m_stack->keeper().now().date();
        QPointer<AppDelegate> self(this);
        if (interrupted.size() == 1) {
            const QString audio = interrupted.front().audioPath;
            m_stack->notices().notifyUntranscribed(
                interrupted.front().offer(today),
                {{QStringLiteral("transcribe"), QStringLiteral("Transcribe")}, {QStringLiteral("discard"), QStringLiteral("Discard")}},
                [self, audio](const QString& key) {
                    if (!self)
                        return;
                    if (key == QLatin1String("transcribe"))
                        self->dictationController().transcribeKept(audio, DictationActivationSource::unknown(QStringLiteral("notice")));
                    else if (key == QLatin1String("discard"))
                        self->dictationController().discardKept(audio);
                });
            return;
        }
        m_stack->notices().notifyUntranscribed(QStringLiteral("%1 dictations were not transcribed.").arg(interrupted.size()),
                                               {{QStringLiteral("show"), QStringLiteral("Show")}}, [self](const QString&) {
                                                   if (self)
                                                       self->runCommand(QStringLiteral("show"));
                                               });
    });
    m_stack->keeper().scan();

    step(QStringLiteral("openHistory"));
    connect(&m_stack->history(), &DictationHistory::problem, this,
            [this](const QString& text) { m_stack->notices().notifyHistoryProblem(text); });
    m_stack->history().open();

    step(QStringLiteral("removeLegacyActivationLog"));
    DictationActivationEventLogger::removeLegacyLog(DictationActivationEventLogger::logDirectory());

    step(QStringLiteral("removeUpdateLeftovers"));
    // An update interrupted on its way leaves its staging folder (a whole bundle) beside
    // the installed one: removed off the GUI thread, and the updater starts once it is
    // gone, so no new download is ever taken for a leftover.
    QThreadPool::globalInstance()->start([self = QPointer<AppDelegate>(this), bundle = m_bundle.bundlePath] {
        AppUpdater::UpdateInstaller::removeLeftovers(bundle);
        // An update that gave up waiting for the last copy started this one: say so once.
        const auto unfinished = AppUpdater::UpdateInstaller::takeUnfinishedNote();
        platform::postToMainThread([self, unfinished] {
            if (!self || self->m_isTerminating)
                return;
            if (unfinished) {
                qCWarning(logging::updates).noquote() << *unfinished;
                showSoftwareUpdateMessage(QMessageBox::Warning, *unfinished);
            }
            self->m_updater->start();
        });
    });

    step(QStringLiteral("startWarmUp"));
    controller.engine().startWarmUp();

    step(QStringLiteral("installMenuBar"));
    m_menuBar = std::make_unique<MenuBarController>(controller, [this] { return makeContentView(); });
    m_menuBar->setMenuParts(m_commandMenu ? m_commandMenu->quitAction() : nullptr, &m_stack->history());
    // Started by the shortcut: the first dictation goes into the window the user is in.
    m_menuBar->setWindowWithoutFocus(m_initialCommands.contains(CommandLineOptions::toggle));
    m_menuBar->install();

    step(QStringLiteral("refreshNotificationAuthorization"));
    controller.notifications().refreshIfNeeded();

    step(QStringLiteral("launchAtLogin"));
    LaunchAtLoginPreferenceManager::apply(*m_defaults, *m_launchAtLogin, m_bundle.bundlePath,
                                          platform::XdgPaths::home());

    step(QStringLiteral("setupGlobalHotKey"));
    setupGlobalHotKey();
    DesktopShortcutOffer::offerIfUseful(*m_defaults, m_bundle.executablePath.value_or(QString()));
    // A portal that turned out unable to bind it leaves GNOME's own shortcuts to offer.
    connect(m_hotKey.get(), &HotKeyCore::GlobalHotKeyManager::registrationChanged, this, [this] {
        if (platform::ActivationInput::shortcutPortalRefused())
            DesktopShortcutOffer::offerIfUseful(*m_defaults, m_bundle.executablePath.value_or(QString()));
    });

    step(QStringLiteral("browserBridge"));
    m_bridge->setController(&controller);
    m_bridge->apply();

    // Last: a second launch is answered only by a fully built application. One
    // that came earlier is delivered now, once.
    step(QStringLiteral("activationHandler"));
    if (m_singleInstance) {
        m_singleInstance->setDuplicateLaunchHandler(
            [self = QPointer<AppDelegate>(this)](const QList<SingleInstance::DuplicateLaunchRequest>& requests) {
                if (self)
                    self->handleDuplicateLaunch(requests);
            });
    }

    qCInfo(logging::shell) << "Velmora is running";
    emit launched();
    for (const QString& command : std::exchange(m_initialCommands, {}))
        runCommand(command);
}

ContentView* AppDelegate::makeContentView()
{
    return new ContentView(ContentView::Parts{
        dictationController(),
        *m_defaults,
        m_stack->devices(),
        m_stack->models(),
        PinnedWhisperModel::largeV3TurboQ5(),
        DoubleTapPermissionState::shared(),
        AppVersion::AppVersionInfo::current(m_bundle).displayLabel(),
        m_commandMenu ? m_commandMenu->quitAction() : nullptr,
        m_updateCommands->checkForUpdates(),
        m_hotKey.get(),
        &m_stack->vocabulary(),
        m_bridge.get(),
        &DictationStack::canPostKeys,
        [this](bool enabled) {
            LaunchAtLoginPreferenceManager::setEnabled(enabled, *m_defaults, *m_launchAtLogin, m_bundle.bundlePath,
                                                       platform::XdgPaths::home());
        },
        m_updater.get(),
        &m_stack->history(),
        &m_stack->speed(),
        &m_stack->catalogue(),
    });
}

void AppDelegate::setupGlobalHotKey()
{
    // A press arrives from the X connection's reader: the command runs in a turn of its own.
    const auto later = [self = QPointer<AppDelegate>(this)](std::function<void(AppDelegate&)> command) {
        return [self, command] {
            QTimer::singleShot(0, self, [self, command] {
                if (self)
                    command(*self);
            });
        };
    };
    m_hotKey->onHotKeyPressed = later([](AppDelegate& self) {
        if (self.m_holdToTalk)
            self.m_holdToTalk->pressed();
        else
            self.dictationController().toggleRecording(DictationActivationSource::globalHotKey());
    });
    m_hotKey->onHotKeyReleased = later([](AppDelegate& self) {
        if (self.m_holdToTalk)
            self.m_holdToTalk->released();
    });
    m_doubleTap->onDoubleTap = later([](AppDelegate& self) {
        self.dictationController().toggleRecording(DictationActivationSource::doubleTapModifier());
    });
    DoubleTapPermissionState::shared();
    applyHotKeyMode();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            DoubleTapPermissionState::shared().refresh();
    });
    connect(&HotKeyNotifications::shared(), &HotKeyNotifications::doubleTapPermissionGranted, this,
            &AppDelegate::applyHotKeyMode, Qt::QueuedConnection);
    connect(&HotKeyNotifications::shared(), &HotKeyNotifications::hotKeyChanged, this, &AppDelegate::applyHotKeyMode,
            Qt::QueuedConnection);
}

void AppDelegate::applyHotKeyMode()
{
    velmora::applyHotKeyMode(*m_defaults, *m_hotKey, *m_doubleTap);
    // GNOME runs the toggle on the key Velmora's settings name, or on none once it is off.
    DesktopShortcutOffer::keepInStep(*m_defaults, m_bundle.executablePath.value_or(QString()));
    const bool hold = HotKeyModeStore::standard(*m_defaults).mode() == HotKeyMode::hold;
    if (!hold)
        m_holdToTalk.reset();
    else if (!m_holdToTalk)
        m_holdToTalk = std::make_unique<HoldToTalk>(dictationController());
}

void AppDelegate::handleDuplicateLaunch(const QList<SingleInstance::DuplicateLaunchRequest>& requests)
{
    // A wake-up whose request could not be read is still someone starting Velmora.
    if (requests.isEmpty()) {
        qCInfo(logging::shell) << "another launch of Velmora was handed over to this copy";
        runCommand(CommandLineOptions::show);
    }
    for (const auto& request : requests) {
        const auto options = CommandLineOptions::parse(QStringList{QStringLiteral("velmora")} + request.arguments);
        if (options.commands.isEmpty()) {
            qCInfo(logging::shell) << "another launch of Velmora was handed over to this copy";
            runCommand(CommandLineOptions::show);
            continue;
        }
        for (const QString& command : options.commands) {
            qCInfo(logging::shell).noquote() << "another launch handed over" << command;
            runCommand(command);
        }
    }
}

void AppDelegate::runCommand(const QString& command)
{
    if (command == CommandLineOptions::quit) {
        // Asked from outside (an installer replacing this copy): never in the middle of a dictation.
        const DictationController& controller = dictationController();
        if (controller.hasDictationInProgress()) {
            qCInfo(logging::shell) << "quit refused: a dictation is running";
            return;
        }
        requestTermination(QStringLiteral("velmora --quit"));
        return;
    }
    if (command == CommandLineOptions::toggle) {
        dictationController().toggleRecording(DictationActivationSource::commandLine());
        return;
    }
    if (m_menuBar)
        m_menuBar->showPopover();
}

bool AppDelegate::applicationShouldTerminate()
{
    const auto reason = m_updates->installationBlockReason();
    if (!m_updater->isInstallingUpdate() || !reason)
        return true;
    showQuitRefusedAlert(*reason);
    return false;
}

void AppDelegate::showQuitRefusedAlert(const QString& reason)
{
    if (!m_quitRefusedAlert) {
        m_quitRefusedAlert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velmora"),
                                             QStringLiteral("Finish dictation before updating"), QMessageBox::Ok);
        m_quitRefusedAlert->setObjectName(QStringLiteral("quitRefusedAlert"));
        m_quitRefusedAlert->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_quitRefusedAlert->setInformativeText(reason
                                           + QStringLiteral(" Velmora will stay open until it is safe to install the update."));
    m_quitRefusedAlert->show();
    m_quitRefusedAlert->raise();
    m_quitRefusedAlert->activateWindow();
}

void AppDelegate::requestTermination(const QString& reason)
{
    if (m_isTerminating)
        return;
    qCInfo(logging::shell).noquote() << "quit requested by" << reason;
    if (!applicationShouldTerminate()) {
        qCInfo(logging::shell) << "quit refused";
        return;
    }
    m_isTerminating = true;
    // Not quit(): it first asks every window to close, and the popover answers a
    // close by hiding, which would cancel the quit.
    QCoreApplication::exit(0);
}

void AppDelegate::applicationWillTerminate()
{
    m_stack->warmUp().cancel();
    m_bridge->stop();
    dictationController().shutDown();
    if (m_menuBar)
        m_menuBar->popover().hide();
}

} // namespace velmora
