// The popover's content on a real display, drawn from a dictation controller
// whose recorder and transcription the test holds: keys through XTest, clicks
// through the toolkit.
#include "Dictation/DictationController.h"
#include "Model/WhisperModelManager.h"
#include "Preferences/PreferenceKeys.h"
#include "HotKeyCore/ShortcutRecorderController.h"
#include "Platform/MemoryPreferencesStore.h"
#include "Views/ContentView.h"
#include "HotKeys/HotKeyModeStore.h"
#include "HotKeys/HotKeyNotifications.h"
#include "HotKeys/StandardHotKeySettingsStore.h"
#include "Settings/HotKeySettingsSection.h"
#include "Views/DoubleTapPermissionHintView.h"
#include "Views/HeldKeys.h"
#include "Views/HistoryView.h"
#include "Preferences/AppPreferences.h"
#include "Widgets/MessageBanner.h"
#include "Views/MicrophonePickerView.h"
#include "Widgets/ModelDownloadView.h"
#include "Views/RecordButton.h"
#include "Views/SpeedAdviceView.h"
#include "Views/LanguageOfferView.h"
#include "Engine/WhisperTranscriber.h"
#include "Views/TranscriptEditor.h"

#include "ContentViewDesk.h"
#include "TestSupport.h"
#include "X11TestClient.h"

#include <QAction>
#include <QCheckBox>
#include <QSlider>
#include <QApplication>
#include <QMenu>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QPushButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QMessageBox>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;
namespace Keys = PreferenceKeys;

