// The tray item on a desktop without a tray (the rig's X display has none): Velmora falls back to
// a window, without taking anything from a user who has already opened it.
#include "MenuBar/MenuBarController.h"
#include "MenuBarPopover/Popover.h"

#include "ContentViewDesk.h"
#include "TestSupport.h"
#include "X11TestClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Opened before the tray wait ends, with a dialog of Velmora's over it (the model chooser, the
// quit alert): the fallback leaves both as they are, and the next opening is the window.
TEST(MenuBarWithoutTray, APopoverAlreadyOpenKeepsItsDialogInFrontAndIsTheWindowNextTime)
{
    test::ContentViewDesk desk({.show = false});
    // Eight looks, 400 ms apart: time enough to open both before the wait ends, even under a sanitizer.
    MenuBarController bar(*desk.controller, [] { return nullptr; }, nullptr, 400ms);
    QElapsedTimer sinceInstall;
    sinceInstall.start();
    bar.install();
    bar.showPopover();
    ASSERT_TRUE(test::waitUntil([&] { return bar.popover().isShown() && bar.popover().isActiveWindow(); }, 5s));
    EXPECT_FALSE(bar.popover().isWindowed()) << "no tray yet, none given up on";

    QPointer<QMessageBox> dialog = new QMessageBox(QMessageBox::Question, "Velmora", "Quit while dictating?",
                                                   QMessageBox::Ok | QMessageBox::Cancel, &bar.popover());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    ASSERT_TRUE(test::waitUntil([&] { return dialog->isActiveWindow(); }, 5s));
    ASSERT_TRUE(bar.hasTray()) << "the dialog took " << sinceInstall.elapsed() << " ms: the wait ended first";

    ASSERT_TRUE(test::waitUntil([&] { return !bar.hasTray(); }, 10s));
    EXPECT_TRUE(bar.popover().isShown());
    EXPECT_FALSE(bar.popover().isWindowed());
    // The dialog still has the keyboard: its Escape closes it.
    test::X11TestClient keyboard;
    keyboard.tap(test::keys::escape);
    ASSERT_TRUE(test::waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }, 5s));
    EXPECT_TRUE(bar.popover().isShown()) << "the Escape was the dialog's";

    bar.popover().performClose();
    ASSERT_FALSE(bar.popover().isShown());
    bar.showPopover();
    EXPECT_TRUE(bar.popover().isWindowed()) << "without a tray the popover is a window from now on";
    EXPECT_TRUE(test::waitUntil([&] { return bar.popover().isShown() && bar.popover().isActiveWindow(); }, 5s));
}

} // namespace
