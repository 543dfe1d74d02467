// The program's start: splash window, settings module, main window (which
// reads the settings and connects), the message loop, and the end.
#include <QApplication>
#include <QLocale>
#include <QSessionManager>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "core/DMp.h"
#include "core/Exporter.h"
#include "core/Fmain.h"
#include "core/Fsplash.h"
#include "core/Prompter.h"
#include "core/QtTranslations.h"
#include "data/CallThread.h"
#include "data/Connection.h"
#include "platform/TerminationSignals.h"
#include "WindowKinds.h"
#include "widgets/VCClass.h"
#include "widgets/VCUnits.h"

int main(int argc, char **argv)
{
    TerminationSignals::HoldBackBeforeThreads();

    // Dates read and print as "yyyy/MM/dd" for the whole run, whatever the
    // desktop's regional settings say.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));

    QApplication app(argc, argv);
    // Qt took the user's locale for the C library; the numbers of every
    // file the program or a library it calls writes with printf are the C
    // way ("1.5") whatever the desktop's decimal sign.
    std::setlocale(LC_NUMERIC, "C");
    app.setApplicationName(QStringLiteral("Kivuna"));
    app.setOrganizationName(QStringLiteral("Velhanko"));
    InstallQtTranslations(&app);

    // From here on a logout, a system shut-down or Ctrl+C ends the program in
    // its own order; a request during the start is taken up once the main
    // window exists.
    bool endRequested = false;
    QObject::connect(TerminationSignals::Instance(), &TerminationSignals::Received, &app, [&endRequested] {
        endRequested = true;
        Prompter::setUnattended(true);
        if (F_main) F_main->EndUnattended();
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&endRequested](QSessionManager &) {
        endRequested = true;
        Prompter::setUnattended(true);
        if (F_main) F_main->EndUnattended();
    });

    // The component library's globals exist before the start-up sequence
    // and go after everything else has closed.
    TVCLibraryScope vcLibrary;
    // Errors raised in the library's event handlers reach the user in the
    // program's error box.
    if (VCApplication)
        VCApplication->OnException = [](const std::exception &e) { Prompter::error(TVCApplication::ErrorText(e)); };

    // The main window opens the program's windows through this table.
    UseProgramWindowKinds();

    F_splash = new TF_splash;
    F_splash->MakeSplash();

    int rc = 0;
    try {
        TF_main::SetApplicationTitle();
        DM_p = new TDM_p;
        new TF_main;
    } catch (const DbError &e) {
        F_main = nullptr;
        Prompter::error(e.text());
    } catch (const std::exception &e) {
        F_main = nullptr;
        Prompter::error(QString::fromUtf8(e.what()));
    }
    delete F_splash;
    TerminationSignals::Accept();

    if (F_main && !F_main->TerminateRequested()) {
        if (endRequested) F_main->EndUnattended();
        F_main->show();
        F_main->activateWindow();
        // The first activation finishes the start, also on a desktop that
        // does not hand the new window the focus.
        QTimer::singleShot(0, F_main, &TF_main::FormActivate);
        rc = app.exec();
    }
    delete F_main;
    delete DM_p;
    // A service check tool started at start-up closes first.
    TF_main::WaitForServiceTool();
    // An attach or a watch's look that the network held was let go on a
    // thread of its own, which may still be inside the client library: its
    // exit handler must not shut the library down under it. Given a while
    // to end; still there, the process ends without the exit handlers.
    if (!CallThread::letGoEnded(3000)) {
        fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