namespace {

using test::ContentViewDesk;

TEST(ContentView, TheRecordButtonFollowsTheDictationAndSpaceWorksItButNeverInTheTranscript)
{
    ContentViewDesk desk;
    test::X11TestClient keyboard;
    using S = ContentViewText::RecordButtonState;
    RecordButton* record = desk.view->recordButton();
    EXPECT_EQ(record->state(), S::idle);
    EXPECT_EQ(record->toolTip(), "Toggle recording");
    EXPECT_FALSE(desk.visible("recordingTimer"));

    record->setFocus();
    keyboard.tap(test::keys::space);
    ASSERT_TRUE(test::waitUntil([&] { return desk.recorder.starts == 1; }));
    std::exchange(desk.recorder.pendingStart, {})(QString(desk.dir.path() + "/velmora-a.wav"));
    ASSERT_TRUE(desk.controller->isRecording());
    EXPECT_EQ(record->state(), S::recording);
    EXPECT_TRUE(desk.visible("recordingTimer"));
    EXPECT_EQ(desk.find<QLabel>("recordingTimer")->text(), "00:00");
    EXPECT_FALSE(desk.find<QToolButton>("clearButton")->isEnabled()) << "no clearing while recording";

    // Spaces typed in the transcript are the user's text, not the record key.
    desk.view->editor()->setFocus();
    keyboard.tap(test::keys::a);
    keyboard.tap(test::keys::space);
    keyboard.tap(test::keys::a);
    ASSERT_TRUE(test::waitUntil([&] { return desk.controller->transcript().text() == "a a"; }))
        << desk.controller->transcript().text().toStdString();
    EXPECT_EQ(desk.recorder.stops, 0);

    record->setFocus();
    keyboard.tap(test::keys::space);
    ASSERT_TRUE(test::waitUntil([&] { return desk.recorder.stops == 1; }));
    std::exchange(desk.recorder.pendingStop, {})(QString(desk.dir.path() + "/velmora-a.wav"));
    ASSERT_TRUE(test::waitUntil([&] { return desk.controller->isTranscribing(); }));
    EXPECT_EQ(record->state(), S::transcribing);
    EXPECT_EQ(record->toolTip(), "Cancel transcription");

    // While transcribing the button cancels; it never starts a second recording.
    QTest::mouseClick(record, Qt::LeftButton, {}, record->rect().center());
    EXPECT_FALSE(desk.controller->isTranscribing());
    EXPECT_EQ(desk.controller->statusMessage(), "Transcription canceled");
    EXPECT_EQ(desk.recorder.starts, 1);
    EXPECT_EQ(desk.find<QLabel>("statusMessage")->text(), "Transcription canceled");
}

// Whether a press is a key's first, by the keys known to be down: the same press seen
// again on its way up the widgets is no repeat, a press of a key still down is one.
TEST(HeldKeys, APressOfAKeyAlreadyDownIsARepeat)
{
    enum class Step { press, override, sameOverrideAgain, release, deactivate };
    struct Act {
        Step step;
        quint32 code = 65;
        quint64 time = 0;
        bool qtMarksRepeat = false;
        std::optional<bool> repeated = std::nullopt; // after a press: what HeldKeys says
    };
    const struct {
        const char* name;
        std::vector<Act> acts;
    } cases[] = {
        {"a press, the same press up the widgets, then the server's repeats",
         {{Step::override, 65, 100, false, false},
          {Step::sameOverrideAgain, 65, 100, false, false},
          {Step::press, 65, 100, false, false},
          {Step::override, 65, 350, false, true},
          {Step::override, 65, 375, false, true},
          {Step::release, 65, 380},
          {Step::override, 65, 900, false, false}}},
        {"another key meanwhile",
         {{Step::override, 65, 100, false, false}, {Step::press, 38, 120, false, false}, {Step::override, 65, 350, false, true}}},
        {"its release went to another application",
         {{Step::override, 65, 100, false, false}, {Step::deactivate}, {Step::override, 65, 900, false, false}}},
        {"Qt's own mark of a repeat", {{Step::override, 65, 100, true, true}}},
        {"a press the application made itself", {{Step::override, 0, 0, false, false}, {Step::override, 0, 0, false, false}}},
    };
    for (const auto& c : cases) {
        HeldKeys held(nullptr, [] { return true; });
        QObject target;
        std::unique_ptr<QKeyEvent> last;
        for (size_t i = 0; i < c.acts.size(); ++i) {
            const Act& act = c.acts[i];
            const auto key = [&](QEvent::Type type) {
                auto event = std::make_unique<QKeyEvent>(type, Qt::Key_Space, Qt::NoModifier, act.code, 0, 0, " ",
                                                         act.qtMarksRepeat);
                event->setTimestamp(act.time);
                return event;
            };
            switch (act.step) {
            case Step::override:
                last = key(QEvent::ShortcutOverride);
                QCoreApplication::sendEvent(&target, last.get());
                break;
            case Step::sameOverrideAgain:
                QCoreApplication::sendEvent(&target, last.get());
                break;
            case Step::press:
                QCoreApplication::sendEvent(&target, key(QEvent::KeyPress).get());
                break;
            case Step::release:
                QCoreApplication::sendEvent(&target, key(QEvent::KeyRelease).get());
                break;
            case Step::deactivate: {
                QEvent deactivated(QEvent::ApplicationDeactivate);
                QCoreApplication::sendEvent(qApp, &deactivated);
                break;
            }
            }
            if (act.repeated)
                EXPECT_EQ(held.lastPressRepeated(), *act.repeated) << c.name << ", step " << i;
        }
    }
}

// A held key repeats (desktops leave repeat on): a held Space is still one press, also
// on a computer whose cores are busy and whose view thread reads its events late. The
// server's own repeat then arrives as a release and a press Qt can no longer pair,
// unless the server is asked to send presses alone.
TEST(ContentView, AHeldSpaceIsOnePressNotOnePerRepeat)
{
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "quiet");
        ContentViewDesk desk;
        test::X11TestClient keyboard;
        ASSERT_EQ(QProcess::execute("xset", {"r", "rate", "250", "40"}), 0);
        std::vector<std::unique_ptr<QProcess>> load;
        QTimer spinning;
        QObject::connect(&spinning, &QTimer::timeout, [] {
            QElapsedTimer spin;
            spin.start();
            while (spin.elapsed() < 5) {
            }
        });
        if (busy) {
            spinning.start(0);
            for (int core = 0; core < 2; ++core) {
                load.push_back(std::make_unique<QProcess>());
                load.back()->start("sh", {"-c", "while :; do :; done"});
            }
        }
        desk.view->recordButton()->setFocus();
        QSet<quint64> presses; // the server's time of each press and repeat of Space
        bool released = false;
        struct SpaceWatch : QObject {
            QSet<quint64>* presses;
            bool* released;
            SpaceWatch(QSet<quint64>* p, bool* r) : presses(p), released(r) {}
            bool eventFilter(QObject*, QEvent* event) override
            {
                const auto type = event->type();
                if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
                    return false;
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() != Qt::Key_Space)
                    return false;
                if (type == QEvent::KeyRelease)
                    *released = true;
                else
                    presses->insert(key->timestamp());
                return false;
            }
        } watch(&presses, &released);
        qApp->installEventFilter(&watch);

        keyboard.press(test::keys::space);
        ASSERT_TRUE(test::waitUntil([&] { return desk.recorder.starts == 1; }));
        std::exchange(desk.recorder.pendingStart, {})(QString(desk.dir.path() + "/velmora-a.wav"));
        released = false;
        QTest::qWait(1500);
        keyboard.release(test::keys::space);
        keyboard.sync();
        // The key's last release comes behind every repeat.
        ASSERT_TRUE(test::waitUntil([&] { return released; }));
        spinning.stop();
        QTest::qWait(100); // whatever the busy thread had not read yet
        qApp->removeEventFilter(&watch);
        for (auto& process : load)
            process->kill(), process->waitForFinished();
        QProcess::execute("xset", {"r", "rate"});
        EXPECT_GE(presses.size(), 10) << "the server really repeated the held key";
        EXPECT_EQ(desk.recorder.starts, 1);
        EXPECT_EQ(desk.recorder.stops, 0) << "a repeat is no second press";
        EXPECT_TRUE(desk.controller->isRecording());

        keyboard.tap(test::keys::space);
        ASSERT_TRUE(test::waitUntil([&] { return desk.recorder.stops == 1; }));
        EXPECT_EQ(desk.recorder.starts, 1);
        std::exchange(desk.recorder.pendingStop, {})(QString(desk.dir.path() + "/velmora-a.wav"));
        EXPECT_TRUE(desk.controller->isTranscribing()) << "not cancelled by a repeat";
    }
}

