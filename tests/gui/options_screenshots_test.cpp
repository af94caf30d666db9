/*
 * Renders the pages of the options dialog to PNG files, and is skipped unless an environment
 * variable names the target folder. It fills a temporary home with sample settings through the
 * gateway, opens the dialog on them, then turns to each page, lets it paint and grabs it. The
 * settings must be saved before open(), which is what loads them into the controls.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTabWidget>
#include <QTest>

#include "TempHome.h"
#include "engine/Gateway.h"
#include "settings/ui/TOptiuni.h"

// The pictures of the options pages in docs/, written only when
// VELMORA_SCREENSHOTS names the folder (scripts/screenshots.sh).

namespace {

TEST(Screenshots, EachOptionsPage) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "VELMORA_SCREENSHOTS names no folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    TempHome home;
    Gateway gateway(home.paths, home.db);
    // The gateway must be running before the settings are saved, and FormClose() at the end is its
    // counterpart.
    gateway.start();
    // A dispatch centre's settings: mail and TCP submissions on, one modem.
    gateway.saveSettings({{QStringLiteral("MessageMail"), true},
                          {QStringLiteral("MessageMail1"), QStringLiteral("sms@example.com")},
                          {QStringLiteral("MessageMail3"), QStringLiteral("mail.example.com")},
                          {QStringLiteral("MessageMail4"), QStringLiteral("mail.example.com")},
                          {QStringLiteral("MessageMail10"), true},
                          {QStringLiteral("MessageMail5"), QStringLiteral("995")},
                          {QStringLiteral("MessageMail6"), QStringLiteral("465")},
                          {QStringLiteral("Modem GSM1"), true},
                          {QStringLiteral("Device GSM1"), QStringLiteral("/dev/ttyUSB0")},
                          {QStringLiteral("Country code"), QStringLiteral("+40")},
                          {QStringLiteral("Display colors"), true}},
                         {});
    TOptiuni dialog(gateway);
    dialog.applyLanguage(gateway.texts());
    dialog.resize(860, 700);
    dialog.open();
    // The names stand in page order, since the loop index picks both the page and the name: page 2
    // becomes options-channels.png.
    const char* const names[] = {"fonts", "columns", "channels", "various"};
    for (int page = 0; page < 4; ++page) {
        dialog.pages().setCurrentIndex(page);
        // Runs the event loop for a moment so that layout and painting of the new page are done
        // before the grab.
        QTest::qWait(100);
        const QImage picture = dialog.grab().toImage();
        // Keeps the pages usable on a 1366 by 768 screen: a page that outgrows it fails here.
        ASSERT_LE(picture.width(), 1366);
        ASSERT_LE(picture.height(), 768);
        const QString file =
            QStringLiteral("%1/options-%2.png").arg(folder, QLatin1String(names[page]));
        ASSERT_TRUE(picture.save(file)) << file.toStdString();
    }
    dialog.Renunta();
    gateway.FormClose({});
}

}  // namespace