// After a dictation, at the popover's own size and with the longest texts it can show,
// every footer item is whole and none lies over another.
// Slow dictations with the default model: the popover says so once and offers a model that
// would keep up; "Use" switches to it (here already downloaded), "Keep" is never asked again.
TEST(ContentView, SlowDictationsOfferAModelThatKeepsUpOnce)
{
    for (const bool accepts : {true, false}) {
        SCOPED_TRACE(accepts ? "accepted" : "declined");
        ContentViewDesk desk({.catalogue = true});
        const QString turbo = desk.dir.path() + "/ggml-large-v3-turbo-q5_0.bin";
        const QString small = desk.dir.path() + "/ggml-small.bin";
        test::writeFile(small, "model");
        desk.controller->engine().setModelPath(turbo);
        desk.controller->engine().setLanguage("auto");
        auto* advice = desk.view->findChild<SpeedAdviceView*>("speedAdvice");
        ASSERT_NE(advice, nullptr);
        const auto slowRun = [&] { desk.speed.add({"ggml-large-v3-turbo-q5_0.bin", 10, 40, "auto", "en", QDateTime::currentDateTimeUtc()}); };
        slowRun();
        slowRun();
        EXPECT_FALSE(advice->isVisible()) << "two runs say little";
        slowRun();
        ASSERT_TRUE(advice->isVisible());
        EXPECT_TRUE(advice->message().startsWith("Dictations take longer than you speak with large-v3-turbo-q5_0"))
            << advice->message().toStdString();
        EXPECT_EQ(advice->acceptButton()->text(), "Use small");
        EXPECT_EQ(advice->declineButton()->text(), "Keep large-v3-turbo-q5_0");

        QTest::mouseClick(accepts ? advice->acceptButton() : advice->declineButton(), Qt::LeftButton);
        EXPECT_FALSE(advice->isVisible());
        EXPECT_EQ(desk.controller->engine().modelPath(), accepts ? small : turbo);
        if (!accepts) {
            slowRun();
            EXPECT_FALSE(advice->isVisible()) << "asked once";
        }
    }
}

// With the language on auto and the last dictations all in English, the popover offers to set
// it; Set applies to the next dictation's command line, Keep Auto is not asked again soon.
TEST(ContentView, TheLanguageTheUserDictatesInIsOfferedNeverSet)
{
    for (const bool sets : {true, false}) {
        SCOPED_TRACE(sets ? "set" : "kept auto");
        ContentViewDesk desk;
        desk.controller->engine().setLanguage("auto");
        auto* offer = desk.view->findChild<LanguageOfferView*>("languageOffer");
        ASSERT_NE(offer, nullptr);
        const auto dictation = [&] {
            desk.speed.add({"ggml-large-v3-turbo-q5_0.bin", 10, 60, "auto", "en", QDateTime::currentDateTimeUtc(), 30});
        };
        for (int i = 0; i < 4; ++i)
            dictation();
        EXPECT_FALSE(offer->isVisible());
        dictation();
        ASSERT_TRUE(offer->isVisible());
        EXPECT_EQ(offer->message(), "Your last dictations were in English. Set the language to English? Each dictation "
                                    "would be ready about 30 s sooner on this computer.");
        EXPECT_EQ(desk.controller->engine().language(), "auto") << "never set by itself";

        QTest::mouseClick(sets ? offer->acceptButton() : offer->declineButton(), Qt::LeftButton);
        EXPECT_FALSE(offer->isVisible());
        const QStringList arguments = WhisperTranscriber::arguments(desk.controller->engine().configuration(), false, std::nullopt);
        const auto language = arguments.indexOf("-l");
        ASSERT_GE(language, 0);
        EXPECT_EQ(arguments.value(language + 1), sets ? "en" : "auto");
        dictation();
        EXPECT_FALSE(offer->isVisible()) << "asked once";
    }
}

TEST(ContentView, TheFooterShowsEveryItemWholeAndNothingOverlaps)
{
    QAction quit("Quit Velmora"), checkForUpdates("Check for Updates…");
    ContentViewDesk desk({.versionLabel = "Version 10.10.10 (2026-12-31 23:59:59)", .quit = &quit,
                          .checkForUpdates = &checkForUpdates});
    desk.controller->transcript().setText(QString(123456, QChar('w')));
    (void)desk.defaults.setBool(Keys::autoClearTranscript, true);
    (void)desk.defaults.setInteger(Keys::autoClearDelay, 60);
    desk.controller->startAutoClearCountdown();
    ASSERT_TRUE(test::waitUntil([&] { return desk.visible("autoClearCountdown"); }));
    QApplication::processEvents();
    ASSERT_EQ(desk.view->size(), ContentView::preferredSize);

    const char* names[] = {"versionLabel", "characterCount", "autoClearCountdown", "checkForUpdatesButton", "quitButton"};
    QList<std::pair<const char*, QRect>> placed;
    for (const char* name : names) {
        auto* widget = desk.find<QWidget>(name);
        ASSERT_NE(widget, nullptr) << name;
        ASSERT_TRUE(widget->isVisible()) << name;
        const QRect rect(widget->mapTo(desk.view.get(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(desk.view->rect().contains(rect)) << name << " lies inside the popover";
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                << name << ": \"" << label->text().toStdString() << "\" is cut";
        } else {
            auto* button = qobject_cast<QToolButton*>(widget);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_GE(button->width(), button->sizeHint().width()) << name << " is cut";
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << name;
        }
        for (const auto& [other, otherRect] : placed)
            EXPECT_FALSE(rect.intersects(otherRect)) << name << " lies over " << other;
        placed.append({name, rect});
    }
    EXPECT_EQ(desk.find<QLabel>("characterCount")->text(), "123456");
    EXPECT_EQ(desk.find<QLabel>("autoClearCountdown")->text(), "⟲ 60s");
}

TEST(ContentView, CopyClearCountAndTheCopiedToast)
{
    ContentViewDesk desk;
    auto* copy = desk.find<QToolButton>("copyButton");
    auto* clear = desk.find<QToolButton>("clearButton");
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(clear->isEnabled()) << "an empty transcript does not disable clearing";
    EXPECT_FALSE(desk.visible("characterCount"));

    desk.controller->transcript().setText(" \n\t ");
    EXPECT_FALSE(copy->isEnabled()) << "white space only counts as empty";
    EXPECT_FALSE(desk.visible("characterCount"));

    desk.controller->transcript().setText("Grüße 👍🏽");
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(desk.visible("characterCount"));
    EXPECT_EQ(desk.find<QLabel>("characterCount")->text(), "7");

    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "Grüße 👍🏽");
    EXPECT_TRUE(desk.visible("copiedToast"));
    EXPECT_TRUE(test::waitUntil([&] { return !desk.visible("copiedToast"); }, 2s));

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(desk.controller->transcript().text(), "");
    EXPECT_EQ(desk.view->editor()->toPlainText(), "");
    EXPECT_EQ(desk.view->editor()->placeholderText(), "Your dictation appears here.");
}

TEST(ContentView, EditingStopsTheAutoClearAndErrorsShowInTheBanner)
{
    ContentViewDesk desk;
    (void)desk.defaults.setBool(Keys::autoClearTranscript, true);
    desk.controller->transcript().setText("Keep me.");
    desk.controller->startAutoClearCountdown();
    ASSERT_TRUE(test::waitUntil([&] { return desk.visible("autoClearCountdown"); }, 2s));
    EXPECT_TRUE(desk.find<QLabel>("autoClearCountdown")->text().endsWith("s"));

    desk.view->editor()->setFocus();
    QTest::keyClick(desk.view->editor(), Qt::Key_End);
    QTest::keyClicks(desk.view->editor(), " Yes");
    EXPECT_EQ(desk.controller->transcript().text(), "Keep me. Yes");
    EXPECT_EQ(desk.controller->transcript().autoClearRemaining(), 0) << "an edited transcript is never cleared under the user";
    EXPECT_FALSE(desk.visible("autoClearCountdown"));

    EXPECT_FALSE(desk.visible("errorBanner"));
    desk.controller->startRecording(DictationActivationSource::popoverRecordButton());
    std::exchange(desk.recorder.pendingStart, {})(AudioRecorderError::noSoundServer());
    ASSERT_FALSE(desk.controller->errorMessage().isEmpty());
    EXPECT_TRUE(desk.visible("errorBanner"));
    EXPECT_EQ(desk.find<MessageBanner>("errorBanner")->message(), desk.controller->errorMessage());
}

// A recording whose text is not in is offered under the transcript until the user
// transcribes it or lets it go; the keys reach both actions.
TEST(ContentView, AKeptRecordingIsOfferedWithItsTwoActions)
{
    ContentViewDesk desk;
    EXPECT_FALSE(desk.visible("keptRecordings"));
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(10, 42));
    KeptRecording crashed{"/tmp/velmora-crashed.wav", today, 133};
    KeptRecording failed{"/tmp/velmora-failed.wav", today.addSecs(600), 20, KeptRecording::Reason::failed};
    desk.keeper.keep(crashed);
    desk.keeper.keep(failed);
    ASSERT_TRUE(desk.visible("keptRecordings"));
    const auto banners = desk.find<QWidget>("keptRecordings")->findChildren<MessageBanner*>();
    ASSERT_EQ(banners.size(), 2);
    EXPECT_EQ(banners[0]->message(), "A dictation from 10:52 (20 s) was not transcribed.") << "newest first";
    EXPECT_EQ(banners[1]->message(), "A dictation from 10:42 (2 min 13 s) was not transcribed.");
    QList<QPushButton*> actions;
    for (auto* button : desk.find<QWidget>("keptRecordings")->findChildren<QPushButton*>())
        actions << button;
    std::sort(actions.begin(), actions.end(), [](QPushButton* a, QPushButton* b) {
        return a->mapTo(a->window(), QPoint()).y() * 10000 + a->mapTo(a->window(), QPoint()).x()
               < b->mapTo(b->window(), QPoint()).y() * 10000 + b->mapTo(b->window(), QPoint()).x();
    });
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Try Again");
    EXPECT_EQ(actions[1]->text(), "Discard");
    EXPECT_EQ(actions[2]->text(), "Transcribe");
    for (auto* button : actions)
        EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0) << button->text().toStdString();

    // Discard by the keyboard: the row goes.
    actions[1]->setFocus();
    QTest::keyClick(actions[1], Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return desk.keeper.kept().size() == 1; }));
    // Transcribe: the run starts, the offer goes, the text lands.
    QPushButton* transcribe = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        const auto left = desk.find<QWidget>("keptRecordings")->findChildren<QPushButton*>("transcribeKept");
        transcribe = left.size() == 1 ? left[0] : nullptr;
        return transcribe && transcribe->text() == "Transcribe";
    }));
    QTest::mouseClick(transcribe, Qt::LeftButton);
    EXPECT_TRUE(desk.controller->isTranscribing());
    ASSERT_TRUE(test::waitUntil([&] { return !desk.visible("keptRecordings"); }));
    desk.answer.set_value(QString("Found again."));
    ASSERT_TRUE(test::waitUntil([&] { return desk.controller->transcript().text() == "Found again."; }));
}

// The history beside the settings: newest first, a search as the user types, and every
// action by the keyboard alone: Return pastes again, Ctrl+C copies, Delete deletes, and
// "Clear History" asks once.
TEST(HistoryView, TheKeyboardReachesEveryEntryAndAction)
{
    QTemporaryDir dir;
    platform::MemoryPreferencesStore store;
    AppPreferences preferences(store);
    DictationHistory history(preferences, {dir.path() + "/history.sqlite3", dir.path() + "/kept", {}});
    history.open();
    int stored = 0;
    for (int i = 0; i < 30; ++i) {
        HistoryEntry entry;
        entry.when = QDateTime::currentDateTime().addSecs(i - 100);
        entry.seconds = 4;
        entry.application = "Gedit";
        entry.text = i == 29 ? "Book the train to Zürich." : i == 12 ? "Call the plumber about the boiler."
                                                          : QString("Note %1 about the quarterly report.").arg(i);
        history.record(entry, [&](bool kept) { stored += kept; });
    }
    ASSERT_TRUE(test::waitUntil([&] { return stored == 30; }));
    ContentViewDesk::Options options;
    options.history = &history;
    ContentViewDesk desk(options);

    // Ctrl+H from anywhere opens it, and again closes it.
    desk.view->editor()->setFocus();
    QTest::keyClick(desk.view->editor(), Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(desk.view->showsHistory());
    QTest::keyClick(desk.view->historyView()->findChild<QLineEdit*>("historySearch"), Qt::Key_H, Qt::ControlModifier);
    ASSERT_FALSE(desk.view->showsHistory());
    QToolButton* button = desk.find<QToolButton>("historyButton");
    ASSERT_TRUE(button);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return); // Space stays the record key
    ASSERT_TRUE(desk.view->showsHistory());
    HistoryView* view = desk.view->historyView();
    auto* list = view->findChild<QListWidget*>("historyList");
    ASSERT_TRUE(test::waitUntil([&] { return list->count() == 30; }));
    EXPECT_TRUE(list->item(0)->text().endsWith("Book the train to Zürich.")) << "newest first";
    EXPECT_TRUE(list->item(0)->text().startsWith("Today ")) << list->item(0)->text().toStdString();

    auto* search = view->findChild<QLineEdit*>("historySearch");
    ASSERT_TRUE(test::waitUntil([&] { return search->hasFocus(); })) << "the search takes the keys first";
    QTest::keyClicks(search, "plumb");
    ASSERT_TRUE(test::waitUntil([&] { return list->count() == 1; }));
    EXPECT_TRUE(list->item(0)->text().endsWith("Call the plumber about the boiler."));

    QSignalSpy pasted(view, &HistoryView::pasteAgainRequested);
    QTest::keyClick(search, Qt::Key_Return); // into the list
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::clipboard()->text() == "Call the plumber about the boiler."; }));
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(test::waitUntil([&] { return list->count() == 0 || !list->isVisible(); }));
    EXPECT_TRUE(desk.visible("historyEmpty"));

    search->clear();
    ASSERT_TRUE(test::waitUntil([&] { return list->count() == 29; }));
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(pasted.count(), 1);
    EXPECT_EQ(pasted.at(0).at(0).toString(), "Book the train to Zürich.");
    EXPECT_FALSE(desk.view->showsHistory());
    EXPECT_FALSE(desk.view->isVisible()) << "the popover steps aside for the paste";

    // Clear History asks once, and clears on the destructive answer only.
    desk.view->show();
    desk.view->setShowsHistory(true);
    view = desk.view->historyView();
    list = view->findChild<QListWidget*>("historyList");
    ASSERT_TRUE(test::waitUntil([&] { return list->count() == 29; }));
    auto* clear = view->findChild<QPushButton*>("historyClear");
    clear->click();
    QMessageBox* ask = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (ask = view->findChild<QMessageBox*>("clearHistoryQuestion")) != nullptr; }));
    for (QAbstractButton* answer : ask->buttons())
        if (ask->buttonRole(answer) == QMessageBox::DestructiveRole)
            answer->click();
    ASSERT_TRUE(test::waitUntil([&] { return view->findChild<QLabel*>("historyEmpty")->isVisible(); }));
    bool empty = false;
    QObject context;
    history.search({}, 10, &context, [&](const QList<HistoryEntry>& entries) { empty = entries.isEmpty(); });
    EXPECT_TRUE(test::waitUntil([&] { return empty; }));
}

// The parts transcribed while the user speaks show under the transcript in the
// secondary colour; the transcript changes once, when the whole text lands.
TEST(ContentView, ThePartsShowAsAPreviewUntilTheWholeTextLands)
{
    ContentViewDesk desk({.followsParts = true});
    desk.controller->transcript().setText("Earlier.");
    desk.controller->startRecording(DictationActivationSource::popoverRecordButton());
    std::exchange(desk.recorder.pendingStart, {})(QString(desk.dir.path() + "/take.wav"));
    ASSERT_TRUE(desk.controller->isRecording());
    EXPECT_FALSE(desk.visible("partialTranscript"));

    for (const auto& stretch : {test::speech(11), test::pause(1), test::speech(2)}) {
        for (size_t at = 0; at < stretch.size(); at += 320) {
            desk.recorder.tap(stretch.data() + at, std::min<size_t>(320, stretch.size() - at));
            QCoreApplication::processEvents();
        }
    }
    ASSERT_TRUE(test::waitUntil([&] { return desk.visible("partialTranscript"); }, 5s));
    auto* preview = desk.find<QLabel>("partialTranscript");
    EXPECT_EQ(preview->text(), "Part 1.");
    EXPECT_EQ(preview->foregroundRole(), QPalette::PlaceholderText);
    EXPECT_EQ(desk.view->editor()->toPlainText(), "Earlier.");

    desk.controller->stopRecording(DictationActivationSource::popoverRecordButton());
    std::exchange(desk.recorder.pendingStop, {})(QString(desk.dir.path() + "/take.wav"));
    ASSERT_TRUE(test::waitUntil([&] { return desk.view->editor()->toPlainText() == "Earlier.\nPart 1. the tail."; }, 5s));
    EXPECT_FALSE(desk.visible("partialTranscript"));
}

TEST(MicrophonePicker, AnUnpluggedChoiceShowsSystemDefaultWithAnOrangeDotAndNoCheckmark)
{
    ContentViewDesk desk;
    auto* picker = desk.view->findChild<MicrophonePickerView*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->deviceText(), "System Default");
    EXPECT_TRUE(picker->dotIsGreen());

    desk.devices.setSelectedDeviceUID(QString("alsa_input.usb-Blue_Yeti-00.analog-stereo"));
    EXPECT_EQ(desk.find<QLabel>("microphoneName")->text(), "System Default") << "the device is not plugged in";
    EXPECT_FALSE(picker->dotIsGreen());
    emit picker->menu()->aboutToShow();
    const auto items = picker->menu()->actions();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first()->text(), "System Default");
    for (QAction* item : items)
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();

    items.first()->trigger();
    EXPECT_FALSE(desk.defaults.stringValue(PreferenceKeys::selectedAudioDeviceUID).has_value()) << "the key is removed";
    EXPECT_TRUE(picker->dotIsGreen());
}

TEST(DoubleTapPermissionHint, ShownOnlyWhileTheSessionHidesModifierKeysFromADoubleTapTrigger)
{
    bool granted = false;
    DoubleTapPermissionState::Settings settings{HotKeyMode::doubleTap, true};
    DoubleTapPermissionState state([&] { return granted; }, [&] { return settings; }, [] {});
    DoubleTapPermissionHintView hint(state);
    hint.show();
    state.refresh();
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.findChild<MessageBanner*>()->message(),
              "Double-tap cannot see modifier key presses in this session. Without it, nothing happens.");
    settings.mode = HotKeyMode::combination;
    state.refresh();
    EXPECT_FALSE(hint.isVisible());
    settings = {HotKeyMode::doubleTap, false};
    state.refresh();
    EXPECT_FALSE(hint.isVisible()) << "the trigger is off";
    settings.enabled = true;
    granted = true;
    state.refresh();
    EXPECT_FALSE(hint.isVisible());

    // A Wayland session whose keyboards Velmora may not read: the hint says what is missing.
    const QString limits = "Only while an X11 window is in front: to see every keyboard, Velmora needs you in the "
                           "\"input\" group (sudo usermod -aG input $USER, then log in again).";
    DoubleTapPermissionState wayland([] { return true; }, [&] { return settings; }, [] {}, limits);
    DoubleTapPermissionHintView waylandHint(wayland);
    waylandHint.show();
    EXPECT_FALSE(wayland.hasPermission()) << "X11 access alone does not reach Wayland windows";
    EXPECT_TRUE(waylandHint.isVisible());
    EXPECT_EQ(waylandHint.findChild<MessageBanner*>()->message(),
              "Double-tap cannot see modifier key presses in this session. Without it, nothing happens. " + limits);
}

// On Wayland the combination reaches Velmora only from X11 windows: the section says how to bind the toggle.
TEST(HotKeySettingsSection, SaysWhereTheCombinationCannotReach)
{
    platform::MemoryPreferencesStore defaults;
    HotKeyCore::ShortcutRecorderController recorder;
    DoubleTapPermissionState permission([] { return true; }, [] { return DoubleTapPermissionState::Settings{}; }, [] {});
    const QString limits = "On Wayland the hot key reaches Velmora only while an X11 window is in front: "
                           "add \"bindsym ctrl+space exec velmora --toggle\" to ~/.config/sway/config";
    HotKeySettingsSection wayland(defaults, recorder, permission, [] {}, nullptr, limits);
    wayland.show();
    auto* banner = wayland.findChild<MessageBanner*>("hotKeySessionBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->message(), limits);
    HotKeySettingsSection x11(defaults, recorder, permission, [] {}, nullptr, QString());
    EXPECT_EQ(x11.findChild<MessageBanner*>("hotKeySessionBanner"), nullptr);

    // Held to talk needs the release, which the desktop's own shortcut never sends.
    auto* holdBanner = wayland.findChild<MessageBanner*>("holdSessionBanner");
    ASSERT_NE(holdBanner, nullptr);
    EXPECT_FALSE(holdBanner->isVisible()) << "only under Hold";
    EXPECT_EQ(x11.findChild<MessageBanner*>("holdSessionBanner"), nullptr) << "the X11 grab hears the release";
    for (QToolButton* button : wayland.findChildren<QToolButton*>())
        if (button->text() == "Hold")
            button->click();
    EXPECT_EQ(defaults.stringValue(PreferenceKeys::hotKeyMode), "hold");
    EXPECT_TRUE(holdBanner->isVisible());
    EXPECT_EQ(holdBanner->message(), "This desktop only tells Velmora about the press, so Combo is what works here.");
    EXPECT_TRUE(banner->isVisible()) << "the combination's own limits still apply";
}

// On GNOME, once the user let Velmora add its shortcut there, the section says it is bound
// (as GNOME's entry follows the settings) instead of telling the user to add it.
TEST(HotKeySettingsSection, ShowsTheShortcutGnomeBinds)
{
    platform::MemoryPreferencesStore defaults;
    HotKeyCore::ShortcutRecorderController recorder;
    DoubleTapPermissionState permission([] { return true; }, [] { return DoubleTapPermissionState::Settings{}; }, [] {});
    const QString limits = "On GNOME's Wayland sessions the hot key reaches Velmora only while an X11 window is in front";
    const struct {
        const char* name;
        bool added;
        bool enabled;
        HotKeyMode mode;
        bool bound;
    } cases[] = {
        {"never added", false, true, HotKeyMode::combination, false},
        {"added", true, true, HotKeyMode::combination, true},
        {"added, held to talk", true, true, HotKeyMode::hold, true},
        {"added, then the hot key turned off", true, false, HotKeyMode::combination, false},
        {"added, then double tap chosen", true, true, HotKeyMode::doubleTap, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(defaults.setBool(PreferenceKeys::desktopShortcutAdded, c.added), std::nullopt);
        ASSERT_EQ(standardHotKeySettingsStore(defaults).save({c.enabled, 49, 0x1000}), std::nullopt);
        ASSERT_EQ(HotKeyModeStore::standard(defaults).save(c.mode, DoubleTapModifier::control), std::nullopt);
        HotKeySettingsSection section(defaults, recorder, permission, [] {}, nullptr, limits);
        section.show();
        auto* bound = section.findChild<QLabel*>("desktopShortcutBinding");
        auto* banner = section.findChild<MessageBanner*>("hotKeySessionBanner");
        ASSERT_NE(bound, nullptr) << c.name;
        // Their own state: the whole combination page is hidden while the hot key is off.
        EXPECT_EQ(!bound->isHidden(), c.bound) << c.name;
        EXPECT_EQ(!banner->isHidden(), !c.bound) << c.name;
        if (c.bound) {
            EXPECT_EQ(bound->text(), "Bound in GNOME's keyboard shortcuts as Ctrl+Space") << c.name;
        }
    }

    // Added while the settings are open: they follow at once.
    ASSERT_EQ(defaults.setBool(PreferenceKeys::desktopShortcutAdded, false), std::nullopt);
    ASSERT_EQ(HotKeyModeStore::standard(defaults).save(HotKeyMode::combination, DoubleTapModifier::control), std::nullopt);
    ASSERT_EQ(standardHotKeySettingsStore(defaults).save({true, 49, 0x1000}), std::nullopt);
    HotKeySettingsSection open(defaults, recorder, permission, [] {}, nullptr, limits);
    open.show();
    EXPECT_TRUE(open.findChild<QLabel*>("desktopShortcutBinding")->isHidden());
    ASSERT_EQ(defaults.setBool(PreferenceKeys::desktopShortcutAdded, true), std::nullopt);
    HotKeyNotifications::shared().postDesktopShortcutChanged();
    EXPECT_FALSE(open.findChild<QLabel*>("desktopShortcutBinding")->isHidden());
}

TEST(HotKeySettingsSection, EachChangeIsSavedAndAnnouncedAtOnce)
{
    platform::MemoryPreferencesStore defaults;
    HotKeyCore::ShortcutRecorderController recorder;
    DoubleTapPermissionState permission([] { return true; }, [] { return DoubleTapPermissionState::Settings{}; }, [] {});
    int announced = 0;
    HotKeySettingsSection section(defaults, recorder, permission, [&] { ++announced; });
    section.show();
    section.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return section.isActiveWindow(); }, 5s));
    const auto find = [&](const char* name) { return section.findChild<QWidget*>(name); };
    auto* enabled = section.findChild<QCheckBox*>("hotKeyEnabled");
    auto* field = section.findChild<QPushButton*>("shortcutField");
    EXPECT_TRUE(enabled->isChecked());
    EXPECT_EQ(field->text(), "Ctrl+Space");

    // Unticking hides the mode controls and is saved and announced.
    enabled->click();
    EXPECT_EQ(defaults.boolValue(PreferenceKeys::hotKeyEnabled), false);
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(find("shortcutField")->isVisible());
    enabled->click();
    EXPECT_TRUE(field->isVisible());

    // A recorded shortcut: Alt+D pressed on the keyboard.
    test::X11TestClient keyboard;
    field->click();
    EXPECT_EQ(field->text(), "Recording…");
    EXPECT_EQ(section.findChild<QLabel*>("shortcutHint")->text(), "Press modifier + key. Escape to cancel.");
    keyboard.chord({test::keys::option}, 2 /* D */);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.isRecording(); }, 2s));
    EXPECT_EQ(defaults.integerValue(PreferenceKeys::hotKeyCode), 2);
    EXPECT_EQ(defaults.integerValue(PreferenceKeys::hotKeyModifiers), 0x800);
    EXPECT_EQ(field->text(), "Alt+D");

    // A key without a modifier is refused and says why, under the field.
    field->click();
    keyboard.tap(2);
    ASSERT_TRUE(test::waitUntil([&] { return section.recordingError().has_value(); }, 2s));
    EXPECT_EQ(section.findChild<QLabel*>("shortcutHint")->text(), *section.recordingError());
    keyboard.tap(test::keys::escape);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.isRecording(); }, 2s));
    EXPECT_EQ(defaults.integerValue(PreferenceKeys::hotKeyCode), 2) << "the refusal stored nothing";

    // Reset restores Ctrl+Space and switches the trigger on.
    enabled->click();
    section.resetHotKeyToDefault();
    EXPECT_EQ(defaults.integerValue(PreferenceKeys::hotKeyCode), 49);
    EXPECT_EQ(defaults.integerValue(PreferenceKeys::hotKeyModifiers), 0x1000);
    EXPECT_EQ(defaults.boolValue(PreferenceKeys::hotKeyEnabled), true);
    EXPECT_FALSE(section.recordingError().has_value());
    EXPECT_EQ(field->text(), "Ctrl+Space");

    // Double tap: the modifier and the speed, 50 to 300 ms.
    const int before = announced;
    const auto buttons = section.findChildren<QToolButton*>();
    const auto button = [&](const QString& text) {
        for (QToolButton* b : buttons)
            if (b->text() == text)
                return b;
        return static_cast<QToolButton*>(nullptr);
    };
    button("Double-Tap")->click();
    EXPECT_EQ(defaults.stringValue(PreferenceKeys::hotKeyMode), "doubleTap");
    button("Alt")->click();
    EXPECT_EQ(defaults.stringValue(PreferenceKeys::doubleTapModifier), "option");
    EXPECT_EQ(section.findChild<QLabel*>("doubleTapLine")->text(), "Double-tap Alt to toggle recording");
    auto* speed = section.findChild<QSlider*>("doubleTapSpeed");
    auto* speedValue = section.findChild<QLabel*>("doubleTapSpeedValue");
    EXPECT_EQ(speedValue->text(), "300 ms");
    speed->setValue(speed->minimum() - 5);
    EXPECT_EQ(speedValue->text(), "50 ms");
    EXPECT_DOUBLE_EQ(*defaults.doubleValue(PreferenceKeys::doubleTapThreshold), 0.05);
    speed->setValue(speed->maximum() + 5);
    EXPECT_EQ(speedValue->text(), "300 ms");
    EXPECT_EQ(announced, before + 4);

    // Hold: the same shortcut, with what a hold and a tap do said under it.
    button("Hold")->click();
    EXPECT_EQ(defaults.stringValue(PreferenceKeys::hotKeyMode), "hold");
    EXPECT_EQ(announced, before + 5);
    EXPECT_TRUE(field->isVisible());
    EXPECT_FALSE(find("doubleTapLine")->isVisible());
    auto* holdLine = section.findChild<QLabel*>("holdLine");
    EXPECT_TRUE(holdLine->isVisible());
    EXPECT_EQ(holdLine->text(),
              "Hold the shortcut while you speak and let go to stop. A quick press starts, and the next one stops.");
    button("Combo")->click();
    EXPECT_EQ(defaults.stringValue(PreferenceKeys::hotKeyMode), "combination");
    EXPECT_FALSE(holdLine->isVisible());
    EXPECT_TRUE(field->isVisible());
}

TEST(TranscriptEditor, KeepsCaretAndUndoWhileTheValueIsUnchanged)
{
    TranscriptEditor editor;
    editor.show();
    QSignalSpy edits(&editor, &TranscriptEditor::edited);
    editor.setModelText("Hello world");
    EXPECT_EQ(editor.textCursor().position(), 11) << "a new value puts the caret at the end";
    EXPECT_EQ(edits.count(), 0) << "the model's own value is no edit";

    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(5);
    editor.setTextCursor(cursor);
    QTest::keyClicks(&editor, ",");
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.last().at(0).toString(), "Hello, world");
    editor.setModelText("Hello, world"); // the binding echoes the edit back
    EXPECT_EQ(editor.textCursor().position(), 6) << "typing does not move the caret";
    EXPECT_TRUE(editor.document()->isUndoAvailable());
    editor.undo();
    EXPECT_EQ(editor.toPlainText(), "Hello world");

    // Typed dashes and quotes stay as typed.
    editor.setModelText("");
    QTest::keyClicks(&editor, "--\"quoted\" 'x'...");
    EXPECT_EQ(editor.toPlainText(), "--\"quoted\" 'x'...");

    editor.setModelText("New dictation.\nSecond line.");
    EXPECT_EQ(editor.textCursor().position(), editor.toPlainText().size());
    EXPECT_FALSE(editor.textCursor().hasSelection());
}

TEST(ModelDownloadGate, TheCardReplacesTheRecordButtonOnlyForTheManagedModel)
{
    ContentViewDesk custom;
    EXPECT_FALSE(custom.find<ModelDownloadView>("modelDownloadView")->isVisible())
        << "a model of the user's own never shows the card";
    EXPECT_TRUE(custom.view->recordButton()->isVisible());

    ContentViewDesk managed({.managedModel = true});
    managed.models.prepare(false); // the file is not there
    ASSERT_TRUE(test::waitUntil([&] { return managed.models.state().kind == WhisperModelState::Kind::missing; }, 5s));
    EXPECT_TRUE(managed.find<ModelDownloadView>("modelDownloadView")->isVisible());
    EXPECT_FALSE(managed.view->recordButton()->isVisible());
    EXPECT_EQ(managed.find<QLabel>("modelTitle")->text(), "Speech model needed");
    EXPECT_EQ(managed.find<QPushButton>("modelAction")->text(), "Download");
}

} // namespace
